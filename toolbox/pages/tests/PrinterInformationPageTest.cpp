/*
 * Drives the Printer Information page without an exchange engine. Answers are handed to the page
 * as WM_TB_PJL_RESULT messages carrying a PjlResponseList, and queries run through
 * ScriptedInformationPage, whose runPageQuery() only counts calls and returns a scripted result.
 * Messages the page posts to its parent land in a MessageRecorder, and processPosted() flushes
 * them before a test looks. deviceAnswer() and answerWith() build the two answers a test varies,
 * and shown() reads a row's value by its label. The tests cover the initial rows and layout, the
 * query table, value formatting, incomplete and failed answers, and the notices sent to the page
 * list.
 */
#include "toolbox/pages/settings/PrinterInformationPage.h"

#include "toolbox/exchange/PrinterContext.h"
#include "toolbox/exchange/ToolBoxMessages.h"
#include "toolbox/pagekit/PageRegistry.h"
#include "toolbox/pages/ToolPages.h"
#include "toolbox/pjl/PageQueryTables.h"
#include "toolbox/pjl/PjlResponseList.h"
#include "toolbox/testsupport/PageTestSupport.h"

#include <QTreeWidget>

#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace vn {
namespace {

using pagetest::MessageRecorder;
using pagetest::processPosted;
using pagetest::text;

// Each command ends in CR LF, so the joined query table is simply the two lines one after the
// other.
const QString kDevice = QStringLiteral("@PJL INFO IWADEVICE\r\n");
const QString kOptions = QStringLiteral("@PJL INFO IWAOPTIONS\r\n");

// The device answer as a printer of the range sends it, with `changes` applied: a key mapped
// to a value replaces its value; a key mapped to "<none>" is left out.
QString deviceAnswer(const std::map<QString, QString> &changes = {})
{
    const std::pair<QString, QString> fields[] = {
        {QStringLiteral("SERVICETAG"), QStringLiteral("7XK2Q4J")},
        {QStringLiteral("SERIALNUM"), QStringLiteral("SN-0042")},
        {QStringLiteral("PRINTERTYPE"), QStringLiteral("COLOR")},
        {QStringLiteral("ASSETNUM"), QStringLiteral("ASSET-9")},
        {QStringLiteral("TOTALMEMORY"), QStringLiteral("256")},
        {QStringLiteral("PROCESSER"), QStringLiteral("600")},
        {QStringLiteral("FWVER"), QStringLiteral("201.10")},
        {QStringLiteral("NICVER"), QStringLiteral("5.12")},
        {QStringLiteral("MCUVER"), QStringLiteral("1.04")},
        {QStringLiteral("COLORSPEED"), QStringLiteral("20")},
        {QStringLiteral("MONOSPEED"), QStringLiteral("24")},
        {QStringLiteral("RAMDISKDEF"), QStringLiteral("300")},
    };
    QStringList lines;
    for (const auto &[key, value] : fields) {
        const auto changed = changes.find(key);
        if (changed == changes.end())
            lines.append(key + u'=' + value);
        else if (changed->second != QStringLiteral("<none>"))
            lines.append(key + u'=' + changed->second);
    }
    return lines.join(QStringLiteral("\r\n"));
}

// Pairs each command with its answer in query order; the options answer defaults to a single TRAY2
// line.
PjlResponseList answerWith(const QString &device, const QString &options = QStringLiteral("TRAY2"))
{
    PjlResponseList list;
    list.append({kDevice, device});
    list.append({kOptions, options});
    return list;
}

// The page with the exchange replaced: a failed query empties the cache as the engine does.
class ScriptedInformationPage : public PrinterInformationPage
{
public:
    using PrinterInformationPage::PrinterInformationPage;
    bool queryResult = false;
    int queries = 0;

protected:
    // On failure it empties the context's cache before returning false, so the page sees the state
    // a failed query leaves behind.
    bool runPageQuery() override
    {
        ++queries;
        if (!queryResult)
            context().ClearCachedInfo();
        return queryResult;
    }
};

class PrinterInformationPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        pagetest::application();
        page = std::make_unique<ScriptedInformationPage>(context);
        ASSERT_TRUE(page->CreatePage());
        // Parents the page to the recorder's handle, so the messages the page posts to its parent
        // are captured.
        page->setParentWindow(pageList.handle());
        list = page->control<QTreeWidget>(PrinterInformationPage::kValueList);
        ASSERT_NE(list, nullptr);
    }

    QString shown(unsigned labelId) const
    {
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            if (list->topLevelItem(i)->text(0) == text(labelId))
                return list->topLevelItem(i)->text(1);
        }
        // A label that is not found fails the test but returns an empty string instead of stopping
        // it.
        ADD_FAILURE() << "no row " << labelId;
        return {};
    }

    LResult deliver(const PjlResponseList &answer)
    {
        // The answer is passed by address in wParam, so it must outlive the call.
        return sendMessage(page->handle(), WM_TB_PJL_RESULT, reinterpret_cast<WParam>(&answer), 0);
    }

    PrinterContext context;
    MessageRecorder pageList;
    std::unique_ptr<ScriptedInformationPage> page;
    QTreeWidget *list = nullptr;
};

