/*
 * Turns one control-channel line into a change to the simulated printer's model, or into a
 * read-out of it, and returns a Reply whose lines hold the output or a single error message.
 * execute splits the line with split, passes the words to run, and then calls the printer's
 * changed() whether or not the command succeeded. run lowercases only the first word and tests it
 * and the word count against each command in turn. The first branch that matches answers, and
 * anything left over reaches the final unknown-command reply. Commands that alter stored settings
 * or the panel lock also call persistentChanged. The status line and the JSON snapshot are built
 * by the helpers in the anonymous namespace.
 */
#include "printersim/core/ControlInterpreter.h"

#include "platform/AnsiText.h"
#include "printersim/core/PanelPassword.h"
#include "printersim/core/Printer.h"
#include "printersim/core/SettingsCatalog.h"
#include "printersim/core/Vocabulary.h"
#include "printerwire/StatusModel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vn::printersim {

using namespace vn::status;
namespace voc = vocabulary;

namespace {

using Reply = ControlInterpreter::Reply;

// Success reply; lines defaults to empty, so commands that only change state answer with no
// output.
Reply ok(QStringList lines = {})
{
    return {true, std::move(lines)};
}

// Failure reply whose only line is the message.
Reply fail(const QString &message)
{
    return {false, {message}};
}

// Eight lowercase hex digits, zero padded; for example 0x1A becomes "0000001a".
QString hex8(std::uint32_t value)
{
    return QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0'));
}

// Parses with voc::number and rejects anything above one day, 86,400,000 ms. So "86400001" yields
// nullopt, as does any text voc::number refuses, and the callers then answer with usage.
std::optional<Milliseconds> milliseconds(const QString &text)
{
    const auto value = voc::number(text);
    if (!value || *value > 24u * 3600u * 1000u)
        return std::nullopt;
    return Milliseconds(*value);
}

// One line: firmware status, every status word in hex joined by commas, the error code as text,
// the detail and the panel display. For example, two words 0x10 and 0 appear as
// "status=00000010,00000000".
QString statusLine(const PrinterModel &model)
{
    const StatusWords words = model.statusWords();
    QStringList hex;
    for (std::uint32_t word : words)
        hex.append(hex8(word));
    return QStringLiteral("fw=%1 status=%2 error=%3 detail=%4 display=%5")
        .arg(model.fwStatus())
        .arg(hex.join(QLatin1Char(',')))
        .arg(errorCodeText(model.errorCode()))
        .arg(model.errorDetail())
        .arg(model.panelDisplay());
}

// Snapshot for the "show" command. The settings map, the TCP/IP report and the pending TCP/IP
// values become flat objects with the same keys. Toner levels and supply names are keyed by colour
// name. The condition flags are booleans, except coverOpen, which is its bit value as a number,
// and jam, which is given by name.
QJsonObject stateJson(const Printer &printer)
{
    const PrinterModel &m = printer.model();
    QJsonObject settings;
    for (auto it = m.settings.cbegin(); it != m.settings.cend(); ++it)
        settings.insert(it.key(), it.value());
    QJsonObject tcpip;
    for (const auto &[key, value] : m.tcpipReport())
        tcpip.insert(key, value);
    QJsonObject pending;
    for (auto it = m.tcpipPending.cbegin(); it != m.tcpipPending.cend(); ++it)
        pending.insert(it.key(), it.value());
    QJsonObject toner;
    QJsonObject supplies;
    const auto codes = m.supplyCodes();
    // Exactly four colours, indices 0 to 3, are read from both the levels and the supply codes.
    for (int i = 0; i < 4; ++i) {
        toner.insert(voc::colourName(i), m.supplies.level[std::size_t(i)]);
        supplies.insert(voc::colourName(i), voc::supplyName(codes[std::size_t(i)]));
    }
    const Conditions &c = m.conditions;
    QJsonObject conditions{
        {QStringLiteral("coverOpen"), static_cast<qint64>(c.coverOpen)},
        {QStringLiteral("jam"), voc::jamNames(c.jam)},
        {QStringLiteral("paperProblem"), voc::paperProblemName(c.paperProblem)},
        {QStringLiteral("paperSource"), voc::sourceName(c.paperSource)},
        {QStringLiteral("trayOut"), c.trayOut},
        {QStringLiteral("offline"), c.offline},
        {QStringLiteral("warmingUp"), c.warmingUp},
        {QStringLiteral("initializing"), c.initializing},
        {QStringLiteral("outputBinFull"), c.outputBinFull},
        {QStringLiteral("powerSave"), c.powerSave},
        {QStringLiteral("printing"), c.printing},
    };
    QJsonArray options;
    for (const QString &option : m.optionReport())
        options.append(option);
    // Counters are written as qint64 numbers, and each registration array has three entries.
    return {
        {QStringLiteral("available"), printer.available()},
        {QStringLiteral("status"), statusLine(m)},
        {QStringLiteral("options"), options},
        {QStringLiteral("serviceTag"), m.device.serviceTag},
        {QStringLiteral("settings"), settings},
        {QStringLiteral("tcpip"), tcpip},
        {QStringLiteral("tcpipPending"), pending},
        {QStringLiteral("panelLock"), m.panelLock.enabled},
        {QStringLiteral("toner"), toner},
        {QStringLiteral("supplies"), supplies},
        {QStringLiteral("conditions"), conditions},
        {QStringLiteral("tray1"), voc::sourceLevelName(m.sources.tray1)},
        {QStringLiteral("tray2"), voc::sourceLevelName(m.sources.tray2)},
        {QStringLiteral("ssfLoaded"), m.sources.ssfLoaded},
        {QStringLiteral("colorPages"), static_cast<qint64>(m.counters.colorPages)},
        {QStringLiteral("monoPages"), static_cast<qint64>(m.counters.monoPages)},
        {QStringLiteral("meterResets"), static_cast<qint64>(m.counters.meterResets)},
        {QStringLiteral("regiLateral"),
         QJsonArray{m.registration.lateral[0], m.registration.lateral[1],
                    m.registration.lateral[2]}},
        {QStringLiteral("regiProcess"),
         QJsonArray{m.registration.process[0], m.registration.process[1],
                    m.registration.process[2]}},
        {QStringLiteral("regiAutoRuns"), m.registration.autoRuns},
        {QStringLiteral("engineCheck"), printer.engineCheckRunning()},
    };
}

} // namespace

