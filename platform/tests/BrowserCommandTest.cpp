/*
 * Tests three things: how a browser command template becomes an executable plus arguments, how a
 * desktop entry's Exec line becomes a template, and how the default browser is found from the XDG
 * mimeapps lists and desktop entries. Templates are checked against real files in a temporary
 * folder, because splitting an unquoted command at blanks depends on which prefixes exist on disk.
 * The default-browser tests point every XDG variable and PATH into the temporary folder through
 * ScopedVariable, so only files written by the test are seen.
 */
#include "platform/BrowserCommand.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vn {
namespace {

using namespace Qt::StringLiterals;

bool writeFile(const QString &path, const QByteArray &content, bool executable = false)
{
    // Creates missing parent folders first; gives false when the file cannot be opened or not
    // every byte is written.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return false;
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFile::ExeOwner);
    return true;
}

class ScopedVariable
{
public:
    // Records whether the variable was set, and its value, before overwriting it, so the
    // destructor restores exactly what was there, including its absence.
    ScopedVariable(const char *name, const QString &value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_previous(qgetenv(name))
    {
        qputenv(name, QFile::encodeName(value));
    }
    ~ScopedVariable()
    {
        if (m_had)
            qputenv(m_name, m_previous);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_had;
    QByteArray m_previous;
};

TEST(BrowserCommandTest, TemplatesSplitIntoExecutableAndArguments)
{
    QTemporaryDir root;
    // An executable in a folder with a blank in its name, and a file "Web" beside a folder
    // "Web Tools", so that the shortest existing prefix decides.
    const QString browser = root.filePath(u"My Browser/bin/browse"_s);
    const QString web = root.filePath(u"Web"_s);
    const QString webTools = root.filePath(u"Web Tools/browse"_s);
    ASSERT_TRUE(writeFile(browser, "#!/bin/sh\n", true));
    // An empty executable file named Web makes the shorter prefix a match, ahead of the longer
    // path through the Web Tools folder.
    ASSERT_TRUE(writeFile(web, "", true));
    ASSERT_TRUE(writeFile(webTools, "#!/bin/sh\n", true));
    const QString url = u"http://10.0.0.5/status.html?lang=en"_s;

    // Each case gives the template, the executable and name it must yield, and the arguments
    // produced for the URL.
    const struct
    {
        QString commandTemplate;
        QString executable;
        QString executableName;
        QStringList arguments;
    } cases[] = {
        // No "%1": " %1" is appended.
        {browser, browser, u"browse"_s, {url}},
        {browser + u" --new-window"_s, browser, u"browse"_s, {u"--new-window"_s, url}},
        // Unquoted, with blanks: split at the first blank before which a file exists.
        {browser + u" --new-window %1"_s, browser, u"browse"_s, {u"--new-window"_s, url}},
        {webTools + u" %1"_s, web, u"web"_s, {u"Tools/browse"_s, url}},
        // A quoted executable, and quoted arguments.
        {u"\"%1\" \"%2\""_s.arg(browser, u"%1"_s), browser, u"browse"_s, {url}},
        {u"\"%1\" --title \"Printer page\" --app=%2"_s.arg(webTools, u"%1"_s),
         webTools,
         u"browse"_s,
         {u"--title"_s, u"Printer page"_s, u"--app="_s + url}},
        // A program on PATH.
        {u"sh -c %1"_s, u"sh"_s, u"sh"_s, {u"-c"_s, url}},
        // "%%" is a literal percent sign.
        {u"sh --zoom=100%% %1"_s, u"sh"_s, u"sh"_s, {u"--zoom=100%"_s, url}},
        // No prefix names a file: the whole command is the executable, and will not start.
        {u"no-such-browser --private"_s,
         u"no-such-browser --private %1"_s,
         u"no-such-browser --private %1"_s,
         {}},
    };
    for (const auto &c : cases) {
        const BrowserCommand command = BrowserCommand::fromTemplate(c.commandTemplate);
        const std::string label = c.commandTemplate.toStdString();
        EXPECT_EQ(command.executable, c.executable) << label;
        EXPECT_EQ(command.executableName, c.executableName) << label;
        // argumentsFor puts the URL into the parsed arguments; for the executable that does not
        // exist the list is empty.
        EXPECT_EQ(command.argumentsFor(url), c.arguments) << label;
    }
    // A template without %1 is stored with " %1" appended.
    EXPECT_EQ(BrowserCommand::fromTemplate(browser).commandTemplate, browser + u" %1"_s);
    // A template made only of blanks is not valid.
    EXPECT_FALSE(BrowserCommand::fromTemplate(u"   "_s).isValid());
}

TEST(BrowserCommandTest, TheUrlStaysOneArgumentWhateverItHolds)
{
    const BrowserCommand command = BrowserCommand::fromTemplate(u"sh -c %1"_s);
    // Quotes, shell substitutions and placeholders inside the URL are not parsed again; the URL
    // arrives as one literal argument.
    const QString hostile = u"http://x/\"; rm -rf ~; echo \" $(id) `id` %1 %%"_s;
    EXPECT_EQ(command.argumentsFor(hostile), (QStringList{u"-c"_s, hostile}));
}

TEST(BrowserCommandTest, DesktopExecLinesBecomeTemplates)
{
    // Each case maps an Exec value to its template. %u, %U and %F become %1, and %i drops out. %c
    // becomes the quoted name with its dollar sign and quotes escaped, and %k becomes the quoted
    // entry path. %d, %D, %n, %N, %v and %m are removed but leave their blanks, while %% stays as
    // it is.
    const struct
    {
        QString exec;
        QString expected;
    } cases[] = {
        {u"firefox-esr %u"_s, u"firefox-esr %1"_s},
        {u"chromium %U"_s, u"chromium %1"_s},
        {u"epiphany --new-window %F"_s, u"epiphany --new-window %1"_s},
        {u"browser"_s, u"browser"_s}, // no field code: " %1" comes later
        {u"browser --icon-name %i --class %c %u"_s,
         u"browser --icon-name  --class \"Web \\$\\\"X\\\"\" %1"_s},
        {u"browser --desktop-file %k %u"_s, u"browser --desktop-file \"/apps/web.desktop\" %1"_s},
        {u"browser 100%% %d %D %n %N %v %m %u"_s, u"browser 100%%       %1"_s},
    };
    // The name passed for %c holds a dollar sign and quotes, to show that they are escaped inside
    // the quoted result.
    for (const auto &c : cases)
        EXPECT_EQ(commandTemplateFromExec(c.exec, u"Web $\"X\""_s, u"/apps/web.desktop"_s),
                  c.expected)
            << c.exec.toStdString();
}

class DefaultBrowserTest : public ::testing::Test
{
protected:
    QTemporaryDir root;
    // Members are built in declaration order after root, so every path comes from the temporary
    // folder. They are destroyed in reverse order, so the variables are restored before the folder
    // is removed.
    ScopedVariable configHome{"XDG_CONFIG_HOME", root.filePath(u"config"_s)};
    ScopedVariable configDirs{"XDG_CONFIG_DIRS", root.filePath(u"etc-xdg"_s)};
    ScopedVariable dataHome{"XDG_DATA_HOME", root.filePath(u"data"_s)};
    ScopedVariable dataDirs{"XDG_DATA_DIRS", root.filePath(u"usr-share"_s)};
    // The first desktop name, in lower case, gives the desktop-specific list test-mimeapps.list
    // used below.
    ScopedVariable desktop{"XDG_CURRENT_DESKTOP", u"Test:Other"_s};
    ScopedVariable path{"PATH", root.filePath(u"bin"_s)}; // keeps a real xdg-mime out
};

TEST_F(DefaultBrowserTest, TheUsersChoiceWinsAndItsExecLineIsTheTemplate)
{
    ASSERT_TRUE(writeFile(root.filePath(u"usr-share/applications/system-web.desktop"_s),
                          "[Desktop Entry]\nName=System Web\nExec=system-web %u\n"));
    ASSERT_TRUE(writeFile(root.filePath(u"usr-share/applications/mimeapps.list"_s),
                          "[Default Applications]\nx-scheme-handler/http=system-web.desktop\n"));
    QString error;
    // Only the system data folder has a list, so its default answers, with %u turned into %1.
    EXPECT_EQ(defaultBrowserTemplate(&error), std::optional<QString>(u"system-web %1"_s))
        << error.toStdString();

    // The user's own list, with an entry in a vendor folder and escapes in its Exec value.
    ASSERT_TRUE(writeFile(root.filePath(u"data/applications/acme/browser.desktop"_s),
                          "[Desktop Action new]\nExec=wrong\n"
                          "[Desktop Entry]\nName=Acme\n"
                          "Exec=\"/opt/Acme\\sBrowser/acme\" --new-tab %U\n"));
    // Added Associations do not pick the default. Under Default Applications the first entry that
    // exists wins, so the missing one is skipped and the dashed id is found in the vendor
    // subfolder.
    ASSERT_TRUE(writeFile(root.filePath(u"config/mimeapps.list"_s),
                          "[Added Associations]\nx-scheme-handler/http=system-web.desktop;\n"
                          "[Default Applications]\n"
                          "x-scheme-handler/https=other.desktop\n"
                          "x-scheme-handler/http=missing.desktop;acme-browser.desktop;\n"));
    // Only the Exec line of the Desktop Entry group counts, not the action's. The \s escape
    // becomes a blank inside the quotes, which are kept, and %U becomes %1.
    EXPECT_EQ(defaultBrowserTemplate(),
              std::optional<QString>(u"\"/opt/Acme Browser/acme\" --new-tab %1"_s));

    // A desktop-specific list comes before the general one.
    ASSERT_TRUE(writeFile(root.filePath(u"config/test-mimeapps.list"_s),
                          "[Default Applications]\nx-scheme-handler/http=system-web.desktop\n"));
    // The desktop-specific list is read before the user's general mimeapps.list and overrides it.
    EXPECT_EQ(defaultBrowserTemplate(), std::optional<QString>(u"system-web %1"_s));
}

TEST_F(DefaultBrowserTest, NoBrowserSetOrAnEntryWithoutCommandGivesNothing)
{
    QString error;
    EXPECT_FALSE(defaultBrowserTemplate(&error).has_value());
    // With no list and no cache at all, nothing is found and an error text is set.
    EXPECT_FALSE(error.isEmpty());

    ASSERT_TRUE(writeFile(root.filePath(u"data/applications/empty.desktop"_s),
                          "[Desktop Entry]\nName=Empty\n"));
    ASSERT_TRUE(writeFile(root.filePath(u"config/mimeapps.list"_s),
                          "[Default Applications]\nx-scheme-handler/http=empty.desktop\n"));
    EXPECT_FALSE(defaultBrowserTemplate(&error).has_value());
    // An entry without an Exec line gives nothing, and the error names that entry.
    EXPECT_TRUE(error.contains(u"empty.desktop"_s)) << error.toStdString();
}

TEST_F(DefaultBrowserTest, AnyHandlerOfHttpServesWhenNoneIsChosen)
{
    ASSERT_TRUE(writeFile(root.filePath(u"usr-share/applications/lynx-like.desktop"_s),
                          "[Desktop Entry]\nName=Text\nExec=lynx-like %u\n"));
    // With no Default Applications anywhere, a handler listed in mimeinfo.cache is used.
    ASSERT_TRUE(writeFile(root.filePath(u"usr-share/applications/mimeinfo.cache"_s),
                          "[MIME Cache]\nx-scheme-handler/http=lynx-like.desktop;\n"));
    EXPECT_EQ(defaultBrowserTemplate(), std::optional<QString>(u"lynx-like %1"_s));
}

TEST(DesktopEntryTest, IdsNeverLeaveTheApplicationFolders)
{
    // Relative and absolute paths given as ids find nothing, so an id cannot reach a file outside
    // the application folders.
    EXPECT_TRUE(findDesktopEntry(u"../../etc/passwd"_s).isEmpty());
    EXPECT_TRUE(findDesktopEntry(u"/etc/passwd"_s).isEmpty());
}

} // namespace
} // namespace vn
