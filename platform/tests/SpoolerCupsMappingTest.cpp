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

} // namespace
} // namespace vn
