#pragma once

#include "platform/Window.h"

#include <QWidget>

namespace vn {

struct PrinterContext;

// The base of every function page: built from the page's dialog template, shown right of the
// main window's function list. What the page list relies on is declared here; the page
// framework fills in the rest.
class ToolPage : public QWidget
{
public:
    ToolPage(int pageId, PrinterContext &context, QWidget *parent = nullptr);
    ~ToolPage() override;

    int pageId() const { return m_pageId; }
    PrinterContext &context() const { return m_context; }
    // The page runs its query when shown (the page list posts it WM_TB_PJL_QUERY).
    virtual bool queriesOnShow() const { return false; }
    // The page's message window (WM_TB_PJL_QUERY, WM_TB_PJL_RESULT, ...).
    WindowHandle handle() const { return m_registration.handle(); }

protected:
    // The page's message map; the default ignores every message.
    virtual LResult handleMessage(const WindowMessage &message);

private:
    int m_pageId;
    PrinterContext &m_context;
    WindowRegistration m_registration; // last: goes before anything the handler uses
};

} // namespace vn
