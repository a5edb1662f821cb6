#pragma once

#include "resources/ResourceBundle.h"

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace vn {

class LanguageResources;

// Turns dialog templates into widgets. Every control becomes a child widget of the host that
// carries its control id (property "vnControlId", object name "ctl<id>"), placed by the
// template's dialog-unit geometry converted with the dialog font's base units:
//   LTEXT/RTEXT/CTEXT, Static        QLabel (SS_BITMAP/SS_ICON: a QLabel for a picture, the
//                                    resource id in property "vnResourceId"; SS_ETCHED*/frames:
//                                    a QLabel drawn as a line or frame)
//   PUSHBUTTON/DEFPUSHBUTTON          QPushButton (BS_DEFPUSHBUTTON: default; BS_OWNERDRAW: flat)
//   AUTOCHECKBOX/CHECKBOX             QCheckBox (BS_MULTILINE wraps its text)
//   AUTORADIOBUTTON/RADIOBUTTON       QRadioButton, exclusive within its WS_GROUP run
//   GROUPBOX                          QGroupBox (a frame only; controls stay children of the host)
//   EDITTEXT                          QLineEdit (ES_MULTILINE: QPlainTextEdit)
//   COMBOBOX                          QComboBox (editable unless CBS_DROPDOWNLIST; the template
//                                    height is the drop-down's, the box keeps its own height)
//   LISTBOX                           QListWidget
//   SysListView32                     LinkListView, a QTreeWidget in report style; it draws links
//                                    only once its owner gives it a link column
//   SysTreeView32                     QTreeWidget
//   SysIPAddress32                    IpAddressEdit
//   msctls_progress32                 QProgressBar (0 to 100)
//   msctls_trackbar32                 QSlider
//   SysTabControl32                   QTabWidget
// Unknown kinds become a plain QWidget, so that lookups by id still succeed.
//
// Styles honoured: WS_VISIBLE (absent: hidden), WS_DISABLED, WS_TABSTOP (tab focus), WS_GROUP
// (radio groups), template order as tab order and as stacking order (the first control on top),
// TCS_FOCUSNEVER, BS_DEFPUSHBUTTON, BS_LEFTTEXT, BS_MULTILINE, SS_LEFT/CENTER/RIGHT/
// LEFTNOWORDWRAP/SIMPLE/CENTERIMAGE/NOPREFIX, ES_READONLY, ES_NUMBER, ES_PASSWORD, ES_MULTILINE,
// ES_CENTER/RIGHT, WS_BORDER/WS_EX_CLIENTEDGE (frame), CBS_DROPDOWN vs CBS_DROPDOWNLIST,
// LBS_NOSEL/MULTIPLESEL/EXTENDEDSEL/SORT, LVS_REPORT/NOCOLUMNHEADER/SINGLESEL, PBS_VERTICAL,
// WS_VSCROLL/WS_HSCROLL on edits and lists. A text label labels the next tab stop after it (see
// AccessibleControls.h). Every control also keeps its template style in the properties "vnStyle"
// and "vnExStyle". The host gets "vnDialogId".
class DialogBuilder
{
public:
    // Converts dialog units of `font` to pixels, each edge on its own as the system does (so
    // adjacent controls stay adjacent).
    static QRect toPixels(const QRect &dialogUnits, const QFont &font);
    // Horizontal base unit (average width of the Latin letters) and vertical one (font height).
    static QSize baseUnits(const QFont &font);
    // The template's font: its face at its point size; a face this system lacks ("MS Shell Dlg")
    // becomes DejaVu Sans, or the application font's family, at the same size.
    static QFont dialogFont(const DialogTemplate &dialog);

    // Builds the template's controls into `host`, sets the host's font and size (and its window
    // title from the caption when the host is a window). False for an empty template.
    static bool build(QWidget *host, const DialogTemplate &dialog);
    // Loads template `dialogId` of `resources` and builds it; false when it is missing or empty.
    static bool build(QWidget *host, const LanguageResources &resources, int dialogId);
};

// The control `controlId` of a built dialog (a direct child of `host`); nullptr when it has none
// (or of another type). IDC_STATIC (-1) finds nothing.
QWidget *dialogItem(const QWidget *host, int controlId);
template<typename T>
T *dialogItem(const QWidget *host, int controlId)
{
    return qobject_cast<T *>(dialogItem(host, controlId));
}
// The control id of a widget built by DialogBuilder; -1 for any other widget.
int controlId(const QWidget *widget);

} // namespace vn
