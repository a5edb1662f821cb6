#pragma once

#include "toolbox/resources/ResourceBundle.h"

#include <QPoint>
#include <QRect>
#include <QSize>

class QFont;
class QWidget;

namespace vn {

// Turns dialog templates into widgets. Every control becomes a child widget of the host that
// carries its control id (property "vnControlId", object name "ctl<id>"), placed by the
// template's dialog-unit geometry converted with the dialog font's base units:
//   LTEXT/RTEXT/CTEXT, Static        QLabel (SS_BITMAP/SS_ICON: a QLabel for a picture)
//   PUSHBUTTON/DEFPUSHBUTTON          QPushButton
//   AUTOCHECKBOX/CHECKBOX             QCheckBox
//   AUTORADIOBUTTON/RADIOBUTTON       QRadioButton
//   GROUPBOX                          QGroupBox (a frame only; controls stay children of the host)
//   EDITTEXT                          QLineEdit (ES_MULTILINE: QPlainTextEdit)
//   COMBOBOX                          QComboBox
//   LISTBOX                           QListWidget
//   SysListView32                     QTreeWidget in report style
//   SysIPAddress32                    IpAddressEdit
//   msctls_progress32                 QProgressBar
//   SysTabControl32                   QTabWidget
// Unknown kinds become a plain QWidget, so that lookups by id still succeed.
class DialogBuilder
{
public:
    // Converts dialog units of `font` to pixels.
    static QRect toPixels(const QRect &dialogUnits, const QFont &font);
    static QSize baseUnits(const QFont &font);

    // Builds the template's controls into `host`, sets the host's font and size (and its window
    // title from the caption when the host is a window). False for an empty template.
    static bool build(QWidget *host, const DialogTemplate &dialog);
};

// The control `controlId` of a built dialog; nullptr when it has none (or of another type).
QWidget *dialogItem(const QWidget *host, int controlId);
template<typename T>
T *dialogItem(const QWidget *host, int controlId)
{
    return qobject_cast<T *>(dialogItem(host, controlId));
}
// The control id of a widget built by DialogBuilder; -1 for any other widget.
int controlId(const QWidget *widget);

} // namespace vn
