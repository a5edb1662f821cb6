#pragma once

#include <QString>
#include <QStringView>

namespace vn {

// A fault found in a resource source, reported as "file:line: error: message".
struct ScriptError
{
    int line = 0; // 1-based; 0 when the fault concerns the whole file
    QString message;
};

// Reads a quoted resource string whose opening quote is at `text[start]` and which ends on the
// same line. Escapes: \r \n \t \\ \" and \uXXXX (pairs of surrogates for characters beyond the
// basic plane). Raw control characters and lone surrogates are refused. On success `value` holds
// the text and `end` the index just past the closing quote; on failure `problem` says why.
bool readScriptString(QStringView text, qsizetype start, QString &value, qsizetype &end,
                      QString &problem);

// Formats a fault the way compilers do, so that editors can jump to it.
QString formatScriptError(const QString &fileName, const ScriptError &error);

} // namespace vn
