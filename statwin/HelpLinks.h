#pragma once

#include "resources/ResourceBundle.h"

#include <QString>

namespace vn::statwin {

// The help file's base name for a language ("VNSWHLPE"); empty for a language without one.
QString helpFileBaseName(LanguageId language);
// The help file of a language under the installation's help prefix ("HELPPATH": folder and
// name prefix): the base name with ".CHM", else with ".HLP", whichever opens for reading
// first. Empty when neither does.
QString resolveHelpFile(const QString &helpPath, LanguageId language);
// The same for a printer driver's "HELPPATH".
QString helpFileOfDriver(const QString &driverName, LanguageId language);

// The user's guide of a printer driver: "GUIDEPATH" of the driver's model, when it is a ".CHM"
// file that opens for reading; else empty.
QString guideFileOfDriver(const QString &driverName);
// The guide page that explains an error code text ("077-104"); the basic troubleshooting page
// for a code not listed.
QString guidePageForError(const QString &errorCode);
// The guide's first page.
QString guideTopPage();

// Shows the help file (".CHM" or ".HLP"); false when there is none or no viewer started.
bool showHelp(const QString &helpFile);
// Shows a page of the guide; false when there is no guide or no viewer started.
bool showGuidePage(const QString &guideFile, const QString &page);

} // namespace vn::statwin