// The eleven row labels, in the order the rows appear.
constexpr unsigned kLabels[] = {5033, 5034, 5035, 5036, 5037, 5038, 5039, 5040, 5041, 5042, 5043};

TEST_F(PrinterInformationPageTest, StartsWithElevenDashedRowsAndQueriesOnShow)
{
    EXPECT_TRUE(page->queriesOnShow());
    EXPECT_FALSE(page->dataValid);
    ASSERT_EQ(list->topLevelItemCount(), 11);
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(list->topLevelItem(i)->text(0), text(kLabels[i]));
        EXPECT_EQ(list->topLevelItem(i)->text(1), text(5517));
    }
    // For example, a client width of 300 gives columns of 170 and 130.
    const int client = list->contentsRect().width();
    EXPECT_EQ(list->columnWidth(0), client / 2 + 20);
    EXPECT_EQ(list->columnWidth(1), client / 2 - 20);
    // The page ends 8 pixels below its list.
    EXPECT_EQ(page->pageHeight, list->geometry().bottom() + 1 + 8);
    EXPECT_EQ(page->control(50), nullptr); // no apply
}

TEST_F(PrinterInformationPageTest, TheQueryIsTheTableOfBothInfoCommands)
{
    EXPECT_EQ(PageQueryTables::printerInformation().joinedCommands(), kDevice + kOptions);
}

TEST_F(PrinterInformationPageTest, AFullAnswerFillsEveryRow)
{
    EXPECT_EQ(deliver(answerWith(deviceAnswer())), LResult(PageAnswer::Accepted));
    EXPECT_TRUE(page->dataValid);
    const std::pair<unsigned, QString> expected[] = {
        {5033, QStringLiteral("7XK2Q4J")},
        {5034, QStringLiteral("SN-0042")},
        {5035, text(5044)}, // "Color Laser"
        {5036, QStringLiteral("ASSET-9")},
        {5037, QStringLiteral("256 ") + text(5046)},
        {5038, QStringLiteral("600 ") + text(5047)},
        {5039, QStringLiteral("201.10")},
        {5040, QStringLiteral("5.12")},
        {5041, QStringLiteral("1.04")},
        {5042, QStringLiteral("20 ") + text(5048)},
        {5043, QStringLiteral("24 ") + text(5048)},
    };
    for (const auto &[label, value] : expected)
        EXPECT_EQ(shown(label), value) << label;
    // The cache holds the raw answer values, not the formatted text: COLOR instead of the label,
    // and 256 without its unit.
    EXPECT_EQ(context.infoCache.value(slot::ServiceTag), QStringLiteral("7XK2Q4J"));
    EXPECT_EQ(context.infoCache.value(slot::PrinterType), QStringLiteral("COLOR"));
    EXPECT_EQ(context.infoCache.value(slot::MemorySize), QStringLiteral("256"));
    EXPECT_EQ(context.infoCache.value(slot::OptionList), QStringLiteral("TRAY2"));
    // This means text(5046) reads "MBytes" in the loaded language.
    EXPECT_EQ(shown(5037), QStringLiteral("256 MBytes"));
}

TEST_F(PrinterInformationPageTest, ValuesThatAreEmptyOrUnknown)
{
    struct Case
    {
        const char *name;
        std::map<QString, QString> changes;
        unsigned label;
        QString shown;
    };
    const Case cases[] = {
        {"monochrome printer",
         {{QStringLiteral("PRINTERTYPE"), QStringLiteral("MONO")}},
         5035,
         text(5045)},
        {"type in lower case",
         {{QStringLiteral("PRINTERTYPE"), QStringLiteral("mono")}},
         5035,
         text(5045)},
        {"type not in the table",
         {{QStringLiteral("PRINTERTYPE"), QStringLiteral("INKJET")}},
         5035,
         QString()},
        {"empty memory size: no unit",
         {{QStringLiteral("TOTALMEMORY"), QString()}},
         5037,
         QString()},
        {"empty colour speed: no unit",
         {{QStringLiteral("COLORSPEED"), QString()}},
         5042,
         QString()},
        {"empty asset number", {{QStringLiteral("ASSETNUM"), QString()}}, 5036, QString()},
    };
    // All cases run on one page, each with a whole new answer.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(deliver(answerWith(deviceAnswer(c.changes))), LResult(PageAnswer::Accepted));
        EXPECT_EQ(shown(c.label), c.shown);
        // The other rows are filled all the same.
        EXPECT_EQ(shown(5034), QStringLiteral("SN-0042"));
        EXPECT_EQ(shown(5043), QStringLiteral("24 ") + text(5048));
    }
}

