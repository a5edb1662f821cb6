/*
 * Supports the status tests with three independent pieces. ScriptedStatusManager loads the
 * scripted status-manager library with dlopen, resolves its Script* control functions into
 * Controls, resets the script and then builds a StatusManagerLink on the same path, so items set
 * through the controls are what the link reads and the script's counters reflect the link's calls.
 * TestSpooler owns a private LocalSpooler database with one queue on a USB port writing to a file.
 * MessageRecorder registers a window whose handler stores each message under a mutex for count()
 * and messages(). ensureApplication and waitUntil give them a QApplication and an event-pumping
 * wait.
 */
#include "toolbox/testsupport/StatusTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QtEndian>

#include <dlfcn.h>

namespace vn::test::status {

void ensureApplication()
{
    // argc and argv are static because QApplication keeps references to them for its whole
    // lifetime.
    static int argc = 1;
    static char name[] = "vntoolboxapp_tests";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QApplication(argc, argv);
}

bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout)
{
    ensureApplication();
    // The deadline is checked only after the condition fails, so a condition already true returns
    // true even with a zero timeout; between checks events run for up to 10 ms and the thread
    // sleeps 5 ms.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

namespace {

QString scriptedLibrary()
{
    // VN_BIN_DIR wins; otherwise the folder of the running executable, taken from the
    // /proc/self/exe link.
    QString folder = qEnvironmentVariable("VN_BIN_DIR");
    if (folder.isEmpty())
        folder = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
    return QDir(folder).filePath(QStringLiteral("libvnsrm_scripted.so"));
}

const char16_t *wide(const QString &text)
{
    // The pointer is into `text`'s own buffer and lives only as long as that QString, so each
    // caller passes it straight into a control call.
    return reinterpret_cast<const char16_t *>(text.utf16());
}

// Each value becomes four little-endian bytes, in order: {1, 2} gives 01 00 00 00 02 00 00 00.
QByteArray words(std::initializer_list<std::uint32_t> values)
{
    QByteArray bytes;
    for (std::uint32_t value : values) {
        char word[4];
        qToLittleEndian<quint32>(value, word);
        bytes.append(word, 4);
    }
    return bytes;
}

} // namespace

// Function pointers into the scripted library; the constructor fills every one or ends the
// process, so none is null afterwards.
struct ScriptedStatusManager::Controls
{
    void (*reset)() = nullptr;
    void (*setItem)(const VNSRM_WCHAR *, const void *, std::uint32_t) = nullptr;
    int (*readCount)(const VNSRM_WCHAR *) = nullptr;
    void (*setOpenResult)(std::int32_t) = nullptr;
    void (*setNotifyResult)(std::int32_t) = nullptr;
    std::uint32_t (*opened)(VNSRM_WCHAR *, std::uint32_t, int *, int *) = nullptr;
    void (*setRefreshMode)(int) = nullptr;
    int (*refreshes)(VNSRM_WCHAR *, VNSRM_WCHAR *, std::uint32_t, std::uint32_t *, int *) = nullptr;
    int (*completeRefreshes)() = nullptr;
    int (*notifications)(VNSRM_WCHAR *, std::uint32_t, std::uint32_t *, std::uint32_t *,
                         std::uint32_t, VnsrmWindow *, int *) = nullptr;
};

template<typename F>
void resolve(void *handle, const char *name, F &target)
{
    // A null handle also resolves to null and so ends in qFatal naming the missing symbol.
    target = reinterpret_cast<F>(handle ? ::dlsym(handle, name) : nullptr);
    if (!target)
        qFatal("the scripted status manager lacks %s", name);
}

ScriptedStatusManager::ScriptedStatusManager()
    : m_controls(std::make_unique<Controls>())
{
    const QString path = scriptedLibrary();
    // RTLD_NOW binds all symbols at load time; RTLD_LOCAL keeps them out of the global namespace,
    // so they are reached only through dlsym.
    m_handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle)
        qFatal("cannot load %s: %s", qPrintable(path), ::dlerror());
    Controls &c = *m_controls;
    resolve(m_handle, "ScriptReset", c.reset);
    resolve(m_handle, "ScriptSetItem", c.setItem);
    resolve(m_handle, "ScriptReadCount", c.readCount);
    resolve(m_handle, "ScriptSetOpenResult", c.setOpenResult);
    resolve(m_handle, "ScriptSetNotifyResult", c.setNotifyResult);
    resolve(m_handle, "ScriptOpened", c.opened);
    resolve(m_handle, "ScriptSetRefreshMode", c.setRefreshMode);
    resolve(m_handle, "ScriptRefreshes", c.refreshes);
    resolve(m_handle, "ScriptCompleteRefreshes", c.completeRefreshes);
    resolve(m_handle, "ScriptNotifications", c.notifications);
    c.reset();
    // The link loads the same library: one copy of the script for both.
    m_link = std::make_unique<StatusManagerLink>(path);
}

