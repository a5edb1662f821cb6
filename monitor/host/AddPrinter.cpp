/*
 * Adds a network printer queue through the spooler and links it to a registered printer driver for
 * the status monitor. Drivers are listed from the registry's Printers key. chooseDriver and
 * proposeQueueName turn a printer model into a default driver and a free queue name, and
 * driverPpdFolders and findDriverPpd locate the PPD whose nickname equals the driver name.
 * addPrinterByAddress checks the request, creates the queue (with a PPD on CUPS only) and records
 * the queue's driver under the Queues key, even when the spooler refuses, so an administrator can
 * finish the job.
 */
#include "monitor/host/AddPrinter.h"

#include "platform/Registry.h"
#include "platform/Spooler.h"
#include "platform/SpoolerCups.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace vn::monitor {

namespace {

const QString kPrintersKey = QStringLiteral("SOFTWARE\\Varnel\\Status Monitor\\Printers");
const QString kQueuesKey = QStringLiteral("SOFTWARE\\Varnel\\Status Monitor\\Queues");
constexpr int kMaxProposedName = 100;
constexpr int kPpdHeaderBytes = 64 * 1024;

bool isWordOf(const QString &word, const QString &text)
{
    if (word.isEmpty())
        return false;
    // The word must stand between non-alphanumeric characters or the text's ends, ignoring case.
    // "LX-400" matches in "Varnel LX-400 Plus", but "LX-40" does not because a digit follows it.
    // An empty word never matches, so drivers with no recorded model are skipped.
    const QRegularExpression pattern(
        QStringLiteral("(^|[^A-Za-z0-9])%1($|[^A-Za-z0-9])").arg(QRegularExpression::escape(word)),
        QRegularExpression::CaseInsensitiveOption);
    return pattern.match(text).hasMatch();
}

bool isGenericPjlDriver(const QString &driverName)
{
    return driverName.contains(u"generic", Qt::CaseInsensitive) &&
           driverName.contains(u"pjl", Qt::CaseInsensitive);
}

// The value of "*NickName:" in a PPD, without its quotes.
QString ppdNickName(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Only the first 64 KiB are searched. With the multiline option ^ matches at each line start,
    // so the first *NickName line within that part is used.
    const QByteArray head = file.read(kPpdHeaderBytes);
    static const QRegularExpression nickName(QStringLiteral("^\\*NickName:\\s*\"([^\"]*)\""),
                                             QRegularExpression::MultilineOption);
    const auto match = nickName.match(QString::fromUtf8(head));
    return match.hasMatch() ? match.captured(1).trimmed() : QString();
}

} // namespace

QList<RegisteredDriver> registeredDrivers()
{
    QList<RegisteredDriver> drivers;
    RegistryKey printers;
    if (!RegistryKey::open(RegistryHive::LocalMachine, kPrintersKey, RegistryKey::Access::Read,
                           printers))
        return drivers;
    QStringList names;
    if (!printers.subkeys(names))
        return drivers;
    for (const QString &name : names) {
        // A driver whose PrinterModel cannot be read is still listed, with an empty model.
        RegisteredDriver driver{name, {}};
        RegistryKey key;
        if (RegistryKey::open(RegistryHive::LocalMachine, kPrintersKey + u'\\' + name,
                              RegistryKey::Access::Read, key))
            static_cast<void>(key.readString(QStringLiteral("PrinterModel"), driver.model));
        drivers << driver;
    }
    return drivers;
}

int chooseDriver(const QList<RegisteredDriver> &drivers, const QString &printerModel,
                 bool ofTheRange)
{
    const QString model = printerModel.trimmed();
    // Tried in order: a driver name that starts with the model, then a driver whose recorded model
    // is a whole word of the given model, then, unless ofTheRange, a generic PJL driver. The first
    // hit in list order wins, and -1 means none.
    if (!model.isEmpty()) {
        for (int i = 0; i < drivers.size(); ++i)
            if (drivers[i].name.startsWith(model, Qt::CaseInsensitive))
                return i;
        for (int i = 0; i < drivers.size(); ++i)
            if (isWordOf(drivers[i].model.trimmed(), model))
                return i;
    }
    if (!ofTheRange)
        for (int i = 0; i < drivers.size(); ++i)
            if (isGenericPjlDriver(drivers[i].name))
                return i;
    return -1;
}

QString proposeQueueName(const QString &printerModel, const QStringList &taken)
{
    static const QRegularExpression notAllowed(QStringLiteral("[^A-Za-z0-9_.-]+"));
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    QString base = printerModel.trimmed();
    // Whitespace becomes underscores before the other disallowed characters are removed, and then
    // leading non-alphanumerics go, so "  LX 400 (net)" becomes "LX_400_net".
    base.replace(spaces, QStringLiteral("_"));
    base.remove(notAllowed);
    while (!base.isEmpty() && !base.front().isLetterOrNumber())
        base.remove(0, 1);
    base.truncate(kMaxProposedName);
    if (base.isEmpty())
        base = QStringLiteral("Printer");
    const auto isTaken = [&taken](const QString &name) {
        return taken.contains(name, Qt::CaseInsensitive);
    };
    QString name = base;
    // Suffixes count from 2 and names compare without case, so with "Printer" and "printer_2"
    // taken the result is "Printer_3".
    for (int n = 2; isTaken(name); ++n)
        name = QStringLiteral("%1_%2").arg(base).arg(n);
    return name;
}

