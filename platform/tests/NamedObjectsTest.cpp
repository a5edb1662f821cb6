/*
 * Tests the named mutexes and events that threads and separate processes share through files in a
 * private runtime folder. Each test points VN_RUNTIME_DIR at a fresh temporary folder, so names
 * never collide between tests. The fixture starts the vnplatform_ipc_helper program with the same
 * runtime path, either as a long-lived holder whose first output line reports its state or as a
 * one-shot probe. Cross-process checks rely on the object going away with its last handle,
 * including handles of processes killed with SIGKILL. Waits take either a VirtualClock, which
 * records each wait and advances its time, or a RealClock.
 */
#include "platform/NamedObjects.h"

#include "platform/tests/RegistryTestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace vn;
using namespace std::chrono_literals;

namespace {

class NamedObjectsTest : public ::testing::Test
{
protected:
    // The runtime folder is only named here, not made; the first create call must make it, which
    // the privacy test checks with stat afterwards.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The old value is kept so TearDown can restore it; a null QByteArray means the variable
        // was unset, which is different from set but empty.
        m_saved = qgetenv("VN_RUNTIME_DIR");
        m_runtime = m_dir.filePath(QStringLiteral("run"));
        qputenv("VN_RUNTIME_DIR", QFile::encodeName(m_runtime));
        // Helper processes get an environment built from the same runtime path, so a name used
        // here and in a helper refers to one object.
        m_env = testsupport::childEnvironment(QString(), m_runtime);
    }
    void TearDown() override
    {
        // Restores the unset state exactly instead of leaving an empty VN_RUNTIME_DIR behind for
        // later tests.
        if (m_saved.isNull())
            qunsetenv("VN_RUNTIME_DIR");
        else
            qputenv("VN_RUNTIME_DIR", m_saved);
    }

    // Starts the helper and waits for its first line.
    std::unique_ptr<QProcess> startHelper(const QStringList &args, QByteArray &firstLine)
    {
        // Returns nullptr if the helper does not start within 10 seconds; otherwise the caller
        // owns the running process and must wait for it or kill it.
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(m_env);
        process->start(testsupport::builtProgram(QStringLiteral("vnplatform_ipc_helper")), args);
        if (!process->waitForStarted(10000))
            return nullptr;
        // Reading the first line blocks until the helper has done its setup, so the object is held
        // before the test goes on; the tests compare it with texts such as "existed=0".
        firstLine = testsupport::readLine(*process);
        return process;
    }

    // Runs the helper to completion with a command and a name and returns its trimmed standard
    // output, such as "existed=1".
    QByteArray probe(const QString &command, const QString &name)
    {
        const testsupport::RunResult result = testsupport::runProgram(
            testsupport::builtProgram(QStringLiteral("vnplatform_ipc_helper")), {command, name},
            m_env);
        // A non-zero exit is reported without stopping the test, with the helper's standard error
        // as the message.
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        return result.out.trimmed();
    }

    // SIGKILL gives the helper no chance to unlock or close anything, which is the case the
    // stale-object tests need.
    static void killHard(QProcess &process)
    {
        ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
        // Waiting reaps the process, so its handles are gone before the next check.
        process.waitForFinished(10000);
    }

    // Deleted with the fixture, which removes the runtime folder and every file the objects made.
    QTemporaryDir m_dir;
    QString m_runtime;
    QByteArray m_saved;
    QProcessEnvironment m_env;
};

// ---- mutex -----------------------------------------------------------------------------------

