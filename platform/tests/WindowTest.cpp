/*
 * Tests for the window messaging layer: a QObject is registered as a window with a handler, and
 * its handle then takes synchronous sends, which return the handler's LResult, and posts, which
 * are queued and run later, from the window's thread, from worker threads and from a peer process.
 * The fixture gives every test its own runtime folder. findWindows lists windows of this process
 * and of peers, which the tests trace through pid-named .sock files in that folder's windows
 * subfolder. Dead, unregistered or killed windows must answer zero or false without calling any
 * handler.
 */
#include "platform/Window.h"

#include "platform/tests/WindowTestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QObject>
#include <QProcess>
#include <QThread>

#include <atomic>
#include <csignal>
#include <gtest/gtest.h>
#include <thread>

namespace vn {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

// Runs the calling thread's events until `done` holds or five seconds pass.
template<typename Predicate>
bool processEventsUntil(Predicate done)
{
    // The five-second cap makes a condition that never holds fail the test instead of hanging it.
    QDeadlineTimer deadline(5000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Checked once more after the loop, so a condition met on the last pass still counts as met.
    return done();
}

class WindowTest : public ::testing::Test
{
protected:
    // registerWindow, processEvents and QProcess need an application object; coreApplication makes
    // one only the first time.
    void SetUp() override { testing::coreApplication(); }

    // Built before each test and destroyed after it, so every test and every peer it starts sees
    // its own VN_RUNTIME_DIR.
    testing::ScopedRuntimeDirectory runtime;
};

TEST_F(WindowTest, SendOnTheWindowsThreadCallsTheHandlerDirectly)
{
    QObject window;
    std::vector<WindowMessage> seen;
    auto registration = registerWindow(&window, [&](const WindowMessage &message) {
        seen.push_back(message);
        // With wParam 21 this returns 42, the value the send below expects.
        return static_cast<LResult>(message.wParam * 2);
    });
    ASSERT_TRUE(registration.isRegistered());
    // No event loop runs: the answer must come straight from the handler.
    EXPECT_EQ(sendMessage(registration.handle(), 1224, 21, -5), 42);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].message, 1224u);
    EXPECT_EQ(seen[0].lParam, -5);
}

TEST_F(WindowTest, WorkerSendBlocksUntilTheWindowThreadHandledIt)
{
    QObject window;
    std::atomic<bool> handled{false};
    Qt::HANDLE handlerThread = nullptr;
    auto registration = registerWindow(&window, [&](const WindowMessage &message) -> LResult {
        // Recorded so the test can show the handler ran on this thread and not on the worker's.
        handlerThread = QThread::currentThreadId();
        std::this_thread::sleep_for(50ms);
        handled = true;
        return message.message == 1324 ? 1 : -1;
    });
    const WindowHandle handle = registration.handle();

    std::atomic<bool> workerDone{false};
    LResult answer = 0;
    bool handledWhenReturned = false;
    std::thread worker([&] {
        answer = sendMessage(handle, 1324, 0, 0);
        handledWhenReturned = handled;
        workerDone = true;
    });
    // The worker cannot get its answer before this thread runs its events.
    std::this_thread::sleep_for(30ms);
    // Thirty milliseconds without event processing here must leave the worker blocked, because its
    // message can only be handled by this thread's events.
    EXPECT_FALSE(workerDone);
    EXPECT_TRUE(processEventsUntil([&] { return workerDone.load(); }));
    worker.join();
    EXPECT_EQ(answer, 1);
    // handled is set only after the handler's 50 ms sleep, so true here proves the send returned
    // after the handler finished.
    EXPECT_TRUE(handledWhenReturned);
    EXPECT_EQ(handlerThread, QThread::currentThreadId());
}

TEST_F(WindowTest, PostedMessagesRunLaterInOrderOnTheWindowsThread)
{
    QObject window;
    std::vector<MessageId> order;
    auto registration = registerWindow(&window, [&](const WindowMessage &message) {
        order.push_back(message.message);
        return LResult{0};
    });
    std::thread worker([handle = registration.handle()] {
        // Posted from a worker: they are queued for the window's thread and run only when that
        // thread processes events.
        postMessage(handle, 1328);
        postMessage(handle, 1425);
    });
    worker.join();
    EXPECT_TRUE(postMessage(registration.handle(), 1424));
    // A post from the window's own thread is queued too and never calls the handler at once.
    EXPECT_TRUE(order.empty());
    EXPECT_TRUE(processEventsUntil([&] { return order.size() == 3; }));
    // The worker was joined first, so its two posts come before this thread's post, in the order
    // they were made.
    EXPECT_EQ(order, (std::vector<MessageId>{1328, 1425, 1424}));
}

