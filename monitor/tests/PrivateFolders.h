#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

namespace vn::test {

// Points the runtime folder (mode 0700, as the named objects and the monitor's socket want it)
// and the registry of this process and of the programs it starts into `root`.
inline void usePrivateFolders(const QDir &root)
{
    root.mkpath(QStringLiteral("run"));
    QFile::setPermissions(root.filePath(QStringLiteral("run")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("VN_RUNTIME_DIR", QFile::encodeName(root.filePath(QStringLiteral("run"))));
    qputenv("VN_REGISTRY_DIR", QFile::encodeName(root.filePath(QStringLiteral("registry"))));
}

} // namespace vn::test
