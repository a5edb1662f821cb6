/*
 * Loads a JSON scenario into a PrinterModel and a list of control-command texts. Plain state
 * (device, options, settings, tcpip, panel lock, environment, supplies, trays, timing, diag,
 * faults) is written into the model directly, while status conditions, queued jobs and the
 * "commands" list are only translated into command lines appended to `commands`; apply runs none
 * of them. Reader wraps every typed read and keeps the first error with a dotted path such as
 * "device.memoryMB". Sections are read in the fixed order of apply(), not in the file's order, and
 * the first failure ends the load with the fields read before it already written to the model.
 */
#include "printersim/core/Scenario.h"

#include "printersim/core/PanelPassword.h"
#include "printersim/core/SettingsCatalog.h"
#include "printersim/core/Vocabulary.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace vn::printersim {

namespace voc = vocabulary;

namespace {

// 4 MiB (4,194,304 bytes), checked against the file size before anything is read.
constexpr qint64 kMaxScenarioBytes = 4 * 1024 * 1024;

// Collects the first error with the path of the key it is about.
class Reader
{
public:
    // `error` may be null; failures then only set the flag.
    explicit Reader(QString *error)
        : m_error(error)
    {}

    bool failed() const { return m_failed; }

    // Only the first message is kept, because later failures often follow from it. It always
    // returns false so that callers can `return r.fail(...)`. An empty `where` gives the bare
    // message, as for an unknown top-level key.
    bool fail(const QString &where, const QString &message)
    {
        if (!m_failed && m_error)
            *m_error = where.isEmpty() ? message : QStringLiteral("%1: %2").arg(where, message);
        m_failed = true;
        return false;
    }

    // Every key of `object` must be one of `known`.
    bool keys(const QJsonObject &object, const QString &where, const QStringList &known)
    {
        // Stops at the first unknown key, so typos are reported instead of being ignored.
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!known.contains(it.key()))
                return fail(where, QStringLiteral("unknown key \"%1\"").arg(it.key()));
        }
        return true;
    }

    // Whole numbers are accepted as text, so a temperature of 25 becomes "25".
    std::optional<QString> text(const QJsonValue &value, const QString &where)
    {
        if (value.isString())
            return value.toString();
        if (value.isDouble())
            return QString::number(value.toInteger());
        fail(where, QStringLiteral("expected a text"));
        return std::nullopt;
    }

    std::optional<qint64> integer(const QJsonValue &value, const QString &where, qint64 minimum,
                                  qint64 maximum)
    {
        // toInteger() of a fractional double yields 0, so 2.5 fails the equality test; the bounds
        // are inclusive.
        if (!value.isDouble() || value.toDouble() != double(value.toInteger()) ||
            value.toInteger() < minimum || value.toInteger() > maximum) {
            fail(where,
                 QStringLiteral("expected a whole number from %1 to %2").arg(minimum).arg(maximum));
            return std::nullopt;
        }
        return value.toInteger();
    }

    // Only JSON true or false: the string "true" and the number 1 are rejected.
    std::optional<bool> boolean(const QJsonValue &value, const QString &where)
    {
        if (!value.isBool()) {
            fail(where, QStringLiteral("expected true or false"));
            return std::nullopt;
        }
        return value.toBool();
    }

    std::optional<QJsonObject> object(const QJsonValue &value, const QString &where)
    {
        if (!value.isObject()) {
            fail(where, QStringLiteral("expected an object"));
            return std::nullopt;
        }
        return value.toObject();
    }

private:
    QString *m_error;
    bool m_failed = false;
};