TEST_F(WindowTest, MessagesToADeadWindowAreDroppedWithoutHarm)
{
    int calls = 0;
    WindowHandle handle;
    WindowRegistration registration;
    {
        auto *window = new QObject;
        registration = registerWindow(window, [&](const WindowMessage &) {
            ++calls;
            return LResult{1};
        });
        handle = registration.handle();
        EXPECT_TRUE(postMessage(handle, 1224));
        EXPECT_TRUE(postMessage(handle, 1225));
        delete window; // with two messages still queued
    }
    // Gives the two queued posts their chance to run; calls stays 0, so they were dropped with the
    // window.
    QCoreApplication::processEvents();
    EXPECT_FALSE(handle.isWindow());
    EXPECT_EQ(handle.object(), nullptr);
    // A dead handle answers a send with 0, refuses a post and gives no value on a timed send.
    EXPECT_EQ(sendMessage(handle, 1224), 0);
    EXPECT_FALSE(postMessage(handle, 1224));
    EXPECT_FALSE(sendMessageTimeout(handle, WindowMessage{1224, 0, 0, {}}, 100ms).has_value());
    // A send from another thread must also return 0 rather than wait for a window that will never
    // answer.
    std::thread worker([handle] { EXPECT_EQ(sendMessage(handle, 1224), 0); });
    worker.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);
    registration.unregister(); // after the window: harmless
}

TEST_F(WindowTest, ASenderWaitingWhileTheWindowGoesGetsZero)
{
    // The window lives on a thread that is busy in a handler while a worker sends; the window
    // is unregistered before that thread gets to the worker's message.
    QThread windowThread;
    windowThread.start();
    auto *window = new QObject;
    window->moveToThread(&windowThread);
    std::atomic<bool> releaseFirst{false};
    std::atomic<int> calls{0};
    WindowRegistration registration;
    // Registration has to happen on the window's own thread, so it is run there and this thread
    // waits until it is done.
    QMetaObject::invokeMethod(
        window,
        [&] {
            registration = registerWindow(window, [&](const WindowMessage &message) -> LResult {
                ++calls;
                if (message.message == 1)
                    while (!releaseFirst)
                        std::this_thread::sleep_for(1ms);
                return 5;
            });
        },
        Qt::BlockingQueuedConnection);
    const WindowHandle handle = registration.handle();
    // Message 1 keeps the window thread inside the handler until releaseFirst is set; the loop
    // below waits until that handler has begun.
    ASSERT_TRUE(postMessage(handle, 1));
    while (calls == 0)
        std::this_thread::sleep_for(1ms);

    std::atomic<bool> workerDone{false};
    LResult answer = -1;
    std::thread worker([&] {
        answer = sendMessage(handle, 2);
        workerDone = true;
    });
    std::this_thread::sleep_for(50ms); // the worker's message is most likely queued by now
    EXPECT_FALSE(workerDone);
    // Unregistered from this thread while the window thread is still busy, so message 2 is still
    // waiting when the window goes.
    registration.unregister();
    releaseFirst = true;
    worker.join();
    // 0 and not 5: the waiting sender is released without its message reaching the handler, so
    // calls stays at 1.
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(calls, 1);
    // The window is deleted on its own thread, and that thread is stopped only afterwards.
    QMetaObject::invokeMethod(
        window, [window] { delete window; }, Qt::BlockingQueuedConnection);
    windowThread.quit();
    windowThread.wait();
}

TEST_F(WindowTest, SendToAWindowOnAnotherThreadRunsThere)
{
    QThread windowThread;
    windowThread.start();
    auto *window = new QObject;
    window->moveToThread(&windowThread);
    WindowRegistration registration;
    Qt::HANDLE handlerThread = nullptr;
    QMetaObject::invokeMethod(
        window,
        [&] {
            registration = registerWindow(window, [&](const WindowMessage &message) -> LResult {
                handlerThread = QThread::currentThreadId();
                return message.text.size();
            });
        },
        Qt::BlockingQueuedConnection);
    // The handler returns the text length, so "four" gives 4, computed on the window thread while
    // this thread waits.
    EXPECT_EQ(sendMessage(registration.handle(), WindowMessage{1525, 0, 0, u"four"_s}), 4);
    EXPECT_NE(handlerThread, QThread::currentThreadId());
    EXPECT_NE(handlerThread, nullptr);
    QMetaObject::invokeMethod(
        window,
        [&] {
            // Unregistration and deletion both run on the window thread, where the window was
            // registered.
            registration.unregister();
            delete window;
        },
        Qt::BlockingQueuedConnection);
    windowThread.quit();
    windowThread.wait();
}

