#pragma once

#include "resources/ResourceBundle.h"

#include <QPoint>
#include <QString>

#include <cstdint>

namespace vn::statwin {

// The window's language for a printer driver: "LangID" of the driver's status-monitor key, else
// the global one (English when that key is missing too), else the user's interface language.
// A value that is not one of the supported languages gives English.
LanguageId chooseStatusWindowLanguage(const QString &driverName);
// A LANGID accepted when its primary language and sub-language match a supported one; 0 when not.
LanguageId supportedLanguage(std::uint32_t candidate);
// The user's interface language as a LANGID (English for languages we do not have).
LanguageId userInterfaceLanguage();

// The saved window position of a printer; (-1, -1) when either value is missing.
QPoint readWindowPosition(const QString &printerName);
// Writes it (the key is created when missing); false when the registry refused.
bool writeWindowPosition(const QString &printerName, QPoint position);
// "Software\Varnel\Status Monitor\<printer, backslashes as commas>\PSW".
QString printerSettingsKey(const QString &printerName);

} // namespace vn::statwin