bool readDevice(Reader &r, const QJsonObject &o, DeviceInfo &d)
{
    const QString where = QStringLiteral("device");
    // All keys are checked before any value is written.
    if (!r.keys(o, where,
                {QStringLiteral("modelName"), QStringLiteral("serviceTag"),
                 QStringLiteral("serialNumber"), QStringLiteral("printerType"),
                 QStringLiteral("assetNumber"), QStringLiteral("memoryMB"),
                 QStringLiteral("processorMHz"), QStringLiteral("firmwareVersion"),
                 QStringLiteral("nicVersion"), QStringLiteral("mcuVersion"),
                 QStringLiteral("colorSpeed"), QStringLiteral("monoSpeed"),
                 QStringLiteral("ramDiskKind"), QStringLiteral("langList"),
                 QStringLiteral("vendorStatusInquiry"), QStringLiteral("generic")}))
        return false;
    // Member pointers let every text field share one read loop.
    const std::pair<const char *, QString DeviceInfo::*> texts[] = {
        {"modelName", &DeviceInfo::modelName},
        {"serviceTag", &DeviceInfo::serviceTag},
        {"serialNumber", &DeviceInfo::serialNumber},
        {"printerType", &DeviceInfo::printerType},
        {"assetNumber", &DeviceInfo::assetNumber},
        {"firmwareVersion", &DeviceInfo::firmwareVersion},
        {"nicVersion", &DeviceInfo::nicVersion},
        {"mcuVersion", &DeviceInfo::mcuVersion},
        {"colorSpeed", &DeviceInfo::colorSpeed},
        {"monoSpeed", &DeviceInfo::monoSpeed},
        {"ramDiskKind", &DeviceInfo::ramDiskKind},
        {"langList", &DeviceInfo::langList},
    };
    for (const auto &[key, member] : texts) {
        const QString name = QLatin1String(key);
        if (!o.contains(name))
            continue;
        const auto value = r.text(o.value(name), where + u'.' + name);
        if (!value)
            return false;
        d.*member = *value;
    }
    // 0 to 1,048,576 (1 << 20).
    if (o.contains(QStringLiteral("memoryMB"))) {
        const auto value = r.integer(o.value(QStringLiteral("memoryMB")),
                                     where + QStringLiteral(".memoryMB"), 0, 1 << 20);
        if (!value)
            return false;
        d.memoryMB = static_cast<int>(*value);
    }
    if (o.contains(QStringLiteral("processorMHz"))) {
        const auto value = r.integer(o.value(QStringLiteral("processorMHz")),
                                     where + QStringLiteral(".processorMHz"), 0, 100000);
        if (!value)
            return false;
        d.processorMHz = static_cast<int>(*value);
    }
    if (o.contains(QStringLiteral("vendorStatusInquiry"))) {
        const auto value = r.boolean(o.value(QStringLiteral("vendorStatusInquiry")),
                                     where + QStringLiteral(".vendorStatusInquiry"));
        if (!value)
            return false;
        d.vendorStatusInquiry = *value;
    }
    if (o.contains(QStringLiteral("generic"))) {
        const auto value =
            r.boolean(o.value(QStringLiteral("generic")), where + QStringLiteral(".generic"));
        if (!value)
            return false;
        // Read after vendorStatusInquiry, and becomeGeneric clears that flag, so "generic": true
        // wins over an explicit "vendorStatusInquiry": true. A modelName given in the scenario is
        // kept instead of being replaced by the generic name; "generic": false changes nothing.
        if (*value)
            d.becomeGeneric(o.contains(QStringLiteral("modelName")));
    }
    return true;
}

// Each key must name a catalog setting, and the value is stored under the catalog's own name after
// normalize() has accepted it. normalize() receives the model, so what it accepts can depend on
// the device and options read before.
bool readSettings(Reader &r, const QJsonObject &o, const QString &where, PrinterModel &model,
                  QMap<QString, QString> &target)
{
    for (auto it = o.begin(); it != o.end(); ++it) {
        const SettingInfo *variable = SettingsCatalog::find(it.key());
        const QString path = where + u'.' + it.key();
        if (!variable)
            return r.fail(path, QStringLiteral("no such setting"));
        const auto value = r.text(it.value(), path);
        if (!value)
            return false;
        const auto normal = SettingsCatalog::normalize(*variable, *value, model);
        if (!normal)
            return r.fail(path, QStringLiteral("value \"%1\" not accepted").arg(*value));
        target.insert(QLatin1String(variable->name), *normal);
    }
    return true;
}

