#pragma once

#include <QString>

namespace vn {

class ProcessLauncher;

// Shows a help file: ".CHM" (compiled HTML help) and ".HLP" files, in any letter case, open in
// the configured viewer program (VN_HELP_VIEWER, a program path or name, given the file as its
// first argument), else with the desktop's opener (xdg-open). Any other file does nothing.
class HelpViewer
{
public:
    // False when the file is of another kind, does not exist, or no viewer could be started.
    [[nodiscard]] static bool open(const QString &helpFile, ProcessLauncher *launcher = nullptr);
    // Shows one page ("ug_jam_fsr.htm") of a ".CHM" file: the configured viewer gets the page
    // as its second argument; the desktop's opener, which knows no pages, shows the file.
    [[nodiscard]] static bool openTopic(const QString &helpFile, const QString &topic,
                                        ProcessLauncher *launcher = nullptr);
};

} // namespace vn
