#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace vn {

// The command that opens a URL in the user's default browser, built from a command template in
// which "%1" stands for the URL.
struct BrowserCommand
{
    QString commandTemplate;       // as used: " %1" appended when the template had no "%1"
    QString executable;            // the program to start (empty: no usable command)
    QString executableName;        // its file name in lower case, to find its processes
    QStringList argumentTemplates; // the arguments after the executable, "%1" for the URL

    bool isValid() const { return !executable.isEmpty(); }

    // Splits a template. Without "%1", " %1" is appended. The executable is the text between
    // the first pair of double quotes when the template starts with one; otherwise the
    // shortest prefix ending before a blank that names an existing file (an absolute path, or
    // a program on PATH); the whole template when none does. The rest is split into arguments
    // by the desktop-entry quoting rules (double quotes, backslash escapes).
    static BrowserCommand fromTemplate(const QString &commandTemplate);

    // The arguments for `url`: "%1" becomes the URL and "%%" a single "%". The URL always
    // stays inside the argument it was put in, whatever blanks or quotes it holds.
    QStringList argumentsFor(const QString &url) const;
};

// The default browser's command template from the desktop's settings: the desktop entry set for
// "x-scheme-handler/http" in the mimeapps.list files of the XDG configuration and data folders
// (else the one xdg-mime names), and that entry's Exec line with its URL field codes (%u, %U,
// %f, %F) turned into "%1". Nothing, with `error`, when no browser is set or its entry is
// unusable.
[[nodiscard]] std::optional<QString> defaultBrowserTemplate(QString *error = nullptr);

// Exposed for tests: the Exec value of a desktop entry turned into a command template. `name`
// and `entryPath` fill the %c and %k field codes; %i and the deprecated codes go.
QString commandTemplateFromExec(const QString &exec, const QString &name, const QString &entryPath);

// Exposed for tests: the desktop file of a desktop entry id, searched in the XDG data folders.
QString findDesktopEntry(const QString &desktopId);

} // namespace vn