// Only the key names are checked; the values are stored as given, in the active values, not in
// tcpipPending.
bool readTcpip(Reader &r, const QJsonObject &o, QMap<QString, QString> &target)
{
    static const QStringList known{
        QStringLiteral("IPMODE"),        QStringLiteral("IPADDRESS"),
        QStringLiteral("SNMADDRESS"),    QStringLiteral("GTWADDRESS"),
        QStringLiteral("WLIPMODE"),      QStringLiteral("WLIPADDRESS"),
        QStringLiteral("WLSNMADDRESS"),  QStringLiteral("WLGTWADDRESS"),
        QStringLiteral("VSSTACKMODE"),   QStringLiteral("VSIPADDRESS"),
        QStringLiteral("WLVSSTACKMODE"), QStringLiteral("WLVSIPADDRESS"),
    };
    if (!r.keys(o, QStringLiteral("tcpip"), known))
        return false;
    for (auto it = o.begin(); it != o.end(); ++it) {
        const auto value = r.text(it.value(), QStringLiteral("tcpip.") + it.key());
        if (!value)
            return false;
        target.insert(it.key(), *value);
    }
    return true;
}

// Per-colour objects: {"yellow": X, "magenta": X, ...}.
template<typename F>
bool readColours(Reader &r, const QJsonObject &o, const QString &where, F apply)
{
    // The colour's index (into arrays such as Supplies::level) and a path such as "toner.yellow"
    // are passed on to `apply`.
    for (auto it = o.begin(); it != o.end(); ++it) {
        const auto colour = voc::colour(it.key());
        if (!colour)
            return r.fail(where, QStringLiteral("unknown colour \"%1\"").arg(it.key()));
        if (!apply(*colour, it.value(), where + u'.' + it.key()))
            return false;
    }
    return true;
}

