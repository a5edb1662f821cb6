/*
 * Shows the not-installed warning, adding the list of damaged stored files and an explanatory text
 * when storedFileProblems reports any.
 */
#include "toolbox/app/NotInstalledWarning.h"

#include "platform/StoredFileProblems.h"
#include "resources/LanguageResources.h"
#include "toolbox/widgets/MessageBox.h"

namespace vn {

namespace {

constexpr unsigned kNotInstalledText = 5561;
constexpr unsigned kDamagedFilesText = 5691; // "These stored files of the printer software ..."

} // namespace

void showNotInstalledWarning(QWidget *parent)
{
    const LanguageResources texts;
    QString text = texts.Text(kNotInstalledText);
    // With no problems, the message is the single base text.
    if (const QStringList problems = storedFileProblems(); !problems.isEmpty())
        text +=
            QStringLiteral("\n\n") + texts.Text(kDamagedFilesText) + u'\n' + problems.join(u'\n');
    showMessage(parent, text, MessageIcon::Warning);
}

} // namespace vn