TEST_F(PrinterInformationPageTest, AMissingAssetNumberIsAnIncompleteAnswer)
{
    const PjlResponseList answer =
        answerWith(deviceAnswer({{QStringLiteral("ASSETNUM"), QStringLiteral("<none>")}}));
    // An answer without ASSETNUM is NeedMore, not Accepted: no row changes and nothing is cached,
    // not even the keys that were present.
    EXPECT_EQ(deliver(answer), LResult(PageAnswer::NeedMore));
    for (unsigned label : kLabels)
        EXPECT_EQ(shown(label), text(5517)) << label;
    EXPECT_TRUE(context.infoCache.isEmpty(slot::SerialNumber));

    // The exchange reads on, gives up and reports the failure: every row shows "--" and the
    // list is disabled until the next query.
    page->queryResult = false;
    sendMessage(page->handle(), WM_TB_PJL_QUERY);
    // queries counts runPageQuery calls, so the message ran exactly one scripted query.
    EXPECT_EQ(page->queries, 1);
    EXPECT_FALSE(page->dataValid);
    EXPECT_FALSE(list->isEnabled());
    for (unsigned label : kLabels)
        EXPECT_EQ(shown(label), text(5517)) << label;
}

TEST_F(PrinterInformationPageTest, AFailedQueryAfterGoodValuesShowsDashesEverywhere)
{
    ASSERT_EQ(deliver(answerWith(deviceAnswer())), LResult(PageAnswer::Accepted));
    ASSERT_EQ(shown(5034), QStringLiteral("SN-0042"));

    page->queryResult = false;
    // The failed query replaces the good values shown before it.
    sendMessage(page->handle(), WM_TB_PJL_QUERY);
    for (unsigned label : kLabels)
        EXPECT_EQ(shown(label), text(5517)) << label;

    // The next good query enables the list again.
    page->queryResult = true;
    sendMessage(page->handle(), WM_TB_PJL_QUERY);
    EXPECT_TRUE(list->isEnabled());
}

TEST_F(PrinterInformationPageTest, AChangedServiceTagRefreshesThePageList)
{
    ASSERT_EQ(deliver(answerWith(deviceAnswer())), LResult(PageAnswer::Accepted));
    processPosted();
    // The first answer brings a new tag, so the page list gets exactly one status line notice.
    EXPECT_EQ(pageList.messages(WM_TB_STATUS_LINE).size(), 1u);

    pageList.clear();
    ASSERT_EQ(deliver(answerWith(deviceAnswer())), LResult(PageAnswer::Accepted));
    processPosted();
    // The same tag again produces no notice.
    EXPECT_TRUE(pageList.messages(WM_TB_STATUS_LINE).empty());

    ASSERT_EQ(deliver(answerWith(
                  deviceAnswer({{QStringLiteral("SERVICETAG"), QStringLiteral("NEWTAG1")}}))),
              LResult(PageAnswer::Accepted));
    processPosted();
    // A changed tag produces one notice again.
    EXPECT_EQ(pageList.messages(WM_TB_STATUS_LINE).size(), 1u);
    EXPECT_EQ(shown(5033), QStringLiteral("NEWTAG1"));
}

TEST_F(PrinterInformationPageTest, AnIpv6PrinterHidesTcpIpSettings)
{
    // An "IPV6" line among the options makes the page post WM_TB_PAGE_HIDE with 5009 in wParam and
    // count it in context.ipv6Seen.
    ASSERT_EQ(deliver(answerWith(deviceAnswer(), QStringLiteral("TRAY2\r\nIPV6"))),
              LResult(PageAnswer::Accepted));
    processPosted();
    const auto hidden = pageList.messages(WM_TB_PAGE_HIDE);
    ASSERT_EQ(hidden.size(), 1u);
    EXPECT_EQ(hidden.front().wParam, 5009u);
    EXPECT_EQ(context.ipv6Seen, 1);
}

TEST_F(PrinterInformationPageTest, ValuesCachedByAnotherPageShowWithoutTheirLineEnd)
{
    // A cached value with a trailing CR LF, as another page may store it.
    context.infoCache.setValue(slot::ServiceTag, QStringLiteral("ABC1234\r\n"));
    // The page is rebuilt so that it reads the cache while it is created; its rows then show
    // cached values without any answer.
    page = std::make_unique<ScriptedInformationPage>(context);
    ASSERT_TRUE(page->CreatePage());
    list = page->control<QTreeWidget>(PrinterInformationPage::kValueList);
    EXPECT_EQ(shown(5033), QStringLiteral("ABC1234"));
    EXPECT_EQ(shown(5034), text(5517)); // never reported, not valid yet
}

TEST_F(PrinterInformationPageTest, IsRegisteredUnderItsPageId)
{
    registerToolPages();
    ASSERT_TRUE(isPageRegistered(103));
    QWidget parent;
    std::unique_ptr<ToolPage> created = createRegisteredPage(103, context, &parent);
    ASSERT_NE(created, nullptr);
    EXPECT_NE(dynamic_cast<PrinterInformationPage *>(created.get()), nullptr);
    // The registry passes the given parent on to the page.
    EXPECT_EQ(created->parentWidget(), &parent);
    EXPECT_NE(created->control(PrinterInformationPage::kValueList), nullptr);
}

} // namespace
} // namespace vn
