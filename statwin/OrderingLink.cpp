/*
 * Replaces a placeholder control with a link-like widget that draws its text and calls an
 * activation callback. placeOrderingLink finds the placeholder and constructs the link. The
 * constructor takes over the placeholder's parent, geometry, name and control id, then hides the
 * placeholder. Because the link is parented to the placeholder's parent, Qt's parent-child
 * ownership deletes it with that parent. Keyboard, mouse and accessibility activation all end in
 * the same `m_activate` call.
 */
#include "statwin/OrderingLink.h"

#include "toolbox/widgets/AccessibleControls.h"
#include "toolbox/widgets/DialogBuilder.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace vn::statwin {

namespace {

constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

} // namespace

OrderingLink::OrderingLink(QWidget *placeholder, const QString &text,
                           std::function<void()> activate)
    : QWidget(placeholder->parentWidget())
    , m_text(text)
    , m_activate(std::move(activate))
{
    setGeometry(placeholder->geometry());
    setObjectName(placeholder->objectName());
    // Copying the name and control id lets lookups by either find the link. The placeholder's name
    // is cleared below so that a lookup by name no longer finds both.
    setProperty("vnControlId", placeholder->property("vnControlId"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // paintEvent draws only text, so the panel shows through around it.
    setAttribute(Qt::WA_TranslucentBackground);
    QFont linkFont = placeholder->font();
    linkFont.setBold(true);
    linkFont.setUnderline(true);
    setFont(linkFont);
    // A screen reader meets a link it can press, not a bare window.
    makeAccessibleLink(this, text, [this] {
        if (m_activate)
            m_activate();
    });
    placeholder->hide();
    placeholder->setObjectName(QString());
    show();
}

void OrderingLink::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(isEnabled() ? QColor(Qt::blue)
                               : palette().color(QPalette::Disabled, QPalette::WindowText));
    // The 1-pixel inset leaves room for the focus frame, which is drawn 1 pixel outside the text
    // and clipped to the widget.
    const QRect textArea = rect().adjusted(1, 1, -1, -1);
    QRect used;
    // `used` receives the bounds of the text actually drawn, so the focus frame hugs the words
    // rather than the whole widget.
    painter.drawText(textArea, kTextFlags, m_text, &used);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = used.adjusted(-1, -1, 1, 1).intersected(rect());
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

void OrderingLink::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // Return, keypad Enter and Space activate and consume the key. Other keys go to QWidget's own
    // handling.
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
        if (m_activate)
            m_activate();
        return;
    }
    QWidget::keyPressEvent(event);
}

void OrderingLink::mouseReleaseEvent(QMouseEvent *event)
{
    // The press gave the focus: a release over the link while it has it activates.
    if (event->button() == Qt::LeftButton && hasFocus() &&
        rect().contains(event->position().toPoint()) && m_activate)
        m_activate();
}

void OrderingLink::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The base handler runs first. The cursor then shows the pointing hand only while the link can
    // be used.
    if (event->type() == QEvent::EnabledChange)
        setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

OrderingLink *placeOrderingLink(QWidget *panel, int controlId, const QString &text,
                                std::function<void()> activate)
{
    // Returns nullptr when the panel has no such control, and constructs nothing.
    QWidget *placeholder = dialogItem(panel, controlId);
    if (!placeholder)
        return nullptr;
    return new OrderingLink(placeholder, text, std::move(activate));
}

} // namespace vn::statwin
