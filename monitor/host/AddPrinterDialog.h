#pragma once

#include "monitor/host/AddPrinter.h"
#include "monitor/host/PrinterProbe.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QWidget;

namespace vn {
class Spooler;
}

namespace vn::monitor {

// "Add printer by address…": the printer's address and raw port (9100), "Ask printer" to learn
// its model (and with it the driver and a queue name), then "Add printer" makes the queue. When
// the print system refuses, the dialog shows why and the command an administrator can run, in a
// text that can be selected and copied. Children carry object names for tests: "address",
// "port", "probe", "probeResult", "driver", "queueName", "problem", "add", "adminCommand",
// "copyCommand".
class AddPrinterDialog : public QDialog
{
public:
    explicit AddPrinterDialog(Spooler &spooler, QWidget *parent = nullptr);
    ~AddPrinterDialog() override;

    // Called with the queue's name and a message for the user once a queue was made.
    using OnAdded = std::function<void(const QString &queue, const QString &message)>;
    void setOnAdded(OnAdded onAdded);
    void setPpdFolders(const QStringList &folders) { m_ppdFolders = folders; }
    void setProbeTimeout(std::chrono::milliseconds timeout) { m_probeTimeout = timeout; }

    void probe();
    void add();

private:
    AddPrinterRequest request() const;
    void updateState();
    void showProbeResult(const ProbeResult &result);
    void showRefusal(const AddPrinterOutcome &outcome);
    QStringList takenQueueNames() const;

    Spooler &m_spooler;
    QList<RegisteredDriver> m_drivers;
    QStringList m_ppdFolders;
    std::chrono::milliseconds m_probeTimeout{5000};
    PrinterProbe m_probe;
    OnAdded m_onAdded;
    bool m_nameEdited = false;

    QLineEdit *m_address = nullptr;
    QSpinBox *m_port = nullptr;
    QPushButton *m_probeButton = nullptr;
    QLabel *m_probeResult = nullptr;
    QComboBox *m_driver = nullptr;
    QLineEdit *m_queueName = nullptr;
    QLabel *m_problem = nullptr;
    QWidget *m_refusal = nullptr;
    QLabel *m_refusalText = nullptr;
    QPlainTextEdit *m_command = nullptr;
    QPushButton *m_addButton = nullptr;
};

} // namespace vn::monitor
