#pragma once

#include "resources/DialogScript.h"
#include "resources/ResourceBundle.h"
#include "resources/StringTableScript.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace vn {

// One dialog template file, dialogs/<language>/<id>.dlg.
struct DialogFile
{
    int id = 0;
    QString path;
    QString source; // the text as read, line ends made "\n"
    DialogTemplate dialog;
    DialogScript::Lines lines;
};

// The resources of one language as found in the folder.
struct LanguageSource
{
    LanguageId language = 0;
    QString stringsPath;
    StringTableScript strings;
    std::vector<DialogFile> dialogs; // id ascending
};

// A resource folder: strings/<language>.txt for each of the supported languages, and
// dialogs/<language>/<id>.dlg. Loading parses every file and checks every language against the
// English one: a translation must have exactly the string ids and dialog templates English has
// (a string English has a text for not empty), and each of its templates exactly the control
// ids of the English template.
class ResourceFolder
{
public:
    // Reads and checks `folder`. Faults go to `errors` as "file:line: ..." lines.
    bool load(const QString &folder, QStringList &errors);

    const std::vector<LanguageSource> &languages() const { return m_languages; }

private:
    void loadStrings(const QString &dir, QStringList &errors);
    void loadDialogs(const QString &dir, QStringList &errors);
    void checkAgainstEnglish(QStringList &errors) const;
    LanguageSource *source(LanguageId language);

    std::vector<LanguageSource> m_languages; // in the order of kSupportedLanguages
    QString m_dialogsDir;
};

} // namespace vn
