/*
 * Shows modal message boxes described by icon and button enums and turns the pressed button back
 * into a MessageAnswer. showMessageById looks up its text in LanguageResources, the caption-less
 * showMessage adds the default caption, and both end in the caption overload. That overload packs
 * everything into a MessageBoxRequest and hands it to the installed hook if there is one.
 * Otherwise it builds a QMessageBox through createMessageBox and runs it. The hook is one
 * process-wide value, so setting it affects every later call until it is replaced.
 */
#include "toolbox/widgets/MessageBox.h"

#include "resources/LanguageResources.h"

#include <QMessageBox>

namespace vn {

namespace {

constexpr unsigned kCaptionId = 5551; // "Tool Box"

// Function-local static, created on first use and shared by every call. A default-constructed
// std::function is empty, so no hook is installed until setMessageBoxHook stores one.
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
    // MessageIcon::None, and any value outside the enum, end here with no icon.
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
    // MessageButtons::Ok, and any value outside the enum, give a single Ok button.
    return QMessageBox::Ok;
}

// exec returns the pressed standard button as an int. Ok, Yes and No map one to one, and every
// other value, Cancel included, becomes Cancel.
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
    // Passing an empty function removes the hook, so real boxes are shown again.
    hook() = std::move(newHook);
}

MessageAnswer showMessage(QWidget *parent, const QString &caption, const QString &text,
                          MessageIcon icon, MessageButtons buttons)
{
    const MessageBoxRequest request{caption, text, icon, buttons};
    // With a hook no widget is created at all, and parent is not used.
    if (hook())
        return hook()(request);
    // The unique_ptr keeps the box alive only until exec has returned its button.
    return fromQtButton(createMessageBox(request, parent)->exec());
}

MessageAnswer showMessage(QWidget *parent, const QString &text, MessageIcon icon,
                          MessageButtons buttons)
{
    return showMessage(parent, LanguageResources().Text(kCaptionId), text, icon, buttons);
}

std::unique_ptr<QMessageBox> createMessageBox(const MessageBoxRequest &request, QWidget *parent)
{
    return std::make_unique<QMessageBox>(toQtIcon(request.icon), request.caption, request.text,
                                         toQtButtons(request.buttons), parent);
}

MessageAnswer showMessageById(QWidget *parent, unsigned textId, MessageIcon icon,
                              MessageButtons buttons)
{
    return showMessage(parent, LanguageResources().Text(textId), icon, buttons);
}

} // namespace vn
