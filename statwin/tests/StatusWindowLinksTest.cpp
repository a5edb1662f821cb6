// The window's links followed through the library's exports: help, the user's guide, supply
// ordering with a stand-in reorder program, and the telephone lists.

#include "platform/Registry.h"
#include "platform/SpoolerLocal.h"
#include "statwin/tests/ScopedRegistry.h"
#include "statwin/tests/StatusWindowHost.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <gtest/gtest.h>
#include <memory>

namespace vn::statwin::test {
namespace {

using namespace Qt::Literals::StringLiterals;

// Passed as the message to mainWndProc, with the command id as wParam.
constexpr std::uint32_t kWmCommand = 0x0111;
constexpr std::uint32_t kMsgHelp = 1226;
const QString kPrinter = u"Links C210"_s;
const QString kDriver = u"Varnel C210 Color Laser PCL6"_s;
const QString kPort = u"USB_LINKS"_s;

// A program that writes its arguments, one a line, to "<itself>.args".
const char kRecorder[] = "#!/bin/sh\n"
                         "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.tmp\"\n"
                         "mv \"$0.tmp\" \"$0.args\"\n";

// Returns the first descendant whose vnDialogId matches, or nullptr.
QWidget *panel(VNSW_HWND window, int dialogId)
{
    for (QWidget *child : reinterpret_cast<QWidget *>(window)->findChildren<QWidget *>())
        if (child->property("vnDialogId").toInt() == dialogId)
            return child;
    return nullptr;
}

// Only direct children named "ctl<id>" match, so 141 looks for "ctl141". A null host, as from a
// failed panel(), gives null.
template<typename T = QWidget>
T *control(QWidget *host, int controlId)
{
    return host ? host->findChild<T *>(u"ctl%1"_s.arg(controlId), Qt::FindDirectChildrenOnly)
                : nullptr;
}

// Makes `size` zero bytes with the text copied in as UTF-16, capped at size - 2 so the last two
// bytes stay zero. For example, "7KX2Q41" fills 14 of 64 bytes.
std::string utf16Item(const QString &text, std::size_t size)
{
    std::string bytes(size, '\0');
    std::memcpy(bytes.data(), text.utf16(),
                std::min<std::size_t>(static_cast<std::size_t>(text.size()) * 2, size - 2));
    return bytes;
}

class StatusWindowLinksTest : public ::testing::Test
{
protected:
    // Runs once for the suite, so every test shares the spooler database and the application.
    static void SetUpTestSuite()
    {
        useTestSpooler();
        ensureApplication();
    }

    // Each test gets a fresh temporary installation with recorders, guide, help and telephone
    // file. It also gets a freshly made queue and a scripted host.
    void SetUp() override
    {
        ASSERT_TRUE(m_files.isValid());
        m_reorder = makeRecorder(u"reorder"_s);
        m_viewer = makeRecorder(u"viewer"_s);
        m_guide = m_files.filePath(u"C210UG.CHM"_s);
        ASSERT_TRUE(writeFile(m_guide, "guide"));
        ASSERT_TRUE(QDir(m_files.path()).mkpath(u"help"_s));
        // Russian has only the .HLP help.
        ASSERT_TRUE(writeFile(m_files.filePath(u"help/VNSWHLPRU.HLP"_s), "help"));
        // BothTelephoneListsShowTheFile expects three lines built from these entries, with QQQ
        // shown without a country name.
        ASSERT_TRUE(writeFile(m_files.filePath(u"VNRPN.INI"_s),
                              "[Telephone Numbers]\ndefault=0800 555 0101\n"
                              "[Display TelNumber]\nUSA=1-800-555-0100\nGER=\nQQQ=+99 555 01\n"
                              "[C210]\nGER=0800 555 0101\n"));
        writeInstallation();
        // Points help and the guide at a recorder, so that what they open can be read back.
        qputenv("VN_HELP_VIEWER", QFile::encodeName(m_viewer));

        LocalSpooler spooler(qEnvironmentVariable("VN_SPOOLER_DB"));
        // The results are ignored because a leftover from an earlier run may or may not exist.
        [[maybe_unused]] const auto removed = spooler.removeQueue(kPrinter);
        [[maybe_unused]] const auto removedPort = spooler.removePort(kPort);
        PortInfo port;
        port.portName = kPort;
        port.deviceUri = u"file:/dev/null"_s;
        ASSERT_TRUE(spooler.addPort(port).ok());
        PrinterQueueInfo queue;
        queue.printerName = kPrinter;
        queue.driverName = kDriver;
        queue.portName = kPort;
        ASSERT_TRUE(spooler.addQueue(queue).ok());

        m_host = std::make_unique<StatusWindowHost>();
        ASSERT_TRUE(m_host->loaded());
        m_host->setReadyPrinter();
        // Overrides the TCP/IP port that setReadyPrinter set.
        m_host->setPort(u"USB001"_s);
        m_host->setItem("ServiceTag", utf16Item(u"7KX2Q41"_s, 64));
        m_host->setWord("DisplayLang", 4);
        m_host->setItem("TonerRemain", std::string("\x00\x05\x65\x50", 4)); // Y 0, M 5, C 101, K 80
        const std::uint32_t count = 1;
        const std::uint16_t blackStandard = 8004;
        // Twelve bytes: a 4-byte count of 1, one 16-bit entry, and zeros.
        std::string options(12, '\0');
        std::memcpy(options.data(), &count, 4);
        std::memcpy(options.data() + 4, &blackStandard, 2);
        m_host->setItem("PrinterOptConfig", options);
    }