TEST_F(NamedObjectsTest, SecondMutexHandleSeesItExistedAndWaitsForTheFirst)
{
    const QString name = QStringLiteral("VNTOOLBOX::My Printer");
    NamedMutex first;
    NamedMutex second;
    bool existed = true;
    QString error;
    // The first creator must see existed == false and every later creator of the same live name
    // existed == true.
    ASSERT_TRUE(first.create(name, &existed, &error)) << error.toStdString();
    EXPECT_FALSE(existed);
    ASSERT_TRUE(second.create(name, &existed, &error)) << error.toStdString();
    EXPECT_TRUE(existed);

    EXPECT_EQ(first.tryLock(0ms), WaitResult::Signaled);
    EXPECT_TRUE(first.isLocked());
    // A second handle in the same process is a separate owner, so it cannot take a mutex the first
    // handle holds.
    EXPECT_EQ(second.tryLock(0ms), WaitResult::TimedOut);
    EXPECT_FALSE(second.isLocked());
    first.unlock();
    EXPECT_EQ(second.tryLock(0ms), WaitResult::Signaled);

    // Once every handle is closed the next creator makes a new mutex.
    first.close();
    second.close();
    EXPECT_FALSE(second.isOpen());
    // With every handle closed the object is gone, so the third create starts a new, unlocked
    // mutex.
    NamedMutex third;
    ASSERT_TRUE(third.create(name, &existed));
    EXPECT_FALSE(existed);
    EXPECT_EQ(third.tryLock(0ms), WaitResult::Signaled);
}

TEST_F(NamedObjectsTest, MutexTakenTwiceByOneHandleNeedsTwoReleases)
{
    NamedMutex mutex;
    NamedMutex other;
    ASSERT_TRUE(mutex.create(QStringLiteral("VNPSP:PollingMutex")));
    ASSERT_TRUE(other.create(QStringLiteral("VNPSP:PollingMutex")));
    EXPECT_EQ(mutex.tryLock(0ms), WaitResult::Signaled);
    // Locking is recursive per handle: two tryLock calls need two unlock calls before another
    // handle can take it.
    EXPECT_EQ(mutex.tryLock(0ms), WaitResult::Signaled);
    mutex.unlock();
    EXPECT_EQ(other.tryLock(0ms), WaitResult::TimedOut);
    mutex.unlock();
    EXPECT_EQ(other.tryLock(0ms), WaitResult::Signaled);
    // Unlocking a mutex this handle does not hold leaves the other handle's lock in place, so the
    // next tryLock still times out.
    mutex.unlock(); // not held: nothing happens
    EXPECT_EQ(mutex.tryLock(0ms), WaitResult::TimedOut);
}

TEST_F(NamedObjectsTest, MutexTimeOutRunsOnTheClock)
{
    NamedMutex holder;
    NamedMutex waiter;
    ASSERT_TRUE(holder.create(QStringLiteral("VNPSP:PollingMutex")));
    ASSERT_TRUE(waiter.create(QStringLiteral("VNPSP:PollingMutex")));
    ASSERT_EQ(holder.tryLock(0ms), WaitResult::Signaled);

    VirtualClock clock;
    // With the mutex held, the wait is handed to the clock: exactly one WaitFor of 1500 ms whose
    // condition was never met, and the virtual time moves to 1500 ms.
    EXPECT_EQ(waiter.tryLock(1500ms, clock), WaitResult::TimedOut);
    const std::vector<VirtualClock::Wait> waits = clock.waits();
    ASSERT_EQ(waits.size(), 1U);
    EXPECT_EQ(waits[0].kind, VirtualClock::WaitKind::WaitFor);
    EXPECT_EQ(waits[0].duration, 1500ms);
    EXPECT_FALSE(waits[0].conditionMet);
    EXPECT_EQ(clock.now(), 1500ms);

    // A free mutex is taken without waiting.
    holder.unlock();
    clock.clearRecord();
    // A free mutex is taken before any wait, so the clock records nothing.
    EXPECT_EQ(waiter.tryLock(1500ms, clock), WaitResult::Signaled);
    EXPECT_TRUE(clock.waits().empty());
}