// Only a reference is held, so the printer must outlive the interpreter.
ControlInterpreter::ControlInterpreter(Printer &printer)
    : m_printer(printer)
{}

// Whitespace outside quotes ends a word, and quote characters toggle quoting and are dropped. For
// example, set name "a b" gives the three words set, name and a b. An unmatched quote keeps spaces
// up to the end of the line.
QStringList ControlInterpreter::split(const QString &line)
{
    QStringList words;
    QString current;
    bool quoted = false;
    // Records that a word has started even when it is still empty.
    bool any = false;
    for (QChar c : line) {
        // A quote starts a word by itself, so "" with nothing between the quotes yields one empty
        // word instead of nothing.
        if (c == u'"') {
            quoted = !quoted;
            any = true;
        } else if (!quoted && c.isSpace()) {
            // Runs of spaces add nothing, because any is false until a character or quote appears.
            if (any)
                words.append(current);
            current.clear();
            any = false;
        } else {
            current.append(c);
            any = true;
        }
    }
    // Flushes the last word; a trailing space has already flushed it and cleared any.
    if (any)
        words.append(current);
    return words;
}

// Returned unchanged by the "help" command.
QStringList ControlInterpreter::helpText()
{
    return {
        QStringLiteral("status | show | settings | events [N] | jobs | job ID | inquiry"),
        QStringLiteral("set VARIABLE VALUE            change a setting as DEFAULT would"),
        QStringLiteral("device FIELD VALUE            serviceTag, serialNumber, assetNumber, ..."),
        QStringLiteral("option add|remove NAME        TRAY2, DUPLEX, WLAN, IPV6"),
        QStringLiteral("cover open front|side|both|unknown | cover close"),
        QStringLiteral("jam LOCATION[,LOCATION] [CODE] | jam clear"),
        QStringLiteral(
            "paper no-paper|size-mismatch|not-loaded SOURCE [SIZE [TYPE]] | paper clear"),
        QStringLiteral("tray tray1|tray2 ready|low|empty | trayout on|off"),
        QStringLiteral("ssf load [SIZE] | ssf empty"),
        QStringLiteral("toner COLOUR LEVEL|unknown | supply COLOUR CODE|auto"),
        QStringLiteral("part phd|fuser|belt CODE | cartridge COLOUR standard|high"),
        QStringLiteral("powersave off|1|2 | printing on|off | warmup on|off | initializing on|off"),
        QStringLiteral("offline on|off | binfull on|off | fwstatus N|auto"),
        QStringLiteral("error CODE [DETAIL] | error clear"),
        QStringLiteral("raise BIT | clear BIT | clear all   (BIT: a name or statusN:MASK)"),
        QStringLiteral("env TEMPERATURE HUMIDITY"),
        QStringLiteral("panel-lock on PASSWORD | panel-lock off"),
        QStringLiteral("delay MS | refuse PATTERN | refuse clear | drop-next BYTES | garbage HEX"),
        QStringLiteral("withhold PATTERN | withhold clear"),
        QStringLiteral("stale-replies on|off | interleave-status on|off"),
        QStringLiteral("diag refuse N | diag steps N | diag final N"),
        QStringLiteral("timing reboot|warmup|print|maintenance|diag|answer MS"),
        QStringLiteral("queue add OWNER [DOCUMENT] | queue clear"),
        QStringLiteral("restart | shutdown | help"),
    };
}

