// A second process for the registry and named-object tests. Registry and runtime folders come
// from VN_REGISTRY_DIR and VN_RUNTIME_DIR.
//
//   write-values KEY PREFIX COUNT   writes COUNT DWORDs PREFIX0.. into HKLM\KEY, one write each
//   hold-mutex NAME                 creates and takes the mutex, prints "locked existed=N", then
//                                   holds it until standard input closes
//   probe-mutex NAME                creates the mutex, prints "existed=N" and exits
//   probe-event NAME                creates a manual event, prints "existed=N" and exits
//   hold-event NAME                 creates a manual event, prints "existed=N", holds it until
//                                   standard input closes
//   wait-event NAME MS              opens the event, prints "ready", waits at most MS and prints
//                                   "signaled" or "timedout"

#include "platform/NamedObjects.h"
#include "platform/Registry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

void say(const char *text)
{
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void sayExisted(const char *prefix, bool existed)
{
    std::printf("%sexisted=%d\n", prefix, existed ? 1 : 0);
    std::fflush(stdout);
}

int fail(const QString &message)
{
    std::fprintf(stderr, "ipc_helper: %s\n", message.toLocal8Bit().constData());
    return 1;
}

void waitForStdinToClose()
{
    char buffer[64];
    while (::read(0, buffer, sizeof buffer) > 0) {
    }
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 3)
        return fail(QStringLiteral("usage: see the top of ipc_helper.cpp"));
    const QString command = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    QString error;

    if (command == u"write-values" && argc == 5) {
        const QString prefix = QString::fromLocal8Bit(argv[3]);
        const int count = std::atoi(argv[4]);
        for (int i = 0; i < count; ++i) {
            vn::RegistryKey key;
            vn::RegistryStatus status =
                vn::RegistryKey::create(vn::RegistryHive::LocalMachine, name, QString(), key);
            if (status)
                status = key.writeDword(prefix + QString::number(i), static_cast<std::uint32_t>(i));
            if (!status)
                return fail(status.message);
        }
        return 0;
    }
    if (command == u"hold-mutex") {
        vn::NamedMutex mutex;
        bool existed = false;
        if (!mutex.create(name, &existed, &error))
            return fail(error);
        if (mutex.tryLock(vn::Milliseconds(0)) != vn::WaitResult::Signaled)
            return fail(QStringLiteral("mutex is taken"));
        sayExisted("locked ", existed);
        waitForStdinToClose();
        return 0;
    }
    if (command == u"probe-mutex") {
        vn::NamedMutex mutex;
        bool existed = false;
        if (!mutex.create(name, &existed, &error))
            return fail(error);
        sayExisted("", existed);
        return 0;
    }
    if (command == u"probe-event" || command == u"hold-event") {
        vn::NamedEvent event;
        bool existed = false;
        if (!event.create(name, vn::NamedEvent::Reset::Manual, false, &existed, &error))
            return fail(error);
        sayExisted("", existed);
        if (command == u"hold-event")
            waitForStdinToClose();
        return 0;
    }
    if (command == u"wait-event" && argc == 4) {
        vn::NamedEvent event;
        if (!event.open(name, &error))
            return fail(error);
        say("ready");
        const vn::WaitResult result = event.wait(vn::Milliseconds(std::atoi(argv[3])));
        say(result == vn::WaitResult::Signaled   ? "signaled"
            : result == vn::WaitResult::TimedOut ? "timedout"
                                                 : "failed");
        return 0;
    }
    return fail(QStringLiteral("unknown command or wrong arguments: %1").arg(command));
}
