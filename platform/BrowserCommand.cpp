/*
 * Finds the user's default web browser in the XDG desktop settings and turns its command into a
 * template in which "%1" stands for the URL. defaultBrowserTemplate gets the desktop id for http
 * from the mimeapps.list files, then from the mimeinfo.cache files, and last from xdg-mime. It
 * resolves that id to a desktop file with findDesktopEntry, reads the entry's Exec line and
 * rewrites its field codes through commandTemplateFromExec. BrowserCommand::fromTemplate then
 * splits such a template into an executable and argument templates, and argumentsFor fills in the
 * URL for each launch. Each call reads the environment and the files again; nothing is kept
 * between calls.
 */
#include "platform/BrowserCommand.h"

#include "platform/ProcessLauncher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>

Q_DECLARE_LOGGING_CATEGORY(lcShell)

namespace vn {
namespace {

// The URL's place in a command template: commandTemplateFromExec writes it for the URL field
// codes, and argumentsFor replaces it.
const QString kUrlPlaceholder = QStringLiteral("%1");
// The key under which mimeapps.list and mimeinfo.cache files list the desktop ids that handle http
// links.
const QString kHttpHandler = QStringLiteral("x-scheme-handler/http");

// Splits the argument text of a command by the desktop-entry rules: blanks separate
// arguments; double quotes group; inside them a backslash escapes the next character.
QStringList splitArguments(const QString &text)
{
    QStringList arguments;
    QString current;
    // Tracked apart from `current` so that an empty pair of quotes still yields one empty
    // argument.
    bool inArgument = false;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            // A backslash as the last character has nothing to escape and is kept as itself.
            if (c == u'\\' && i + 1 < text.size()) {
                current += text.at(++i);
            } else if (c == u'"') {
                quoted = false;
            } else {
                current += c;
            }
        } else if (c == u' ' || c == u'\t') {
            // Runs of blanks yield no empty arguments, because inArgument is false after the first
            // blank.
            if (inArgument)
                arguments.push_back(current);
            current.clear();
            inArgument = false;
        } else if (c == u'"') {
            quoted = true;
            inArgument = true;
        } else if (c == u'\\' && i + 1 < text.size()) {
            current += text.at(++i);
            inArgument = true;
        } else {
            current += c;
            inArgument = true;
        }
    }
    // The last argument has no blank after it, so it is pushed here.
    if (inArgument)
        arguments.push_back(current);
    return arguments;
}

// A prefix with a slash counts only as an absolute path to a regular file, so a relative path
// never matches. A bare name counts when it is found on PATH.
bool namesExistingFile(const QString &prefix)
{
    if (prefix.contains(u'/')) {
        const QFileInfo info(prefix);
        return info.isAbsolute() && info.isFile();
    }
    return !QStandardPaths::findExecutable(prefix).isEmpty();
}

// A value inserted into an Exec line, quoted so that it stays one argument.
QString quoted(const QString &value)
{
    // Escapes the four characters that the Exec quoting rules reserve, so that splitArguments
    // reads the value back as one argument. Example: My "Browser" becomes "My \"Browser\"".
    QString text = QStringLiteral("\"");
    for (const QChar c : value) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            text += u'\\';
        text += c;
    }
    return text + u'"';
}

// Undoes the escapes of a desktop-entry string value (\s \n \t \r \\).
QString unescapeValue(const QString &value)
{
    // Runs before commandTemplateFromExec. A backslash as the last character is kept as itself.
    QString text;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c != u'\\' || i + 1 == value.size()) {
            text += c;
            continue;
        }
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case 's':
            text += u' ';
            break;
        case 'n':
            text += u'\n';
            break;
        case 't':
            text += u'\t';
            break;
        case 'r':
            text += u'\r';
            break;
        case '\\':
            text += u'\\';
            break;
        // The backslash stays so that splitArguments can still read the escape inside a quoted
        // argument.
        default: // kept for the Exec quoting rules (\" \$ \`)
            text += c;
            text += next;
            break;
        }
    }
    return text;
}

using IniGroup = QList<QPair<QString, QString>>;

// The keys of one group of a desktop-style file, in file order.
IniGroup readGroup(const QString &path, const QString &group)
{
    // A file that cannot be opened yields no keys, which callers treat as "not set".
    IniGroup keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    QTextStream in(&file);
    bool inGroup = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            // Any later group header ends the group. A group that appears twice is read both
            // times, in order.
            inGroup = line == u'[' + group + u']';
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // equals > 0 skips lines that have no "=" and lines whose key would be empty.
        if (inGroup && equals > 0)
            keys.append({line.left(equals).trimmed(), line.mid(equals + 1).trimmed()});
    }
    return keys;
}

QString value(const IniGroup &group, const QString &key)
{
    // Returns the first match, so the first of several equal keys wins; a missing key gives an
    // empty string.
    for (const auto &[name, text] : group) {
        if (name == key)
            return text;
    }
    return {};
}