TEST_F(NamedObjectsTest, MutexWaitEndsWhenTheHolderReleases)
{
    NamedMutex holder;
    NamedMutex waiter;
    ASSERT_TRUE(holder.create(QStringLiteral("VNT::Mutex")));
    ASSERT_TRUE(waiter.create(QStringLiteral("VNT::Mutex")));
    ASSERT_EQ(holder.tryLock(0ms), WaitResult::Signaled);
    // The other thread unlocks the holder's handle after 50 ms; the 20 s limit only bounds a
    // failing run.
    std::thread releaser([&] {
        std::this_thread::sleep_for(50ms);
        holder.unlock();
    });
    RealClock clock;
    EXPECT_EQ(waiter.tryLock(20000ms, clock), WaitResult::Signaled);
    releaser.join();
}

TEST_F(NamedObjectsTest, MutexOfAKilledProcessCanBeTaken)
{
    // Backslashes and spaces in the name must still map to one shared object across processes.
    const QString name = QStringLiteral("VNTOOLBOX::Printer on \\\\server\\queue");
    QByteArray line;
    std::unique_ptr<QProcess> holder = startHelper({QStringLiteral("hold-mutex"), name}, line);
    ASSERT_TRUE(holder);
    // The helper reports it holds the lock and that it made the mutex; its standard error is shown
    // if it says anything else.
    ASSERT_EQ(line, "locked existed=0") << holder->readAllStandardError().toStdString();

    NamedMutex mutex;
    bool existed = false;
    ASSERT_TRUE(mutex.create(name, &existed));
    EXPECT_TRUE(existed);
    EXPECT_EQ(mutex.tryLock(0ms), WaitResult::TimedOut);

    // Once the holder is killed its lock is dropped, so the same handle's next tryLock succeeds
    // without waiting.
    killHard(*holder);
    EXPECT_EQ(mutex.tryLock(0ms), WaitResult::Signaled);

    // The dead process's handle does not keep the mutex "existing".
    mutex.close();
    // After the last live handle closes, a probe in another process must find no mutex, although
    // the killed process never closed its handle.
    EXPECT_EQ(probe(QStringLiteral("probe-mutex"), name), "existed=0");
}

TEST_F(NamedObjectsTest, OtherProcessesSeeThatObjectsExist)
{
    const QString mutexName = QStringLiteral("VNTOOLBOX::VN C500 PCL");
    const QString eventName = QStringLiteral("VNT::ShowProgressEvent-VN C500 PCL");
    {
        NamedMutex mutex;
        NamedEvent event;
        bool existed = true;
        ASSERT_TRUE(mutex.create(mutexName, &existed));
        EXPECT_FALSE(existed);
        ASSERT_TRUE(event.create(eventName, NamedEvent::Reset::Manual, false, &existed));
        EXPECT_FALSE(existed);
        EXPECT_EQ(probe(QStringLiteral("probe-mutex"), mutexName), "existed=1");
        EXPECT_EQ(probe(QStringLiteral("probe-event"), eventName), "existed=1");
    }
    EXPECT_EQ(probe(QStringLiteral("probe-mutex"), mutexName), "existed=0");
    EXPECT_EQ(probe(QStringLiteral("probe-event"), eventName), "existed=0");

    // And the other way round: a living holder elsewhere, then a killed one.
    QByteArray line;
    // The holder creates the event and keeps it open until it is killed.
    std::unique_ptr<QProcess> holder = startHelper({QStringLiteral("hold-event"), eventName}, line);
    ASSERT_TRUE(holder);
    ASSERT_EQ(line, "existed=0");
    NamedEvent event;
    bool existed = false;
    ASSERT_TRUE(event.create(eventName, NamedEvent::Reset::Manual, false, &existed));
    EXPECT_TRUE(existed);
    // The local handle is closed first, so after the kill no handle is left and the next create
    // makes a new event.
    event.close();
    killHard(*holder);
    ASSERT_TRUE(event.create(eventName, NamedEvent::Reset::Manual, false, &existed));
    EXPECT_FALSE(existed);
}

