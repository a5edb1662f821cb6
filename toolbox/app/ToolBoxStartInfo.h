#pragma once

#include "toolbox/exchange/PrinterContext.h"

#include <QString>

namespace vn {

// What start-up hands the main window: the printer fixed for the whole run and the tab and
// function the command line asked for.
struct ToolBoxStartInfo
{
    QString printerName;
    QString portAddress; // address text of the queue's port
    PortKind portKind = PortKind::Usb;
    int firstTab = -1;      // "/T:"; -1 when absent
    int firstFunction = -1; // "/D:" page id; -1 when absent
    QString helpPath;       // the program's help file
};

} // namespace vn