TEST_F(WindowTest, RegistrationOffTheWindowsThreadIsRefused)
{
    QThread other;
    other.start();
    QObject window;
    window.moveToThread(&other);
    // The window belongs to other while this call runs here, so registration is refused: nothing
    // is registered and the handle is null.
    auto registration = registerWindow(&window, [](const WindowMessage &) { return LResult{0}; });
    EXPECT_FALSE(registration.isRegistered());
    EXPECT_TRUE(registration.handle().isNull());
    QThread *home = QThread::currentThread();
    // Qt moves an object only from the thread it lives on, so the window is sent home from inside
    // other before that thread stops and the window is destroyed here.
    QMetaObject::invokeMethod(
        &window, [&] { window.moveToThread(home); }, Qt::BlockingQueuedConnection);
    other.quit();
    other.wait();
}

TEST_F(WindowTest, FindWindowsListsThisProcessesTopLevelWindowsByClassPrefix)
{
    QObject main, page, other;
    auto handler = [](const WindowMessage &) { return LResult{0}; };
    auto mainRegistration = registerWindow(&main, handler, u"VNToolBoxWndClass"_s);
    // Registered without a class name, so findWindows never lists it.
    auto pageRegistration = registerWindow(&page, handler); // a child window: not listed
    auto otherRegistration = registerWindow(&other, handler, u"PSWWndClass Varnel C210"_s);

    auto found = findWindows(u"VNToolBoxWndClass"_s);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], mainRegistration.handle());
    EXPECT_FALSE(found[0].isRemote());
    EXPECT_EQ(found[0].className(), u"VNToolBoxWndClass"_s);

    // A prefix is enough: "PSWWndClass " matches the longer class name.
    EXPECT_EQ(findWindows(u"PSWWndClass "_s).size(), 1u);
    EXPECT_TRUE(findWindows(u"vntoolbox"_s).empty()); // case matters
    mainRegistration.unregister();
    // Unregistering removes the window from the list straight away.
    EXPECT_TRUE(findWindows(u"VNToolBoxWndClass"_s).empty());
}

TEST_F(WindowTest, RuntimeFolderIsMadePrivate)
{
    QObject window;
    QDir().mkpath(runtime.path());
    // The folder starts out readable and enterable by group and others; registering must tighten
    // it.
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                              QFile::ReadGroup | QFile::ExeGroup |
                                              QFile::ReadOther | QFile::ExeOther);
    auto registration = registerWindow(
        &window, [](const WindowMessage &) { return LResult{0}; }, u"VNToolBoxWndClass"_s);
    const auto expected = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    // The mask covers all nine permission bits, so any group or other bit left over fails the
    // check.
    const auto mask = expected | QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ(QFile::permissions(runtime.path()) & mask, expected);
    EXPECT_EQ(QFile::permissions(runtime.path() + u"/windows"_s) & mask, expected);
    // The socket is named after this process id, exists while a class window is registered, and
    // goes away on unregister.
    EXPECT_TRUE(QFile::exists(runtime.path() + u"/windows/%1.sock"_s.arg(getpid())));
    registration.unregister();
    EXPECT_FALSE(QFile::exists(runtime.path() + u"/windows/%1.sock"_s.arg(getpid())));
}

