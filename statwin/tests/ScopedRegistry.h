#pragma once

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <optional>

namespace vn::statwin::test {

// Points every registry of this process (the tests' and the loaded libraries' own copies, which
// read VN_REGISTRY_DIR on every use) at an empty folder of its own for its lifetime, so that no
// other shard of the suite writes under it.
class ScopedRegistry
{
public:
    ScopedRegistry()
    {
        if (qEnvironmentVariableIsSet("VN_REGISTRY_DIR"))
            m_previous = qgetenv("VN_REGISTRY_DIR");
        qputenv("VN_REGISTRY_DIR", QFile::encodeName(m_folder.path()));
    }
    ~ScopedRegistry()
    {
        if (m_previous)
            qputenv("VN_REGISTRY_DIR", *m_previous);
        else
            qunsetenv("VN_REGISTRY_DIR");
    }
    ScopedRegistry(const ScopedRegistry &) = delete;
    ScopedRegistry &operator=(const ScopedRegistry &) = delete;

    QString folder() const { return m_folder.path(); }

private:
    QTemporaryDir m_folder;
    std::optional<QByteArray> m_previous;
};

} // namespace vn::statwin::test