ScriptedStatusManager::~ScriptedStatusManager()
{
    // The link is dropped before dlclose, so it lets go of its own load of the library while this
    // handle still keeps it loaded.
    m_link.reset();
    if (m_handle)
        ::dlclose(m_handle);
}

bool ScriptedStatusManager::open(const QString &printer)
{
    // An unbound link or any nonzero result from Open counts as failure.
    return m_link->isBound() && m_link->Open(printer) == 0;
}

void ScriptedStatusManager::reset()
{
    m_controls->reset();
}

void ScriptedStatusManager::setItem(const QString &name, const QByteArray &bytes)
{
    m_controls->setItem(wide(name), bytes.constData(), static_cast<std::uint32_t>(bytes.size()));
}

void ScriptedStatusManager::removeItem(const QString &name)
{
    // Removal is a setItem with no bytes and a size of zero.
    m_controls->setItem(wide(name), nullptr, 0);
}

void ScriptedStatusManager::setExtStatus(std::uint32_t value)
{
    setItem(QStringLiteral("PrinterExtStatus"), words({value}));
}

void ScriptedStatusManager::setWords(const std::array<std::uint32_t, 6> &w)
{
    setItem(QStringLiteral("CurrentStatus"), words({w[0], w[1], w[2], w[3], w[4], w[5]}));
}

void ScriptedStatusManager::setFwStatus(std::uint32_t value)
{
    setItem(QStringLiteral("FWStatus"), words({value}));
}

void ScriptedStatusManager::setSupplies(std::array<std::uint8_t, 4> codes)
{
    setItem(QStringLiteral("ErrSupplies"),
            QByteArray(reinterpret_cast<const char *>(codes.data()), 4));
}

void ScriptedStatusManager::setPrinterName(const QString &name)
{
    // The name goes into a zero-filled 520-byte block of UTF-16 units with at most 259 copied, so
    // the last unit always stays zero; a 300-character name keeps its first 259.
    QByteArray bytes(520, '\0');
    const qsizetype units = std::min<qsizetype>(name.size(), 259);
    std::memcpy(bytes.data(), name.utf16(), static_cast<std::size_t>(units) * 2);
    setItem(QStringLiteral("PrinterName"), bytes);
}

int ScriptedStatusManager::readCount(const QString &item) const
{
    return m_controls->readCount(wide(item));
}

void ScriptedStatusManager::setOpenResult(int result)
{
    m_controls->setOpenResult(result);
}

void ScriptedStatusManager::setNotifyResult(int result)
{
    m_controls->setNotifyResult(result);
}

ScriptedStatusManager::Opened ScriptedStatusManager::opened() const
{
    // The script writes the opened name into this zero-filled 300-unit buffer, read back up to its
    // first zero unit; the return value is the open mode.
    VNSRM_WCHAR name[300] = {};
    Opened result;
    result.mode = m_controls->opened(name, 300, &result.opens, &result.closes);
    result.name = QString::fromUtf16(name);
    return result;
}