    void TearDown() override
    {
        // Destroys the window only if start() made one.
        if (m_pair.mainWindow) {
            EXPECT_EQ(m_host->destroy(m_pair.mainWindow), 0);
        }
        // Flushes deferred deletes so the next test's window doesn't meet this one's widgets.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        qunsetenv("VN_HELP_VIEWER");
        LocalSpooler spooler(qEnvironmentVariable("VN_SPOOLER_DB"));
        [[maybe_unused]] const auto removed = spooler.removeQueue(kPrinter);
        [[maybe_unused]] const auto removedPort = spooler.removePort(kPort);
    }

    static bool writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        // True only when the file opened and every byte was written.
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

    QString makeRecorder(const QString &name)
    {
        const QString path = m_files.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kRecorder);
        // Owner-only read, write and execute, so the library can start the script as a program.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    void writeInstallation(bool withReorder = true)
    {
        // A failing ASSERT inside the lambda ends only that one set() call.
        const auto set = [](const QString &path, const QString &name, const QString &value) {
            RegistryKey key;
            ASSERT_TRUE(RegistryKey::create(RegistryHive::LocalMachine, path, {}, key));
            ASSERT_TRUE(key.writeString(name, value));
        };
        const QString monitor = u"Software\\Varnel\\Status Monitor"_s;
        const QString driver = monitor + u"\\Printers\\"_s + kDriver;
        set(monitor, u"DIRPATH"_s, m_files.path() + u'/');
        set(driver, u"PrinterModel"_s, u"C210"_s);
        set(driver, u"HELPPATH"_s, m_files.filePath(u"help"_s) + u'/');
        RegistryKey key;
        ASSERT_TRUE(RegistryKey::create(RegistryHive::LocalMachine, driver, {}, key));
        // LangID is a DWORD, so it is written through its own key. 1049 is what leads
        // HelpAndTheGuideOpenInTheViewer to help/VNSWHLPRU.HLP.
        ASSERT_TRUE(key.writeDword(u"LangID"_s, 1049));
        set(u"Software\\Varnel\\Users Guide\\C210"_s, u"GUIDEPATH"_s, m_guide);
        // The tests here keep the default. The test without a reorder program deletes the key
        // instead.
        if (withReorder)
            set(u"SOFTWARE\\Varnel\\Reorder"_s, u"EXE"_s, m_reorder);
    }

    VNSW_HWND start()
    {
        std::uint32_t error = 99;
        // Uses EXPECT, not ASSERT, so callers must check the returned window themselves. It is
        // null when initialization failed.
        EXPECT_EQ(
            m_host->initialize(kPrinter.toLatin1().constData(), &m_pair, nullptr, nullptr, &error),
            0);
        return m_pair.mainWindow;
    }

    // The arguments the recorder `program` was last started with, waiting for it to run.
    static QStringList recorded(const QString &program)
    {
        QFile file(program + u".args"_s);
        // The recorder writes a .tmp file and renames it, so once .args exists it is complete. A
        // program that never ran gives "(not started)", which matches no expected list.
        const bool ran = waitFor([&] { return file.exists(); }, 10000);
        if (!ran || !file.open(QIODevice::ReadOnly))
            return {u"(not started)"_s};
        QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
        // Drops the empty element after the final newline.
        lines.removeLast();
        file.close();
        // Removed so that the next call waits for a new run instead of reading this one.
        file.remove();
        return lines;
    }

