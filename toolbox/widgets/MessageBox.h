#pragma once

#include <QString>

#include <functional>
#include <memory>

class QMessageBox;
class QWidget;

namespace vn {

class LanguageResources;

// Message boxes of the Tool Box: caption 5551 "Tool Box", text from the string table of the
// chosen language (or given), standard buttons and icons. The answer is the button pressed.
enum class MessageIcon
{
    None,
    Information,
    Warning,
    Question,
    Error
};
enum class MessageButtons
{
    Ok,
    OkCancel,
    YesNo,
    YesNoCancel
};
enum class MessageAnswer
{
    Ok,
    Cancel,
    Yes,
    No
};

MessageAnswer showMessage(QWidget *parent, const QString &text,
                          MessageIcon icon = MessageIcon::Warning,
                          MessageButtons buttons = MessageButtons::Ok);
// The same with a caption of the caller's.
MessageAnswer showMessage(QWidget *parent, const QString &caption, const QString &text,
                          MessageIcon icon, MessageButtons buttons);
MessageAnswer showMessageById(QWidget *parent, unsigned textId,
                              MessageIcon icon = MessageIcon::Warning,
                              MessageButtons buttons = MessageButtons::Ok);

// Tests and the tour answer message boxes without a user: when set, every box is recorded and
// answered at once with what the hook returns instead of being shown.
struct MessageBoxRequest
{
    QString caption;
    QString text;
    MessageIcon icon;
    MessageButtons buttons;
};
using MessageBoxHook = std::function<MessageAnswer(const MessageBoxRequest &)>;
void setMessageBoxHook(MessageBoxHook hook);

// The box showMessage would show for `request`, not yet shown (the tour pictures one).
std::unique_ptr<QMessageBox> createMessageBox(const MessageBoxRequest &request, QWidget *parent);

} // namespace vn
