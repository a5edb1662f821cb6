#pragma once

// Finding and running the programs the registry and named-object tests start.

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace vn::testsupport {

// A program built next to the tests: VN_BIN_DIR, else the folder of this test binary.
inline QString builtProgram(const QString &name)
{
    QString folder = qEnvironmentVariable("VN_BIN_DIR");
    if (folder.isEmpty() || !QFileInfo::exists(folder + u'/' + name))
        folder =
            QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', 0, -2);
    return folder + u'/' + name;
}

// Environment for a child that uses `registryDir` and `runtimeDir`.
inline QProcessEnvironment childEnvironment(const QString &registryDir, const QString &runtimeDir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!registryDir.isEmpty())
        env.insert(QStringLiteral("VN_REGISTRY_DIR"), registryDir);
    if (!runtimeDir.isEmpty())
        env.insert(QStringLiteral("VN_RUNTIME_DIR"), runtimeDir);
    return env;
}

// Reads one line of the child's standard output, waiting at most `ms`.
inline QByteArray readLine(QProcess &process, int ms = 10000)
{
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(ms))
            return process.canReadLine() ? process.readLine().trimmed() : QByteArray();
    }
    return process.readLine().trimmed();
}

struct RunResult
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs a program to its end (argument list, no shell).
inline RunResult runProgram(const QString &program, const QStringList &args,
                            const QProcessEnvironment &env, const QByteArray &input = {})
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, args);
    RunResult result;
    if (!process.waitForStarted(10000)) {
        result.err = process.errorString().toUtf8();
        return result;
    }
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(5000);
        result.err = "timed out";
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

} // namespace vn::testsupport
