/*
 * Saves and restores the printer model's persistent state as a versioned JSON object in one file.
 * toJson and fromJson do the conversion, and load and save add the file handling. fromJson builds
 * its result in a copy of the model and assigns it only when every section has been read, so any
 * refusal leaves the caller's model untouched. Settings are merged with the model's current ones,
 * while the TCP/IP maps, panel lock and counters are replaced. Registration is replaced only when
 * the file has a registration object.
 */
#include "printersim/core/StateFile.h"

#include "printersim/core/SettingsCatalog.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

namespace vn::printersim {
namespace {

// Written into every file; fromJson refuses any other value, including a file without a version,
// which reads as 0.
constexpr int kVersion = 1;
// load refuses larger files before reading them, so one megabyte bounds what readAll and the JSON
// parser take in.
constexpr qint64 kMaxStateBytes = 1024 * 1024;

QJsonObject mapToJson(const QMap<QString, QString> &map)
{
    QJsonObject object;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

// All or nothing: the target map is assigned only after every member turned out to be a string, so
// one number value leaves the map as it was.
bool jsonToMap(const QJsonValue &value, QMap<QString, QString> &map)
{
    if (!value.isObject())
        return false;
    const QJsonObject object = value.toObject();
    QMap<QString, QString> result;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString())
            return false;
        result.insert(it.key(), it.value().toString());
    }
    map = result;
    return true;
}

QJsonArray triple(const std::array<int, 3> &values)
{
    return {values[0], values[1], values[2]};
}

// A triple is exactly three JSON numbers; QJsonValue reports every JSON number as a double, hence
// the isDouble test. Elements of out may already be written when a later element fails, but
// fromJson then discards its whole copy.
bool readTriple(const QJsonValue &value, std::array<int, 3> &out)
{
    const QJsonArray array = value.toArray();
    if (!value.isArray() || array.size() != 3)
        return false;
    for (int i = 0; i < 3; ++i) {
        if (!array[i].isDouble())
            return false;
        out[std::size_t(i)] = array[i].toInt();
    }
    return true;
}

} // namespace

StateFile::StateFile(QString path)
    : m_path(std::move(path))
{}

QJsonObject StateFile::toJson(const PrinterModel &model)
{
    // Only the salt and digest are written, each as base64 text, and only while the lock is
    // enabled; a disabled lock is just {"enabled": false}.
    QJsonObject lock{{QStringLiteral("enabled"), model.panelLock.enabled}};
    if (model.panelLock.enabled) {
        lock.insert(QStringLiteral("salt"), QString::fromLatin1(model.panelLock.salt.toBase64()));
        lock.insert(QStringLiteral("digest"),
                    QString::fromLatin1(model.panelLock.digest.toBase64()));
    }
    return {
        {QStringLiteral("version"), kVersion},
        {QStringLiteral("settings"), mapToJson(model.settings)},
        {QStringLiteral("tcpip"), mapToJson(model.tcpip)},
        {QStringLiteral("tcpipPending"), mapToJson(model.tcpipPending)},
        {QStringLiteral("panelLock"), lock},
        {QStringLiteral("counters"),
         QJsonObject{
             {QStringLiteral("colorPages"), static_cast<qint64>(model.counters.colorPages)},
             {QStringLiteral("monoPages"), static_cast<qint64>(model.counters.monoPages)},
             {QStringLiteral("meterResets"), static_cast<qint64>(model.counters.meterResets)}}},
        {QStringLiteral("registration"),
         QJsonObject{{QStringLiteral("lateral"), triple(model.registration.lateral)},
                     {QStringLiteral("process"), triple(model.registration.process)},
                     {QStringLiteral("autoRuns"), model.registration.autoRuns}}},
    };
}

