#pragma once

#include "resources/ResourceBundle.h"

#include <QString>

#include <gtest/gtest.h>

class QApplication;

namespace vn::test {

// The process's QApplication, created on first use and kept to the end.
QApplication &widgetApplication();

// Base of fixtures that hold widgets as members: the application exists before they do.
class WidgetTest : public ::testing::Test
{
protected:
    WidgetTest() { widgetApplication(); }
};

// A dialog template parsed from template source; fails the current test on a syntax error.
DialogTemplate parseTemplate(const QString &source);

} // namespace vn::test
