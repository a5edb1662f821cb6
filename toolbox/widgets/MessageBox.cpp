#include "toolbox/widgets/MessageBox.h"

#include "toolbox/resources/LanguageResources.h"

#include <QMessageBox>

namespace vn {

namespace {

constexpr unsigned kCaptionId = 5551; // "Tool Box"

MessageBoxHook &hook()
{
    static MessageBoxHook installed;
    return installed;
}

QMessageBox::Icon toQtIcon(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::Information:
        return QMessageBox::Information;
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    case MessageIcon::Question:
        return QMessageBox::Question;
    case MessageIcon::Error:
        return QMessageBox::Critical;
    case MessageIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons toQtButtons(MessageButtons buttons)
{
    switch (buttons) {
    case MessageButtons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case MessageButtons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case MessageButtons::YesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MessageButtons::Ok:
        break;
    }
    return QMessageBox::Ok;
}

MessageAnswer fromQtButton(int button)
{
    switch (button) {
    case QMessageBox::Ok:
        return MessageAnswer::Ok;
    case QMessageBox::Yes:
        return MessageAnswer::Yes;
    case QMessageBox::No:
        return MessageAnswer::No;
    default:
        return MessageAnswer::Cancel;
    }
}

} // namespace

void setMessageBoxHook(MessageBoxHook newHook)
{
    hook() = std::move(newHook);
}

MessageAnswer showMessage(QWidget *parent, const QString &text, MessageIcon icon,
                          MessageButtons buttons)
{
    const QString caption = LanguageResources().Text(kCaptionId);
    if (hook())
        return hook()({caption, text, icon, buttons});
    QMessageBox box(toQtIcon(icon), caption, text, toQtButtons(buttons), parent);
    return fromQtButton(box.exec());
}

MessageAnswer showMessageById(QWidget *parent, unsigned textId, MessageIcon icon,
                              MessageButtons buttons)
{
    return showMessage(parent, LanguageResources().Text(textId), icon, buttons);
}

} // namespace vn