// ---- event -----------------------------------------------------------------------------------

TEST_F(NamedObjectsTest, ManualAndAutomaticReset)
{
    // Each case gives the reset kind, the result of a second wait right after one successful wait,
    // and whether the event is still set afterwards.
    struct Case
    {
        NamedEvent::Reset reset;
        WaitResult secondWait;
        bool stillSet;
    };
    const Case cases[] = {
        {NamedEvent::Reset::Manual, WaitResult::Signaled, true},
        {NamedEvent::Reset::Automatic, WaitResult::TimedOut, false},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reset == NamedEvent::Reset::Manual ? "manual" : "automatic");
        // Each case gets its own name, so the automatic case cannot open the manual case's event.
        const QString name = QStringLiteral("VNT::Event-%1").arg(++n);
        NamedEvent setter;
        NamedEvent waiter;
        bool existed = true;
        ASSERT_TRUE(setter.create(name, c.reset, false, &existed));
        EXPECT_FALSE(existed);
        ASSERT_TRUE(waiter.open(name));
        EXPECT_FALSE(waiter.isSet());
        // A wait of 0 ms only checks the state; the event was created unset, so it times out.
        EXPECT_EQ(waiter.wait(0ms), WaitResult::TimedOut);

        ASSERT_TRUE(setter.set());
        EXPECT_TRUE(waiter.isSet());
        EXPECT_EQ(waiter.wait(0ms), WaitResult::Signaled);
        // Manual: the second wait is also Signaled and the event stays set. Automatic: the first
        // wait cleared it, so the second times out and isSet is false.
        EXPECT_EQ(waiter.wait(0ms), c.secondWait);
        EXPECT_EQ(setter.isSet(), c.stillSet);

        ASSERT_TRUE(setter.set());
        // Reset through one handle clears the shared object, so a wait on the other handle times
        // out.
        ASSERT_TRUE(waiter.reset());
        EXPECT_EQ(setter.wait(0ms), WaitResult::TimedOut);
    }
}

TEST_F(NamedObjectsTest, EventCreatorDecidesResetAndInitialState)
{
    NamedEvent first;
    NamedEvent second;
    bool existed = false;
    // Created manual and already set.
    ASSERT_TRUE(first.create(QStringLiteral("VNT::GetPjlDataThreadEx-P"), NamedEvent::Reset::Manual,
                             true, &existed));
    EXPECT_TRUE(first.isSet());
    // The second creator's reset kind and state are ignored.
    ASSERT_TRUE(second.create(QStringLiteral("VNT::GetPjlDataThreadEx-P"),
                              NamedEvent::Reset::Automatic, false, &existed));
    EXPECT_TRUE(existed);
    // The second create ignored its own Automatic/false arguments and sees the event as the first
    // creator made it.
    EXPECT_TRUE(second.isSet());
    EXPECT_EQ(second.wait(0ms), WaitResult::Signaled);
    // Because the event is manual, the successful wait through the second handle did not clear it.
    EXPECT_TRUE(first.isSet()); // manual: stays set

    // A new incarnation starts from its own settings, not from what the old one left.
    first.close();
    second.close();
    NamedEvent fresh;
    ASSERT_TRUE(fresh.create(QStringLiteral("VNT::GetPjlDataThreadEx-P"),
                             NamedEvent::Reset::Automatic, false, &existed));
    EXPECT_FALSE(existed);
    // The new event follows its own Automatic/false arguments, not the set state of the old one.
    EXPECT_FALSE(fresh.isSet());
}