// Changes nothing in the model: each condition becomes a control-command line, in the order of
// this code and not of the file. For example {"trayOut": true} gives "trayout on".
bool readStatus(Reader &r, const QJsonObject &o, QStringList &commands)
{
    const QString where = QStringLiteral("status");
    if (!r.keys(o, where,
                {QStringLiteral("coverOpen"), QStringLiteral("jam"), QStringLiteral("paper"),
                 QStringLiteral("trayOut"), QStringLiteral("offline"), QStringLiteral("warmingUp"),
                 QStringLiteral("initializing"), QStringLiteral("outputBinFull"),
                 QStringLiteral("printing"), QStringLiteral("powerSave"), QStringLiteral("error"),
                 QStringLiteral("raise"), QStringLiteral("fwStatus")}))
        return false;
    if (o.contains(QStringLiteral("coverOpen"))) {
        const auto value =
            r.text(o.value(QStringLiteral("coverOpen")), where + QStringLiteral(".coverOpen"));
        if (!value)
            return false;
        commands.append(QStringLiteral("cover open %1").arg(*value));
    }
    if (o.contains(QStringLiteral("jam"))) {
        const QJsonValue jam = o.value(QStringLiteral("jam"));
        // A plain string is passed on unchecked. In the object form, location is required and a
        // missing or non-text code becomes empty, so {"location": "L"} gives "jam L" once the
        // trailing space is trimmed.
        if (jam.isString()) {
            commands.append(QStringLiteral("jam %1").arg(jam.toString()));
        } else {
            const auto object = r.object(jam, where + QStringLiteral(".jam"));
            if (!object || !r.keys(*object, where + QStringLiteral(".jam"),
                                   {QStringLiteral("location"), QStringLiteral("code")}))
                return false;
            const auto location = r.text(object->value(QStringLiteral("location")),
                                         where + QStringLiteral(".jam.location"));
            if (!location)
                return false;
            const QString code = object->value(QStringLiteral("code")).toString();
            commands.append(QStringLiteral("jam %1 %2").arg(*location, code).trimmed());
        }
    }
    if (o.contains(QStringLiteral("paper"))) {
        const auto object =
            r.object(o.value(QStringLiteral("paper")), where + QStringLiteral(".paper"));
        if (!object || !r.keys(*object, where + QStringLiteral(".paper"),
                               {QStringLiteral("problem"), QStringLiteral("source"),
                                QStringLiteral("size"), QStringLiteral("type")}))
            return false;
        const auto problem = r.text(object->value(QStringLiteral("problem")),
                                    where + QStringLiteral(".paper.problem"));
        // The source is read only after the problem is, so a missing problem is the error
        // reported.
        const auto source = problem ? r.text(object->value(QStringLiteral("source")),
                                             where + QStringLiteral(".paper.source"))
                                    : std::nullopt;
        if (!problem || !source)
            return false;
        // size and type are optional; trimmed() removes the spaces that empty ones leave at the
        // end.
        commands.append(QStringLiteral("paper %1 %2 %3 %4")
                            .arg(*problem, *source,
                                 object->value(QStringLiteral("size")).toString(),
                                 object->value(QStringLiteral("type")).toString())
                            .trimmed());
    }
    // JSON key paired with its command word; true becomes "on", false "off".
    const std::pair<const char *, const char *> flags[] = {
        {"trayOut", "trayout"},           {"offline", "offline"},       {"warmingUp", "warmup"},
        {"initializing", "initializing"}, {"outputBinFull", "binfull"}, {"printing", "printing"},
    };
    for (const auto &[key, command] : flags) {
        const QString name = QLatin1String(key);
        if (!o.contains(name))
            continue;
        const auto on = r.boolean(o.value(name), where + u'.' + name);
        if (!on)
            return false;
        commands.append(QStringLiteral("%1 %2").arg(QLatin1String(command), *on ? u"on" : u"off"));
    }
    // 0 off, 1 and 2 the two power-saver modes.
    if (o.contains(QStringLiteral("powerSave"))) {
        const auto mode = r.integer(o.value(QStringLiteral("powerSave")),
                                    where + QStringLiteral(".powerSave"), 0, 2);
        if (!mode)
            return false;
        commands.append(QStringLiteral("powersave %1").arg(*mode));
    }
    if (o.contains(QStringLiteral("error"))) {
        const QJsonValue error = o.value(QStringLiteral("error"));
        if (error.isString()) {
            commands.append(QStringLiteral("error %1").arg(error.toString()));
        } else {
            const auto object = r.object(error, where + QStringLiteral(".error"));
            if (!object || !r.keys(*object, where + QStringLiteral(".error"),
                                   {QStringLiteral("code"), QStringLiteral("detail")}))
                return false;
            const auto code = r.text(object->value(QStringLiteral("code")),
                                     where + QStringLiteral(".error.code"));
            if (!code)
                return false;
            // detail defaults to 0 when absent or not a number: {"code": "016-316"} gives "error
            // 016-316 0".
            const qint64 detail = object->value(QStringLiteral("detail")).toInteger(0);
            commands.append(QStringLiteral("error %1 %2").arg(*code).arg(detail));
        }
    }
    if (o.contains(QStringLiteral("raise"))) {
        const QJsonValue raise = o.value(QStringLiteral("raise"));
        if (!raise.isArray())
            return r.fail(where + QStringLiteral(".raise"),
                          QStringLiteral("expected a list of status bits"));
        // Each listed bit becomes a separate "raise" command.
        for (const QJsonValue &bit : raise.toArray()) {
            const auto name = r.text(bit, where + QStringLiteral(".raise"));
            if (!name)
                return false;
            commands.append(QStringLiteral("raise %1").arg(*name));
        }
    }
    if (o.contains(QStringLiteral("fwStatus"))) {
        // Any unsigned 32-bit value, 0 to 4,294,967,295, written in decimal.
        const auto code = r.integer(o.value(QStringLiteral("fwStatus")),
                                    where + QStringLiteral(".fwStatus"), 0, 0xFFFFFFFFLL);
        if (!code)
            return false;
        commands.append(QStringLiteral("fwstatus %1").arg(*code));
    }
    return true;
}

