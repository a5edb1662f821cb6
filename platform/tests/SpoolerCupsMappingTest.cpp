#include "platform/QueueRegistration.h"
#include "platform/SpoolerCups.h"

#include <gtest/gtest.h>

namespace vn {
namespace {

struct PortCase
{
    const char *deviceUri;
    const char *portName;
    const char *monitor;
    const char *address;
    const char *shownUri;
};

TEST(CupsMappingTest, DeviceUrisBecomePorts)
{
    const PortCase cases[] = {
        {"socket://192.0.2.7", "IP_192.0.2.7", "TCPMON.DLL", "192.0.2.7", "socket://192.0.2.7"},
        {"socket://192.0.2.7:9100", "IP_192.0.2.7", "TCPMON.DLL", "192.0.2.7",
         "socket://192.0.2.7:9100"},
        {"socket://printer.example:9101", "IP_printer.example_9101", "TCPMON.DLL",
         "printer.example", "socket://printer.example:9101"},
        {"socket://[2001:db8::5]:9100", "IP_2001:db8::5", "TCPMON.DLL", "2001:db8::5",
         "socket://[2001:db8::5]:9100"},
        {"usb://Varnel/C210%20Color?serial=A1B2", "USB:Varnel/C210%20Color?serial=A1B2",
         "USBMON.DLL", "", "usb://Varnel/C210%20Color?serial=A1B2"},
        {"ipp://printer.example/ipp/print", "ipp://printer.example/ipp/print", "ipp", "",
         "ipp://printer.example/ipp/print"},
        // A password in a device URI is never shown.
        {"ipp://alice:secret@printer.example/ipp/print", "ipp://alice@printer.example/ipp/print",
         "ipp", "", "ipp://alice@printer.example/ipp/print"},
        {"file:///dev/null", "file:///dev/null", "file", "", "file:///dev/null"},
    };
    for (const PortCase &entry : cases) {
        const PortInfo port = cupsPortForDeviceUri(QString::fromUtf8(entry.deviceUri));
        EXPECT_EQ(port.portName, QString::fromUtf8(entry.portName)) << entry.deviceUri;
        EXPECT_EQ(port.monitorName, QString::fromUtf8(entry.monitor)) << entry.deviceUri;
        EXPECT_EQ(port.address, QString::fromUtf8(entry.address)) << entry.deviceUri;
        EXPECT_EQ(port.deviceUri, QString::fromUtf8(entry.shownUri)) << entry.deviceUri;
        EXPECT_EQ(port.isStandardTcpIp(), QByteArray(entry.monitor) == "TCPMON.DLL")
            << entry.deviceUri;
    }
    EXPECT_TRUE(
        cupsPortForDeviceUri(QStringLiteral("usb://Varnel/C210")).portName.startsWith(u"USB"));
}

struct StatusCase
{
    int state;
    QStringList reasons;
    std::uint32_t status;
};

TEST(CupsMappingTest, PrinterStateAndReasonsBecomeStatusBits)
{
    const StatusCase cases[] = {
        {3, {QStringLiteral("none")}, 0},
        {4, {QStringLiteral("none")}, PrinterStatus::Printing},
        {5, {QStringLiteral("paused")}, PrinterStatus::Paused},
        {3, {QStringLiteral("offline-report")}, PrinterStatus::Offline},
        {3,
         {QStringLiteral("media-empty-error"), QStringLiteral("toner-low-warning")},
         PrinterStatus::PaperOut | PrinterStatus::TonerLow},
        {4, {QStringLiteral("media-jam-error")}, PrinterStatus::Printing | PrinterStatus::PaperJam},
        {3, {QStringLiteral("cover-open-error")}, PrinterStatus::DoorOpen},
        {3, {QStringLiteral("marker-supply-empty-error")}, PrinterStatus::NoToner},
        // Unknown reasons count only when they are errors.
        {3, {QStringLiteral("cups-insecure-filter-warning")}, 0},
        {3, {QStringLiteral("fuser-over-temp-error")}, PrinterStatus::Error},
    };
    for (const StatusCase &entry : cases) {
        EXPECT_EQ(cupsPrinterStatus(entry.state, entry.reasons), entry.status)
            << entry.reasons.join(u',').toStdString();
    }
}

struct DriverCase
{
    const char *makeAndModel;
    const char *deviceUri;
    const char *registered; // the queue's Queues entry
    const char *driver;
};

TEST(CupsMappingTest, DriverNamesComeFromMakeAndModelOrTheRegisteredQueue)
{
    const DriverCase cases[] = {
        // A queue made with our PPD: the NickName is the driver name.
        {"Varnel C210 Color Laser PCL6", "socket://192.0.2.7", "", "Varnel C210 Color Laser PCL6"},
        // The PPD wins over a stale entry.
        {"Varnel C210 Color Laser PCL6", "socket://192.0.2.7", "Varnel C2300 Color Laser PCL6",
         "Varnel C210 Color Laser PCL6"},
        // A raw queue on a socket takes the registered driver.
        {"Local Raw Printer", "socket://192.0.2.7:9100", "Varnel C210 Color Laser PCL6",
         "Varnel C210 Color Laser PCL6"},
        {"", "socket://192.0.2.7", "Varnel C210 Color Laser PCL6", "Varnel C210 Color Laser PCL6"},
        {"local raw printer", "SOCKET://192.0.2.7", " Generic PJL Printer ", "Generic PJL Printer"},
        // Without an entry it stays what CUPS says, and so unmonitored.
        {"Local Raw Printer", "socket://192.0.2.7", "", "Local Raw Printer"},
        // An entry for a raw queue on another device is not taken.
        {"Local Raw Printer", "ipp://192.0.2.7/ipp/print", "Varnel C210 Color Laser PCL6",
         "Local Raw Printer"},
        {"Local Raw Printer", "usb://Varnel/C210", "Varnel C210 Color Laser PCL6",
         "Local Raw Printer"},
        // Another maker's driver stays as it is.
        {"HP LaserJet 4250 Postscript (recommended)", "socket://192.0.2.9", "",
         "HP LaserJet 4250 Postscript (recommended)"},
    };
    for (const DriverCase &entry : cases) {
        EXPECT_EQ(cupsDriverName(QString::fromUtf8(entry.makeAndModel),
                                 QString::fromUtf8(entry.deviceUri),
                                 QString::fromUtf8(entry.registered)),
                  QString::fromUtf8(entry.driver))
            << entry.makeAndModel << " / " << entry.deviceUri << " / " << entry.registered;
    }
}

TEST(CupsMappingTest, RangeDriverNamesTellTheirModel)
{
    const std::pair<const char *, const char *> cases[] = {
        {"Varnel C210 Color Laser PCL6", "C210"},
        {"Varnel C2300 Color Laser PCL6", "C2300"},
        {"varnel c210 color laser", "C210"},
        {"Varnel M110 Mono Laser PCL5", "M110"},
        {"Varnel CL500 PCL", ""},
        {"Generic PJL Printer", ""},
        {"Local Raw Printer", ""},
        {"Varnel", ""},
        {"", ""},
    };
    for (const auto &[driver, model] : cases)
        EXPECT_EQ(rangeModelOfDriver(QString::fromUtf8(driver)), QString::fromUtf8(model))
            << driver;
}

} // namespace
} // namespace vn
