#pragma once

#include "platform/NamedObjects.h"
#include "platform/Window.h"

#include <QString>

namespace vn {

// One Tool Box per printer: the instance that serves a printer holds the mutex
// "VNTOOLBOX::<printer>"; a second start for that printer finds the first one's main window
// (class "VNToolBoxWndClass", asked with message 1525 whether it serves the printer), brings it
// forward and, when it was started with "/G:", passes its command line on with message 1524.
class SingleInstance
{
public:
    static QString mutexName(const QString &printerName);

    SingleInstance() = default;
    ~SingleInstance() = default;
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    // Stores the printer name and creates its mutex, closing one held from before. True when no
    // other process had it: this instance serves the printer and keeps the mutex until
    // release(). False when another instance does (it was brought forward, and with
    // `selectByModel` given `commandLine`), or when the mutex cannot be created.
    bool check(const QString &printerName, bool selectByModel = false,
               const QString &commandLine = {});
    // Closes the mutex.
    void release();
    bool holds() const { return m_mutex.isOpen(); }
    QString printerName() const { return m_printerName; }
    // The other instance's main window found by the last failed check (null when none answered).
    WindowHandle otherInstance() const { return m_other; }

private:
    QString m_printerName;
    NamedMutex m_mutex;
    WindowHandle m_other;
};

// The main window of another Tool Box process that serves `printerName` (letter case ignored):
// every "VNToolBoxWndClass" window of the other processes of the user is asked with message
// 1525 carrying the name; the first to answer non-zero is it. Null when none does.
WindowHandle findInstanceWindow(const QString &printerName);

// Hands `commandLine` to the Tool Box serving `printerName` with message 1524. False when no
// such instance answered.
bool passCommandLine(const QString &printerName, const QString &commandLine);

} // namespace vn