bool readTiming(Reader &r, const QJsonObject &o, Timing &t)
{
    // The known-key list is built from this same table, so the check and the reads cannot diverge.
    const std::pair<const char *, Milliseconds Timing::*> timings[] = {
        {"rebootMs", &Timing::reboot},     {"warmupMs", &Timing::warmup},
        {"printJobMs", &Timing::printJob}, {"maintenanceMs", &Timing::maintenance},
        {"diagStepMs", &Timing::diagStep}, {"answerDelayMs", &Timing::answerDelay},
    };
    QStringList known;
    for (const auto &[key, member] : timings)
        known.append(QLatin1String(key));
    if (!r.keys(o, QStringLiteral("timing"), known))
        return false;
    for (const auto &[key, member] : timings) {
        const QString name = QLatin1String(key);
        if (!o.contains(name))
            continue;
        const auto value =
            r.integer(o.value(name), QStringLiteral("timing.") + name, 0, 24LL * 3600 * 1000);
        if (!value)
            return false;
        t.*member = Milliseconds(*value);
    }
    return true;
}

} // namespace

bool Scenario::load(const QString &path, PrinterModel &model, QStringList &commands, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    // Refused before readAll(), so an oversized file is never loaded into memory.
    if (file.size() > kMaxScenarioBytes) {
        if (error)
            *error = QStringLiteral("%1: larger than %2 bytes").arg(path).arg(kMaxScenarioBytes);
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    // A valid document whose root is an array is rejected as well; the offset tells where parsing
    // stopped.
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        if (error)
            *error = QStringLiteral("%1: not a JSON object (%2 at offset %3)")
                         .arg(path, parseError.errorString())
                         .arg(parseError.offset);
        return false;
    }
    QString message;
    if (!apply(document.object(), model, commands, &message)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, message);
        return false;
    }
    return true;
}

