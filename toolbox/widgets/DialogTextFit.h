#pragma once

#include "resources/ResourceBundle.h"

#include <QSize>
#include <QString>
#include <QStringList>

#include <vector>

class QWidget;

namespace vn {

// A control of a built dialog whose own text does not fit its rectangle.
struct ClippedText
{
    int controlId = -1;
    QString text;
    QSize needed; // pixels the text needs, with the control's own frame and indicator
    QSize available;
};

// The controls of `host` (built by DialogBuilder) whose current text would be cut: labels
// measured as they wrap (or not), push buttons with their margins, check boxes and radio
// buttons beside their indicator, group boxes by their title, and the items of drop-down lists
// and list views against the box and their column. Check it once the program has set its texts.
std::vector<ClippedText> clippedTexts(const QWidget *host);

// Builds `dialog` with DialogBuilder and checks it as above.
std::vector<ClippedText> clippedTexts(const DialogTemplate &dialog);

// Every dialog template of every language of `bundle`, one line per clipped text
// ("language 1036, dialog 153, control 122 "...": needs 140x13, has 130x13"); empty when all fit.
QStringList clippedTextReport(const ResourceBundle &bundle);

} // namespace vn