    ScopedRegistry m_registry;
    QTemporaryDir m_files;
    QString m_reorder;
    QString m_viewer;
    QString m_guide;
    std::unique_ptr<StatusWindowHost> m_host;
    VnswWindowPair m_pair{};
};

// The same list is expected from all three ordering places.
const QStringList kReorderArguments = {
    u"/LP:Links C210"_s, u"/ST:7KX2Q41"_s, u"/DL:3"_s,     u"/KCMY:00"_s,   u"/KTS:1000"_s,
    u"/KTL:80"_s,        u"/KCMY2:10"_s,   u"/KTS2:"_s,    u"/KTL2:"_s,     u"/KCMY3:20"_s,
    u"/KTS3:2500"_s,     u"/KTL3:5"_s,     u"/KCMY4:30"_s, u"/KTS4:2500"_s, u"/KTL4:0"_s,
};

TEST_F(StatusWindowLinksTest, OrderingStartsTheReorderProgramFromEveryPlace)
{
    VNSW_HWND window = start();
    ASSERT_NE(window, nullptr);
    auto *alert = reinterpret_cast<QWidget *>(m_pair.tonerAlert);

    // The consumables tab's button.
    m_host->mainWndProc(window, kWmCommand, 135);
    // Command 135 is the id of the button checked on panel 157 in the last test.
    EXPECT_EQ(recorded(m_reorder), kReorderArguments);

    // The link of the ordering panel, by keyboard.
    QWidget *link = control(panel(window, 155), 141);
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->isEnabled());
    // Space on the focused link must start the program, as a click would.
    QTest::keyClick(link, Qt::Key_Space);
    EXPECT_EQ(recorded(m_reorder), kReorderArguments);