// The fallback is used only when the variable is empty or unset. Relative entries are dropped, so
// "a:/opt/share" gives ["/opt/share"], and a list of only relative entries gives nothing at all.
QStringList splitPathList(const QString &list, const QString &fallback)
{
    QStringList folders;
    for (const QString &folder : (list.isEmpty() ? fallback : list).split(u':')) {
        if (QDir::isAbsolutePath(folder))
            folders.append(QDir::cleanPath(folder));
    }
    return folders;
}

QString configHome()
{
    const QString configured = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An unset or relative XDG_CONFIG_HOME falls back to ~/.config; dataHome does the same with
    // ~/.local/share.
    return QDir::isAbsolutePath(configured) ? configured
                                            : QDir::homePath() + QStringLiteral("/.config");
}

QString dataHome()
{
    const QString configured = qEnvironmentVariable("XDG_DATA_HOME");
    return QDir::isAbsolutePath(configured) ? configured
                                            : QDir::homePath() + QStringLiteral("/.local/share");
}

QStringList applicationFolders()
{
    // The user's own data folder comes first, so findDesktopEntry prefers its entries over the
    // system ones.
    QStringList folders{dataHome() + QStringLiteral("/applications")};
    for (const QString &folder : splitPathList(qEnvironmentVariable("XDG_DATA_DIRS"),
                                               QStringLiteral("/usr/local/share:/usr/share")))
        folders.append(folder + QStringLiteral("/applications"));
    return folders;
}

// The mimeapps.list files in the order of precedence, desktop-specific ones first.
QStringList mimeappsLists()
{
    QStringList desktops;
    // Example: "GNOME:ubuntu" makes gnome-mimeapps.list and ubuntu-mimeapps.list be read before
    // mimeapps.list in each folder.
    for (const QString &desktop : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':')) {
        if (!desktop.isEmpty())
            desktops.append(desktop.toLower());
    }
    // Configuration folders come before the data application folders, and the user's folder comes
    // first within each kind.
    QStringList folders{configHome()};
    folders += splitPathList(qEnvironmentVariable("XDG_CONFIG_DIRS"), QStringLiteral("/etc/xdg"));
    folders += applicationFolders();
    QStringList files;
    for (const QString &folder : folders) {
        for (const QString &desktop : desktops)
            files.append(folder + u'/' + desktop + QStringLiteral("-mimeapps.list"));
        files.append(folder + QStringLiteral("/mimeapps.list"));
    }
    return files;
}

QString desktopIdFromMimeapps()
{
    const QStringList lists = mimeappsLists();
    // "Default Applications" is checked in every list before any "Added Associations". An id is
    // returned only when its desktop file exists; otherwise the next id is tried.
    for (const QString &group :
         {QStringLiteral("Default Applications"), QStringLiteral("Added Associations")}) {
        for (const QString &list : lists) {
            for (const QString &id : value(readGroup(list, group), kHttpHandler).split(u';')) {
                if (!id.trimmed().isEmpty() && !findDesktopEntry(id.trimmed()).isEmpty())
                    return id.trimmed();
            }
        }
    }
    // Any application that says it handles http.
    for (const QString &folder : applicationFolders()) {
        const QString cache = folder + QStringLiteral("/mimeinfo.cache");
        for (const QString &id :
             value(readGroup(cache, QStringLiteral("MIME Cache")), kHttpHandler).split(u';')) {
            if (!id.trimmed().isEmpty() && !findDesktopEntry(id.trimmed()).isEmpty())
                return id.trimmed();
        }
    }
    return {};
}

QString desktopIdFromXdgMime()
{
    const QString program = ProcessLauncher::findProgram(QStringLiteral("xdg-mime"));
    if (program.isEmpty())
        return {};
    QProcess process;
    process.start(program, {QStringLiteral("query"), QStringLiteral("default"), kHttpHandler});
    // Waits at most 3 s. On a timeout the process is killed and the answer is empty; the output is
    // trimmed to drop the line break.
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(1000);
        return {};
    }
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

} // namespace

