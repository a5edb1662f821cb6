#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

namespace vn::testing {

// The Qt application object the window tests need; created once per test process.
inline QCoreApplication &coreApplication()
{
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "vnplatform_tests";
        static char *argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
    }
    return *QCoreApplication::instance();
}

// The folder of the built programs: VN_BIN_DIR, else the test's own folder.
inline QString binaryDirectory()
{
    const QString configured = qEnvironmentVariable("VN_BIN_DIR");
    if (!configured.isEmpty())
        return configured;
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).path();
}

// A private runtime folder for one test, so that tests running side by side never see each
// other's windows. Child processes inherit it through VN_RUNTIME_DIR.
class ScopedRuntimeDirectory
{
public:
    ScopedRuntimeDirectory()
        : m_previous(qgetenv("VN_RUNTIME_DIR"))
        , m_hadPrevious(qEnvironmentVariableIsSet("VN_RUNTIME_DIR"))
    {
        qputenv("VN_RUNTIME_DIR", QFile::encodeName(path()));
    }
    ~ScopedRuntimeDirectory()
    {
        if (m_hadPrevious)
            qputenv("VN_RUNTIME_DIR", m_previous);
        else
            qunsetenv("VN_RUNTIME_DIR");
    }
    ScopedRuntimeDirectory(const ScopedRuntimeDirectory &) = delete;
    ScopedRuntimeDirectory &operator=(const ScopedRuntimeDirectory &) = delete;

    QString path() const { return m_directory.path() + QStringLiteral("/run"); }

private:
    QTemporaryDir m_directory;
    QByteArray m_previous;
    bool m_hadPrevious;
};

} // namespace vn::testing
