/*
 * Builds and runs the printer-selection dialog. driversOfModel reads the registry to find which
 * drivers name the model. fill lists the spooler queues that use those drivers, with each queue's
 * port address and usability, sorted with case ignored, and decides whether the dialog needs
 * showing at all. prepare runs build and then fill only once and remembers the outcome, which exec
 * relies on. OK, a double click and the window message all record the choice through
 * takeSelection, which closes the dialog only for a usable row.
 */
#include "toolbox/app/PrinterSelectionDialog.h"

#include "platform/Registry.h"
#include "platform/Spooler.h"
#include "resources/LanguageResources.h"
#include "toolbox/app/NotInstalledWarning.h"
#include "toolbox/app/PortLookup.h"
#include "toolbox/app/PrinterUsability.h"
#include "toolbox/exchange/ToolBoxMessages.h"
#include "toolbox/widgets/AccessibleControls.h"
#include "toolbox/widgets/DialogBuilder.h"
#include "toolbox/widgets/MessageBox.h"

#include <QBrush>
#include <QHeaderView>
#include <QLabel>
#include <QLoggingCategory>
#include <QPalette>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>

namespace vn {

namespace {

Q_LOGGING_CATEGORY(lcSelection, "vn.toolbox.selection", QtWarningMsg)

const QString kPrintersKey = QStringLiteral("SOFTWARE\\Varnel\\Status Monitor\\Printers");
// Subkey names longer than this are skipped, not opened.
constexpr qsizetype kMaxKeyName = 259;
constexpr std::size_t kModelBufferBytes = 260;

constexpr unsigned kCaptionText = 5587;    // "Select Printer"
constexpr unsigned kPromptText = 5590;     // "&Please select a printer name."
constexpr unsigned kNameColumnText = 5588; // "Printer Name"
constexpr unsigned kPortColumnText = 5589; // "Connected To"
constexpr unsigned kOkText = 5594;         // "OK"
constexpr unsigned kCancelText = 5595;     // "Cancel"
constexpr int kOkButton = 1;
constexpr int kCancelButton = 2;
// Each item keeps its usability under this role in column 0, where rows, takeSelection and the
// single-row case read it back.
constexpr int kUsableRole = Qt::UserRole;

} // namespace

QStringList driversOfModel(const QString &model)
{
    QStringList drivers;
    RegistryKey printers;
    // With the key absent or unreadable the list stays empty, so fill finds no matching queue and
    // shows the warning.
    if (!RegistryKey::open(RegistryHive::LocalMachine, kPrintersKey, RegistryKey::Access::Read,
                           printers))
        return drivers;
    QStringList names;
    printers.subkeys(names);
    for (const QString &name : std::as_const(names)) {
        if (name.size() > kMaxKeyName)
            continue;
        RegistryKey driverKey;
        QString printerModel;
        // A subkey that cannot be opened, or has no readable PrinterModel, is skipped rather than
        // treated as an error.
        if (!RegistryKey::open(RegistryHive::LocalMachine, kPrintersKey + u'\\' + name,
                               RegistryKey::Access::Read, driverKey) ||
            !driverKey.readString(QStringLiteral("PrinterModel"), printerModel, kModelBufferBytes))
            continue;
        if (printerModel.compare(model, Qt::CaseInsensitive) == 0)
            drivers << name;
    }
    return drivers;
}

PrinterSelectionDialog::PrinterSelectionDialog(const QString &model, QWidget *parent)
    : QDialog(parent)
    , m_model(model)
    , m_usable([](const QString &printer) { return IsPrinterUsable(printer); })
{
    // The handler answers WM_TB_SELECT_PRINTER with 1 when a row was taken and 0 otherwise; any
    // other message gets 0.
    m_registration = registerWindow(this, [this](const WindowMessage &message) -> LResult {
        if (message.message == WM_TB_SELECT_PRINTER)
            return takeSelection() ? 1 : 0;
        return 0;
    });
}

PrinterSelectionDialog::~PrinterSelectionDialog()
{
    // Unregistering here stops messages from reaching the handler, which uses this dialog's
    // members.
    m_registration.unregister();
}

int PrinterSelectionDialog::exec()
{
    // The cases that end at once (no row, one row, a failed setup) return Rejected without showing
    // the dialog; the single-row choice is still readable through chosenPrinter.
    if (!prepare())
        return QDialog::Rejected;
    return QDialog::exec();
}

bool PrinterSelectionDialog::prepare()
{
    if (!m_prepared) {
        // The flag is set before build and fill so that a later call, such as exec after a test's
        // prepare, reuses the first outcome instead of adding the rows twice.
        m_prepared = true;
        m_endsAtOnce = !build() || !fill();
    }
    return !m_endsAtOnce;
}

bool PrinterSelectionDialog::build()
{
    const LanguageResources texts;
    if (!DialogBuilder::build(this, texts, kDialogId)) {
        qCWarning(lcSelection) << "dialog template" << kDialogId << "is missing";
        return false;
    }
    // Only the list is required; the template may lack the prompt or either button, and those
    // steps are then skipped.
    m_list = dialogItem<QTreeWidget>(this, kListId);
    if (!m_list) {
        qCWarning(lcSelection) << "dialog" << kDialogId << "has no printer list";
        return false;
    }
    setWindowTitle(texts.Text(kCaptionText));
    if (auto *prompt = dialogItem<QLabel>(this, kPromptId)) {
        prompt->setText(texts.Text(kPromptText));
        setLabelledControl(prompt, m_list);
    }
    m_list->setColumnCount(2);
    m_list->setHeaderLabels({texts.Text(kNameColumnText), texts.Text(kPortColumnText)});
    m_list->setRootIsDecorated(false);
    // Sorting stays off because fill keeps the order itself by inserting each row in place.
    m_list->setSortingEnabled(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    setColumnWidths();
    // The result of takeSelection is ignored here: an unusable row leaves the dialog open.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { takeSelection(); });

    if (auto *ok = dialogItem<QPushButton>(this, kOkButton)) {
        ok->setText(texts.Text(kOkText));
        ok->setDefault(true);
        connect(ok, &QPushButton::clicked, this, [this] { takeSelection(); });
    }
    if (auto *cancel = dialogItem<QPushButton>(this, kCancelButton)) {
        cancel->setText(texts.Text(kCancelText));
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    }
    return true;
}

void PrinterSelectionDialog::setColumnWidths()
{
    // Example: a 400-pixel list with a 2-pixel frame and a 16-pixel scroll bar gives width 396.
    // The columns then get 248 and 132 pixels, which leaves room for the vertical scroll bar.
    const int width = m_list->width() - 2 * m_list->frameWidth();
    const int scrollArrow = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_list);
    // Without this, the header would stretch the last column past the widths set below.
    m_list->header()->setStretchLastSection(false);
    m_list->setColumnWidth(0, width / 2 + 50);
    m_list->setColumnWidth(1, width / 2 - scrollArrow - 50);
}

bool PrinterSelectionDialog::fill()
{
    // A spooler given through setSpooler is used in place of the system one, for the queues and
    // for every port lookup.
    Spooler &spooler = m_spooler ? *m_spooler : Spooler::system();
    QList<PrinterQueueInfo> queues;
    if (const SpoolerStatus status = spooler.enumQueues(queues); !status) {
        qCWarning(lcSelection) << "cannot list the printer queues:" << status.message;
        showNotInstalledWarning(this);
        return false;
    }
    if (queues.isEmpty()) {
        showNotInstalledWarning(this);
        return false;
    }
    m_drivers = driversOfModel(m_model);

    const QBrush unusableText = palette().brush(QPalette::Disabled, QPalette::Text);
    for (const PrinterQueueInfo &queue : std::as_const(queues)) {
        if (!m_drivers.contains(queue.driverName, Qt::CaseInsensitive))
            continue;
        // Each matching queue costs a port lookup, which may ask the name service.
        const QueuePort port = lookUpQueuePort(queue.portName, spooler);
        // A port that does not resolve makes the row unusable without calling the test; with no
        // test set, every row is unusable.
        const bool usable = !port.unresolved && m_usable && m_usable(queue.printerName);
        auto *item = new QTreeWidgetItem({queue.printerName, port.addressText});
        item->setData(0, kUsableRole, usable);
        if (!usable) {
            item->setForeground(0, unusableText);
            item->setForeground(1, unusableText);
        }
        // Sorted by queue name, letter case ignored.
        int at = 0;
        // The scan stops after equal names, so duplicates keep spooler order. Example: "b"
        // inserted into [A, B, C] lands at index 2.
        while (at < m_list->topLevelItemCount() && m_list->topLevelItem(at)->text(0).compare(
                                                       queue.printerName, Qt::CaseInsensitive) <= 0)
            ++at;
        m_list->insertTopLevelItem(at, item);
    }

    const int count = m_list->topLevelItemCount();
    // No queue uses a matching driver; the same warning covers this case.
    if (count == 0) {
        showNotInstalledWarning(this);
        return false;
    }
    if (count == 1) {
        // With one row, that row becomes the choice without the dialog being shown, and fill
        // returns false so that prepare ends at once. An unusable row is still chosen, but the
        // user is warned.
        QTreeWidgetItem *only = m_list->topLevelItem(0);
        m_chosen = only->text(0);
        m_chosenUsable = only->data(0, kUsableRole).toBool();
        if (!m_chosenUsable)
            showNotInstalledWarning(this);
        return false;
    }
    // With two or more rows the first one is preselected, so OK works without a click.
    m_list->setCurrentItem(m_list->topLevelItem(0));
    m_list->topLevelItem(0)->setSelected(true);
    m_list->setFocus();
    return true;
}

QList<PrinterSelectionDialog::Row> PrinterSelectionDialog::rows() const
{
    QList<Row> result;
    // The list is empty until build succeeds.
    if (!m_list)
        return result;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = m_list->topLevelItem(i);
        result.append({item->text(0), item->text(1), item->data(0, kUsableRole).toBool()});
    }
    return result;
}

bool PrinterSelectionDialog::takeSelection()
{
    if (!m_list)
        return false;
    const QList<QTreeWidgetItem *> selected = m_list->selectedItems();
    // With nothing selected the result is false, so the window message is answered with 0.
    if (selected.isEmpty())
        return false;
    QTreeWidgetItem *item = selected.first();
    m_chosen = item->text(0);
    m_chosenUsable = item->data(0, kUsableRole).toBool();
    // An unusable row is recorded and reported as taken, but the dialog stays open.
    if (m_chosenUsable)
        accept();
    return true;
}

} // namespace vn
