#pragma once

#include "platform/Window.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QTreeWidget;

namespace vn {

class Spooler;

// Dialog 127, "Select Printer": the queues whose driver's status-monitor entry names the model
// asked for with "/G:", with the address of their ports. A row can be chosen only when the
// printer is usable (IsPrinterUsable) and its port's address resolves. With a single matching
// queue the dialog is never shown: that queue is the choice (with a warning when it is not
// usable); with none a warning says so.
class PrinterSelectionDialog : public QDialog
{
public:
    static constexpr int kDialogId = 127;
    static constexpr int kPromptId = 2800;
    static constexpr int kListId = 2801;

    struct Row
    {
        QString printerName;
        QString connectedTo;
        bool usable = false;
    };

    // Decides whether a printer is usable; IsPrinterUsable unless a test sets another.
    using UsabilityTest = std::function<bool(const QString &printerName)>;

    explicit PrinterSelectionDialog(const QString &model, QWidget *parent = nullptr);
    ~PrinterSelectionDialog() override;

    void setUsabilityTest(UsabilityTest test) { m_usable = std::move(test); }
    void setSpooler(Spooler &spooler) { m_spooler = &spooler; }

    // Fills the list (once) and runs the dialog, unless the list decided at once: then the
    // dialog is not shown and the result is Rejected.
    int exec() override;
    // Fills the list; false when the dialog ends at once (no row, exactly one row, or the list
    // cannot be set up). Called by exec(); tests call it to look at the dialog.
    bool prepare();

    QString model() const { return m_model; }
    QString chosenPrinter() const { return m_chosen; }
    bool chosenUsable() const { return m_chosenUsable; }
    // The drivers whose status-monitor entry names the model.
    QStringList acceptedDrivers() const { return m_drivers; }
    QList<Row> rows() const;
    QTreeWidget *list() const { return m_list; }
    // The dialog as a window, for message 1624.
    WindowHandle handle() const { return m_registration.handle(); }

    // OK, a double click or message 1624: takes the selected row. Closes the dialog with OK when
    // that printer is usable; stays open otherwise. False when nothing was taken.
    bool takeSelection();

private:
    bool build();
    bool fill();
    void setColumnWidths();

    QString m_model;
    QString m_chosen;
    bool m_chosenUsable = false;
    bool m_prepared = false;
    bool m_endsAtOnce = false;
    QStringList m_drivers;
    QTreeWidget *m_list = nullptr;
    UsabilityTest m_usable;
    Spooler *m_spooler = nullptr;
    WindowRegistration m_registration; // last: goes before what its handler uses
};

// The drivers under HKEY_LOCAL_MACHINE "SOFTWARE\Varnel\Status Monitor\Printers" whose
// "PrinterModel" equals `model` (letter case ignored).
QStringList driversOfModel(const QString &model);

} // namespace vn
