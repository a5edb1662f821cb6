#pragma once

// A private CUPS server for the end-to-end tests: a cupsd of its own on a free port of 127.0.0.1
// and in a temporary folder, stopped with the test whatever happens.

#include "platform/SpoolerCups.h"
#include "platform/tests/ScopedEnvironment.h"
#include "platform/tests/SpoolerTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vn::cupstest {

using namespace std::chrono_literals;
using spoolertest::ProgramRun;

inline QString findProgram(const QString &name)
{
    const QString found = QStandardPaths::findExecutable(name);
    if (!found.isEmpty())
        return found;
    return QStandardPaths::findExecutable(
        name,
        {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin"), QStringLiteral("/sbin")});
}

// A cupsd of our own: its own configuration, state, spool and log folders, listening on a free
// port on 127.0.0.1 and a private socket. Stopped when the object goes, whatever happened.
class PrivateCupsd
{
public:
    ~PrivateCupsd() { stop(); }

    // Starts cupsd and waits until it answers. False, with the reason, when it cannot start.
    // `policyLimits` go into the default policy before the limit that allows everything.
    bool start(QString &why, const QString &policyLimits = {})
    {
        const QString cupsd = findProgram(QStringLiteral("cupsd"));
        if (cupsd.isEmpty()) {
            why = QStringLiteral("cupsd is not installed");
            return false;
        }
        if (!m_dir.isValid()) {
            why = QStringLiteral("no temporary folder");
            return false;
        }
        // The scheduler runs filters and backends as an unprivileged user, who must reach the
        // spool folder.
        ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755);
        const QString base = m_dir.path();
        for (const char *folder : {"conf", "state", "cache", "spool", "spool/temp", "log"})
            QDir(base).mkpath(QString::fromUtf8(folder));
        m_port = spoolertest::closedPort();

        // As root, filters and backends run as lp and root administers; the scheduler wants
        // the two groups to differ.
        QString user = QStringLiteral("lp");
        QString group = QStringLiteral("lp");
        QString systemGroup = QStringLiteral("root");
        if (::geteuid() != 0 || !::getpwnam("lp") || !::getgrnam("lp")) {
            // Not root: everything runs as ourselves.
            const passwd *self = ::getpwuid(::geteuid());
            const struct group *primary = self ? ::getgrgid(self->pw_gid) : nullptr;
            user = self ? QString::fromLocal8Bit(self->pw_name) : QString::number(::geteuid());
            group =
                primary ? QString::fromLocal8Bit(primary->gr_name) : QString::number(::getegid());
            systemGroup = group;
        }
        const QString serverBin = QFileInfo::exists(QStringLiteral("/usr/lib/cups/backend/socket"))
                                      ? QStringLiteral("/usr/lib/cups")
                                      : QStringLiteral("/usr/libexec/cups");
        writeFile(base + QStringLiteral("/conf/cups-files.conf"),
                  QStringLiteral("ServerRoot %1/conf\n"
                                 "StateDir %1/state\n"
                                 "CacheDir %1/cache\n"
                                 "RequestRoot %1/spool\n"
                                 "TempDir %1/spool/temp\n"
                                 "AccessLog %1/log/access_log\n"
                                 "ErrorLog %1/log/error_log\n"
                                 "PageLog %1/log/page_log\n"
                                 "Printcap %1/state/printcap\n"
                                 "ServerBin %2\n"
                                 "DataDir /usr/share/cups\n"
                                 "User %3\n"
                                 "Group %4\n"
                                 "SystemGroup %5\n"
                                 "FileDevice No\n")
                      .arg(base, serverBin, user, group, systemGroup));
        writeFile(base + QStringLiteral("/conf/cupsd.conf"),
                  QStringLiteral("Listen 127.0.0.1:%1\n"
                                 "Listen %2/cups.sock\n"
                                 "LogLevel debug\n"
                                 "MaxLogSize 0\n"
                                 "Browsing No\n"
                                 "WebInterface No\n"
                                 "DefaultAuthType None\n"
                                 "<Policy default>\n"
                                 "  JobPrivateAccess default\n"
                                 "  JobPrivateValues default\n"
                                 "%3"
                                 "  <Limit All>\n"
                                 "    Order Allow,Deny\n"
                                 "    Allow from 127.0.0.1\n"
                                 "  </Limit>\n"
                                 "</Policy>\n")
                      .arg(m_port)
                      .arg(base, policyLimits));

        m_process.setProcessChannelMode(QProcess::MergedChannels);
        // cupsd goes with us, even when the test crashes.
        m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_process.start(cupsd, {QStringLiteral("-f"), QStringLiteral("-c"),
                                base + QStringLiteral("/conf/cupsd.conf"), QStringLiteral("-s"),
                                base + QStringLiteral("/conf/cups-files.conf")});
        if (!m_process.waitForStarted(10000)) {
            why = QStringLiteral("cupsd did not start: %1").arg(m_process.errorString());
            return false;
        }
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        QString probe;
        while (std::chrono::steady_clock::now() < deadline) {
            if (cupsServerAnswers(server(), 500ms, &probe))
                return true;
            // Also notices when cupsd has stopped (there is no event loop to tell us).
            if (m_process.waitForFinished(100)) {
                why = QStringLiteral("cupsd stopped at once: %1 %2")
                          .arg(QString::fromLocal8Bit(m_process.readAll()), logTail());
                return false;
            }
        }
        why = QStringLiteral("cupsd did not answer within 30 s (%1): %2").arg(probe, logTail());
        stop();
        return false;
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    QString server() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    QString folder() const { return m_dir.path(); }

    // Runs a CUPS tool against this server.
    ProgramRun tool(const QString &name, const QStringList &arguments) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("CUPS_SERVER"), server());
        const QString program = findProgram(name);
        if (program.isEmpty()) {
            ProgramRun missing;
            missing.err = QStringLiteral("%1 is not installed").arg(name);
            return missing;
        }
        return spoolertest::run(program, arguments, environment);
    }

    // The client connections cupsd accepted so far.
    int acceptedConnections() const
    {
        QFile log(m_dir.filePath(QStringLiteral("log/error_log")));
        if (!log.open(QIODevice::ReadOnly))
            return -1;
        return int(log.readAll().count("] Accepted from "));
    }

    QString logTail() const
    {
        QFile log(m_dir.filePath(QStringLiteral("log/error_log")));
        if (!log.open(QIODevice::ReadOnly))
            return QStringLiteral("(no error log)");
        const QByteArray text = log.readAll();
        return QString::fromLocal8Bit(text.right(3000));
    }

private:
    static void writeFile(const QString &path, const QString &text)
    {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(text.toUtf8());
    }

    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};

using test::ScopedEnvironment;

} // namespace vn::cupstest
