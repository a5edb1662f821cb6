#pragma once

#include "toolbox/resources/ResourceBundle.h"

#include <QString>

class QApplication;

namespace vn::test {

// The process's QApplication, created on first use and kept to the end.
QApplication &widgetApplication();

// A dialog template parsed from template source; fails the current test on a syntax error.
DialogTemplate parseTemplate(const QString &source);

} // namespace vn::test