void ScriptedStatusManager::setRefreshMode(int mode)
{
    m_controls->setRefreshMode(mode);
}

ScriptedStatusManager::Refreshes ScriptedStatusManager::refreshes() const
{
    VNSRM_WCHAR request[300] = {};
    VNSRM_WCHAR items[300] = {};
    Refreshes result;
    // The return value is the number of refreshes; request and items come back as strings and the
    // byte size and release count through pointers.
    result.count = m_controls->refreshes(request, items, 300, &result.itemsBytes, &result.released);
    result.request = QString::fromUtf16(request);
    result.items = QString::fromUtf16(items);
    return result;
}

int ScriptedStatusManager::completeRefreshes()
{
    return m_controls->completeRefreshes();
}

ScriptedStatusManager::Notifications ScriptedStatusManager::notifications() const
{
    VNSRM_WCHAR items[300] = {};
    std::uint32_t messages[8] = {};
    Notifications result;
    result.count = m_controls->notifications(items, 300, &result.itemCount, messages, 8,
                                             &result.window, &result.kills);
    result.items = QString::fromUtf16(items);
    // Only as many messages as itemCount are kept, capped at the 8 the buffer holds: itemCount 3
    // keeps the first three, 12 keeps 8.
    result.messages.assign(messages, messages + std::min<std::uint32_t>(result.itemCount, 8));
    return result;
}

TestSpooler::TestSpooler()
    : m_spooler(std::make_unique<LocalSpooler>(m_dir.filePath(QStringLiteral("spooler.json"))))
{
    PortInfo port;
    port.portName = QStringLiteral("USB001");
    port.monitorName = QStringLiteral("USBMON.DLL");
    port.deviceUri = QStringLiteral("file:") + m_dir.filePath(QStringLiteral("usb001.out"));
    PrinterQueueInfo queue;
    queue.printerName = printer();
    queue.driverName = QStringLiteral("Varnel CL500 PCL");
    queue.portName = port.portName;
    // Failing to add the port or the queue ends the process with qFatal.
    if (!m_spooler->addPort(port) || !m_spooler->addQueue(queue))
        qFatal("cannot set up the test spooler");
}

bool TestSpooler::setWorkOffline(bool offline)
{
    PrinterQueueInfo info;
    if (!m_spooler->queueInfo(printer(), info))
        return false;
    // Only the WorkOffline bit changes; every other attribute is kept.
    std::uint32_t attributes = info.attributes & ~PrinterAttribute::WorkOffline;
    if (offline)
        attributes |= PrinterAttribute::WorkOffline;
    return m_spooler->setQueueAttributes(printer(), attributes).ok();
}

bool TestSpooler::removePrinter()
{
    return m_spooler->removeQueue(printer()).ok();
}

MessageRecorder::MessageRecorder(const QString &className)
{
    ensureApplication();
    // The handler appends under m_mutex, the same lock as count() and messages(), and answers 0 to
    // every message.
    m_registration = registerWindow(
        this,
        [this](const WindowMessage &message) -> LResult {
            std::lock_guard lock(m_mutex);
            m_messages.push_back(message);
            return 0;
        },
        className);
}

MessageRecorder::~MessageRecorder()
{
    // Unregistering here stops messages reaching the handler before the recorded vector goes away.
    m_registration.unregister();
}

int MessageRecorder::count(MessageId message) const
{
    std::lock_guard lock(m_mutex);
    // Counts recorded messages with the given id under the lock.
    return static_cast<int>(
        std::count_if(m_messages.begin(), m_messages.end(),
                      [message](const auto &m) { return m.message == message; }));
}

std::vector<WindowMessage> MessageRecorder::messages() const
{
    std::lock_guard lock(m_mutex);
    return m_messages;
}

} // namespace vn::test::status
