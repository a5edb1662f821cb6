#pragma once

// Reads a window as assistive technology does, through Qt's accessibility interface.

#include <QString>
#include <QStringList>

class QWidget;

namespace vn::test {

// The objects a listener would meet without a meaningful name (none, or only digits): every
// interactive or focusable one, and column headers. One line each: its path and role.
QStringList unnamedAccessibleObjects(QWidget *root);

// What a screen reader says for each object the keyboard can reach under `root`, in tree order:
// "role, name", ", value" when it has one and " (description)" when it has one.
QStringList announcements(QWidget *root);

} // namespace vn::test