bool StateFile::fromJson(const QJsonObject &root, PrinterModel &model, QString *error)
{
    // Stores the message when the caller asked for one and yields false, so every refusal below is
    // a single return.
    const auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    if (root.value(QStringLiteral("version")).toInt() != kVersion)
        return fail(QStringLiteral("unknown version %1")
                        .arg(root.value(QStringLiteral("version")).toInt()));
    // Works on a copy so that a refusal from any later section cannot leave the model
    // half-updated.
    PrinterModel next = model;
    if (!jsonToMap(root.value(QStringLiteral("settings")), next.settings))
        return fail(QStringLiteral("\"settings\" is not an object of texts"));
    // Settings the printer no longer knows are dropped; missing ones keep the current value.
    for (auto it = next.settings.begin(); it != next.settings.end();) {
        // Names are matched case-insensitively, so a key differing from the catalog only in case
        // is kept with the file's spelling.
        if (!SettingsCatalog::find(it.key()))
            it = next.settings.erase(it);
        else
            ++it;
    }
    // Example: the file holds TIMEOUT "45" and an unknown OLDVAR, and the model has TIMEOUT "30"
    // and BEEP_READY "OFF". The result is TIMEOUT "45" and BEEP_READY "OFF".
    for (auto it = model.settings.cbegin(); it != model.settings.cend(); ++it) {
        if (!next.settings.contains(it.key()))
            next.settings.insert(it.key(), it.value());
    }
    if (!jsonToMap(root.value(QStringLiteral("tcpip")), next.tcpip) ||
        !jsonToMap(root.value(QStringLiteral("tcpipPending")), next.tcpipPending))
        return fail(QStringLiteral("\"tcpip\" or \"tcpipPending\" is not an object of texts"));

    const QJsonObject lock = root.value(QStringLiteral("panelLock")).toObject();
    // Reset first so that a missing or disabled panelLock section turns the lock off instead of
    // keeping the current one.
    next.panelLock = {};
    if (lock.value(QStringLiteral("enabled")).toBool()) {
        const auto salt =
            QByteArray::fromBase64Encoding(lock.value(QStringLiteral("salt")).toString().toLatin1(),
                                           QByteArray::AbortOnBase64DecodingErrors);
        const auto digest = QByteArray::fromBase64Encoding(
            lock.value(QStringLiteral("digest")).toString().toLatin1(),
            QByteArray::AbortOnBase64DecodingErrors);
        // Malformed base64 aborts decoding and is refused here, as is an empty salt or digest, so
        // an enabled lock always carries both.
        if (!salt || !digest || salt.decoded.isEmpty() || digest.decoded.isEmpty())
            return fail(QStringLiteral("\"panelLock\" has no usable salt and digest"));
        next.panelLock = {true, salt.decoded, digest.decoded};
    }

    const QJsonObject counters = root.value(QStringLiteral("counters")).toObject();
    // A missing counter reads as 0, so a file without "counters" resets the print meter.
    next.counters.colorPages =
        static_cast<std::uint32_t>(counters.value(QStringLiteral("colorPages")).toInteger());
    next.counters.monoPages =
        static_cast<std::uint32_t>(counters.value(QStringLiteral("monoPages")).toInteger());
    next.counters.meterResets =
        static_cast<std::uint32_t>(counters.value(QStringLiteral("meterResets")).toInteger());
    const QJsonObject registration = root.value(QStringLiteral("registration")).toObject();
    // A missing or empty registration object keeps the model's corrections. A present one must
    // carry both triples; autoRuns reads as 0 when absent.
    if (!registration.isEmpty()) {
        if (!readTriple(registration.value(QStringLiteral("lateral")), next.registration.lateral) ||
            !readTriple(registration.value(QStringLiteral("process")), next.registration.process))
            return fail(QStringLiteral("\"registration\" is malformed"));
        next.registration.autoRuns = registration.value(QStringLiteral("autoRuns")).toInt();
    }
    model = std::move(next);
    return true;
}

bool StateFile::load(PrinterModel &model, QString *error, bool *loaded) const
{
    if (loaded)
        *loaded = false;
    QFile file(m_path);
    // No file is a fresh printer rather than an error, and *loaded stays false so the caller can
    // tell the two apart.
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(m_path, file.errorString());
        return false;
    }
    // Checked after open, so an unreadable file reports its open error rather than its size.
    if (file.size() > kMaxStateBytes) {
        if (error)
            *error = QStringLiteral("%1: too large for a state file").arg(m_path);
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        if (error)
            *error =
                QStringLiteral("%1: not a state file (%2)").arg(m_path, parseError.errorString());
        return false;
    }
    QString message;
    // fromJson touches the model only on success, so every failure path here leaves the caller's
    // model as it was.
    if (!fromJson(document.object(), model, &message)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(m_path, message);
        return false;
    }
    if (loaded)
        *loaded = true;
    return true;
}

bool StateFile::save(const PrinterModel &model, QString *error) const
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the previous state file intact.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(m_path, file.errorString());
        return false;
    }
    // Set before any content is written, so the state never sits readable by others.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(toJson(model)).toJson(QJsonDocument::Indented));
    if (!file.commit()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(m_path, file.errorString());
        return false;
    }
    return true;
}

} // namespace vn::printersim
