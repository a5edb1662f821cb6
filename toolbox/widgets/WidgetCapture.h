#pragma once

#include <QString>

class QWidget;

namespace vn {

// Saves what `widget` shows (with its children, also when it is not on screen) as a PNG file at
// `path`, creating the file's folder when needed. False with the reason in `errorText` when
// there is nothing to capture or the file cannot be written.
bool grabWidgetToPng(QWidget *widget, const QString &path, QString *errorText = nullptr);

} // namespace vn
