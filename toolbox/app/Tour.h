#pragma once

#include <QString>

namespace vn {

class ToolBoxDialog;

// The tour of `vntoolbox --tour DIR`: once the main window runs, visits every tab and every
// function of it, waits for each page's exchange with the printer to end, and writes a picture
// of the window for each page to `dir` (tab<N>-<page id>-<name>.png), plus one of an exchange's
// progress dialog (progress.png) and one of a message box (messagebox.png). Message boxes are
// answered without a user meanwhile: questions with Cancel or No, so that nothing changes on
// the printer. Then the window closes and the folder is printed on standard output.
void startTour(ToolBoxDialog &window, const QString &dir);

// The file name of a page's picture: "tab1-107-system-settings.png".
QString tourPictureName(int tab, int pageId, const QString &entryText);

} // namespace vn
