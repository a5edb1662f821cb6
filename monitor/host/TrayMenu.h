#pragma once

#include "monitor/host/PrinterTrayState.h"

#include <QIcon>
#include <QList>
#include <QString>

#include <functional>

class QMenu;

namespace vn::monitor {

// One monitored printer as the tray lists it.
struct TrayPrinter
{
    QString name;
    TrayPrinterState state = TrayPrinterState::Unknown;

    friend bool operator==(const TrayPrinter &, const TrayPrinter &) = default;
};

// What the tray menu's entries do.
struct TrayMenuActions
{
    std::function<void(const QString &printer)> showStatus;
    std::function<void(const QString &printer)> openToolBox;
    std::function<void()> addPrinter;
};

inline constexpr const char *kShowStatusText = "Show status";
inline constexpr const char *kOpenToolBoxText = "Open Tool Box";
inline constexpr const char *kAddPrinterText = "Add printer by address\u2026";
inline constexpr const char *kNoPrintersText = "No printers monitored";

// Fills `menu` (emptied first): per printer, sorted by name, a submenu "<printer>: <state>"
// marked with the state's colour, holding "Show status" and "Open Tool Box"; a disabled line
// when there is no printer; then "Add printer by address…".
void fillTrayMenu(QMenu &menu, QList<TrayPrinter> printers, const TrayMenuActions &actions);

// "Varnel Status Monitor" and one line per printer with its state.
QString trayToolTip(const QList<TrayPrinter> &printers);

// The worst severity among the printers (Normal for none).
TraySeverity worstSeverity(const QList<TrayPrinter> &printers);

// Our icons, drawn in code: a printer with a mark in the colour of `severity` (the tray icon),
// and a round mark alone (the menu's printer entries).
QIcon trayIcon(TraySeverity severity);
QIcon severityMark(TraySeverity severity);

} // namespace vn::monitor
