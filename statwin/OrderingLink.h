#pragma once

#include <QString>
#include <QWidget>

#include <functional>

namespace vn::statwin {

// The "LinkBtnWnd" window laid over a placeholder control: a word-wrapped link text in the bold,
// underlined default font, blue, with a focus rectangle while it has the focus. Enter or Space,
// or a click released over it while it has the focus, activates it.
class OrderingLink : public QWidget
{
public:
    OrderingLink(QWidget *placeholder, const QString &text, std::function<void()> activate);

    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QString m_text;
    std::function<void()> m_activate;
};

// Lays a link over control `controlId` of `panel` (the placeholder is hidden and the link takes
// its place, size and control id). nullptr when the panel has no such control.
OrderingLink *placeOrderingLink(QWidget *panel, int controlId, const QString &text,
                                std::function<void()> activate);

} // namespace vn::statwin
