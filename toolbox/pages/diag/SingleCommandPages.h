#pragma once

#include "toolbox/pagekit/CommandPage.h"

#include <QString>

namespace vn {

// The Diagnosis tab's pages that do their work with one PJL command per button: the query on
// show, one request per button, every failure reported by the exchange's progress dialog.

// "Developer Stir Mode" (page 132): the stir, refused while paper is in the single sheet feeder.
class DeveloperStirPage : public CommandPage
{
public:
    static constexpr int kPageId = 132;
    explicit DeveloperStirPage(PrinterContext &context, QWidget *parent = nullptr);
};

// "Refresh Mode" (page 133): a toner refresh per colour and the PHD refresh.
class RefreshModePage : public CommandPage
{
public:
    static constexpr int kPageId = 133;
    explicit RefreshModePage(PrinterContext &context, QWidget *parent = nullptr);
};

// "Environment Sensor Info" (page 129): asks the printer (after the panel-lock password) for the
// temperature and humidity inside the machine and shows them.
class EnvironmentSensorPage : public CommandPage
{
public:
    static constexpr int kPageId = 129;
    static constexpr int kResultBox = 4102;
    explicit EnvironmentSensorPage(PrinterContext &context, QWidget *parent = nullptr);

protected:
    void beforeCommand(const CommandRow &row) override;
    std::optional<PageAnswer> commandAnswer(const PjlResponseList &list, LParam marker) override;
};

// The result text of the environment inquiry: the Celsius text as reported, the Fahrenheit
// value of its integer part, and the humidity, in two lines ("\r\n" between them).
QString EnvironmentResultText(const QString &celsius, const QString &humidity);

} // namespace vn