TEST_F(NamedObjectsTest, OpeningAMissingEventFails)
{
    NamedEvent event;
    QString error;
    // Open never creates; it fails and names the missing event in the error.
    EXPECT_FALSE(event.open(QStringLiteral("VNT::Nobody"), &error));
    EXPECT_FALSE(event.isOpen());
    EXPECT_TRUE(error.contains(QStringLiteral("VNT::Nobody"))) << error.toStdString();
    // A handle that failed to open refuses set and returns Failed from wait, not TimedOut.
    EXPECT_FALSE(event.set());
    EXPECT_EQ(event.wait(0ms), WaitResult::Failed);

    NamedEvent creator;
    ASSERT_TRUE(creator.create(QStringLiteral("VNT::Nobody"), NamedEvent::Reset::Manual, false));
    EXPECT_TRUE(event.open(QStringLiteral("VNT::Nobody"), &error)) << error.toStdString();
    creator.close();
    event.close();
    // Once the creator and the opener have closed, the event is gone, so opening fails again.
    EXPECT_FALSE(event.open(QStringLiteral("VNT::Nobody")));
}

TEST_F(NamedObjectsTest, EventTimeOutRunsOnTheClock)
{
    NamedEvent event;
    ASSERT_TRUE(event.create(QStringLiteral("VNT::Clocked"), NamedEvent::Reset::Automatic, false));
    VirtualClock clock;
    // An unset automatic event hands the whole 3000 ms to the clock, which records one wait and
    // advances by it.
    EXPECT_EQ(event.wait(3000ms, clock), WaitResult::TimedOut);
    ASSERT_EQ(clock.waits().size(), 1U);
    EXPECT_EQ(clock.waits()[0].duration, 3000ms);
    EXPECT_EQ(clock.now(), 3000ms);
}

TEST_F(NamedObjectsTest, AutomaticResetReleasesOneWaiterPerSet)
{
    const QString name = QStringLiteral("VNT::One at a time");
    NamedEvent setter;
    ASSERT_TRUE(setter.create(name, NamedEvent::Reset::Automatic, false));

    // Two waiting processes and two waiting threads of this one, each with its own handle.
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int i = 0; i < 2; ++i) {
        QByteArray line;
        processes.push_back(
            startHelper({QStringLiteral("wait-event"), name, QStringLiteral("1500")}, line));
        ASSERT_TRUE(processes.back());
        // "ready" means the helper has opened the event and is about to wait.
        ASSERT_EQ(line, "ready") << processes.back()->readAllStandardError().toStdString();
    }
    std::atomic<int> threadWakes{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i) {
        threads.emplace_back([&] {
            NamedEvent waiter;
            if (waiter.open(name) && waiter.wait(1500ms) == WaitResult::Signaled)
                ++threadWakes;
        });
    }
    // Gives the threads time to open the event and start waiting before the single set.
    std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(setter.set());
    for (std::thread &thread : threads)
        thread.join();
    int processWakes = 0;
    for (auto &process : processes) {
        ASSERT_TRUE(process->waitForFinished(10000));
        const QByteArray result = process->readAllStandardOutput().trimmed();
        EXPECT_TRUE(result == "signaled" || result == "timedout") << result.toStdString();
        processWakes += result == "signaled" ? 1 : 0;
    }
    // An automatic event set once wakes exactly one waiter; the others time out after 1500 ms.
    EXPECT_EQ(threadWakes + processWakes, 1);
    // The woken waiter consumed the set, so the event is unset again.
    EXPECT_FALSE(setter.isSet());
}

TEST_F(NamedObjectsTest, SetFromAnotherThreadWakesAWaiter)
{
    NamedEvent event;
    ASSERT_TRUE(event.create(QStringLiteral("VNT::Wake"), NamedEvent::Reset::Automatic, false));
    std::thread setter([&] {
        std::this_thread::sleep_for(50ms);
        // Set through the same handle the main thread waits on, so one handle must serve two
        // threads at once.
        event.set(); // the same handle, from another thread
    });
    RealClock clock;
    EXPECT_EQ(event.wait(20000ms, clock), WaitResult::Signaled);
    setter.join();
}

// ---- names and the folder --------------------------------------------------------------------

