#pragma once

#include <QString>

namespace vn {

// The user's runtime folder for named objects and window sockets: VN_RUNTIME_DIR, else
// $XDG_RUNTIME_DIR/varnel, else /tmp/varnel-<uid>. Created with mode 0700 when missing; refused
// (empty, with `error`) when it is not a folder of this user or others may write into it, since
// then they could plant or remove our files; one of ours that others may only read is closed.
QString userRuntimeDirectory(QString *error = nullptr);

// `path` as a private folder of this user, created (with missing parents) when needed; the same
// checks as above.
bool ensurePrivateDirectory(const QString &path, QString *error);

} // namespace vn
