/*
 * Builds an IP address control out of four frameless QLineEdit fields and three dot labels inside
 * one widget that paints a single line-edit frame around them. The text of each field is the
 * control's whole state. User edits reach onFieldEdited, every text change reaches changed(), and
 * eventFilter sends the fields' focus and key events back to the control. Values come in through
 * setFields (from the program) or settleField (when the user leaves a field or a range changes),
 * and both clamp to the field's low..high. m_quiet keeps a multi-field update to one changed(),
 * and Field::settled lets fieldChanged fire only for real changes.
 */
#include "toolbox/widgets/IpAddressEdit.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QStyleOptionFrame>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace vn {

namespace {

// True only for a non-empty run of ASCII digits. setText needs this because toInt alone would also
// accept a sign, as in "-1".
bool isDecimal(QStringView text)
{
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

IpAddressEdit::IpAddressEdit(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    auto *layout = new QHBoxLayout(this);
    QStyleOptionFrame option;
    option.initFrom(this);
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
    // One pixel more than the frame on the left and right keeps the digits off the painted frame;
    // paintEvent uses the same PM_DefaultFrameWidth metric.
    layout->setContentsMargins(frame + 1, frame, frame + 1, frame);
    layout->setSpacing(0);
    // One validator, owned by the control, is shared by all four fields. It allows up to three
    // digits and does not check the 0-255 range; settleField does that.
    const auto *digits = new QRegularExpressionValidator(QRegularExpression(u"[0-9]{0,3}"_s), this);
    for (int i = 0; i < kFieldCount; ++i) {
        if (i > 0) {
            auto *dot = new QLabel(u"."_s, this);
            dot->setAlignment(Qt::AlignCenter);
            // The dots keep their own width, and the fields, with Ignored policy and stretch 1,
            // share the rest equally.
            dot->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
            layout->addWidget(dot);
        }
        auto *edit = new QLineEdit(this);
        edit->setFrame(false);
        edit->setAlignment(Qt::AlignCenter);
        edit->setMaxLength(3);
        edit->setValidator(digits);
        // ClickFocus keeps Tab from stopping inside the control; the focus proxy below brings Tab
        // to field 0.
        edit->setFocusPolicy(Qt::ClickFocus);
        edit->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        edit->setObjectName(u"field%1"_s.arg(i));
        // Without the filter, eventFilter would never see the fields' keys and focus changes, so
        // '.', arrow crossing, Backspace, Backtab and settling on focus-out would all stop
        // working.
        edit->installEventFilter(this);
        layout->addWidget(edit, 1);
        // textEdited fires only for user typing, so auto-advance never runs for setText from the
        // program.
        connect(edit, &QLineEdit::textEdited, this, [this, i] { onFieldEdited(i); });
        // textChanged also fires for program writes; setFields raises m_quiet so that it emits one
        // changed() itself instead of one per field.
        connect(edit, &QLineEdit::textChanged, this, [this] {
            if (m_quiet == 0)
                Q_EMIT changed();
        });
        m_fields[std::size_t(i)].edit = edit;
    }
    // Tabbing into the control lands in the first field; the fields themselves are no tab stops.
    setFocusProxy(m_fields[0].edit);
}

IpAddressEdit::~IpAddressEdit() = default;

std::uint32_t IpAddressEdit::address() const
{
    std::uint32_t address = 0;
    for (int i = 0; i < kFieldCount; ++i)
        address = (address << 8) | std::uint32_t(fieldValue(i));
    return address;
}

void IpAddressEdit::setAddress(std::uint32_t address)
{
    std::array<int, kFieldCount> values{};
    // Fills the fields from the last one, taking the low byte each time, so 0xC0A80102 gives {192,
    // 168, 1, 2}. setFields then clamps each value to its field's range.
    for (int i = kFieldCount - 1; i >= 0; --i) {
        values[std::size_t(i)] = int(address & 0xFF);
        address >>= 8;
    }
    setFields(values);
}

QString IpAddressEdit::text() const
{
    return u"%1.%2.%3.%4"_s.arg(fieldValue(0))
        .arg(fieldValue(1))
        .arg(fieldValue(2))
        .arg(fieldValue(3));
}

bool IpAddressEdit::setText(const QString &dotted)
{
    const QList<QStringView> parts = QStringView(dotted).split(u'.');
    if (parts.size() != kFieldCount)
        return false;
    std::array<int, kFieldCount> values{};
    for (int i = 0; i < kFieldCount; ++i) {
        const QStringView part = parts[i];
        if (!isDecimal(part) || part.size() > 3)
            return false;
        const int value = part.toInt();
        if (value > 255)
            return false;
        values[std::size_t(i)] = value;
    }
    setFields(values);
    return true;
}

void IpAddressEdit::clear()
{
    // -1 is setFields' mark for a blank field.
    setFields({-1, -1, -1, -1});
}

bool IpAddressEdit::isBlank() const
{
    return filledFieldCount() == 0;
}

int IpAddressEdit::filledFieldCount() const
{
    return int(std::count_if(m_fields.begin(), m_fields.end(),
                             [](const Field &f) { return !f.edit->text().isEmpty(); }));
}

int IpAddressEdit::fieldValue(int field) const
{
    if (field < 0 || field >= kFieldCount)
        return -1;
    // Also reports 0 for a blank field, so only the -1 for a bad index tells the two apart from an
    // out-of-range call.
    return m_fields[std::size_t(field)].edit->text().toInt(); // blank gives 0
}

bool IpAddressEdit::setRange(int field, int low, int high)
{
    // All checks come before any write, so a refused call changes nothing.
    if (field < 0 || field >= kFieldCount || low < 0 || high > 255 || low > high)
        return false;
    Field &f = m_fields[std::size_t(field)];
    f.low = low;
    f.high = high;
    // Clamps the current text to the new range at once; this can rewrite the field and emit
    // fieldChanged.
    settleField(field);
    return true;
}

int IpAddressEdit::rangeLow(int field) const
{
    return field >= 0 && field < kFieldCount ? m_fields[std::size_t(field)].low : -1;
}

int IpAddressEdit::rangeHigh(int field) const
{
    return field >= 0 && field < kFieldCount ? m_fields[std::size_t(field)].high : -1;
}

void IpAddressEdit::setFieldFocus(int field)
{
    // An out-of-range number picks the first blank field, or field 0 when all four are filled.
    if (field < 0 || field >= kFieldCount) {
        field = 0;
        for (int i = 0; i < kFieldCount; ++i) {
            if (m_fields[std::size_t(i)].edit->text().isEmpty()) {
                field = i;
                break;
            }
        }
    }
    moveToField(field, true, false);
}

QLineEdit *IpAddressEdit::fieldEdit(int field) const
{
    return field >= 0 && field < kFieldCount ? m_fields[std::size_t(field)].edit : nullptr;
}

int IpAddressEdit::fieldOf(const QObject *object) const
{
    for (int i = 0; i < kFieldCount; ++i) {
        if (m_fields[std::size_t(i)].edit == object)
            return i;
    }
    return -1;
}

void IpAddressEdit::moveToField(int field, bool selectAll, bool atEnd)
{
    QLineEdit *edit = m_fields[std::size_t(field)].edit;
    edit->setFocus(Qt::OtherFocusReason);
    if (selectAll)
        edit->selectAll();
    else
        edit->setCursorPosition(atEnd ? int(edit->text().size()) : 0);
}

// Called when a field is left, completed, or its range changes. A blank field stays blank and
// reports -1. Otherwise the value is clamped and written back in canonical form, e.g. "300" in
// 0-255 becomes "255" and "007" becomes "7". fieldChanged fires only when this text differs from
// the last settled one, so leaving a field unchanged is silent.
void IpAddressEdit::settleField(int field)
{
    Field &f = m_fields[std::size_t(field)];
    const QString text = f.edit->text();
    QString settled;
    int value = -1;
    if (!text.isEmpty()) {
        value = std::clamp(text.toInt(), f.low, f.high);
        settled = QString::number(value);
        if (settled != text)
            f.edit->setText(settled);
    }
    if (settled != f.settled) {
        f.settled = settled;
        Q_EMIT fieldChanged(field, value);
    }
}

void IpAddressEdit::setFields(const std::array<int, kFieldCount> &values)
{
    bool differs = false;
    ++m_quiet;
    for (int i = 0; i < kFieldCount; ++i) {
        Field &f = m_fields[std::size_t(i)];
        const int value = values[std::size_t(i)];
        // A negative value blanks the field; others are clamped as settleField would, e.g. 300
        // becomes 255 under the default range.
        const QString text =
            value < 0 ? QString() : QString::number(std::clamp(value, f.low, f.high));
        differs = differs || text != f.edit->text();
        f.edit->setText(text);
        // Program-set text counts as settled, so the next focus-out reports fieldChanged only if
        // the user then changes it. setFields itself never emits fieldChanged.
        f.settled = text;
    }
    --m_quiet;
    // changed() fires once, and only when some field's text actually changed; setting the same
    // address again is silent.
    if (differs)
        Q_EMIT changed();
}

void IpAddressEdit::onFieldEdited(int field)
{
    QLineEdit *edit = m_fields[std::size_t(field)].edit;
    // The third digit completes a field: it is settled and the next one takes over.
    if (edit->text().size() == 3 && edit->cursorPosition() == 3) {
        settleField(field);
        if (field + 1 < kFieldCount)
            moveToField(field + 1, true, false);
    }
}

void IpAddressEdit::focusPreviousControl()
{
    // Walks back through the focus chain, skipping the control's own fields and other windows, and
    // stops after a full loop back to this control. It takes the first enabled, visible widget
    // that accepts Tab focus; if none is found the focus stays where it is.
    for (QWidget *w = previousInFocusChain(); w && w != this; w = w->previousInFocusChain()) {
        if (isAncestorOf(w) || w->isWindow())
            continue;
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(window())) {
            w->setFocus(Qt::BacktabFocusReason);
            return;
        }
    }
}

bool IpAddressEdit::eventFilter(QObject *watched, QEvent *event)
{
    // Events of objects that are not one of the four fields go to the base class.
    const int field = fieldOf(watched);
    if (field < 0)
        return QWidget::eventFilter(watched, event);
    QLineEdit *edit = m_fields[std::size_t(field)].edit;
    if (event->type() == QEvent::FocusOut) {
        // Leaving a field by any means (click, Tab, moving to another field) clamps and normalises
        // it.
        settleField(field);
        update(); // the frame shows whether the control has the focus
        return false;
    }
    if (event->type() == QEvent::FocusIn) {
        update();
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    // A selection counts as neither start nor end, so with the text selected the keys act inside
    // the field.
    const bool atStart = edit->cursorPosition() == 0 && !edit->hasSelectedText();
    const bool atEnd = edit->cursorPosition() == edit->text().size() && !edit->hasSelectedText();
    switch (key->key()) {
    case Qt::Key_Period:
    case Qt::Key_Space:
        // An empty field or the last field keeps the focus; the key is swallowed either way.
        if (!edit->text().isEmpty() && field + 1 < kFieldCount) {
            settleField(field);
            moveToField(field + 1, true, false);
        }
        return true; // never typed into a field
    case Qt::Key_Left:
        // Only a plain Left crosses; with Shift it keeps extending the selection inside the field.
        if (atStart && field > 0 && key->modifiers() == Qt::NoModifier) {
            moveToField(field - 1, false, true);
            return true;
        }
        return false;
    case Qt::Key_Right:
        if (atEnd && field + 1 < kFieldCount && key->modifiers() == Qt::NoModifier) {
            moveToField(field + 1, false, false);
            return true;
        }
        return false;
    case Qt::Key_Backspace:
        if (atStart && field > 0) {
            // Moves to the end of the previous field without deleting anything there.
            moveToField(field - 1, false, true);
            return true;
        }
        return false;
    case Qt::Key_Backtab:
        focusPreviousControl();
        return true;
    default:
        return false;
    }
}

void IpAddressEdit::paintEvent(QPaintEvent *)
{
    // One line-edit frame around all four fields.
    QPainter painter(this);
    QStyleOptionFrame option;
    option.initFrom(this);
    option.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    // The frame shows focus while any child field holds it, because the control itself never keeps
    // the focus; FocusIn and FocusOut in eventFilter trigger the repaint.
    if (isAncestorOf(QApplication::focusWidget()))
        option.state |= QStyle::State_HasFocus;
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, this);
}

} // namespace vn