TEST_F(NamedObjectsTest, NamesStayInsideTheRuntimeFolder)
{
    // Names with path separators, dot names, escape-like text, names differing only in one
    // character after 1000, many slashes and a leading NUL must each give a distinct object inside
    // the folder.
    const QString names[] = {
        QStringLiteral("../../escape"),
        QStringLiteral("/etc/passwd"),
        QStringLiteral(".."),
        QStringLiteral("."),
        QStringLiteral("a/b"),
        QStringLiteral("a%2Fb"),
        QStringLiteral("a_b"),
        QStringLiteral("VNTOOLBOX::My Printer"),
        QString::fromUtf8("VNT::ShowProgressEvent-Drucker über \xF0\x9F\x96\xA8"),
        QString(1000, u'x'),
        QString(1000, u'x') + u'y',
        QString(400, u'/'),
        QString(1, QChar(0)) + QStringLiteral("nul"),
    };
    // The vector keeps every mutex open until the end, so all objects exist while the folder is
    // checked.
    std::vector<NamedMutex> mutexes(std::size(names));
    for (std::size_t i = 0; i < std::size(names); ++i) {
        SCOPED_TRACE(names[i].left(40).toStdString());
        bool existed = true;
        QString error;
        ASSERT_TRUE(mutexes[i].create(names[i], &existed, &error)) << error.toStdString();
        // existed == false for each name shows that no two names, such as "a/b", "a%2Fb" and
        // "a_b", were mapped onto the same file.
        EXPECT_FALSE(existed); // every name is its own object
        EXPECT_EQ(mutexes[i].tryLock(0ms), WaitResult::Signaled);
    }
    // Nothing was made outside the folder, and every file name is short enough.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("run")});
    QDirIterator it(m_runtime, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        EXPECT_TRUE(info.isFile()) << info.filePath().toStdString();
        EXPECT_EQ(info.absolutePath(), QDir(m_runtime).absolutePath());
        // Each file sits directly in the runtime folder, with no subfolders, and its encoded name
        // fits in 255 bytes even for the 1001-character name.
        EXPECT_LE(QFile::encodeName(info.fileName()).size(), 255);
    }

    NamedMutex empty;
    QString error;
    // An empty name is refused with an error instead of making an object.
    EXPECT_FALSE(empty.create(QString(), nullptr, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(NamedObjectsTest, RuntimeFolderIsPrivate)
{
    NamedMutex mutex;
    ASSERT_TRUE(mutex.create(QStringLiteral("VNT::Private")));
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(m_runtime).constData(), &st), 0);
    // Only the owner may read, write or enter the folder.
    EXPECT_EQ(st.st_mode & 0777, 0700U);
    mutex.close();

    // A folder others may write into is refused.
    ASSERT_EQ(::chmod(QFile::encodeName(m_runtime).constData(), 0777), 0);
    QString error;
    EXPECT_FALSE(mutex.create(QStringLiteral("VNT::Private"), nullptr, &error));
    EXPECT_TRUE(error.contains(m_runtime)) << error.toStdString();
    NamedEvent event;
    EXPECT_FALSE(event.create(QStringLiteral("VNT::Private"), NamedEvent::Reset::Manual, false));
    ASSERT_EQ(::chmod(QFile::encodeName(m_runtime).constData(), 0700), 0);
    // Restoring 0700 makes create work again with the same handle.
    EXPECT_TRUE(mutex.create(QStringLiteral("VNT::Private")));

    // So is one that belongs to someone else (only root can set that up here).
    if (::geteuid() == 0) {
        const QString foreign = m_dir.filePath(QStringLiteral("foreign"));
        ASSERT_TRUE(QDir().mkdir(foreign));
        ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
        ::chmod(QFile::encodeName(foreign).constData(), 0700);
        // Points the runtime path at the folder owned by another user; TearDown restores the saved
        // value.
        qputenv("VN_RUNTIME_DIR", QFile::encodeName(foreign));
        NamedMutex other;
        EXPECT_FALSE(other.create(QStringLiteral("VNT::Private"), nullptr, &error));
        EXPECT_TRUE(error.contains(QStringLiteral("another user"))) << error.toStdString();
    }
}

TEST_F(NamedObjectsTest, EventFilesGoWithTheirLastHandle)
{
    // Lists the files whose names begin with "event-"; each live event has two of them.
    const auto eventFiles = [this] {
        return QDir(m_runtime).entryList({QStringLiteral("event-*")}, QDir::Files);
    };
    const QString held = QStringLiteral("VNT::ShowProgressEvent-Held");
    NamedEvent kept;
    ASSERT_TRUE(kept.create(held, NamedEvent::Reset::Manual, false));
    const QStringList heldFiles = eventFiles();
    ASSERT_EQ(heldFiles.size(), 2);

    // Closed by its only handle, or only looked for: nothing stays behind.
    {
        NamedEvent event;
        ASSERT_TRUE(event.create(QStringLiteral("VNT::Closed"), NamedEvent::Reset::Manual, true));
        NamedEvent second;
        ASSERT_TRUE(second.open(QStringLiteral("VNT::Closed")));
        event.close();
        // The second handle keeps the event alive and still set after the creator closes.
        EXPECT_TRUE(second.isSet()) << "a handle left keeps the event";
    }
    NamedEvent missing;
    EXPECT_FALSE(missing.open(QStringLiteral("VNT::NeverMade")));
    // Once its last handle closes, an event leaves no files; a failed open leaves none either.
    EXPECT_EQ(eventFiles(), heldFiles);

    // Processes killed while holding events leave their files; the next new event sweeps them.
    for (int run = 0; run < 3; ++run) {
        QByteArray line;
        std::unique_ptr<QProcess> holder = startHelper(
            {QStringLiteral("hold-event"), QStringLiteral("VNT::Refresh-%1").arg(run)}, line);
        ASSERT_TRUE(holder);
        ASSERT_EQ(line, "existed=0");
        killHard(*holder);
    }
    // Each holder's new event swept its killed predecessor's files; the last one's are left.
    ASSERT_EQ(eventFiles().size(), 2 + 2);
    NamedEvent fresh;
    ASSERT_TRUE(fresh.create(QStringLiteral("VNT::Fresh"), NamedEvent::Reset::Manual, false));
    fresh.close();
    // Making any new event removes files of events whose holders are dead, but keeps those of an
    // event with a living handle.
    EXPECT_EQ(eventFiles(), heldFiles) << "the living handle's event stays";
    EXPECT_TRUE(kept.set());
    NamedEvent again;
    // The kept event still works after the sweep: a new handle opens it and sees it set.
    ASSERT_TRUE(again.open(held));
    EXPECT_TRUE(again.isSet());
}

TEST_F(NamedObjectsTest, MovedHandlesKeepTheirObject)
{
    NamedMutex original;
    ASSERT_TRUE(original.create(QStringLiteral("VNT::Moved")));
    ASSERT_EQ(original.tryLock(0ms), WaitResult::Signaled);
    // The move carries the open handle and its lock to the new object.
    NamedMutex moved(std::move(original));
    EXPECT_TRUE(moved.isLocked());
    EXPECT_FALSE(original.isOpen()); // NOLINT(bugprone-use-after-move): moved-from is closed
    // The moved-from handle is closed, so it cannot lock and returns Failed.
    EXPECT_EQ(original.tryLock(0ms), WaitResult::Failed);

    NamedMutex other;
    ASSERT_TRUE(other.create(QStringLiteral("VNT::Moved")));
    EXPECT_EQ(other.tryLock(0ms), WaitResult::TimedOut);
    // Assigning a fresh handle releases the lock and closes the old one, so the other handle can
    // take the mutex at once.
    moved = NamedMutex(); // releases and closes
    EXPECT_EQ(other.tryLock(0ms), WaitResult::Signaled);
}

} // namespace