    // The toner alert's link, by Enter.
    QWidget *alertLink = control(alert, 141);
    ASSERT_NE(alertLink, nullptr);
    QTest::keyClick(alertLink, Qt::Key_Return);
    EXPECT_EQ(recorded(m_reorder), kReorderArguments);
}

TEST_F(StatusWindowLinksTest, ATonerChangeKeepsTheCommandLineUnderTheServiceTag)
{
    VNSW_HWND window = start();
    ASSERT_NE(window, nullptr);
    // Only the first byte changes from SetUp's value.
    m_host->setItem("TonerRemain", std::string("\x1E\x05\x65\x50", 4)); // yellow now 30
    ASSERT_TRUE(m_host->notify("TonerRemain"));
    // The script reports the last registry write as text, returning its length. It is 0 or less
    // until one happens.
    const auto lastWrite = m_host->control<int (*)(char *, std::uint32_t)>("ScriptRegistryWrite");
    char text[1024] = {};
    EXPECT_TRUE(waitFor([&] { return lastWrite(text, sizeof text) > 0; }));
    // Compared with kReorderArguments, only /KTL4 changes, from 0 to 30, following the new first
    // byte. Some values are quoted in this stored form.
    EXPECT_EQ(std::string(text),
              "SOFTWARE\\Varnel\\Reorder\\ServiceTag|7KX2Q41|"
              "/LP:\"Links C210\" /ST:\"7KX2Q41\" /DL:\"3\" /KCMY:\"00\" /KTS:1000 /KTL:80 "
              "/KCMY2:\"10\" /KTS2: /KTL2: /KCMY3:\"20\" /KTS3:2500 /KTL3:5 "
              "/KCMY4:\"30\" /KTS4:2500 /KTL4:30");
}

TEST_F(StatusWindowLinksTest, HelpAndTheGuideOpenInTheViewer)
{
    VNSW_HWND window = start();
    ASSERT_NE(window, nullptr);

    m_host->mainWndProc(window, kMsgHelp, 0);
    // The help message passes the help file as the viewer's only argument.
    EXPECT_EQ(recorded(m_viewer), QStringList{m_files.filePath(u"help/VNSWHLPRU.HLP"_s)});

    m_host->mainWndProc(window, kWmCommand, 213);
    // Command 213 opens the guide at its top topic.
    EXPECT_EQ(recorded(m_viewer), (QStringList{m_guide, u"ug_ug_top.htm"_s}));

    // The high half (77) stays the same while the low half picks the topic: 104 gives the jam
    // page, and 999 gives another page.
    m_host->setWord("ErrHWError", (77u << 16) | 104u);
    m_host->mainWndProc(window, kWmCommand, 212);
    EXPECT_EQ(recorded(m_viewer), (QStringList{m_guide, u"ug_jam_fsr.htm"_s}));

    m_host->setWord("ErrHWError", (77u << 16) | 999u);
    m_host->mainWndProc(window, kWmCommand, 212);
    EXPECT_EQ(recorded(m_viewer), (QStringList{m_guide, u"ug_trbl_bsc.htm"_s}));
}

TEST_F(StatusWindowLinksTest, BothTelephoneListsShowTheFile)
{
    // Country names in English.
    RegistryKey driver;
    ASSERT_TRUE(RegistryKey::open(RegistryHive::LocalMachine,
                                  u"Software\\Varnel\\Status Monitor\\Printers\\"_s + kDriver,
                                  RegistryKey::Access::ReadWrite, driver));
    // LangID changes before start(), so the window reads 1033 for its country names.
    ASSERT_TRUE(driver.writeDword(u"LangID"_s, 1033));
    VNSW_HWND window = start();
    ASSERT_NE(window, nullptr);
    const QStringList expected = {u"1-800-555-0100 - United States"_s, u"0800 555 0101 - Germany"_s,
                                  u"+99 555 01"_s};
    // Panel 155 and the toner alert each hold their own list, and both must match the file.
    for (QWidget *host : {panel(window, 155), reinterpret_cast<QWidget *>(m_pair.tonerAlert)}) {
        auto *list = control<QComboBox>(host, 132);
        ASSERT_NE(list, nullptr);
        QStringList lines;
        for (int i = 0; i < list->count(); ++i)
            lines.push_back(list->itemText(i));
        EXPECT_EQ(lines, expected);
        // No country of the user's listed: the default number.
        EXPECT_EQ(list->currentIndex(), 1);
    }
    // Pictures of both ordering places for the statwin tour.
    const QString tour = qEnvironmentVariable("VN_STATWIN_TOUR_DIR");
    if (!tour.isEmpty()) {
        EXPECT_TRUE(panel(window, 155)->grab().save(tour + u"/links-ordering-panel.png"_s));
        EXPECT_TRUE(reinterpret_cast<QWidget *>(m_pair.tonerAlert)
                        ->grab()
                        .save(tour + u"/links-toner-alert.png"_s));
    }
}

TEST_F(StatusWindowLinksTest, ARenameMovesThePrintersStoredSettings)
{
    // The printer's per-user settings live under its name, so a rename must move them.
    const QString oldKey = u"Software\\Varnel\\Status Monitor\\Links C210\\PSW"_s;
    const QString newKey = u"Software\\Varnel\\Status Monitor\\Links C210 (moved)\\PSW"_s;
    {
        RegistryKey key;
        ASSERT_TRUE(RegistryKey::create(RegistryHive::CurrentUser, oldKey, u"REG_DWORD"_s, key));
        // A marker value that the moved key must still hold.
        ASSERT_TRUE(key.writeDword(u"CraRemain"_s, 0x84000000));
    }
    VNSW_HWND window = start();
    ASSERT_NE(window, nullptr);
    // The rename reaches the window as a PrinterName item of 520 UTF-16 bytes.
    m_host->setItem("PrinterName", utf16Item(u"Links C210 (moved)"_s, 520));
    ASSERT_TRUE(m_host->notify("PrinterName"));
    // The title change shows the window has handled the rename before the keys are checked.
    ASSERT_TRUE(waitFor(
        [&] { return reinterpret_cast<QWidget *>(window)->windowTitle().endsWith(u"(moved)"_s); }));
    RegistryKey moved;
    ASSERT_TRUE(
        RegistryKey::open(RegistryHive::CurrentUser, newKey, RegistryKey::Access::Read, moved));
    std::uint32_t memory = 0;
    EXPECT_TRUE(moved.readDword(u"CraRemain"_s, memory).ok());
    EXPECT_EQ(memory, 0x84000000u);
    RegistryKey old;
    // The old key must be gone, not just copied.
    EXPECT_FALSE(
        RegistryKey::open(RegistryHive::CurrentUser, oldKey, RegistryKey::Access::Read, old).ok());
}

TEST_F(StatusWindowLinksTest, WithoutAReorderProgramTheOrderingControlsAreDisabled)
{
    // Removes the reorder program before start(), so the window sees none from the beginning.
    ASSERT_TRUE(
        RegistryKey::deleteTree(RegistryHive::LocalMachine, u"SOFTWARE\\Varnel\\Reorder"_s));
    VNSW_HWND window = start();
    ASSERT_NE(window, nullptr);
    auto *alert = reinterpret_cast<QWidget *>(m_pair.tonerAlert);
    for (QWidget *host : {panel(window, 155), alert}) {
        QWidget *link = control(host, 141);
        ASSERT_NE(link, nullptr);
        EXPECT_FALSE(link->isEnabled());
    }
    // The consumables tab's button is disabled too.
    EXPECT_FALSE(control(panel(window, 157), 135)->isEnabled());
    m_host->mainWndProc(window, kWmCommand, 135);
    // Gives a wrongly started recorder time to write its .args file.
    QTest::qWait(300);
    EXPECT_FALSE(QFile::exists(m_reorder + u".args"_s));
}

} // namespace
} // namespace vn::statwin::test
