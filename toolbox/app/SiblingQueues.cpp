/*
 * Switches off bidirectional support on the other spooler queues that share a printer's port, and
 * switches it back on later. switchOff lists the queues through the Spooler, opens each matching
 * sibling with administer access, clears EnableBidi and keeps its name in m_queues. It then
 * records the list with recordSwitchedOffQueues so that a later start can give the support back
 * after a crash. restore, which the destructor also runs, sets the bit again with switchBidiOn on
 * each kept name, clears the record and forgets the names.
 */
#include "toolbox/app/SiblingQueues.h"

#include "platform/Spooler.h"
#include "platform/SwitchedOffQueues.h"

#include <QLoggingCategory>

namespace vn {

namespace {

Q_LOGGING_CATEGORY(lcSiblings, "vn.toolbox.siblings", QtWarningMsg)

} // namespace

SiblingQueues::SiblingQueues(Spooler &spooler)
    : m_spooler(spooler)
{}

// Works on the process-wide spooler.
SiblingQueues::SiblingQueues()
    : SiblingQueues(Spooler::system())
{}

SiblingQueues::~SiblingQueues()
{
    restore();
}

int SiblingQueues::switchOff(const QString &printerName, const QString &portName)
{
    QList<PrinterQueueInfo> queues;
    // A failed listing switches nothing off and leaves count() at -1.
    if (const SpoolerStatus status = m_spooler.enumQueues(queues); !status) {
        qCWarning(lcSiblings) << "cannot list the printer queues:" << status.message;
        m_count = -1;
        return m_count;
    }
    for (const PrinterQueueInfo &queue : queues) {
        // Skips queues on another port and the served printer itself. Both comparisons ignore
        // letter case, so "LPT1:" matches "lpt1:".
        if (queue.portName.compare(portName, Qt::CaseInsensitive) != 0 ||
            queue.printerName.compare(printerName, Qt::CaseInsensitive) == 0)
            continue;
        PrinterHandle handle;
        if (const SpoolerStatus status =
                handle.open(queue.printerName, PrinterHandle::Access::Administer, m_spooler);
            !status) {
            qCWarning(lcSiblings) << "cannot open" << queue.printerName << status.message;
            continue;
        }
        PrinterQueueInfo info;
        // Queues that cannot be read, or that already lack the bit, are not kept, so restore never
        // turns on a bit that was off before.
        if (!handle.info(info) || !info.hasAttribute(PrinterAttribute::EnableBidi))
            continue;
        if (const SpoolerStatus status =
                handle.setAttributes(info.attributes & ~PrinterAttribute::EnableBidi);
            !status) {
            qCWarning(lcSiblings) << "cannot switch off bidirectional support of"
                                  << queue.printerName << status.message;
            continue;
        }
        m_queues << info.printerName;
    }
    m_count = int(m_queues.size());
    // A record is written only when something was switched off.
    if (!m_queues.isEmpty() && !recordSwitchedOffQueues(m_queues))
        qCWarning(lcSiblings) << "cannot record the switched-off queues; a crash would leave"
                              << m_queues << "without bidirectional support";
    return m_count;
}

void SiblingQueues::restore()
{
    for (const QString &name : std::as_const(m_queues))
        switchBidiOn(name, m_spooler);
    if (!m_queues.isEmpty())
        recordSwitchedOffQueues({});
    m_queues.clear();
    // A -1 from a failed listing survives restore, so count() still reports the failure.
    if (m_count > 0)
        m_count = 0;
}

} // namespace vn
