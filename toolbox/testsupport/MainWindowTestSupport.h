#pragma once

// What the main-window tests share: an application, recorded message boxes, pages that stand
// for real ones, and a window that records the messages it gets.

#include "platform/Window.h"
#include "toolbox/app/ToolBoxStartInfo.h"
#include "toolbox/exchange/PrinterContext.h"
#include "toolbox/pagekit/ToolPage.h"
#include "toolbox/widgets/MessageBox.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace vn::mwtest {

// The process's QApplication (made once, never destroyed).
void ensureApplication();
// Lets the event loop run until `condition` holds, at most `timeoutMs`; true when it held.
bool waitFor(const std::function<bool()> &condition, int timeoutMs = 3000);
// Lets the event loop run for `ms`.
void pump(int ms = 50);

// The text of a string id in the chosen language.
QString text(unsigned stringId);

// Answers every message box with `answer` (changeable) and records them; uninstalls itself.
class MessageBoxRecorder
{
public:
    explicit MessageBoxRecorder(MessageAnswer answer = MessageAnswer::Ok);
    ~MessageBoxRecorder();
    void setAnswer(MessageAnswer answer) { m_answer = answer; }
    const std::vector<MessageBoxRequest> &boxes() const { return m_boxes; }
    QStringList texts() const;
    void clear() { m_boxes.clear(); }

private:
    MessageAnswer m_answer;
    std::vector<MessageBoxRequest> m_boxes;
};

ToolBoxStartInfo startInfo(PortKind kind = PortKind::Usb, int firstTab = -1,
                           int firstFunction = -1);

// A page that records the messages it gets; it queries on show when asked to, and has an Apply
// button 50 when asked to.
class RecordingPage : public ToolPage
{
public:
    RecordingPage(int pageId, PrinterContext &context, QWidget *parent, bool queries,
                  bool withApply);
    bool queriesOnShow() const override { return m_queries; }
    // Marks the page changed (button 50 enabled), as editing a setting does.
    void markChanged();
    bool applyEnabled() const;
    std::vector<WindowMessage> messages;

protected:
    LResult handleMessage(const WindowMessage &message) override;

private:
    bool m_queries;
    QWidget *m_apply = nullptr;
};

// Registers RecordingPage for every page id of the three tabs (queries on show for
// `queryingPages`, Apply button for `applyPages`) and removes them again at destruction.
class RecordingPages
{
public:
    RecordingPages(std::vector<int> queryingPages = {}, std::vector<int> applyPages = {});
    ~RecordingPages();
};

// A published window that records what it gets (stands for the main window in page-list tests).
class RecordingWindow : public QObject
{
public:
    explicit RecordingWindow(const QString &className = {});
    WindowHandle handle() const { return m_registration.handle(); }
    std::vector<WindowMessage> messages;
    int count(MessageId id) const;

private:
    WindowRegistration m_registration;
};

} // namespace vn::mwtest
