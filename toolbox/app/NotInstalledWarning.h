#pragma once

class QWidget;

namespace vn {

// "Supported printers are not installed in the system.", followed, when this process found
// stored files damaged, by which ones and where they were kept: most likely the cause.
void showNotInstalledWarning(QWidget *parent);

} // namespace vn