// The other process: a Tool Box stand-in serving "My Printer".
class WindowPeer
{
public:
    explicit WindowPeer(const QString &reportPath)
    {
        // The peer binary is taken from binaryDirectory, so VN_BIN_DIR can point elsewhere.
        m_process.setProgram(testing::binaryDirectory() + u"/vnplatform_window_peer"_s);
        m_process.setArguments(
            {u"--window"_s, u"VNToolBoxWndClass"_s, u"My Printer"_s, reportPath});
        // The peer's stderr, such as its usage message, appears in the test's own output.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
    }
    ~WindowPeer()
    {
        // A peer still running, for example after a failed assertion, is killed so it does not
        // outlive the test.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // Waits up to ten seconds for the first full line and is true only when that line is "ready".
    bool waitReady()
    {
        QDeadlineTimer deadline(10000);
        while (!m_process.canReadLine() && !deadline.hasExpired()) {
            // waitForReadyRead returns false on timeout or when the process ends; either way
            // waiting longer is pointless.
            if (!m_process.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
                break;
        }
        return m_process.canReadLine() && m_process.readLine().trimmed() == "ready";
    }
    qint64 processId() const { return m_process.processId(); }
    QProcess &process() { return m_process; }

private:
    QProcess m_process;
};

QString readAll(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as an empty string, which fails the exact comparison at
    // the caller.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST_F(WindowTest, AnotherProcessesWindowIsFoundAskedAndBroughtForward)
{
    // The report sits one level above the runtime folder, inside the same temporary folder.
    const QString report = runtime.path() + u"/../peer-report.txt"_s;
    WindowPeer peer(report);
    ASSERT_TRUE(peer.waitReady());

    // This process has a window of the same class too, as a running Tool Box would.
    QObject own;
    auto ownRegistration = registerWindow(
        &own, [](const WindowMessage &) { return LResult{0}; }, u"VNToolBoxWndClass"_s);

    const auto windows = findWindows(u"VNToolBoxWndClass"_s);
    // Exactly two windows: this process's is listed first, the peer's second.
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[0], ownRegistration.handle());
    const WindowHandle remote = windows[1];
    EXPECT_TRUE(remote.isRemote());
    EXPECT_EQ(remote.processId(), peer.processId());
    EXPECT_EQ(remote.className(), u"VNToolBoxWndClass"_s);
    EXPECT_TRUE(remote.isWindow());

    // Is that instance serving my printer? The name travels as the message's text.
    EXPECT_EQ(sendMessage(remote, WindowMessage{1525, 0, 0, u"MY PRINTER"_s}), 1);
    EXPECT_EQ(sendMessage(remote, WindowMessage{1525, 0, 0, u"Other Printer"_s}), 0);
    EXPECT_EQ(sendMessageTimeout(remote, WindowMessage{1525, 0, 0, u"my printer"_s}, 5000ms),
              std::optional<LResult>(1));

    // The peer's foreground handler appends "foreground" to the report and returns true.
    EXPECT_TRUE(setForegroundWindow(remote));
    EXPECT_TRUE(postMessage(remote, WindowMessage{1524, 0, 0, u"/G:C210 /T:2 /D:130"_s}));
    // A send after the post is handled after it: the report is complete once it answers.
    EXPECT_EQ(sendMessage(remote, WindowMessage{1525, 0, 0, u"My Printer"_s}), 1);
    // The lines must appear in this exact order: foreground first, then the posted message with
    // its text.
    EXPECT_EQ(readAll(report), u"foreground\n1524 /G:C210 /T:2 /D:130\n"_s);

    // Ends on request; its window goes with it.
    EXPECT_EQ(sendMessage(remote, WM_USER + 1), 7);
    ASSERT_TRUE(peer.process().waitForFinished(10000));
    // Once the peer has exited, its handle is dead: sends give 0, posts fail and only this
    // process's window is listed.
    EXPECT_FALSE(remote.isWindow());
    EXPECT_EQ(sendMessage(remote, WindowMessage{1525, 0, 0, u"My Printer"_s}), 0);
    EXPECT_FALSE(postMessage(remote, 1524));
    EXPECT_EQ(findWindows(u"VNToolBoxWndClass"_s).size(), 1u);
}

TEST_F(WindowTest, ASocketLeftByAKilledProcessIsIgnoredAndRemoved)
{
    const QString report = runtime.path() + u"/../peer-report.txt"_s;
    WindowPeer peer(report);
    ASSERT_TRUE(peer.waitReady());
    // The shorter prefix still finds the peer's class.
    const auto windows = findWindows(u"VNToolBox"_s);
    ASSERT_EQ(windows.size(), 1u);
    const QString socket = runtime.path() + u"/windows/%1.sock"_s.arg(peer.processId());
    ASSERT_TRUE(QFile::exists(socket));

    ::kill(static_cast<pid_t>(peer.processId()), SIGKILL);
    ASSERT_TRUE(peer.process().waitForFinished(10000));
    ASSERT_TRUE(QFile::exists(socket)); // nobody cleaned up after it

    // Listing drops the socket nobody answers on and deletes the file.
    EXPECT_TRUE(findWindows(u"VNToolBox"_s).empty());
    EXPECT_FALSE(QFile::exists(socket));
    // A handle taken before the kill now answers a send with 0 and refuses to come forward.
    EXPECT_EQ(sendMessage(windows[0], WindowMessage{1525, 0, 0, u"My Printer"_s}), 0);
    EXPECT_FALSE(setForegroundWindow(windows[0]));
}

TEST_F(WindowTest, ForegroundRequestForThisProcessesWindowUsesItsHandler)
{
    QObject window;
    QObject *raised = nullptr;
    // The handler records which object it was asked to raise.
    setForegroundHandler([&](QObject *object) {
        raised = object;
        return true;
    });
    auto registration = registerWindow(
        &window, [](const WindowMessage &) { return LResult{0}; }, u"VNToolBoxWndClass"_s);
    // For a window of this process, setForegroundWindow calls the handler with the registered
    // QObject and returns its result.
    EXPECT_TRUE(setForegroundWindow(registration.handle()));
    EXPECT_EQ(raised, &window);
    // With the handler cleared, a foreground request fails.
    setForegroundHandler({});
    EXPECT_FALSE(setForegroundWindow(registration.handle()));
}

} // namespace
} // namespace vn
