/*
 * Builds the tray's menu, tooltip and icons from a list of printers and their states. fillTrayMenu
 * rebuilds the whole menu on each call, giving every printer a submenu whose actions call back
 * through TrayMenuActions by printer name; worstSeverity picks the severity that colours the tray
 * icon. The icons are painted in code at several sizes.
 */
#include "monitor/host/TrayMenu.h"

#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>

namespace vn::monitor {

namespace {

QColor severityColour(TraySeverity severity)
{
    switch (severity) {
    case TraySeverity::Normal:
        return QColor(0x2e, 0x9d, 0x3f);
    case TraySeverity::Warning:
        return QColor(0xe8, 0xa3, 0x17);
    case TraySeverity::Error:
        return QColor(0xd3, 0x2f, 0x2f);
    case TraySeverity::Unknown:
        break;
    }
    return QColor(0x8a, 0x8f, 0x96);
}

// Ranking for the worst severity: Normal < Unknown < Warning < Error, so Normal, Unknown and
// Warning together give Warning, and Normal with Unknown gives Unknown.
int severityRank(TraySeverity severity)
{
    switch (severity) {
    case TraySeverity::Normal:
        return 0;
    case TraySeverity::Unknown:
        return 1;
    case TraySeverity::Warning:
        return 2;
    case TraySeverity::Error:
        return 3;
    }
    return 1;
}

void drawMark(QPainter &painter, const QRectF &box, TraySeverity severity)
{
    // The white outline is an eighth of the mark's width, at least one pixel.
    painter.setPen(QPen(Qt::white, std::max(1.0, box.width() / 8)));
    painter.setBrush(severityColour(severity));
    painter.drawEllipse(box);
}

// A laser printer from the front: paper coming out at the top, the body, the output slot.
QPixmap printerPixmap(int size, TraySeverity severity)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Coordinates are fractions of the size so one drawing serves every icon size; at size 16 the
    // line is max(1, 0.67) = 1.
    const qreal s = size;
    const qreal line = std::max(1.0, s / 24);
    painter.setPen(QPen(QColor(0x33, 0x3a, 0x44), line));
    painter.setBrush(Qt::white);
    painter.drawRect(QRectF(s * 0.28, s * 0.06, s * 0.44, s * 0.34)); // the sheet
    QPainterPath body;
    body.addRoundedRect(QRectF(s * 0.08, s * 0.32, s * 0.84, s * 0.42), s * 0.08, s * 0.08);
    painter.setBrush(QColor(0x3d, 0x5a, 0x80));
    painter.drawPath(body);
    painter.setBrush(QColor(0xe6, 0xeb, 0xf0));
    painter.drawRect(QRectF(s * 0.22, s * 0.62, s * 0.56, s * 0.12)); // output slot
    // The mark sits in the lower right corner, pulled in by half a line so its outline is not
    // clipped: at size 32 the line is 1.33 and the mark 14.72 wide, placed at (16.61, 16.61).
    const qreal mark = s * 0.46;
    drawMark(painter, QRectF(s - mark - line / 2, s - mark - line / 2, mark, mark), severity);
    return pixmap;
}

QPixmap markPixmap(int size, TraySeverity severity)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // A 20% margin on each side: at size 16 the mark is a 9.6-pixel circle from (3.2, 3.2).
    const qreal inset = size * 0.2;
    drawMark(painter, QRectF(inset, inset, size - 2 * inset, size - 2 * inset), severity);
    return pixmap;
}

} // namespace

void fillTrayMenu(QMenu &menu, QList<TrayPrinter> printers, const TrayMenuActions &actions)
{
    menu.clear();
    // `printers` is taken by value, so sorting leaves the caller's list alone; letter case is
    // ignored, so "alpha" comes before "Beta".
    std::sort(printers.begin(), printers.end(), [](const TrayPrinter &a, const TrayPrinter &b) {
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    for (const TrayPrinter &printer : printers) {
        QMenu *sub =
            menu.addMenu(severityMark(traySeverity(printer.state)),
                         QStringLiteral("%1: %2").arg(printer.name, trayStateText(printer.state)));
        // Each lambda holds its own copy of the name and the callbacks, so it outlives `printers`
        // and `actions`; an empty callback is skipped.
        const QString name = printer.name;
        QObject::connect(sub->addAction(QString::fromUtf8(kShowStatusText)), &QAction::triggered,
                         &menu, [actions, name] {
                             if (actions.showStatus)
                                 actions.showStatus(name);
                         });
        QObject::connect(sub->addAction(QString::fromUtf8(kOpenToolBoxText)), &QAction::triggered,
                         &menu, [actions, name] {
                             if (actions.openToolBox)
                                 actions.openToolBox(name);
                         });
    }
    if (printers.isEmpty())
        menu.addAction(QString::fromUtf8(kNoPrintersText))->setEnabled(false);
    menu.addSeparator();
    QObject::connect(menu.addAction(QString::fromUtf8(kAddPrinterText)), &QAction::triggered, &menu,
                     [actions] {
                         if (actions.addPrinter)
                             actions.addPrinter();
                     });
}

QString trayToolTip(const QList<TrayPrinter> &printers)
{
    QStringList lines{QStringLiteral("Varnel Status Monitor")};
    for (const TrayPrinter &printer : printers)
        lines << QStringLiteral("%1: %2").arg(printer.name, trayStateText(printer.state));
    return lines.join(u'\n');
}

TraySeverity worstSeverity(const QList<TrayPrinter> &printers)
{
    // Starting from Normal makes an empty list Normal.
    TraySeverity worst = TraySeverity::Normal;
    for (const TrayPrinter &printer : printers) {
        const TraySeverity severity = traySeverity(printer.state);
        if (severityRank(severity) > severityRank(worst))
            worst = severity;
    }
    return worst;
}

QIcon trayIcon(TraySeverity severity)
{
    QIcon icon;
    // QIcon picks the pixmap nearest the size the tray asks for.
    for (int size : {16, 22, 24, 32, 48, 64})
        icon.addPixmap(printerPixmap(size, severity));
    return icon;
}

QIcon severityMark(TraySeverity severity)
{
    QIcon icon;
    for (int size : {16, 24, 32})
        icon.addPixmap(markPixmap(size, severity));
    return icon;
}

} // namespace vn::monitor
