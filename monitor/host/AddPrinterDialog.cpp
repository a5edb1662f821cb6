/*
 * Builds the "Add printer by address" form and drives it. The address and port feed a
 * PrinterProbe; its answer picks a driver with chooseDriver and, unless the user has typed a queue
 * name, proposes one from the model and the spooler's existing queue names. Every edit runs
 * updateState, which enables the two buttons only when no probe is running and
 * checkAddPrinterRequest finds nothing wrong. "Add printer" passes request() to
 * addPrinterByAddress: success calls the OnAdded callback and closes the dialog, a refusal shows
 * the administrator's command with a copy button, and a failure shows its message in the problem
 * label.
 */
#include "monitor/host/AddPrinterDialog.h"

#include "platform/Spooler.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vn::monitor {

namespace {

constexpr int kDefaultPort = 9100;
// Upper bound, in pixels, for the command box's minimum width in showRefusal; a longer command
// scrolls instead of widening the dialog.
constexpr int kWidestCommand = 760;

// Selectable by mouse so the user can copy a probe result or error message.
QLabel *wrappingLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

// Drivers and PPD folders are read once here; setPpdFolders can replace the folders afterwards,
// but the driver list stays fixed for the dialog's life.
AddPrinterDialog::AddPrinterDialog(Spooler &spooler, QWidget *parent)
    : QDialog(parent)
    , m_spooler(spooler)
    , m_drivers(registeredDrivers())
    , m_ppdFolders(driverPpdFolders())
{
    setWindowTitle(QStringLiteral("Add printer by address"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(wrappingLabel(
        QStringLiteral("Add a network printer that speaks PJL on a raw TCP port and has no "
                       "queue yet. The printer is asked for its model first."),
        this));

    auto *form = new QFormLayout;
    m_address = new QLineEdit(this);
    m_address->setObjectName(QStringLiteral("address"));
    m_address->setPlaceholderText(QStringLiteral("192.168.1.20 or printer.example.com"));
    // 253 characters is the longest text form of a DNS host name.
    m_address->setMaxLength(253);
    form->addRow(QStringLiteral("Printer &address:"), m_address);

    auto *portRow = new QHBoxLayout;
    m_port = new QSpinBox(this);
    m_port->setObjectName(QStringLiteral("port"));
    // The valid TCP port range, which also keeps the quint16 cast in PrinterProbe::start lossless.
    m_port->setRange(1, 65535);
    m_port->setValue(kDefaultPort);
    m_probeButton = new QPushButton(QStringLiteral("Ask &printer"), this);
    m_probeButton->setObjectName(QStringLiteral("probe"));
    portRow->addWidget(m_port);
    portRow->addStretch(1);
    portRow->addWidget(m_probeButton);
    auto *portLabel = new QLabel(QStringLiteral("P&ort:"), this);
    portLabel->setBuddy(m_port);
    form->addRow(portLabel, portRow);

    m_probeResult = wrappingLabel(QStringLiteral("Not asked yet."), this);
    m_probeResult->setObjectName(QStringLiteral("probeResult"));
    form->addRow(QStringLiteral("Printer:"), m_probeResult);

    m_driver = new QComboBox(this);
    m_driver->setObjectName(QStringLiteral("driver"));
    // Items are added in m_drivers order, so an index from chooseDriver is also a combo index.
    for (const RegisteredDriver &driver : m_drivers)
        m_driver->addItem(driver.name);
    // No driver is chosen until the user or a probe picks one; until then request() sends an empty
    // driver name.
    m_driver->setCurrentIndex(-1);
    m_driver->setPlaceholderText(m_drivers.isEmpty() ? QStringLiteral("(no driver registered)")
                                                     : QStringLiteral("(choose the driver)"));
    form->addRow(QStringLiteral("&Driver:"), m_driver);

    m_queueName = new QLineEdit(this);
    m_queueName->setObjectName(QStringLiteral("queueName"));
    m_queueName->setMaxLength(127);
    m_queueName->setPlaceholderText(QStringLiteral("letters, digits, _ - ."));
    form->addRow(QStringLiteral("&Queue name:"), m_queueName);
    layout->addLayout(form);

    m_problem = wrappingLabel(QString(), this);
    m_problem->setObjectName(QStringLiteral("problem"));
    m_problem->setStyleSheet(QStringLiteral("color: #b00020;"));
    layout->addWidget(m_problem);

    // Hidden until a refusal comes back from addPrinterByAddress; add() hides it again before each
    // attempt.
    m_refusal = new QWidget(this);
    auto *refusalLayout = new QVBoxLayout(m_refusal);
    refusalLayout->setContentsMargins(0, 0, 0, 0);
    m_refusalText = wrappingLabel(QString(), m_refusal);
    refusalLayout->addWidget(m_refusalText);
    auto *commandRow = new QHBoxLayout;
    m_command = new QPlainTextEdit(m_refusal);
    m_command->setObjectName(QStringLiteral("adminCommand"));
    m_command->setReadOnly(true);
    m_command->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // One line, never broken inside the device URI; long ones scroll.
    m_command->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Two line spacings plus the horizontal scroll bar's height keep the command readable when the
    // bar appears.
    m_command->setFixedHeight(m_command->fontMetrics().lineSpacing() * 2 +
                              m_command->horizontalScrollBar()->sizeHint().height());
    auto *copy = new QPushButton(QStringLiteral("&Copy"), m_refusal);
    copy->setObjectName(QStringLiteral("copyCommand"));
    // The button goes under the command, so that a long command keeps the whole width.
    refusalLayout->addWidget(m_command);
    commandRow->addStretch(1);
    commandRow->addWidget(copy);
    refusalLayout->addLayout(commandRow);
    m_refusal->hide();
    layout->addWidget(m_refusal);

    auto *buttons = new QDialogButtonBox(this);
    m_addButton = buttons->addButton(QStringLiteral("A&dd printer"), QDialogButtonBox::ActionRole);
    m_addButton->setObjectName(QStringLiteral("add"));
    buttons->addButton(QDialogButtonBox::Close);
    layout->addWidget(buttons);

    // probe() and add() are public, so tests can call them without clicking.
    QObject::connect(m_probeButton, &QPushButton::clicked, this, [this] { probe(); });
    QObject::connect(m_addButton, &QPushButton::clicked, this, [this] { add(); });
    QObject::connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    QObject::connect(copy, &QPushButton::clicked, this,
                     [this] { QApplication::clipboard()->setText(m_command->toPlainText()); });
    QObject::connect(m_address, &QLineEdit::textChanged, this, [this] { updateState(); });
    // textEdited fires only on the user's typing, not on setText, so a proposed name does not
    // count as edited. Once the user types, later probes leave the name alone.
    QObject::connect(m_queueName, &QLineEdit::textEdited, this, [this] { m_nameEdited = true; });
    QObject::connect(m_queueName, &QLineEdit::textChanged, this, [this] { updateState(); });
    // Choosing a driver re-checks the request, since the driver is part of it.
    QObject::connect(m_driver, &QComboBox::currentIndexChanged, this, [this] { updateState(); });
    setMinimumWidth(560);
    // With an empty address the Add button starts disabled and no problem is shown.
    updateState();
}

AddPrinterDialog::~AddPrinterDialog() = default;

void AddPrinterDialog::setOnAdded(OnAdded onAdded)
{
    m_onAdded = std::move(onAdded);
}

AddPrinterRequest AddPrinterDialog::request() const
{
    AddPrinterRequest request;
    request.host = m_address->text().trimmed();
    request.port = m_port->value();
    request.queueName = m_queueName->text().trimmed();
    // Uses the selected text only when an item is selected, since currentText with index -1 is not
    // a driver name.
    request.driverName = m_driver->currentIndex() >= 0 ? m_driver->currentText() : QString();
    return request;
}

void AddPrinterDialog::updateState()
{
    const QString host = m_address->text().trimmed();
    m_probeButton->setEnabled(!m_probe.isRunning() && isValidPrinterHost(host));
    // Problems are checked only once an address is typed, so a fresh form shows no error.
    const QString problem = host.isEmpty() ? QString() : checkAddPrinterRequest(request());
    m_problem->setText(problem);
    m_problem->setVisible(!problem.isEmpty());
    // Both buttons stay off while a probe runs; the probe's answer may still change the driver and
    // the queue name.
    m_addButton->setEnabled(!m_probe.isRunning() && !host.isEmpty() && problem.isEmpty());
}

// An invalid host puts the reason in the probe label and starts nothing. start() first cancels any
// probe still running, dropping its callback.
void AddPrinterDialog::probe()
{
    QString why;
    const QString host = m_address->text().trimmed();
    if (!isValidPrinterHost(host, &why)) {
        m_probeResult->setText(why);
        return;
    }
    m_probeResult->setText(
        QStringLiteral("Asking the printer at %1 port %2…").arg(host).arg(m_port->value()));
    m_probe.start(
        host, m_port->value(), [this](const ProbeResult &result) { showProbeResult(result); },
        m_probeTimeout);
    // The probe is running now, so this disables both buttons until showProbeResult runs.
    updateState();
}

// Called from PrinterProbe::finish after the probe has torn down, so isRunning() is false here and
// updateState re-enables the buttons.
void AddPrinterDialog::showProbeResult(const ProbeResult &result)
{
    m_probeResult->setText(result.message);
    if (result.outcome == ProbeResult::Outcome::Answered) {
        // When no driver fits (-1), the current choice is kept.
        if (const int index = chooseDriver(m_drivers, result.model, result.ofTheRange); index >= 0)
            m_driver->setCurrentIndex(index);
        if (!m_nameEdited)
            m_queueName->setText(proposeQueueName(result.model, takenQueueNames()));
    }
    updateState();
}

QStringList AddPrinterDialog::takenQueueNames() const
{
    QList<PrinterQueueInfo> queues;
    QStringList names;
    // If the queues cannot be listed, the list is empty and the proposed name is checked against
    // nothing.
    if (m_spooler.enumQueues(queues))
        for (const PrinterQueueInfo &queue : queues)
            names << queue.printerName;
    return names;
}

void AddPrinterDialog::add()
{
    // Hidden first so that an earlier refusal does not stay on screen when this attempt fails or
    // succeeds.
    m_refusal->hide();
    const AddPrinterOutcome outcome = addPrinterByAddress(m_spooler, request(), m_ppdFolders);
    switch (outcome.kind) {
    case AddPrinterOutcome::Kind::Added:
        m_problem->hide();
        if (m_onAdded)
            m_onAdded(request().queueName, outcome.message);
        accept();
        return;
    case AddPrinterOutcome::Kind::Refused:
        showRefusal(outcome);
        return;
    case AddPrinterOutcome::Kind::Failed:
        // Stays visible until the next edit, when updateState replaces it with the request check's
        // result.
        m_problem->setText(outcome.message);
        m_problem->show();
        return;
    }
}

// Example: a 600 px command with 12 px of margins gives 600+12+40 = 652 ≤ 760, so the box is 652
// px wide and has no scroll bar. At 800 px the box is held at 760 and the bar appears when needed.
// The added space gives the caret room at the end.
void AddPrinterDialog::showRefusal(const AddPrinterOutcome &outcome)
{
    m_problem->hide();
    m_refusalText->setText(outcome.message);
    m_command->setPlainText(outcome.command);
    // Wide enough for the usual command; a long PPD path scrolls.
    const int margins = 2 * m_command->frameWidth() +
                        2 * static_cast<int>(std::ceil(m_command->document()->documentMargin()));
    const int textWidth = m_command->fontMetrics().horizontalAdvance(outcome.command + u' ');
    const bool fits = textWidth + margins + 40 <= kWidestCommand;
    m_command->setMinimumWidth(std::min(kWidestCommand, textWidth + margins + 40));
    m_command->setHorizontalScrollBarPolicy(fits ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    m_refusal->show();
    // The layout learns of the shown panel only when activated; size the dialog after it.
    layout()->activate();
    adjustSize();
}

} // namespace vn::monitor
