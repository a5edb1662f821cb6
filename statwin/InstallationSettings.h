#pragma once

#include <QString>

namespace vn::statwin {

// Texts the status monitor's installation keeps under HKEY_LOCAL_MACHINE; empty when a key or
// value is missing or is not a text.

// A value of "Software\Varnel\Status Monitor" ("DIRPATH").
QString monitorSetting(const QString &valueName);
// A value of the driver's key under "Software\Varnel\Status Monitor\Printers" ("HELPPATH",
// "PrinterModel").
QString driverSetting(const QString &driverName, const QString &valueName);
// "GUIDEPATH" of the model under "Software\Varnel\Users Guide".
QString guidePathOfModel(const QString &model);
// "EXE" of "SOFTWARE\Varnel\Reorder": the supply-reorder program.
QString reorderProgramPath();

} // namespace vn::statwin
