#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace vn::test {

// Sets (or, with a null value, unsets) an environment variable for the scope and puts back what
// was there before.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char *name, const QByteArray &value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_previous(qgetenv(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ScopedEnvironment(const char *name, const QString &value)
        : ScopedEnvironment(name, QFile::encodeName(value))
    {}
    ScopedEnvironment(const char *name, const char *value)
        : ScopedEnvironment(name, QByteArray(value))
    {}
    ~ScopedEnvironment()
    {
        if (m_had)
            qputenv(m_name, m_previous);
        else
            qunsetenv(m_name);
    }
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

private:
    const char *m_name;
    bool m_had;
    QByteArray m_previous;
};

} // namespace vn::test
