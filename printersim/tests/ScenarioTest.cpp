/*
 * Checks that scenario JSON reaches the simulated printer: Scenario fills a PrinterModel and a
 * list of control commands, the model goes into a Printer, and the commands then run through a
 * ControlInterpreter on that printer. One test loads every shipped scenario file, one checks that
 * each section of a full scenario lands in the model, and one checks that bad input fails with a
 * message that names the offending key or value.
 */
#include "printersim/core/Scenario.h"

#include "printersim/core/ControlInterpreter.h"
#include "printersim/core/PanelPassword.h"
#include "printersim/core/Printer.h"
#include "printersim/core/Scheduler.h"
#include "printerwire/StatusModel.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace vn::printersim {
namespace {

using namespace vn::status;

// Applies a scenario the way vnprintersim does: the model, then its commands.
struct Loaded
{
    // False when Scenario::apply rejects the JSON or when any of its commands is refused.
    bool ok = false;
    // Holds either the apply error or, for a refused command, the command text, a colon and the
    // reply's first line; with several refusals the last one is kept.
    QString error;
    std::unique_ptr<Printer> printer;
};

// One scheduler is shared by every printer these tests build; it is never advanced here, so
// nothing a printer schedules ever runs.
ManualScheduler g_scheduler;

Loaded load(const QJsonObject &root)
{
    Loaded loaded;
    PrinterModel model;
    QStringList commands;
    // Apply fills both the model and the command list; on failure no printer is made, so printer
    // stays null.
    loaded.ok = Scenario::apply(root, model, commands, &loaded.error);
    if (!loaded.ok)
        return loaded;
    loaded.printer = std::make_unique<Printer>(std::move(model), g_scheduler);
    ControlInterpreter control(*loaded.printer);
    // Every command runs, even after one has failed, in the order Scenario produced them.
    for (const QString &command : commands) {
        const auto reply = control.execute(command);
        if (!reply.ok) {
            loaded.ok = false;
            // value(0) yields an empty string when the reply has no lines.
            loaded.error = command + QStringLiteral(": ") + reply.lines.value(0);
        }
    }
    return loaded;
}

QJsonObject json(const char *text)
{
    // Text that does not parse, or that is not a JSON object, becomes an empty object.
    return QJsonDocument::fromJson(text).object();
}

TEST(Scenario, ShippedScenariosLoad)
{
    const QDir folder(QStringLiteral(VN_PRINTERSIM_SCENARIOS));
    const QStringList files = folder.entryList({QStringLiteral("*.json")}, QDir::Files);
    // Requiring at least three files makes a wrong or empty folder fail, instead of passing with
    // no iterations.
    ASSERT_GE(files.size(), 3);
    for (const QString &name : files) {
        PrinterModel model;
        QStringList commands;
        QString error;
        EXPECT_TRUE(Scenario::load(folder.filePath(name), model, commands, &error))
            << name.toStdString() << ": " << error.toStdString();
        Printer printer(std::move(model), g_scheduler);
        ControlInterpreter control(printer);
        for (const QString &command : commands)
            EXPECT_TRUE(control.execute(command).ok)
                << name.toStdString() << ": " << command.toStdString();
    }
}

TEST(Scenario, SetsModelSettingsSuppliesLockAndStatus)
{
    // Lower-case input such as "wlan" and "german" is stored in upper case, as the checks below
    // show.
    const Loaded loaded = load(json(R"({
        "options": ["wlan", "IPV6"],
        "device": {"serviceTag": "ZZ99", "memoryMB": 1024, "vendorStatusInquiry": true},
        "settings": {"LANG": "german", "TIMEOUT": "0"},
        "panelLock": {"enabled": true, "password": "2468"},
        "toner": {"black": 0, "y": "unknown"},
        "supplies": {"magenta": "unsupported"},
        "trays": {"tray1": "empty"},
        "status": {"coverOpen": "front", "offline": true, "powerSave": 2,
                   "error": {"code": "016-316", "detail": 5}, "raise": ["status1:0x4"]},
        "timing": {"rebootMs": 1500},
        "diag": {"refuse": 3}
    })"));
    // ASSERT stops the test here, so the printer dereferenced below exists.
    ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
    const PrinterModel &m = loaded.printer->model();
    EXPECT_TRUE(m.hasOption(QStringLiteral("WLAN")));
    EXPECT_EQ(m.device.serviceTag, QStringLiteral("ZZ99"));
    EXPECT_EQ(m.setting(QStringLiteral("LANG")), QStringLiteral("GERMAN"));
    EXPECT_TRUE(m.panelLock.enabled);
    EXPECT_FALSE(m.panelLock.digest.isEmpty());
    // Index 0 is yellow: its "unknown" reads back as 0xFF, while black's 0 does not land here;
    // supplyCodes index 1 carries magenta's override.
    EXPECT_EQ(m.supplies.level[0], 0xFF);
    EXPECT_EQ(m.supplyCodes()[1], supply::kUnsupported);
    EXPECT_EQ(m.conditions.coverOpen, cover::kFront);
    EXPECT_EQ(m.conditions.powerSave, 2);
    EXPECT_EQ(m.conditions.hwErrorDetail, 5u);
    // The raise entry "status1:0x4" sets bit 0x4 of status word 1.
    EXPECT_TRUE(m.statusWords()[1] & 0x4);
    EXPECT_EQ(m.timing.reboot, Milliseconds(1500));
    EXPECT_EQ(m.diag.refuse, 3);
}

TEST(Scenario, ErrorsNameTheKey)
{
    const struct
    {
        const char *json;
        const char *expected;
    } cases[] = {
        {R"({"colour": "red"})", "unknown key \"colour\""},
        {R"({"settings": {"LANG": "KLINGON"}})", "settings.LANG"},
        {R"({"settings": {"NOSUCH": "1"}})", "settings.NOSUCH"},
        {R"({"toner": {"black": 140}})", "toner.black"},
        {R"({"toner": {"purple": 40}})", "unknown colour"},
        {R"({"panelLock": {"enabled": true, "password": "12"}})", "panelLock.password"},
        {R"({"status": {"coverOpen": "roof"}})", "cover open roof"},
        {R"({"status": {"smoke": true}})", "unknown key \"smoke\""},
        {R"({"timing": {"rebootMs": -5}})", "timing.rebootMs"},
        {R"({"trays": {"tray1": "full"}})", "trays.tray1"},
        {R"({"options": "TRAY2"})", "options"},
    };
    // Each case must fail, and its message must contain the expected key or value text.
    for (const auto &c : cases) {
        const Loaded loaded = load(json(c.json));
        EXPECT_FALSE(loaded.ok) << c.json;
        EXPECT_TRUE(loaded.error.contains(QLatin1String(c.expected)))
            << c.json << " -> " << loaded.error.toStdString();
    }
}

} // namespace
} // namespace vn::printersim