ControlInterpreter::Reply ControlInterpreter::execute(const QString &line)
{
    const QStringList words = split(line);
    // Blank or space-only lines fail here, before run and before changed(), so they cause no
    // notification.
    if (words.isEmpty())
        return fail(QStringLiteral("empty command"));
    Reply reply = run(words);
    // Runs after every non-empty command, failed ones included.
    m_printer.changed();
    return reply;
}

// Only the command word is lowercased; subcommands and values are compared as typed, so "cover
// OPEN front" is refused. A branch whose word count does not fit is skipped. For example, "set a"
// passes the set branch by and gets the final unknown-command reply rather than usage.
ControlInterpreter::Reply ControlInterpreter::run(const QStringList &w)
{
    PrinterModel &m = m_printer.model();
    Conditions &c = m.conditions;
    const QString cmd = w[0].toLower();
    const int n = static_cast<int>(w.size());
    // The usage reply names the lowercased command but not its arguments.
    const auto usage = [&cmd]() { return fail(QStringLiteral("usage: see help (%1)").arg(cmd)); };
    // Returns an empty string past the end, so checks such as arg(1) == "close" can run before the
    // count is tested.
    const auto arg = [&w, n](int i) { return i < n ? w[i] : QString(); };

    if (cmd == u"help")
        return ok(helpText());
    if (cmd == u"status")
        return ok({statusLine(m)});
    if (cmd == u"show")
        return ok({QString::fromUtf8(
            QJsonDocument(stateJson(m_printer)).toJson(QJsonDocument::Compact))});
    if (cmd == u"settings") {
        QStringList lines;
        for (auto it = m.settings.cbegin(); it != m.settings.cend(); ++it)
            lines.append(it.key() + u'=' + it.value());
        return ok(lines);
    }
    // "events N" keeps only the last N entries, and the start is clamped at zero. With 10 events,
    // "events 3" returns the last three; "events 50" returns all ten, and "events 0" returns none.
    if (cmd == u"events") {
        QStringList events = m_printer.events();
        if (n > 1) {
            const auto count = voc::number(w[1]);
            if (!count)
                return usage();
            events = events.mid(std::max<qsizetype>(0, events.size() - qsizetype(*count)));
        }
        return ok(events);
    }
    if (cmd == u"jobs") {
        QStringList lines;
        // One line per job in the journal. Flags are printed as 0 or 1 and the hash as lowercase
        // hex.
        for (const RecordedJob &job : m_printer.journal().jobs()) {
            lines.append(QStringLiteral("%1 size=%2 sha256=%3 end=%4 framed=%5 terminated=%6 "
                                        "print=%7 truncated=%8 redacted=%9 commands=%10 name=%11")
                             .arg(job.id)
                             .arg(job.size)
                             .arg(QString::fromLatin1(job.sha256.toHex()))
                             .arg(endName(job.end))
                             .arg(int(job.framed))
                             .arg(int(job.terminated))
                             .arg(int(job.printData))
                             .arg(int(job.truncated))
                             .arg(int(job.redacted))
                             .arg(job.commands)
                             .arg(job.name));
        }
        return ok(lines);
    }
    if (cmd == u"job") {
        // A non-numeric id and an id no longer in the journal both give "no job".
        const auto id = voc::number(arg(1));
        const RecordedJob *job = id ? m_printer.journal().find(static_cast<int>(*id)) : nullptr;
        if (!job)
            return fail(QStringLiteral("no job %1").arg(arg(1)));
        // The whole recorded payload comes back as one base64 line.
        return ok({QString::fromLatin1(job->bytes.toBase64())});
    }
    if (cmd == u"inquiry") {
        QStringList lines;
        for (const InquiryItem &item : m.inquiryItems())
            lines.append(item.name + u'=' + QString::fromLatin1(item.bytes.toHex().toUpper()));
        return ok(lines);
    }
    // The catalogue finds the variable and normalises the value against the current model. The
    // normalised value is stored under the catalogue's spelling of the name, and the change is
    // flagged for persistence.
    if (cmd == u"set" && n == 3) {
        const SettingInfo *variable = SettingsCatalog::find(w[1]);
        if (!variable)
            return fail(QStringLiteral("no setting %1").arg(w[1]));
        const auto value = SettingsCatalog::normalize(*variable, w[2], m);
        if (!value)
            return fail(QStringLiteral("%1 does not take %2").arg(w[1], w[2]));
        m.settings.insert(QLatin1String(variable->name), *value);
        m_printer.persistentChanged();
        return ok();
    }
    if (cmd == u"device" && n == 3) {
        const QString field = w[1];
        DeviceInfo &d = m.device;
        QString *text = nullptr;
        // Field names are case-sensitive, and the value is stored verbatim. Unlike set, nothing
        // here calls persistentChanged.
        if (field == u"serviceTag")
            text = &d.serviceTag;
        else if (field == u"serialNumber")
            text = &d.serialNumber;
        else if (field == u"assetNumber")
            text = &d.assetNumber;
        else if (field == u"printerType")
            text = &d.printerType;
        else if (field == u"firmwareVersion")
            text = &d.firmwareVersion;
        else if (field == u"ramDiskKind")
            text = &d.ramDiskKind;
        else if (field == u"langList")
            text = &d.langList;
        else if (field == u"modelName")
            text = &d.modelName;
        if (!text)
            return fail(QStringLiteral("no device field %1").arg(field));
        *text = w[2];
        return ok();
    }
    if (cmd == u"option" && n == 3) {
        // Names are uppercased, and adding an option already present or removing one that is
        // absent still answers ok.
        const QString name = w[2].toUpper();
        if (w[1] == u"add")
            m.options.insert(name);
        else if (w[1] == u"remove")
            m.options.remove(name);
        else
            return usage();
        return ok();
    }
    if (cmd == u"cover") {
        if (arg(1) == u"close" && n == 2) {
            c.coverOpen = 0;
            return ok();
        }
        // "cover open PLACE" takes the bits voc::cover gives for the place; a wrong count or an
        // unknown place answers with usage.
        const auto bits = arg(1) == u"open" && n == 3 ? voc::cover(w[2]) : std::nullopt;
        if (!bits)
            return usage();
        c.coverOpen = *bits;
        return ok();
    }
    if (cmd == u"jam") {
        if (arg(1) == u"clear" && n == 2) {
            c.jam = 0;
            c.jamCode.reset();
            return ok();
        }
        // Locations go through voc::jam and the optional code through parseErrorCodeText. A bad
        // code has its own message, while a bad location or count gives usage.
        const auto bits = n >= 2 && n <= 3 ? voc::jam(w[1]) : std::nullopt;
        if (!bits)
            return usage();
        std::optional<std::uint32_t> code;
        if (n == 3) {
            code = parseErrorCodeText(w[2]);
            if (!code)
                return fail(QStringLiteral("not an error code: %1").arg(w[2]));
        }
        // Both fields are written together, so a jam given without a code also drops a code left
        // from before.
        c.jam = *bits;
        c.jamCode = code;
        return ok();
    }
    if (cmd == u"paper") {
        if (arg(1) == u"clear" && n == 2) {
            c.paperProblem = PaperProblem::None;
            return ok();
        }
        // Problem and source are required. Size and type are optional, are uppercased, and stay
        // empty when omitted.
        const auto problem = voc::paperProblem(arg(1));
        const auto src = voc::source(arg(2));
        if (!problem || !src || n > 5)
            return usage();
        c.paperProblem = *problem;
        c.paperSource = *src;
        c.paperSize = arg(3).toUpper();
        c.paperType = arg(4).toUpper();
        // An empty size skips the check; a named size whose code is 0 is refused.
        if (!c.paperSize.isEmpty() && PrinterModel::paperSizeCode(c.paperSize) == 0)
            return fail(QStringLiteral("no paper size %1").arg(arg(3)));
        return ok();
    }
    if (cmd == u"tray" && n == 3) {
        // The level is checked before the tray name, and tray names are case-sensitive.
        const auto level = voc::sourceLevel(w[2]);
        if (!level)
            return usage();
        if (w[1] == u"tray1")
            m.sources.tray1 = *level;
        else if (w[1] == u"tray2")
            m.sources.tray2 = *level;
        else
            return usage();
        return ok();
    }
    if (cmd == u"ssf") {
        if (arg(1) == u"empty" && n == 2) {
            m.sources.ssfLoaded = false;
            return ok();
        }
        // "ssf load" without a size marks the feeder loaded and keeps the size set earlier.
        if (arg(1) != u"load" || n > 3)
            return usage();
        if (n == 3) {
            // The size is checked before anything changes, so a bad size leaves the feeder state
            // as it was.
            if (PrinterModel::paperSizeCode(w[2]) == 0)
                return fail(QStringLiteral("no paper size %1").arg(w[2]));
            m.sources.ssfSize = w[2].toUpper();
        }
        m.sources.ssfLoaded = true;
        return ok();
    }
    if (cmd == u"toner" && n == 3) {
        const auto colour = voc::colour(w[1]);
        // Accepts 0 to 100 or the kTonerLevelUnknown sentinel, and stores the value narrowed to
        // uint8_t.
        const auto level = w[2] == u"unknown" ? std::optional<std::uint32_t>(kTonerLevelUnknown)
                                              : voc::number(w[2]);
        if (!colour || !level || (*level > 100 && *level != kTonerLevelUnknown))
            return usage();
        m.supplies.level[std::size_t(*colour)] = static_cast<std::uint8_t>(*level);
        return ok();
    }
    if (cmd == u"supply" && n == 3) {
        const auto colour = voc::colour(w[1]);
        if (!colour)
            return usage();
        // "auto" removes this colour's code override.
        if (w[2] == u"auto") {
            m.supplies.codeOverride[std::size_t(*colour)].reset();
            return ok();
        }
        const auto code = voc::supplyCode(w[2]);
        if (!code)
            return fail(QStringLiteral("no supply code %1").arg(w[2]));
        m.supplies.codeOverride[std::size_t(*colour)] = *code;
        return ok();
    }
    if (cmd == u"part" && n == 3) {
        // Stores a supply code for a periodic part; either a bad part or a bad code gives usage.
        const auto part = voc::periodicPart(w[1]);
        const auto code = voc::supplyCode(w[2]);
        if (!part || !code)
            return usage();
        m.supplies.periodic[std::size_t(*part)] = *code;
        return ok();
    }
    if (cmd == u"cartridge" && n == 3) {
        const auto colour = voc::colour(w[1]);
        if (!colour || (w[2] != u"standard" && w[2] != u"high"))
            return usage();
        // True for "standard", false for "high".
        m.supplies.standardCartridge[std::size_t(*colour)] = w[2] == u"standard";
        return ok();
    }
    if (cmd == u"powersave" && n == 2) {
        // "on" means the same as level 1, and "off" the same as 0.
        if (w[1] == u"off" || w[1] == u"0")
            c.powerSave = 0;
        else if (w[1] == u"on" || w[1] == u"1")
            c.powerSave = 1;
        else if (w[1] == u"2")
            c.powerSave = 2;
        else
            return usage();
        return ok();
    }
    // Each on/off condition is reached through a pointer to member, so all of them share one
    // parser. A matching name with the wrong count or value answers with usage rather than falling
    // through.
    const std::pair<const char16_t *, bool Conditions::*> flags[] = {
        {u"printing", &Conditions::printing},         {u"warmup", &Conditions::warmingUp},
        {u"initializing", &Conditions::initializing}, {u"offline", &Conditions::offline},
        {u"binfull", &Conditions::outputBinFull},     {u"trayout", &Conditions::trayOut},
    };
    for (const auto &[name, member] : flags) {
        if (cmd == QStringView(name)) {
            const auto on = n == 2 ? voc::onOff(w[1]) : std::nullopt;
            if (!on)
                return usage();
            c.*member = *on;
            return ok();
        }
    }
    if (cmd == u"fwstatus" && n == 2) {
        // "auto" removes the firmware-status override; a number replaces it.
        if (w[1] == u"auto") {
            c.fwOverride.reset();
            return ok();
        }
        const auto value = voc::number(w[1]);
        if (!value)
            return usage();
        c.fwOverride = *value;
        return ok();
    }
    if (cmd == u"error") {
        if (arg(1) == u"clear" && n == 2) {
            c.hwError.reset();
            c.hwErrorDetail = 0;
            return ok();
        }
        // The detail defaults to 0 when omitted, and "error clear" resets both the code and the
        // detail.
        const auto code = n >= 2 && n <= 3 ? parseErrorCodeText(w[1]) : std::nullopt;
        const auto detail = n == 3 ? voc::number(w[2]) : std::optional<std::uint32_t>(0);
        if (!code || !detail)
            return usage();
        c.hwError = *code;
        c.hwErrorDetail = *detail;
        return ok();
    }
    // voc::statusBit yields a word index and a mask. raise ORs the mask into that word of
    // c.raised, and clear ANDs it with the complement. For example, word 0x05 with mask 0x04
    // becomes 0x01 after clear and stays 0x05 after raise. "clear all" zeroes every word.
    if ((cmd == u"raise" || cmd == u"clear") && n == 2) {
        if (cmd == u"clear" && w[1] == u"all") {
            c.raised = {};
            return ok();
        }
        const auto bit = voc::statusBit(w[1]);
        if (!bit)
            return fail(QStringLiteral("no status bit %1").arg(w[1]));
        auto &word = c.raised[std::size_t(bit->first)];
        word = cmd == u"raise" ? (word | bit->second) : (word & ~bit->second);
        return ok();
    }
    if (cmd == u"env" && n == 3) {
        // Both values are stored as the given text, unchecked.
        m.temperature = w[1];
        m.humidity = w[2];
        return ok();
    }
    if (cmd == u"panel-lock") {
        if (arg(1) == u"off" && n == 2) {
            // Off resets the lock to its defaults. On fails unless PanelPassword::makeLock accepts
            // the password. Both cases flag persistence.
            m.panelLock = {};
            m_printer.persistentChanged();
            return ok();
        }
        if (arg(1) != u"on" || n != 3)
            return usage();
        const auto lock = PanelPassword::makeLock(w[2]);
        if (!lock)
            return fail(QStringLiteral("the panel password is four digits"));
        m.panelLock = *lock;
        m_printer.persistentChanged();
        return ok();
    }
    if (cmd == u"delay" && n == 2) {
        const auto delay = milliseconds(w[1]);
        if (!delay)
            return usage();
        // Writes the same field as "timing answer".
        m.timing.answerDelay = *delay;
        return ok();
    }
    if (cmd == u"refuse" && n >= 2) {
        if (w[1] == u"clear" && n == 2) {
            m.faults.refuse.clear();
            return ok();
        }
        // The remaining words are joined with single spaces and uppercased, so patterns build up
        // over several commands. "refuse clear x" adds the pattern "CLEAR X" instead of clearing.
        m.faults.refuse.append(w.mid(1).join(QLatin1Char(' ')).toUpper());
        return ok();
    }
    if (cmd == u"withhold" && n >= 2) {
        if (w[1] == u"clear" && n == 2) {
            m.faults.withhold.clear();
            return ok();
        }
        // Works the same way as refuse, on the withhold list.
        m.faults.withhold.append(w.mid(1).join(QLatin1Char(' ')).toUpper());
        return ok();
    }
    if ((cmd == u"stale-replies" || cmd == u"interleave-status") && n == 2) {
        const auto on = voc::onOff(w[1]);
        if (!on)
            return usage();
        (cmd == u"stale-replies" ? m.faults.staleReplies : m.faults.interleaveDeviceStatus) = *on;
        return ok();
    }
    if (cmd == u"drop-next" && n == 2) {
        const auto bytes = voc::number(w[1]);
        // The cap of 1,000,000 keeps the count within int before the cast.
        if (!bytes || *bytes > 1000000)
            return usage();
        m.faults.dropNextAnswerAfter = static_cast<int>(*bytes);
        return ok();
    }
    if (cmd == u"garbage" && n == 2) {
        const QByteArray hex = w[1].toLatin1();
        const QByteArray bytes = QByteArray::fromHex(hex);
        // fromHex skips characters that are not hex, so re-encoding the bytes and comparing them
        // with the lowercased input catches any stray character; a string like "0g" is refused
        // this way. Odd lengths and empty input are refused too.
        if (hex.size() % 2 != 0 || bytes.toHex() != hex.toLower() || bytes.isEmpty())
            return fail(QStringLiteral("garbage takes hexadecimal bytes"));
        m.faults.garbageNext = bytes;
        return ok();
    }
    if (cmd == u"diag" && n == 3) {
        const auto value = voc::number(w[2]);
        // The value must be 0 to 255; refuse also needs 7 or less and steps 100 or less. A known
        // subcommand over its limit gives usage.
        if (!value || *value > 255)
            return usage();
        const int v = static_cast<int>(*value);
        if (w[1] == u"refuse" && v <= 7)
            m.diag.refuse = v;
        else if (w[1] == u"steps" && v <= 100)
            m.diag.steps = v;
        else if (w[1] == u"final")
            m.diag.finalStatus = v;
        else
            return usage();
        return ok();
    }
    if (cmd == u"timing" && n == 3) {
        // The time is checked before the name, and an unknown name gives usage. "answer" is the
        // same field that delay sets.
        const auto value = milliseconds(w[2]);
        if (!value)
            return usage();
        Timing &t = m.timing;
        const std::pair<const char16_t *, Milliseconds Timing::*> timings[] = {
            {u"reboot", &Timing::reboot},  {u"warmup", &Timing::warmup},
            {u"print", &Timing::printJob}, {u"maintenance", &Timing::maintenance},
            {u"diag", &Timing::diagStep},  {u"answer", &Timing::answerDelay},
        };
        for (const auto &[name, member] : timings) {
            if (w[1] == QStringView(name)) {
                t.*member = *value;
                return ok();
            }
        }
        return usage();
    }
    if (cmd == u"queue" && n >= 2) {
        if (w[1] == u"clear" && n == 2) {
            m.heldJobs.clear();
            return ok();
        }
        if (w[1] != u"add" || n < 3)
            return usage();
        JobRecord job;
        job.owner = w[2];
        // The document name is the rest of the line joined with spaces, or "Document" when none is
        // given.
        job.document = n > 3 ? w.mid(3).join(QLatin1Char(' ')) : QStringLiteral("Document");
        // Ids count up from 0x40000000 by the current list size. After "queue clear" they start
        // again, so the next job gets 0x40000000.
        job.jobId = 0x40000000u + static_cast<std::uint32_t>(m.heldJobs.size());
        job.totalPages = 1;
        m.heldJobs.append(job);
        return ok();
    }
    if (cmd == u"restart" && n == 1) {
        // Passes "control" as the reason for the restart.
        m_printer.requestRestart(QStringLiteral("control"));
        return ok();
    }
    if (cmd == u"shutdown" && n == 1) {
        // Only sets the flag that shutdownRequested reports.
        m_shutdown = true;
        return ok();
    }
    // Every unmatched line ends here, including known commands given the wrong number of words.
    return fail(QStringLiteral("unknown command or arguments: %1 (try help)").arg(w.join(u' ')));
}

} // namespace vn::printersim
