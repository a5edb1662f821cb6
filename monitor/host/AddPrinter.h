#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace vn {
class Spooler;
}

namespace vn::monitor {

// A printer driver the status monitor's installation registered (a key under HKLM
// "SOFTWARE\Varnel\Status Monitor\Printers"), with its "PrinterModel" value.
struct RegisteredDriver
{
    QString name;
    QString model;

    friend bool operator==(const RegisteredDriver &, const RegisteredDriver &) = default;
};

QList<RegisteredDriver> registeredDrivers();

// The driver for a printer that names itself `printerModel` ("@PJL INFO ID"): the driver whose
// name begins with that text, else the one whose model ("C210") is a word of it; for a printer
// not of the range, a driver named as a generic PJL printer. -1 when none fits.
int chooseDriver(const QList<RegisteredDriver> &drivers, const QString &printerModel,
                 bool ofTheRange);

// A queue name for the model: its words joined by '_', what a queue name may not hold left out,
// "_2", "_3", ... added while `taken` holds it (letter case ignored). "Printer" for no model.
QString proposeQueueName(const QString &printerModel, const QStringList &taken);

// Folders with PPD files of our drivers: VN_PPD_DIR, share/varnel/ppd beside the program's
// folder, /usr/local/share/ppd/varnel, /usr/share/ppd/varnel.
QStringList driverPpdFolders();
// The PPD file in `folders` whose *NickName is `driverName`; empty when there is none.
QString findDriverPpd(const QString &driverName, const QStringList &folders = driverPpdFolders());

// What the user asked for in "Add printer by address…".
struct AddPrinterRequest
{
    QString host;
    int port = 9100;
    QString queueName;
    QString driverName;
};

// The first thing wrong with the request, as a message for the user; empty when it may go.
QString checkAddPrinterRequest(const AddPrinterRequest &request);

struct AddPrinterOutcome
{
    enum class Kind
    {
        Added,
        Refused, // the spooler does not let this user add printers: `command` does it
        Failed,
    };
    Kind kind = Kind::Failed;
    QString message; // for the user
    QString command; // Refused: the lpadmin command for an administrator
};

// Creates the queue (a socket:// device, raw or with the driver's PPD where one is installed)
// and registers its driver under HKLM "SOFTWARE\Varnel\Status Monitor\Queues\<queue>" (value
// "Driver"), which is how the status monitor knows the driver of a raw queue. When the spooler
// refuses this user, the driver is registered all the same, so that the queue is recognised once
// an administrator made it with the command given.
AddPrinterOutcome addPrinterByAddress(Spooler &spooler, const AddPrinterRequest &request,
                                      const QStringList &ppdFolders = driverPpdFolders());

// Writes the driver of `queue` under the status monitor's "Queues" key.
[[nodiscard]] bool registerQueueDriver(const QString &queue, const QString &driverName,
                                       QString *error);

} // namespace vn::monitor
