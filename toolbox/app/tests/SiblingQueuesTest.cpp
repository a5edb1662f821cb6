/*
 * Tests SiblingQueues, which clears the bidirectional bit on the other queues that share a queue's
 * port and sets it again later. The fixture adds two TCP/IP ports and four queues. Three queues
 * share the first port, one of them under a differently cased port name; the fourth queue uses the
 * other port. switchOff returns how many queues it changed and queues lists them. restore, or else
 * destruction, adds the bit back to each listed queue's current attributes, skips queues that are
 * gone and empties the list. A spooler that fails every call makes switchOff and count give -1.
 */
#include "toolbox/app/SiblingQueues.h"

#include "toolbox/testsupport/StartupTestSupport.h"

#include <gtest/gtest.h>

namespace vn {
namespace {

using test::startup::Sandbox;
constexpr std::uint32_t kBidi = PrinterAttribute::EnableBidi;
constexpr std::uint32_t kLocal = PrinterAttribute::Local;
constexpr std::uint32_t kOffline = PrinterAttribute::WorkOffline;

class SiblingQueuesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sandbox.isValid());
        ASSERT_TRUE(sandbox.addPort(QStringLiteral("IP_10.0.0.5"), QStringLiteral("10.0.0.5")));
        ASSERT_TRUE(sandbox.addPort(QStringLiteral("IP_10.0.0.6"), QStringLiteral("10.0.0.6")));
        ASSERT_TRUE(sandbox.addQueue(QStringLiteral("Office"), QStringLiteral("IP_10.0.0.5"),
                                     kLocal | kBidi));
        // Same port (its name in another case), bidirectional: switched off and back on.
        ASSERT_TRUE(sandbox.addQueue(QStringLiteral("Office PS"), QStringLiteral("ip_10.0.0.5"),
                                     kLocal | kBidi | kOffline, QStringLiteral("Other Driver")));
        // Same port without the bit: left alone, and not switched on at the end.
        ASSERT_TRUE(sandbox.addQueue(QStringLiteral("Office Plain"), QStringLiteral("IP_10.0.0.5"),
                                     kLocal));
        // Another port: left alone.
        ASSERT_TRUE(sandbox.addQueue(QStringLiteral("Upstairs"), QStringLiteral("IP_10.0.0.6"),
                                     kLocal | kBidi));
    }

    Sandbox sandbox;
};

TEST_F(SiblingQueuesTest, SwitchesOffTheOtherQueuesOfThePortAndRestoresThem)
{
    {
        SiblingQueues siblings(sandbox.spooler());
        // The queue is named in lower case, yet Office itself is not switched off, so queue names
        // are compared ignoring case.
        EXPECT_EQ(siblings.switchOff(QStringLiteral("office"), QStringLiteral("IP_10.0.0.5")), 1);
        EXPECT_EQ(siblings.queues(), QStringList{QStringLiteral("Office PS")});
        // Only the bidirectional bit is cleared; the offline bit is kept.
        EXPECT_EQ(sandbox.attributes(QStringLiteral("Office PS")), kLocal | kOffline);
        EXPECT_EQ(sandbox.attributes(QStringLiteral("Office")), kLocal | kBidi);
        EXPECT_EQ(sandbox.attributes(QStringLiteral("Office Plain")), kLocal);
        EXPECT_EQ(sandbox.attributes(QStringLiteral("Upstairs")), kLocal | kBidi);

        // Meanwhile someone changes the sibling: the restore keeps that change.
        ASSERT_TRUE(sandbox.spooler().setQueueAttributes(QStringLiteral("Office PS"), kLocal));
        siblings.restore();
        // The bit is added to the changed attributes, so the offline bit removed meanwhile stays
        // removed.
        EXPECT_EQ(sandbox.attributes(QStringLiteral("Office PS")), kLocal | kBidi);
        EXPECT_EQ(sandbox.attributes(QStringLiteral("Office Plain")), kLocal);
        EXPECT_TRUE(siblings.queues().isEmpty());
    }
    // After an explicit restore the list is empty, so destruction changes nothing more.
    EXPECT_EQ(sandbox.attributes(QStringLiteral("Office PS")), kLocal | kBidi);
}

TEST_F(SiblingQueuesTest, RestoresAtDestructionAndSkipsQueuesThatWentAway)
{
    ASSERT_TRUE(sandbox.addQueue(QStringLiteral("Office Fax"), QStringLiteral("IP_10.0.0.5"),
                                 kLocal | kBidi));
    {
        SiblingQueues siblings(sandbox.spooler());
        // Two siblings this time: Office PS and Office Fax.
        EXPECT_EQ(siblings.switchOff(QStringLiteral("Office"), QStringLiteral("IP_10.0.0.5")), 2);
        // A queue removed while switched off must not keep the destructor from restoring the
        // others.
        ASSERT_TRUE(sandbox.spooler().removeQueue(QStringLiteral("Office Fax")));
    }
    // Office PS gets its bit back with its original offline bit intact.
    EXPECT_EQ(sandbox.attributes(QStringLiteral("Office PS")), kLocal | kBidi | kOffline);
}

// A spooler that cannot be reached.
class UnreachableSpooler final : public Spooler
{
public:
    QString backendName() const override { return QStringLiteral("unreachable"); }
    QString location() const override { return {}; }
    SpoolerStatus enumQueues(QList<PrinterQueueInfo> &) override { return down(); }
    SpoolerStatus enumPorts(QList<PortInfo> &) override { return down(); }
    SpoolerStatus queueInfo(const QString &, PrinterQueueInfo &) override { return down(); }
    SpoolerStatus setQueueAttributes(const QString &, std::uint32_t) override { return down(); }
    SpoolerStatus enumJobs(const QString &, QList<JobInfo> &) override { return down(); }
    SpoolerStatus startDocument(const QString &, const QString &, const QString &,
                                std::unique_ptr<SpoolerDocument> &) override
    {
        return down();
    }

private:
    // Every call of this spooler fails with the same Unavailable status.
    static SpoolerStatus down()
    {
        return SpoolerStatus::failure(SpoolerError::Unavailable, QStringLiteral("down"));
    }
};

TEST_F(SiblingQueuesTest, CountsMinusOneWhenTheQueuesCannotBeListed)
{
    UnreachableSpooler unreachable;
    SiblingQueues siblings(unreachable);
    // When the queues cannot be listed, switchOff gives -1 and count keeps -1 as well.
    EXPECT_EQ(siblings.switchOff(QStringLiteral("Office"), QStringLiteral("IP_10.0.0.5")), -1);
    EXPECT_EQ(siblings.count(), -1);
    // The fixture's sandbox was never touched, so its sibling keeps its original attributes.
    EXPECT_EQ(sandbox.attributes(QStringLiteral("Office PS")), kLocal | kBidi | kOffline);
}

} // namespace
} // namespace vn
