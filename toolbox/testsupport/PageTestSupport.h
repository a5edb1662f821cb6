#pragma once

#include "platform/Window.h"
#include "resources/ResourceBundle.h"

#include <QObject>
#include <QString>

#include <vector>

class QApplication;

namespace vn::pagetest {

// The process's QApplication, created on first use and kept to the end.
QApplication &application();

// A dialog template parsed from template source; fails the current test on a syntax error.
DialogTemplate parseTemplate(const QString &source);

// The text of string `id` in the chosen language.
QString text(unsigned id);

// Makes `language` the chosen one as an installation does ("LangID" under the status-monitor
// key of the driver); fails the current test when the registry cannot be written.
void chooseLanguage(LanguageId language);

// Runs the posted events of the UI thread (posted window messages, queued calls).
void processPosted();

// A registered window that records every message it receives: stands for the page list.
class MessageRecorder : public QObject
{
public:
    MessageRecorder();
    WindowHandle handle() const { return m_registration.handle(); }
    const std::vector<WindowMessage> &messages() const { return m_messages; }
    // The messages with number `id`, in arrival order.
    std::vector<WindowMessage> messages(MessageId id) const;
    void clear() { m_messages.clear(); }

private:
    std::vector<WindowMessage> m_messages;
    WindowRegistration m_registration;
};

} // namespace vn::pagetest
