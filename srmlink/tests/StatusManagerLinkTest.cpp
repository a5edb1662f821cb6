/*
 * Tests how StatusManagerLink binds to the status-manager library it finds through VN_SRM_DIR. An
 * incomplete stub and a missing library both leave it unbound; every call then answers -1 and
 * nothing reaches the library. A copy of the complete stub binds, passes calls through and is
 * unloaded with the link. ScopedSrmDir sets the folder for one test and puts the old value back.
 * loaded asks the dynamic loader, without loading anything, whether a file is already in the
 * process.
 */
#include "srmlink/StatusManagerLink.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string>

namespace vn {
namespace {

// Points VN_SRM_DIR at a folder for the life of the object.
class ScopedSrmDir
{
public:
    // Saves both the old value and whether it was set at all, because qgetenv gives the same empty
    // value for an unset variable and an empty one.
    explicit ScopedSrmDir(const QString &folder)
        : m_old(qgetenv("VN_SRM_DIR"))
        , m_had(qEnvironmentVariableIsSet("VN_SRM_DIR"))
    {
        qputenv("VN_SRM_DIR", QFile::encodeName(folder));
    }
    ~ScopedSrmDir()
    {
        if (m_had)
            qputenv("VN_SRM_DIR", m_old);
        else
            qunsetenv("VN_SRM_DIR");
    }

private:
    QByteArray m_old;
    bool m_had;
};

// VN_SRM_STUB_DIR is a macro naming the folder that holds the built stubs.
QString stubFolder()
{
    return QStringLiteral(VN_SRM_STUB_DIR);
}

bool loaded(const QString &path)
{
    // RTLD_NOLOAD finds only a library that is already loaded. The extra reference it takes is
    // dropped at once, so this check does not keep the library alive.
    void *handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return false;
    ::dlclose(handle);
    return true;
}

TEST(StatusManagerLinkTest, IncompleteLibraryFailsEveryOperation)
{
    const ScopedSrmDir dir(stubFolder());
    StatusManagerLink link(QStringLiteral("libvnsrm_incomplete.so"));
    EXPECT_FALSE(link.isBound());
    EXPECT_TRUE(link.bindError().contains(u"UpdatePrinterStatusW"))
        << link.bindError().toStdString();

    // Size starts at 99 and is checked again at the end to show that no read reached the library.
    std::uint32_t size = 99;
    std::uint32_t id = 99;
    std::int32_t value = 99;
    char buffer[32] = {};
    EXPECT_EQ(link.Open(QStringLiteral("Printer")), -1);
    EXPECT_FALSE(link.isOpen());
    EXPECT_EQ(link.GetPrinterStatusW(QStringLiteral("CurrentStatus"), buffer, 24, &size), -1);
    EXPECT_EQ(link.GetPrinterStatusA("TBValue", buffer, 32, &size), -1);
    EXPECT_EQ(link.GetPrinterStatusDirectA("TBValue", buffer, 32, &size), -1);
    EXPECT_EQ(link.SetPrinterStatusDirectW(QStringLiteral("ToolBoxUstatusStart_Send"),
                                           StatusManagerLink::kSessionFlag, 4),
              -1);
    EXPECT_EQ(link.SetReqPrinterStatusEventW(QStringLiteral("RefreshStatus"),
                                             QStringLiteral("CurrentStatus"),
                                             QStringLiteral("VNTEST:Event"), &id),
              -1);
    EXPECT_EQ(link.ResSetPrinterStatus(1, &value), -1);
    EXPECT_EQ(link.KillNotificationMsg(1), -1);
    EXPECT_EQ(link.RegSetValueHKLM("SOFTWARE\\Varnel\\Reorder", "x", 1, "y", 2), -1);
    // Even Close answers -1 when the link is unbound.
    EXPECT_EQ(link.Close(), -1);
    EXPECT_EQ(size, 99u) << "nothing reached the library";
}

TEST(StatusManagerLinkTest, MissingLibraryFailsEveryOperation)
{
    // An empty temporary folder, so the named library cannot be found there.
    const QTemporaryDir empty;
    const ScopedSrmDir dir(empty.path());
    StatusManagerLink link(QStringLiteral("libvnsrm_absent_for_test.so"));
    EXPECT_FALSE(link.isBound());
    EXPECT_FALSE(link.bindError().isEmpty());
    std::uint32_t size = 0;
    EXPECT_EQ(link.Open(QStringLiteral("Printer")), -1);
    EXPECT_EQ(link.GetPrinterStatusW(QStringLiteral("CurrentStatus"), nullptr, 0, &size), -1);
}

TEST(StatusManagerLinkTest, CompleteLibraryIsFoundInTheConfiguredFolderAndFreedAtDestruction)
{
    // The configured folder comes first: a copy of the stub under the library's real name.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString copy = QDir(folder.path()).filePath(QStringLiteral("libvnsrm.so"));
    ASSERT_TRUE(QFile::copy(QDir(stubFolder()).filePath(QStringLiteral("libvnsrm_stub.so")), copy));
    const ScopedSrmDir dir(folder.path());
    {
        // The inner block ends the link's life before the unload check at the end.
        StatusManagerLink link;
        ASSERT_TRUE(link.isBound()) << link.bindError().toStdString();
        EXPECT_TRUE(loaded(copy));

        std::uint32_t size = 0;
        // No manager yet: -1, and nothing opens for an empty name.
        EXPECT_EQ(link.GetPrinterStatusW(QStringLiteral("CurrentStatus"), nullptr, 0, &size), -1);
        EXPECT_EQ(link.Open(QString()), -1);

        ASSERT_EQ(link.Open(QStringLiteral("Printer")), 0);
        EXPECT_TRUE(link.isOpen());
        // The library says -36; the wide read answers 0 and the size tells the rest.
        EXPECT_EQ(link.GetPrinterStatusW(QStringLiteral("CurrentStatus"), nullptr, 0, &size), 0);
        EXPECT_EQ(size, 24u);
        // The other calls hand the library's code through.
        EXPECT_EQ(link.GetPrinterStatusA("TBValue", nullptr, 0, &size), VNSRM_BUFFER_TOO_SMALL);
        EXPECT_EQ(size, 7u);
        EXPECT_EQ(link.SetPrinterStatusDirectW(QStringLiteral("TBValue2"), u"x", 4), VNSRM_BUSY);
        EXPECT_EQ(link.SetPrinterStatusDirectA("TBValue2", "x", 1), VNSRM_BUSY_PRINTING);
        EXPECT_EQ(link.UpdatePrinterStatusW(QStringLiteral("CurrentStatus")), 0);
        EXPECT_EQ(link.RegSetValueHKLM("SOFTWARE\\Varnel\\Reorder", "x", 1, "y", 2), 0);
        // The stub's error text is "stub", so this shows lastError reaches the library.
        EXPECT_EQ(link.lastError(), QStringLiteral("stub"));
        // A library from before the wait for an answer binds all the same; its callers ask.
        EXPECT_FALSE(link.canWaitForResponse());
        EXPECT_EQ(link.WaitForResponse(Milliseconds(100)), StatusManagerLink::kFailure);

        // Opening again closes the open manager first.
        ASSERT_EQ(link.Open(QStringLiteral("Other")), 0);
        using Count = int (*)();
        // Opens the very copy the link loaded, so the counters read here are the ones the link's
        // calls changed.
        void *handle = ::dlopen(QFile::encodeName(copy).constData(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(handle, nullptr);
        const auto closes = reinterpret_cast<Count>(::dlsym(handle, "StubCloseCount"));
        const auto mode = reinterpret_cast<Count>(::dlsym(handle, "StubLastMode"));
        ASSERT_NE(closes, nullptr);
        // One close: the reopen closed "Printer". The earlier open of an empty name was refused
        // and left nothing to close.
        EXPECT_EQ(closes(), 1);
        EXPECT_EQ(mode(), 8) << "the Tool Box opens in mode 8";
        ::dlclose(handle);
    }
    // The link was destroyed at the end of the block, and the dlclose above dropped the test's own
    // reference. So the copy is gone from the process only if the link unloaded it.
    EXPECT_FALSE(loaded(copy)) << "the library is freed with the link";
}

} // namespace
} // namespace vn
