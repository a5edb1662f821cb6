#pragma once

#include <functional>

class QLabel;
class QString;
class QWidget;

namespace vn {

// Sets the window text of any control a dialog template produces. A text label hands its text
// on to the control it labels (see setLabelledControl): with a "&" mnemonic the label becomes
// that control's buddy, without one it is nobody's buddy; either way a labelled control with no
// text of its own is announced by the label's text.
bool setControlText(QWidget *control, const QString &text);

// Records that `label` labels `control` (the dialog builder does it from the template order)
// and applies the label's current text as setControlText would.
void setLabelledControl(QLabel *label, QWidget *control);

// A widget that takes the focus (on background clicks) without ever being announced.
void makeQuietFocusTarget(QWidget *widget);

// Lets a label act as a link: Tab reaches it, Enter or Space follows it, and assistive
// technology sees a link with a press action. The label owns `follow`.
void makeLabelLink(QLabel *label, std::function<void()> follow);

// Makes a widget that follows its own keys and clicks known to assistive technology as a link
// named `name`, whose press action calls `press`.
void makeAccessibleLink(QWidget *link, const QString &name, std::function<void()> press);

// Makes etched lines known to assistive technology as separators; the dialog builder calls it.
void installAccessibleControls();

// `text` with its "&" mnemonic markers resolved, as a label without a buddy must show it.
QString withoutMnemonics(const QString &text);

// True when `name` would tell a listener nothing: empty, or nothing but digits.
bool isMeaninglessAccessibleName(const QString &name);

} // namespace vn
