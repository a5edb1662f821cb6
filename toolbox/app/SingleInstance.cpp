/*
 * Keeps one Tool Box per printer through a named mutex, and finds the instance that already serves
 * a printer by asking its main window. check creates the mutex from mutexName. When the mutex
 * already existed, check finds the other window with findInstanceWindow, brings it forward, drops
 * its own handle and, for a model-selection start, forwards the command line with passCommandLine.
 */
#include "toolbox/app/SingleInstance.h"

#include "toolbox/exchange/ToolBoxMessages.h"

#include <QCoreApplication>
#include <QLoggingCategory>

namespace vn {

namespace {

Q_LOGGING_CATEGORY(lcInstance, "vn.toolbox.instance", QtWarningMsg)

} // namespace

QString SingleInstance::mutexName(const QString &printerName)
{
    // The printer name goes in unchanged: printer "Laser 2" gives "VNTOOLBOX::Laser 2".
    return QStringLiteral("VNTOOLBOX::%1").arg(printerName);
}

WindowHandle findInstanceWindow(const QString &printerName)
{
    // The names travel whole with the messages, in place of global atoms; the receiver reads
    // what it needs of them.
    const std::int64_t self = QCoreApplication::applicationPid();
    WindowMessage query{WM_TB_INSTANCE_NAME, 0, 0, printerName};
    for (const WindowHandle &window : findWindows(QString::fromUtf16(kToolBoxWindowClass))) {
        // One process serves one printer: a window of our own is never the other instance.
        if (window.processId() == self)
            continue;
        // A window answers non-zero when it serves the name; the first one found that does is
        // taken, and the rest are not asked.
        if (sendMessage(window, query) != 0)
            return window;
    }
    return {};
}

bool passCommandLine(const QString &printerName, const QString &commandLine)
{
    const WindowHandle window = findInstanceWindow(printerName);
    if (window.isNull())
        return false;
    // The answer to this message is not looked at: true only means that a serving window was
    // found.
    sendMessage(window, WindowMessage{WM_TB_INSTANCE_QUERY, 0, 0, commandLine});
    return true;
}

bool SingleInstance::check(const QString &printerName, bool selectByModel,
                           const QString &commandLine)
{
    m_printerName = printerName;
    m_other = {};
    // Closing first keeps a repeated check from holding an earlier printer's mutex.
    m_mutex.close();
    bool existed = false;
    QString error;
    if (!m_mutex.create(mutexName(printerName), &existed, &error)) {
        qCWarning(lcInstance) << "cannot create the instance mutex:" << error;
        return false;
    }
    if (!existed)
        return true;

    m_other = findInstanceWindow(printerName);
    // A null handle here means no window answered, even though the mutex exists.
    if (!m_other.isNull()) {
        qCInfo(lcInstance) << "another Tool Box serves" << printerName;
        setForegroundWindow(m_other);
    }
    // Only the serving instance keeps the mutex; holds() is false from here on.
    m_mutex.close();
    if (selectByModel)
        passCommandLine(printerName, commandLine);
    return false;
}

void SingleInstance::release()
{
    m_mutex.close();
}

} // namespace vn
