#pragma once

#include <QString>

class QPlainTextEdit;

namespace vn::diag {

// Printer and string-table texts break lines with "\r\n"; a multi-line edit takes "\n".
QString shownLines(QString text);

// Scrolls a result box to its last line.
void scrollToEnd(QPlainTextEdit *box);

} // namespace vn::diag