QStringList driverPpdFolders()
{
    QStringList folders;
    const QString configured = qEnvironmentVariable("VN_PPD_DIR");
    if (!configured.isEmpty())
        folders << configured;
    // The folder beside the running executable is found through /proc/self/exe. VN_PPD_DIR, when
    // set, is searched before it, and the two system folders after it.
    const QString program =
        QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
    folders << QDir(program).absoluteFilePath(QStringLiteral("../share/varnel/ppd"))
            << QStringLiteral("/usr/local/share/ppd/varnel")
            << QStringLiteral("/usr/share/ppd/varnel");
    return folders;
}

QString findDriverPpd(const QString &driverName, const QStringList &folders)
{
    for (const QString &folder : folders) {
        // Folders are searched in the given order and their files by name. The first PPD whose
        // nickname equals the driver name exactly is returned, cleaned, and the result is empty
        // when none does.
        const QFileInfoList files =
            QDir(folder).entryInfoList({QStringLiteral("*.ppd")}, QDir::Files, QDir::Name);
        for (const QFileInfo &file : files)
            if (ppdNickName(file.absoluteFilePath()) == driverName)
                return QDir::cleanPath(file.absoluteFilePath());
    }
    return {};
}

// Returns the first problem as text for the user, and an empty result means the request may be
// used.
QString checkAddPrinterRequest(const AddPrinterRequest &request)
{
    QString why;
    if (!isValidPrinterHost(request.host, &why))
        return why;
    if (request.port < 1 || request.port > 65535)
        return QStringLiteral("The port is a number from 1 to 65535.");
    if (request.driverName.trimmed().isEmpty())
        return QStringLiteral("Choose the printer's driver.");
    if (!isValidQueueName(request.queueName, &why))
        return why;
    return {};
}

// `error` must not be null, and it receives the registry's message on failure.
bool registerQueueDriver(const QString &queue, const QString &driverName, QString *error)
{
    RegistryKey key;
    if (const RegistryStatus status = RegistryKey::create(
            RegistryHive::LocalMachine, kQueuesKey + u'\\' + queue, QString(), key);
        !status) {
        *error = status.message;
        return false;
    }
    if (const RegistryStatus status = key.writeString(QStringLiteral("Driver"), driverName);
        !status) {
        *error = status.message;
        return false;
    }
    return true;
}

AddPrinterOutcome addPrinterByAddress(Spooler &spooler, const AddPrinterRequest &request,
                                      const QStringList &ppdFolders)
{
    AddPrinterOutcome outcome;
    if (const QString problem = checkAddPrinterRequest(request); !problem.isEmpty()) {
        outcome.message = problem;
        return outcome;
    }
    const bool cups = spooler.backendName() == u"cups";
    // Only the CUPS backend is given a PPD, and other backends get an empty path.
    const QString ppd = cups ? findDriverPpd(request.driverName, ppdFolders) : QString();
    const SpoolerStatus status = spooler.addSocketQueue(request.queueName, request.host,
                                                        request.port, request.driverName, ppd);
    QString registryError;
    // When the spooler denies access, the user gets a CUPS command to run as administrator. The
    // queue's driver is still registered so the monitor has it once the queue exists.
    if (status.error == SpoolerError::AccessDenied) {
        outcome.kind = AddPrinterOutcome::Kind::Refused;
        outcome.command = cupsAddQueueCommand(request.queueName, request.host, request.port, ppd);
        outcome.message =
            QStringLiteral("The print system does not let you add printers (%1).\n"
                           "An administrator can add it with the command below (for example "
                           "with sudo in a terminal); the status monitor then finds it.")
                .arg(status.message);
        if (!registerQueueDriver(request.queueName, request.driverName, &registryError))
            outcome.message += QStringLiteral("\nThe driver could not be registered for the "
                                              "status monitor: %1")
                                   .arg(registryError);
        return outcome;
    }
    if (!status) {
        outcome.message = QStringLiteral("The printer \"%1\" was not added: %2")
                              .arg(request.queueName, status.message);
        return outcome;
    }
    // From here on the queue exists, so a registry failure only changes the message, not the kind.
    outcome.kind = AddPrinterOutcome::Kind::Added;
    if (!registerQueueDriver(request.queueName, request.driverName, &registryError)) {
        outcome.message = QStringLiteral("The printer \"%1\" was added, but its driver could not "
                                         "be registered for the status monitor: %2")
                              .arg(request.queueName, registryError);
        return outcome;
    }
    outcome.message = QStringLiteral("The printer \"%1\" was added (%2).")
                          .arg(request.queueName, socketDeviceUri(request.host, request.port));
    return outcome;
}

} // namespace vn::monitor