bool Scenario::apply(const QJsonObject &root, PrinterModel &model, QStringList &commands,
                     QString *error)
{
    Reader r(error);
    // "description" is accepted and otherwise ignored.
    if (!r.keys(root, QString(),
                {QStringLiteral("description"), QStringLiteral("device"), QStringLiteral("options"),
                 QStringLiteral("settings"), QStringLiteral("factorySettings"),
                 QStringLiteral("tcpip"), QStringLiteral("panelLock"),
                 QStringLiteral("environment"), QStringLiteral("toner"), QStringLiteral("supplies"),
                 QStringLiteral("periodic"), QStringLiteral("cartridges"), QStringLiteral("trays"),
                 QStringLiteral("status"), QStringLiteral("timing"), QStringLiteral("diag"),
                 QStringLiteral("faults"), QStringLiteral("queue"), QStringLiteral("commands")}))
        return false;

    // The device is read first, before options and settings, whose normalization receives the
    // model.
    if (root.contains(QStringLiteral("device"))) {
        const auto o = r.object(root.value(QStringLiteral("device")), QStringLiteral("device"));
        if (!o || !readDevice(r, *o, model.device))
            return false;
    }
    if (root.contains(QStringLiteral("options"))) {
        const QJsonValue value = root.value(QStringLiteral("options"));
        if (!value.isArray())
            return r.fail(QStringLiteral("options"),
                          QStringLiteral("expected a list such as [\"TRAY2\", \"DUPLEX\"]"));
        // The default options are replaced, not extended: [] leaves none. Names are upper-cased,
        // so "tray2" becomes "TRAY2", and duplicates collapse in the set.
        model.options.clear();
        for (const QJsonValue &option : value.toArray()) {
            const auto name = r.text(option, QStringLiteral("options"));
            // For a non-text entry r.text has already failed, and since only the first message is
            // kept, the report is "expected a text".
            if (!name || name->isEmpty())
                return r.fail(QStringLiteral("options"), QStringLiteral("empty option name"));
            model.options.insert(name->toUpper());
        }
    }
    if (root.contains(QStringLiteral("factorySettings"))) {
        const auto o = r.object(root.value(QStringLiteral("factorySettings")),
                                QStringLiteral("factorySettings"));
        if (!o ||
            !readSettings(r, *o, QStringLiteral("factorySettings"), model, model.factorySettings))
            return false;
        // The active settings start as a copy of the factory ones, and a "settings" section then
        // overrides single values on top of them.
        model.settings = model.factorySettings;
    }
    if (root.contains(QStringLiteral("settings"))) {
        const auto o = r.object(root.value(QStringLiteral("settings")), QStringLiteral("settings"));
        if (!o || !readSettings(r, *o, QStringLiteral("settings"), model, model.settings))
            return false;
    }
    if (root.contains(QStringLiteral("tcpip"))) {
        const auto o = r.object(root.value(QStringLiteral("tcpip")), QStringLiteral("tcpip"));
        if (!o || !readTcpip(r, *o, model.tcpip))
            return false;
    }
    if (root.contains(QStringLiteral("panelLock"))) {
        const QString where = QStringLiteral("panelLock");
        const auto o = r.object(root.value(where), where);
        if (!o || !r.keys(*o, where, {QStringLiteral("enabled"), QStringLiteral("password")}))
            return false;
        const auto enabled =
            r.boolean(o->value(QStringLiteral("enabled")), where + QStringLiteral(".enabled"));
        if (!enabled)
            return false;
        // The password is needed only when the lock is enabled; "enabled": false resets the lock
        // to its empty default.
        if (*enabled) {
            const auto password =
                r.text(o->value(QStringLiteral("password")), where + QStringLiteral(".password"));
            if (!password)
                return false;
            const auto lock = PanelPassword::makeLock(*password);
            if (!lock)
                return r.fail(where + QStringLiteral(".password"),
                              QStringLiteral("the panel password is four digits"));
            model.panelLock = *lock;
        } else {
            model.panelLock = {};
        }
    }
    if (root.contains(QStringLiteral("environment"))) {
        const QString where = QStringLiteral("environment");
        const auto o = r.object(root.value(where), where);
        if (!o || !r.keys(*o, where, {QStringLiteral("temperature"), QStringLiteral("humidity")}))
            return false;
        if (o->contains(QStringLiteral("temperature"))) {
            const auto t = r.text(o->value(QStringLiteral("temperature")),
                                  where + QStringLiteral(".temperature"));
            if (!t)
                return false;
            model.temperature = *t;
        }
        if (o->contains(QStringLiteral("humidity"))) {
            const auto h =
                r.text(o->value(QStringLiteral("humidity")), where + QStringLiteral(".humidity"));
            if (!h)
                return false;
            model.humidity = *h;
        }
    }
    if (root.contains(QStringLiteral("toner"))) {
        const auto o = r.object(root.value(QStringLiteral("toner")), QStringLiteral("toner"));
        if (!o || !readColours(r, *o, QStringLiteral("toner"),
                               [&](int colour, const QJsonValue &v, const QString &where) {
                                   // "unknown" is stored as 255, the value Supplies::level uses
                                   // for an unknown level.
                                   if (v.isString() && v.toString() == u"unknown") {
                                       model.supplies.level[std::size_t(colour)] = 0xFF;
                                       return true;
                                   }
                                   const auto level = r.integer(v, where, 0, 100);
                                   if (!level)
                                       return false;
                                   model.supplies.level[std::size_t(colour)] =
                                       static_cast<std::uint8_t>(*level);
                                   return true;
                               }))
            return false;
    }
    if (root.contains(QStringLiteral("supplies"))) {
        const auto o = r.object(root.value(QStringLiteral("supplies")), QStringLiteral("supplies"));
        if (!o || !readColours(r, *o, QStringLiteral("supplies"),
                               [&](int colour, const QJsonValue &v, const QString &where) {
                                   const auto name = r.text(v, where);
                                   if (!name)
                                       return false;
                                   // "auto" removes the override, so the supply code is derived
                                   // from the level again.
                                   if (*name == u"auto") {
                                       model.supplies.codeOverride[std::size_t(colour)].reset();
                                       return true;
                                   }
                                   const auto code = voc::supplyCode(*name);
                                   if (!code)
                                       return r.fail(
                                           where,
                                           QStringLiteral("unknown supply code \"%1\"").arg(*name));
                                   model.supplies.codeOverride[std::size_t(colour)] = *code;
                                   return true;
                               }))
            return false;
    }
    if (root.contains(QStringLiteral("periodic"))) {
        const auto o = r.object(root.value(QStringLiteral("periodic")), QStringLiteral("periodic"));
        if (!o)
            return false;
        for (auto it = o->begin(); it != o->end(); ++it) {
            const auto part = voc::periodicPart(it.key());
            const QString where = QStringLiteral("periodic.") + it.key();
            if (!part)
                return r.fail(where, QStringLiteral("expected phd, fuser or belt"));
            const auto name = r.text(it.value(), where);
            // Both a non-text value and an unknown code end here, but when the text read fails its
            // own message is the one kept.
            const auto code = name ? voc::supplyCode(*name) : std::nullopt;
            if (!code)
                return r.fail(where, QStringLiteral("unknown supply code"));
            model.supplies.periodic[std::size_t(*part)] = *code;
        }
    }
    if (root.contains(QStringLiteral("cartridges"))) {
        const auto o =
            r.object(root.value(QStringLiteral("cartridges")), QStringLiteral("cartridges"));
        if (!o ||
            !readColours(r, *o, QStringLiteral("cartridges"),
                         [&](int colour, const QJsonValue &v, const QString &where) {
                             // A non-text value becomes empty and is rejected with the same
                             // message.
                             const QString kind = v.toString();
                             if (kind != u"standard" && kind != u"high")
                                 return r.fail(where,
                                               QStringLiteral("expected \"standard\" or \"high\""));
                             model.supplies.standardCartridge[std::size_t(colour)] =
                                 kind == u"standard";
                             return true;
                         }))
            return false;
    }
    if (root.contains(QStringLiteral("trays"))) {
        const QString where = QStringLiteral("trays");
        const auto o = r.object(root.value(where), where);
        if (!o || !r.keys(*o, where,
                          {QStringLiteral("tray1"), QStringLiteral("tray2"),
                           QStringLiteral("ssfLoaded"), QStringLiteral("ssfSize")}))
            return false;
        // Each tray level is written to the tray of the same name.
        for (const char *tray : {"tray1", "tray2"}) {
            const QString name = QLatin1String(tray);
            if (!o->contains(name))
                continue;
            const auto level = voc::sourceLevel(o->value(name).toString());
            if (!level)
                return r.fail(where + u'.' + name, QStringLiteral("expected ready, low or empty"));
            (name == u"tray1" ? model.sources.tray1 : model.sources.tray2) = *level;
        }
        if (o->contains(QStringLiteral("ssfLoaded"))) {
            const auto loaded = r.boolean(o->value(QStringLiteral("ssfLoaded")),
                                          where + QStringLiteral(".ssfLoaded"));
            if (!loaded)
                return false;
            model.sources.ssfLoaded = *loaded;
        }
        if (o->contains(QStringLiteral("ssfSize"))) {
            // Upper-cased before the check, so "a4" is stored as "A4"; a size whose code is 0 is
            // rejected.
            const QString size = o->value(QStringLiteral("ssfSize")).toString().toUpper();
            if (PrinterModel::paperSizeCode(size) == 0)
                return r.fail(where + QStringLiteral(".ssfSize"),
                              QStringLiteral("unknown paper size"));
            model.sources.ssfSize = size;
        }
    }
    if (root.contains(QStringLiteral("timing"))) {
        const auto o = r.object(root.value(QStringLiteral("timing")), QStringLiteral("timing"));
        if (!o || !readTiming(r, *o, model.timing))
            return false;
    }
    if (root.contains(QStringLiteral("diag"))) {
        const QString where = QStringLiteral("diag");
        const auto o = r.object(root.value(where), where);
        // Ranges: refuse 0 to 7, where 0 refuses nothing; steps 0 to 100; finalStatus 0 to 255.
        if (!o || !r.keys(*o, where,
                          {QStringLiteral("refuse"), QStringLiteral("steps"),
                           QStringLiteral("finalStatus")}))
            return false;
        if (o->contains(QStringLiteral("refuse"))) {
            const auto v = r.integer(o->value(QStringLiteral("refuse")),
                                     where + QStringLiteral(".refuse"), 0, 7);
            if (!v)
                return false;
            model.diag.refuse = static_cast<int>(*v);
        }
        if (o->contains(QStringLiteral("steps"))) {
            const auto v = r.integer(o->value(QStringLiteral("steps")),
                                     where + QStringLiteral(".steps"), 0, 100);
            if (!v)
                return false;
            model.diag.steps = static_cast<int>(*v);
        }
        if (o->contains(QStringLiteral("finalStatus"))) {
            const auto v = r.integer(o->value(QStringLiteral("finalStatus")),
                                     where + QStringLiteral(".finalStatus"), 0, 255);
            if (!v)
                return false;
            model.diag.finalStatus = static_cast<int>(*v);
        }
    }
    if (root.contains(QStringLiteral("faults"))) {
        const QString where = QStringLiteral("faults");
        const auto o = r.object(root.value(where), where);
        if (!o || !r.keys(*o, where,
                          {QStringLiteral("refuse"), QStringLiteral("staleReplies"),
                           QStringLiteral("interleaveDeviceStatus")}))
            return false;
        for (const auto &[key, flag] :
             {std::pair{"staleReplies", &Faults::staleReplies},
              std::pair{"interleaveDeviceStatus", &Faults::interleaveDeviceStatus}}) {
            const QString name = QLatin1String(key);
            if (!o->contains(name))
                continue;
            const auto value = r.boolean(o->value(name), where + u'.' + name);
            if (!value)
                return false;
            model.faults.*flag = *value;
        }
        // An absent list reads as undefined, whose array is empty, so the loop below does nothing.
        const QJsonValue refuse = o->value(QStringLiteral("refuse"));
        if (o->contains(QStringLiteral("refuse")) && !refuse.isArray())
            return r.fail(where + QStringLiteral(".refuse"),
                          QStringLiteral("expected a list of command patterns"));
        for (const QJsonValue &pattern : refuse.toArray()) {
            const auto text = r.text(pattern, where + QStringLiteral(".refuse"));
            if (!text)
                return false;
            // Upper-cased to match the command lines, which are upper-case; the patterns are
            // appended to those already in the model.
            model.faults.refuse.append(text->toUpper());
        }
    }
    // The status commands are added after the model fields, so they act on the state set up above.
    if (root.contains(QStringLiteral("status"))) {
        const auto o = r.object(root.value(QStringLiteral("status")), QStringLiteral("status"));
        if (!o || !readStatus(r, *o, commands))
            return false;
    }
    if (root.contains(QStringLiteral("queue"))) {
        const QJsonValue queue = root.value(QStringLiteral("queue"));
        if (!queue.isArray())
            return r.fail(QStringLiteral("queue"), QStringLiteral("expected a list of jobs"));
        for (const QJsonValue &job : queue.toArray()) {
            const auto o = r.object(job, QStringLiteral("queue"));
            if (!o || !r.keys(*o, QStringLiteral("queue"),
                              {QStringLiteral("owner"), QStringLiteral("document")}))
                return false;
            const auto owner =
                r.text(o->value(QStringLiteral("owner")), QStringLiteral("queue.owner"));
            if (!owner)
                return false;
            // The document defaults to "Document"; both texts are quoted in the command line.
            commands.append(QStringLiteral("queue add \"%1\" \"%2\"")
                                .arg(*owner, o->value(QStringLiteral("document"))
                                                 .toString(QStringLiteral("Document"))));
        }
    }
    if (root.contains(QStringLiteral("commands"))) {
        const QJsonValue list = root.value(QStringLiteral("commands"));
        if (!list.isArray())
            return r.fail(QStringLiteral("commands"),
                          QStringLiteral("expected a list of control commands"));
        // Copied verbatim, so they come last in the list, after the status and queue commands.
        for (const QJsonValue &command : list.toArray()) {
            const auto text = r.text(command, QStringLiteral("commands"));
            if (!text)
                return false;
            commands.append(*text);
        }
    }
    // Every failure above has already returned false; this is a final guard.
    return !r.failed();
}

} // namespace vn::printersim
