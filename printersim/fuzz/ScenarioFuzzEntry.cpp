/*
 * Checks one fuzz input as a scenario file. Text that is not a JSON object is skipped as
 * uninteresting. Otherwise the scenario fills a fresh model and a list of control commands, the
 * printer runs those commands and simulated time moves on. A refusal that gives no reason makes
 * the result false.
 */
#include "printersim/fuzz/ScenarioFuzzEntry.h"

#include "printersim/core/ControlInterpreter.h"
#include "printersim/core/Printer.h"
#include "printersim/core/Scenario.h"
#include "printersim/core/Scheduler.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace vn::printersim::fuzz {

bool runScenario(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(input, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return true;

    PrinterModel model;
    QStringList commands;
    QString error;
    if (!Scenario::apply(document.object(), model, commands, &error))
        return !error.isEmpty(); // a refusal names what is wrong

    ManualScheduler scheduler;
    Printer printer(std::move(model), scheduler);
    ControlInterpreter control(printer);
    for (const QString &command : std::as_const(commands)) {
        // The program stops at a refused command and shows why: there must be a why.
        const ControlInterpreter::Reply reply = control.execute(command);
        // value(0) is empty when the reply has no lines, which is counted the same as an empty
        // first line.
        if (!reply.ok)
            return !reply.lines.value(0).isEmpty();
    }
    // Two simulated minutes let timers set up by the commands fire before the pending work is
    // drained.
    scheduler.advance(Milliseconds(120000));
    scheduler.runAll(10000);
    return true;
}

} // namespace vn::printersim::fuzz
