/*
 * Fits printer text to a plain-text edit by turning each \r\n, then each lone \r, into \n, so a
 * pair gives one break, and scrolls a box to its end.
 */
#include "toolbox/pages/diag/DiagText.h"

#include <QPlainTextEdit>
#include <QScrollBar>

namespace vn::diag {

QString shownLines(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

void scrollToEnd(QPlainTextEdit *box)
{
    if (box)
        box->verticalScrollBar()->setValue(box->verticalScrollBar()->maximum());
}

} // namespace vn::diag