// Example: in "/usr/bin/firefox --new-tab" the prefix before the first blank is an existing file,
// so it becomes the executable and "--new-tab %1" is split into arguments. In "/opt/My Browser/run
// %1" the prefix "/opt/My" fails and the next one, "/opt/My Browser/run", wins.
BrowserCommand BrowserCommand::fromTemplate(const QString &commandTemplate)
{
    BrowserCommand command;
    QString text = commandTemplate.trimmed();
    // An empty or blank template leaves the executable empty, so isValid() is false.
    if (text.isEmpty())
        return command;
    if (!text.contains(kUrlPlaceholder))
        text += QStringLiteral(" %1");
    command.commandTemplate = text;

    QString rest;
    if (text.startsWith(u'"')) {
        const qsizetype close = text.indexOf(u'"', 1);
        // Without a closing quote the rest of the text is the executable and there are no
        // arguments.
        command.executable = close < 0 ? text.mid(1) : text.mid(1, close - 1);
        rest = close < 0 ? QString() : text.mid(close + 1);
    } else {
        // The whole template stays the executable when no prefix before a blank names an existing
        // file.
        command.executable = text;
        for (qsizetype blank = text.indexOf(u' '); blank >= 0;
             blank = text.indexOf(u' ', blank + 1)) {
            if (namesExistingFile(text.left(blank))) {
                command.executable = text.left(blank);
                rest = text.mid(blank + 1);
                break;
            }
        }
    }
    command.argumentTemplates = splitArguments(rest);
    // Example: "/usr/bin/Firefox" gives "firefox"; a name without a slash is lower-cased whole.
    command.executableName =
        command.executable.mid(command.executable.lastIndexOf(u'/') + 1).toLower();
    return command;
}

// The URL is expanded after the template was split into arguments, so blanks or quotes in the URL
// never split it. A "%" at the end of an argument, or before any character other than "1" or "%",
// is kept.
QStringList BrowserCommand::argumentsFor(const QString &url) const
{
    QStringList arguments;
    for (const QString &argument : argumentTemplates) {
        QString expanded;
        for (qsizetype i = 0; i < argument.size(); ++i) {
            if (argument.at(i) == u'%' && i + 1 < argument.size()) {
                if (argument.at(i + 1) == u'1') {
                    expanded += url;
                    ++i;
                    continue;
                }
                if (argument.at(i + 1) == u'%') {
                    expanded += u'%';
                    ++i;
                    continue;
                }
            }
            expanded += argument.at(i);
        }
        arguments.push_back(expanded);
    }
    return arguments;
}

// Example: "firefox %u" becomes "firefox %1". "%%" is written back as "%%" because argumentsFor
// turns it into one "%". Dropped codes leave only extra blanks, which the final trim and
// splitArguments absorb, so "app %i" becomes "app".
QString commandTemplateFromExec(const QString &exec, const QString &name, const QString &entryPath)
{
    QString text;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (c != u'%' || i + 1 == exec.size()) {
            text += c;
            continue;
        }
        const QChar code = exec.at(++i);
        switch (code.unicode()) {
        case 'u':
        case 'U':
        case 'f':
        case 'F':
            text += kUrlPlaceholder;
            break;
        case '%':
            text += QStringLiteral("%%");
            break;
        case 'c':
            text += quoted(name);
            break;
        case 'k':
            text += quoted(entryPath);
            break;
        default: // %i (an icon for launchers), deprecated and unknown codes
            break;
        }
    }
    return text.trimmed();
}

QString findDesktopEntry(const QString &desktopId)
{
    if (desktopId.isEmpty() || desktopId.contains(QStringLiteral("..")) ||
        desktopId.startsWith(u'/'))
        return {};
    for (const QString &folder : applicationFolders()) {
        // "vendor-app.desktop" may also live in "vendor/app.desktop".
        QString relative = desktopId;
        // Each pass turns the next dash into a slash: "org-mozilla-firefox.desktop", then
        // "org/mozilla-firefox.desktop", then "org/mozilla/firefox.desktop". The first folder with
        // any match wins.
        for (;;) {
            const QString path = folder + u'/' + relative;
            if (QFileInfo(path).isFile())
                return path;
            const qsizetype dash = relative.indexOf(u'-');
            if (dash < 0)
                break;
            relative[dash] = u'/';
        }
    }
    return {};
}

std::optional<QString> defaultBrowserTemplate(QString *error)
{
    QString desktopId = desktopIdFromMimeapps();
    if (desktopId.isEmpty())
        desktopId = desktopIdFromXdgMime();
    if (desktopId.isEmpty()) {
        if (error)
            *error = QStringLiteral("no default browser is set");
        return std::nullopt;
    }
    // The path is empty when the id that xdg-mime named has no desktop file. readGroup then finds
    // nothing, and the check below reports the entry as unusable.
    const QString path = findDesktopEntry(desktopId);
    const IniGroup entry = readGroup(path, QStringLiteral("Desktop Entry"));
    const QString exec = unescapeValue(value(entry, QStringLiteral("Exec")));
    if (path.isEmpty() || exec.isEmpty() ||
        value(entry, QStringLiteral("Hidden")) == QStringLiteral("true")) {
        if (error)
            *error = QStringLiteral("the browser's desktop entry %1 has no command").arg(desktopId);
        return std::nullopt;
    }
    qCDebug(lcShell) << "default browser" << desktopId << "from" << path;
    // Name is unescaped as well, because it fills the %c field code.
    return commandTemplateFromExec(exec, unescapeValue(value(entry, QStringLiteral("Name"))), path);
}

} // namespace vn
