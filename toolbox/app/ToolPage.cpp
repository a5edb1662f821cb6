/*
 * Gives each function page its id, the shared printer context and a registered message window; the
 * base handler answers every message with 0.
 */
#include "toolbox/app/ToolPage.h"

#include "toolbox/app/PrinterContext.h"

namespace vn {

ToolPage::ToolPage(int pageId, PrinterContext &context, QWidget *parent)
    : QWidget(parent)
    , m_pageId(pageId)
    , m_context(context)
{
    m_registration = registerWindow(
        this, [this](const WindowMessage &message) { return handleMessage(message); });
}

ToolPage::~ToolPage() = default;

LResult ToolPage::handleMessage(const WindowMessage &)
{
    return 0;
}

} // namespace vn
