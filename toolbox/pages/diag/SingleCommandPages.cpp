/*
 * Defines three command pages almost wholly by spec tables. Developer stir and refresh mode only
 * send the command tied to a pressed button. The environment sensor page queries the printer and
 * turns its TEMP= and HUMIDITY= values into a two-line result in Celsius and Fahrenheit. It clears
 * its result box before each command and answers only the pair for its own command.
 */
#include "toolbox/pages/diag/SingleCommandPages.h"

#include "resources/LanguageResources.h"
#include "toolbox/pages/diag/DiagText.h"
#include "toolbox/pjl/PageQueryTables.h"
#include "toolbox/pjl/PjlResponseList.h"
#include "toolbox/pjl/PjlValues.h"

namespace vn {

namespace {

// ---- Developer Stir Mode ----

constexpr LabelRow kStirLabels[] = {
    {4400, 5022, false}, // "Developer Stir Mode"
    {4401, 5487, false}, // "&Start"
};
// One row binds the Start button to its command.
constexpr CommandRow kStirCommands[] = {
    {4401, u"@PJL IWACLEANDEVELOPER\r\n", ExchangeMode::Send, 1, ExchangeOption::CheckSsfDeveloper},
};
constexpr CommandPageSpec kStirSpec{.pageId = DeveloperStirPage::kPageId,
                                    .query = &PageQueryTables::developerStir,
                                    .labels = kStirLabels,
                                    .commands = kStirCommands};

// ---- Refresh Mode ----

constexpr LabelRow kRefreshLabels[] = {
    {4500, 5210, false}, // "Toner Refresh Mode"
    {4501, 5211, false}, // "PHD Refresh Mode"
    {4502, 5212, false}, // "&Yellow"
    {4503, 5213, false}, // "&Magenta"
    {4504, 5214, false}, // "&Cyan"
    {4505, 5215, false}, // "&Black"
    {4506, 5216, false}, // "&PHD"
};
// One row per button: each of the four colour buttons and the PHD button sends its own refresh
// command.
constexpr CommandRow kRefreshCommands[] = {
    {4502, u"@PJL IWATONERREFRESH YELLOW\r\n", ExchangeMode::Send, 1},
    {4503, u"@PJL IWATONERREFRESH MAGENTA\r\n", ExchangeMode::Send, 1},
    {4504, u"@PJL IWATONERREFRESH CYAN\r\n", ExchangeMode::Send, 1},
    {4505, u"@PJL IWATONERREFRESH BLACK\r\n", ExchangeMode::Send, 1},
    {4506, u"@PJL IWADRUMREFRESH\r\n", ExchangeMode::Send, 1},
};
constexpr CommandPageSpec kRefreshSpec{.pageId = RefreshModePage::kPageId,
                                       .query = &PageQueryTables::refreshMode,
                                       .labels = kRefreshLabels,
                                       .commands = kRefreshCommands};

// ---- Environment Sensor Info ----

constexpr std::u16string_view kEnvironmentCommand = u"@PJL INFO IWAENVIRONMENT\r\n";
constexpr unsigned kTemperatureText = 5204; // "temperature inside the machine"
constexpr unsigned kHumidityText = 5205;    // "humidity inside the machine"

constexpr LabelRow kSensorLabels[] = {
    {4100, 5203, false}, // "&Get Environment Sensor Info"
    {4101, 5523, false}, // "&Result"
};
// Uses Query mode with the AskPassword option; its command text is also the key commandAnswer
// looks up.
constexpr CommandRow kSensorCommands[] = {
    {4100, kEnvironmentCommand, ExchangeMode::Query, 4, ExchangeOption::AskPassword},
};
constexpr CommandPageSpec kSensorSpec{.pageId = EnvironmentSensorPage::kPageId,
                                      .query = &PageQueryTables::environmentSensor,
                                      .labels = kSensorLabels,
                                      .commands = kSensorCommands};

// The leading integer of a text as the C library reads it: optional sign, then digits up to the
// first other character; 0 when there are none.
long long leadingInteger(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    long long value = 0;
    // Digits stop being read once the value reaches 1,000,000,000, so at most ten significant
    // digits are taken and the value cannot overflow. Example: "  -12.7" gives -12, and "abc"
    // gives 0.
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9' && value < 1'000'000'000; ++i)
        value = value * 10 + (text[i].unicode() - u'0');
    return negative ? -value : value;
}

} // namespace

DeveloperStirPage::DeveloperStirPage(PrinterContext &context, QWidget *parent)
    : CommandPage(kStirSpec, context, parent)
{}

RefreshModePage::RefreshModePage(PrinterContext &context, QWidget *parent)
    : CommandPage(kRefreshSpec, context, parent)
{}

EnvironmentSensorPage::EnvironmentSensorPage(PrinterContext &context, QWidget *parent)
    : CommandPage(kSensorSpec, context, parent)
{}

// Fahrenheit comes from the leading integer of the Celsius text and has no decimals; Celsius and
// humidity are shown as received. Example: "25" and "40" give the temperature label, then "25 °C/
// 77 °F", a line break, then the humidity label and "40 %". "21" gives 69.8, shown as 70.
QString EnvironmentResultText(const QString &celsius, const QString &humidity)
{
    const LanguageResources resources;
    const QString degree(QChar(0x00B0));
    const QString fahrenheit =
        QString::asprintf("%0.0f", double(leadingInteger(celsius)) * 1.8 + 32.0);
    return QStringLiteral("%1 %2 %3C/ %4 %5 %6F\r\n%7 %8 %")
        .arg(resources.Text(kTemperatureText), celsius, degree, QString(), fahrenheit, degree,
             resources.Text(kHumidityText), humidity);
}

// Emptying the box first means a command that gets no answer leaves no earlier reading behind.
void EnvironmentSensorPage::beforeCommand(const CommandRow &)
{
    SetControlText(kResultBox, QString());
}

// Looks up the pair whose command equals the sensor query; a list without that pair goes back to
// the base class.
std::optional<PageAnswer> EnvironmentSensorPage::commandAnswer(const PjlResponseList &list, LParam)
{
    const PjlResponse *answer =
        list.find(QStringView(kEnvironmentCommand.data(), qsizetype(kEnvironmentCommand.size())));
    if (!answer)
        return std::nullopt; // the page's query
    // Each value runs from after its key to the next \r\n, and the \r\n in the result text becomes
    // \n for the box.
    const QString celsius = ExtractValue(answer->response, u"TEMP=", u"\r\n");
    const QString humidity = ExtractValue(answer->response, u"HUMIDITY=", u"\r\n");
    SetControlText(kResultBox, diag::shownLines(EnvironmentResultText(celsius, humidity)));
    return PageAnswer::Accepted;
}

} // namespace vn
