/*
 * Builds Qt child widgets of a host from a dialog template: each control's class name, style bits,
 * rectangle in dialog units, text and id. build sets the host's font and size, then for every
 * control calls makeControl, which dispatches on the class name, converts the rectangle to pixels
 * and sets focus, enabled and visible state from the style bits. It also collects radio buttons
 * into one QButtonGroup per WS_GROUP run with hand-made exclusivity, and records text labels. Once
 * all controls exist it reverses their stacking and binds each text label to the next tab stop via
 * setLabelledControl. Controls are later found through the "ctl<id>" object name (dialogItem) and
 * the id property (controlId).
 */
#include "toolbox/widgets/DialogBuilder.h"

#include "resources/LanguageResources.h"
#include "toolbox/widgets/AccessibleControls.h"
#include "toolbox/widgets/IpAddressEdit.h"
#include "toolbox/widgets/LinkListView.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>

#include <cmath>
#include <cstdint>
#include <map>
#include <set>

using namespace Qt::StringLiterals;

namespace vn {

namespace {

// Warnings are on by default; the debug message about unknown classes shows only when the category
// is enabled.
Q_LOGGING_CATEGORY(lcDialogs, "vn.dialogs", QtWarningMsg)

const char *const kIdProperty = "vnControlId";

// Window style bits the builder looks at (the values the template compiler stores).
constexpr std::uint32_t WS_VISIBLE = 0x10000000;
constexpr std::uint32_t WS_DISABLED = 0x08000000;
constexpr std::uint32_t WS_BORDER = 0x00800000;
constexpr std::uint32_t WS_VSCROLL = 0x00200000;
constexpr std::uint32_t WS_HSCROLL = 0x00100000;
constexpr std::uint32_t WS_GROUP = 0x00020000;
constexpr std::uint32_t WS_TABSTOP = 0x00010000;
constexpr std::uint32_t WS_EX_CLIENTEDGE = 0x00000200;
constexpr std::uint32_t WS_EX_STATICEDGE = 0x00020000;

// The *_TYPEMASK values cut out an enumerated type field in the low bits, compared as a whole; the
// other constants are single flags tested with "&".
constexpr std::uint32_t SS_TYPEMASK = 0x001F;
constexpr std::uint32_t SS_CENTER = 0x0001;
constexpr std::uint32_t SS_RIGHT = 0x0002;
constexpr std::uint32_t SS_ICON = 0x0003;
constexpr std::uint32_t SS_BLACKRECT = 0x0004;
constexpr std::uint32_t SS_WHITEFRAME = 0x0009;
constexpr std::uint32_t SS_SIMPLE = 0x000B;
constexpr std::uint32_t SS_LEFTNOWORDWRAP = 0x000C;
constexpr std::uint32_t SS_BITMAP = 0x000E;
constexpr std::uint32_t SS_ETCHEDHORZ = 0x0010;
constexpr std::uint32_t SS_ETCHEDVERT = 0x0011;
constexpr std::uint32_t SS_ETCHEDFRAME = 0x0012;
constexpr std::uint32_t SS_NOPREFIX = 0x0080;
constexpr std::uint32_t SS_CENTERIMAGE = 0x0200;
constexpr std::uint32_t SS_SUNKEN = 0x1000;

constexpr std::uint32_t BS_TYPEMASK = 0x000F;
constexpr std::uint32_t BS_DEFPUSHBUTTON = 0x0001;
constexpr std::uint32_t BS_CHECKBOX = 0x0002;
constexpr std::uint32_t BS_AUTOCHECKBOX = 0x0003;
constexpr std::uint32_t BS_RADIOBUTTON = 0x0004;
constexpr std::uint32_t BS_3STATE = 0x0005;
constexpr std::uint32_t BS_AUTO3STATE = 0x0006;
constexpr std::uint32_t BS_GROUPBOX = 0x0007;
constexpr std::uint32_t BS_AUTORADIOBUTTON = 0x0009;
constexpr std::uint32_t BS_OWNERDRAW = 0x000B;
constexpr std::uint32_t BS_LEFTTEXT = 0x0020;
constexpr std::uint32_t BS_MULTILINE = 0x2000;
constexpr std::uint32_t BS_FLAT = 0x8000;

constexpr std::uint32_t ES_CENTER = 0x0001;
constexpr std::uint32_t ES_RIGHT = 0x0002;
constexpr std::uint32_t ES_MULTILINE = 0x0004;
constexpr std::uint32_t ES_PASSWORD = 0x0020;
constexpr std::uint32_t ES_AUTOHSCROLL = 0x0080;
constexpr std::uint32_t ES_READONLY = 0x0800;
constexpr std::uint32_t ES_NUMBER = 0x2000;

constexpr std::uint32_t CBS_TYPEMASK = 0x0003;
constexpr std::uint32_t CBS_DROPDOWNLIST = 0x0003;

constexpr std::uint32_t LBS_SORT = 0x0002;
constexpr std::uint32_t LBS_MULTIPLESEL = 0x0008;
constexpr std::uint32_t LBS_EXTENDEDSEL = 0x0800;
constexpr std::uint32_t LBS_NOSEL = 0x4000;

constexpr std::uint32_t LVS_TYPEMASK = 0x0003;
constexpr std::uint32_t LVS_REPORT = 0x0001;
constexpr std::uint32_t LVS_SINGLESEL = 0x0004;
constexpr std::uint32_t LVS_NOCOLUMNHEADER = 0x4000;

constexpr std::uint32_t PBS_VERTICAL = 0x0004;

constexpr std::uint32_t TCS_FOCUSNEVER = 0x8000;

// Check boxes and radio buttons whose text wraps within the control (BS_MULTILINE), the box
// centred vertically as the system draws them; the whole control answers clicks.
template<typename Base, QStyle::PrimitiveElement Indicator, QStyle::SubElement IndicatorRect,
         QStyle::PixelMetric Spacing>
class WrappingButton : public Base
{
public:
    using Base::Base;

protected:
    // The indicator keeps the style's size but is centred vertically in the whole control, and the
    // text wraps in the width left of it. Example: a control 30 high with a 13-high box puts the
    // box at top (30 - 13) / 2 = 8.
    void paintEvent(QPaintEvent *) override
    {
        QStylePainter painter(this);
        QStyleOptionButton option;
        this->initStyleOption(&option);
        QRect box = this->style()->subElementRect(IndicatorRect, &option, this);
        box.moveTop((this->height() - box.height()) / 2);
        QStyleOptionButton boxOption = option;
        boxOption.rect = box;
        painter.drawPrimitive(Indicator, boxOption);
        QRect textRect = this->rect();
        // The text starts one pixel past the indicator's right edge plus the style's label
        // spacing.
        textRect.setLeft(box.right() + 1 + this->style()->pixelMetric(Spacing, &option, this));
        // The mnemonic underline is drawn or hidden as the style hints, like ordinary buttons.
        const int mnemonic = this->style()->styleHint(QStyle::SH_UnderlineShortcut, &option, this)
                                 ? Qt::TextShowMnemonic
                                 : Qt::TextHideMnemonic;
        painter.drawItemText(
            textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap | mnemonic,
            this->palette(), this->isEnabled(), this->text(), QPalette::WindowText);
        if (this->hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            // The focus rectangle surrounds only the text area.
            focus.rect = textRect;
            painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
        }
    }
    // The whole control, wrapped text included, toggles on a click.
    bool hitButton(const QPoint &pos) const override { return this->rect().contains(pos); }
};

using WrappingCheckBox =
    WrappingButton<QCheckBox, QStyle::PE_IndicatorCheckBox, QStyle::SE_CheckBoxIndicator,
                   QStyle::PM_CheckBoxLabelSpacing>;

// Radio buttons are made exclusive per template group by the builder, not by Qt's per-parent
// rule; a click only ever checks, and the program may clear a whole group.
template<typename Base>
class GroupedRadio : public Base
{
public:
    using Base::Base;

protected:
    void nextCheckState() override
    {
        // A click on a checked button leaves it checked; only the program can uncheck it, which
        // lets it clear a whole group.
        if (!this->isChecked())
            this->setChecked(true);
    }
};

using RadioButton = GroupedRadio<QRadioButton>;
using WrappingRadioButton = GroupedRadio<
    WrappingButton<QRadioButton, QStyle::PE_IndicatorRadioButton, QStyle::SE_RadioButtonIndicator,
                   QStyle::PM_RadioButtonLabelSpacing>>;

int mulDiv(int value, int numerator, int denominator)
{
    // Computed in double and rounded half away from zero, so the product cannot overflow int.
    // Example: mulDiv(7, 6, 4) = 10.5, giving 11.
    return int(std::lround(double(value) * numerator / denominator));
}

bool hasFrame(const DialogControl &c)
{
    // A border or either edged extended style gives scrolling and edit controls a frame.
    return (c.style & WS_BORDER) || (c.exStyle & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE));
}

QWidget *makeStatic(QWidget *host, const DialogControl &c)
{
    auto *label = new QLabel(host);
    label->setTextFormat(Qt::PlainText);
    // No focus marks a label as never being a tab stop for build's label binding.
    label->setFocusPolicy(Qt::NoFocus);
    const std::uint32_t type = c.style & SS_TYPEMASK;
    if (type == SS_ICON || type == SS_BITMAP) {
        // The picture comes from the bitmap resources; the text names it.
        bool ok = false;
        const int resourceId = c.text.toInt(&ok);
        // No picture is loaded here: the numeric text is kept as the resource id, or -1 when the
        // text is not a number.
        label->setProperty("vnResourceId", ok ? resourceId : -1);
        label->setAlignment((c.style & SS_CENTERIMAGE) ? Qt::AlignCenter
                                                       : Qt::AlignLeft | Qt::AlignTop);
        return label;
    }
    if (type == SS_ETCHEDHORZ) {
        label->setFrameStyle(QFrame::HLine | QFrame::Sunken);
        return label;
    }
    if (type == SS_ETCHEDVERT) {
        label->setFrameStyle(QFrame::VLine | QFrame::Sunken);
        return label;
    }
    // Black, gray and white rectangles and frames (the range between the two constants) and the
    // etched frame all draw as a sunken box without text.
    if (type == SS_ETCHEDFRAME || (type >= SS_BLACKRECT && type <= SS_WHITEFRAME)) {
        label->setFrameStyle(QFrame::Box | QFrame::Sunken);
        return label;
    }
    Qt::Alignment horizontal = Qt::AlignLeft;
    if (type == SS_CENTER)
        horizontal = Qt::AlignHCenter;
    else if (type == SS_RIGHT)
        horizontal = Qt::AlignRight;
    label->setAlignment(horizontal |
                        ((c.style & SS_CENTERIMAGE) ? Qt::AlignVCenter : Qt::AlignTop));
    // Every text type wraps except SS_SIMPLE and SS_LEFTNOWORDWRAP.
    label->setWordWrap(type != SS_SIMPLE && type != SS_LEFTNOWORDWRAP);
    if (c.style & SS_SUNKEN)
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setText(c.text);
    return label;
}

QWidget *makeButton(QWidget *host, const DialogControl &c)
{
    const std::uint32_t type = c.style & BS_TYPEMASK;
    const bool multiline = c.style & BS_MULTILINE;
    switch (type) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE: {
        // The wrapping variants always draw the indicator on the left, so a left-text button uses
        // the plain widget mirrored with right-to-left layout instead.
        QCheckBox *box = multiline && !(c.style & BS_LEFTTEXT) ? new WrappingCheckBox(c.text, host)
                                                               : new QCheckBox(c.text, host);
        box->setTristate(type == BS_3STATE || type == BS_AUTO3STATE);
        if (c.style & BS_LEFTTEXT)
            box->setLayoutDirection(Qt::RightToLeft);
        return box;
    }
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON: {
        QRadioButton *radio =
            multiline && !(c.style & BS_LEFTTEXT)
                ? static_cast<QRadioButton *>(new WrappingRadioButton(c.text, host))
                : new RadioButton(c.text, host);
        // Qt's per-parent exclusivity is turned off; build makes each template group exclusive.
        radio->setAutoExclusive(false);
        if (c.style & BS_LEFTTEXT)
            radio->setLayoutDirection(Qt::RightToLeft);
        return radio;
    }
    case BS_GROUPBOX: {
        auto *group = new QGroupBox(c.text, host);
        group->setFocusPolicy(Qt::NoFocus);
        group->setFlat(c.style & BS_FLAT);
        // A frame only: the controls inside it are its siblings and must stay clickable.
        group->setAttribute(Qt::WA_TransparentForMouseEvents);
        return group;
    }
    // Push buttons and any type not listed above; owner-drawn buttons are shown flat.
    default: {
        auto *button = new QPushButton(c.text, host);
        button->setDefault(type == BS_DEFPUSHBUTTON);
        button->setFlat(type == BS_OWNERDRAW || (c.style & BS_FLAT));
        return button;
    }
    }
}

QWidget *makeEdit(QWidget *host, const DialogControl &c)
{
    if (c.style & ES_MULTILINE) {
        auto *edit = new QPlainTextEdit(host);
        edit->setPlainText(c.text);
        edit->setReadOnly(c.style & ES_READONLY);
        edit->setFrameShape(hasFrame(c) ? QFrame::StyledPanel : QFrame::NoFrame);
        // A multi-line edit wraps unless it scrolls horizontally or auto-scrolls.
        const bool wraps = !(c.style & (WS_HSCROLL | ES_AUTOHSCROLL));
        edit->setLineWrapMode(wraps ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
        edit->setVerticalScrollBarPolicy((c.style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded
                                                                : Qt::ScrollBarAlwaysOff);
        edit->setHorizontalScrollBarPolicy((c.style & WS_HSCROLL) ? Qt::ScrollBarAsNeeded
                                                                  : Qt::ScrollBarAlwaysOff);
        return edit;
    }
    auto *edit = new QLineEdit(c.text, host);
    edit->setReadOnly(c.style & ES_READONLY);
    edit->setFrame(hasFrame(c));
    if (c.style & ES_PASSWORD)
        edit->setEchoMode(QLineEdit::Password);
    if (c.style & ES_NUMBER)
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9]*"_s), edit));
    // The low two bits choose the alignment: 0 left (Qt's default), ES_CENTER or ES_RIGHT.
    if ((c.style & 0x3) == ES_CENTER)
        edit->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    else if ((c.style & 0x3) == ES_RIGHT)
        edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return edit;
}

QWidget *makeComboBox(QWidget *host, const DialogControl &c)
{
    auto *combo = new QComboBox(host);
    // Only the drop-down-list type stays non-editable, and it starts without items; simple and
    // drop-down boxes show the template text as their edit text.
    if ((c.style & CBS_TYPEMASK) != CBS_DROPDOWNLIST) {
        combo->setEditable(true);
        // Typing must neither add items nor complete to one.
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setCompleter(nullptr);
        combo->setEditText(c.text);
    }
    return combo;
}

QWidget *makeListBox(QWidget *host, const DialogControl &c)
{
    auto *list = new QListWidget(host);
    // When several bits are set, no-selection wins, then extended, then multiple; otherwise single
    // selection.
    if (c.style & LBS_NOSEL)
        list->setSelectionMode(QAbstractItemView::NoSelection);
    else if (c.style & LBS_EXTENDEDSEL)
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    else if (c.style & LBS_MULTIPLESEL)
        list->setSelectionMode(QAbstractItemView::MultiSelection);
    else
        list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSortingEnabled(c.style & LBS_SORT);
    list->setFrameShape(hasFrame(c) ? QFrame::StyledPanel : QFrame::NoFrame);
    list->setVerticalScrollBarPolicy((c.style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded
                                                            : Qt::ScrollBarAlwaysOff);
    return list;
}

QWidget *makeListView(QWidget *host, const DialogControl &c)
{
    auto *view = new LinkListView(host);
    view->setSelectionMode((c.style & LVS_SINGLESEL) ? QAbstractItemView::SingleSelection
                                                     : QAbstractItemView::ExtendedSelection);
    // Headers show only in report mode without LVS_NOCOLUMNHEADER.
    view->setHeaderHidden((c.style & LVS_TYPEMASK) != LVS_REPORT || (c.style & LVS_NOCOLUMNHEADER));
    view->setFrameShape(hasFrame(c) ? QFrame::StyledPanel : QFrame::NoFrame);
    return view;
}

QWidget *makeControl(QWidget *host, const DialogControl &c)
{
    const QString &cls = c.className;
    // Class names are compared exactly, case included; an unknown class becomes an empty QWidget.
    if (cls == u"Static")
        return makeStatic(host, c);
    if (cls == u"Button")
        return makeButton(host, c);
    if (cls == u"Edit")
        return makeEdit(host, c);
    if (cls == u"ComboBox")
        return makeComboBox(host, c);
    if (cls == u"ListBox")
        return makeListBox(host, c);
    if (cls == u"SysListView32")
        return makeListView(host, c);
    if (cls == u"SysTreeView32") {
        auto *tree = new QTreeWidget(host);
        tree->setHeaderHidden(true);
        return tree;
    }
    if (cls == u"SysIPAddress32")
        return new IpAddressEdit(host);
    if (cls == u"msctls_progress32") {
        auto *bar = new QProgressBar(host);
        // A progress bar runs from 0 to 100, starts empty and shows no percentage text.
        bar->setRange(0, 100);
        bar->setValue(0);
        bar->setTextVisible(false);
        bar->setOrientation((c.style & PBS_VERTICAL) ? Qt::Vertical : Qt::Horizontal);
        return bar;
    }
    if (cls == u"msctls_trackbar32")
        return new QSlider(Qt::Horizontal, host);
    if (cls == u"SysTabControl32")
        return new QTabWidget(host);
    qCDebug(lcDialogs) << "control" << c.id << "of class" << cls << "is built as a plain widget";
    return new QWidget(host);
}

bool isTextLabel(const QWidget *w, const DialogControl &c)
{
    if (!qobject_cast<const QLabel *>(w))
        return false;
    const std::uint32_t type = c.style & SS_TYPEMASK;
    // Only the left, centre, right, simple and no-wrap types carry text; pictures, rectangles,
    // frames and lines are not text labels.
    return type <= SS_RIGHT || type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP;
}

} // namespace

QSize DialogBuilder::baseUnits(const QFont &font)
{
    const QFontMetrics metrics(font);
    // The average width of the 52 Latin letters, rounded, and the font's full height.
    const int letters =
        metrics.horizontalAdvance(u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"_s);
    // The horizontal unit is the average letter width rounded to the nearest integer: (total / 26
    // + 1) / 2 halves the width of two letters. Example: total 338 gives 13, then (13 + 1) / 2 =
    // 7, for an average of 6.5.
    return QSize((letters / 26 + 1) / 2, metrics.height());
}

QRect DialogBuilder::toPixels(const QRect &dialogUnits, const QFont &font)
{
    const QSize base = baseUnits(font);
    // A horizontal unit is a quarter of the base width, a vertical unit an eighth of the base
    // height. Both edges are converted and the size is taken from their difference, so adjacent
    // controls meet without rounding gaps. Example with base (6, 13): x 7 gives 10.5 → 11, the
    // right edge 57 gives 85.5 → 86, width 75.
    const int left = mulDiv(dialogUnits.x(), base.width(), 4);
    const int top = mulDiv(dialogUnits.y(), base.height(), 8);
    const int right = mulDiv(dialogUnits.x() + dialogUnits.width(), base.width(), 4);
    const int bottom = mulDiv(dialogUnits.y() + dialogUnits.height(), base.height(), 8);
    return QRect(left, top, right - left, bottom - top);
}

QFont DialogBuilder::dialogFont(const DialogTemplate &dialog)
{
    QString family = dialog.fontName;
    // A missing or absent family falls back to DejaVu Sans, then the application's font; a size of
    // zero or less becomes 8 points.
    if (family.isEmpty() || !QFontDatabase::hasFamily(family)) {
        family = QFontDatabase::hasFamily(u"DejaVu Sans"_s) ? u"DejaVu Sans"_s
                                                            : QApplication::font().family();
    }
    QFont font(family);
    font.setPointSize(dialog.fontPointSize > 0 ? dialog.fontPointSize : 8);
    return font;
}

bool DialogBuilder::build(QWidget *host, const DialogTemplate &dialog)
{
    // Fails for a null host or a template with neither controls nor a size.
    if (!host || (dialog.controls.empty() && dialog.rect.isEmpty()))
        return false;
    installAccessibleControls();
    const QFont font = dialogFont(dialog);
    host->setFont(font);
    host->setProperty("vnDialogId", dialog.id);
    // Only the template's size is used; its position is ignored.
    host->resize(toPixels(QRect(QPoint(0, 0), dialog.rect.size()), font).size());
    if (host->isWindow() && !dialog.caption.isEmpty())
        host->setWindowTitle(dialog.caption);

    std::vector<std::pair<QLabel *, std::size_t>> textLabels;
    std::map<int, QButtonGroup *> radioGroups;
    std::vector<QWidget *> built;
    built.reserve(dialog.controls.size());
    int group = 0;
    for (const DialogControl &c : dialog.controls) {
        // The counter rises at each WS_GROUP control, so a group runs from one such control to the
        // next; radio buttons before the first share group 0.
        if (c.style & WS_GROUP)
            ++group;
        QWidget *w = makeControl(host, c);
        w->setProperty(kIdProperty, c.id);
        w->setProperty("vnStyle", uint(c.style));
        w->setProperty("vnExStyle", uint(c.exStyle));
        // A control with id -1 gets no object name, so dialogItem never finds it.
        if (c.id != -1)
            w->setObjectName(u"ctl%1"_s.arg(c.id));

        QRect geometry = toPixels(c.rect, font);
        if (qobject_cast<QComboBox *>(w))
            geometry.setHeight(w->sizeHint().height()); // the template gives the list's height
        w->setGeometry(geometry);

        if (auto *tabs = qobject_cast<QTabWidget *>(w)) {
            // The tab bar is the stop; the container around it is not one of its own.
            tabs->setFocusPolicy(Qt::NoFocus);
            // The tab bar never takes focus with TCS_FOCUSNEVER; otherwise Tab reaches it only
            // with WS_TABSTOP, and a click always focuses it.
            tabs->tabBar()->setFocusPolicy((c.style & TCS_FOCUSNEVER) ? Qt::NoFocus
                                           : (c.style & WS_TABSTOP)   ? Qt::StrongFocus
                                                                      : Qt::ClickFocus);
        } else if (w->focusPolicy() != Qt::NoFocus && !qobject_cast<QLabel *>(w))
            w->setFocusPolicy((c.style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
        if (auto *radio = qobject_cast<QRadioButton *>(w)) {
            // The map entry starts null, so the first radio button of a group creates its button
            // group.
            QButtonGroup *&g = radioGroups[group];
            if (!g) {
                g = new QButtonGroup(host);
                g->setExclusive(false);
                // Checking one button unchecks the others; an uncheck is not spread. Example:
                // checking B in {A, B, C} with A checked leaves only B checked.
                QObject::connect(g, &QButtonGroup::buttonToggled, g,
                                 [g](QAbstractButton *button, bool checked) {
                                     if (!checked)
                                         return;
                                     for (QAbstractButton *other : g->buttons()) {
                                         if (other != button)
                                             other->setChecked(false);
                                     }
                                 });
            }
            g->addButton(radio);
        }
        // SS_NOPREFIX labels are never bound and keep their text exactly.
        if (isTextLabel(w, c) && !(c.style & SS_NOPREFIX))
            textLabels.emplace_back(static_cast<QLabel *>(w), built.size());
        w->setEnabled(!(c.style & WS_DISABLED));
        // Visibility follows WS_VISIBLE; the host itself is not shown here.
        w->setVisible(c.style & WS_VISIBLE);
        built.push_back(w);
    }

    // Overlapping controls stack as the system stacks them: the first in the template on top.
    for (QWidget *w : built)
        w->lower();

    // A label labels the next tab stop after it, as in any dialog: its mnemonic moves the focus
    // there and its text names it. A label with none shows its text without the markers. Without
    // a mnemonic only the nearest label names a control: a unit after a field ("mm") does not
    // name the field that follows it.
    std::set<std::size_t> labelIndexes;
    // Every text label's index, so a search without a mnemonic can stop at the next label.
    for (const auto &[label, index] : textLabels)
        labelIndexes.insert(index);
    // With a mnemonic, the search skips labels and takes the first control after this one with Tab
    // focus, hidden or disabled ones included. Without one it stops at the next text label.
    // Example: in "Width:" [field] "mm" "Height:" [field], "mm" meets "Height:" first and names
    // nothing. A label left unbound loses its markers, since no buddy will use them.
    for (auto [label, index] : textLabels) {
        QWidget *labelled = nullptr;
        const bool mnemonic = !QKeySequence::mnemonic(label->text()).isEmpty();
        for (std::size_t k = index + 1; k < built.size() && !labelled; ++k) {
            if (!mnemonic && labelIndexes.count(k) != 0)
                break;
            // Strong focus includes Tab focus; click focus does not.
            if (built[k]->focusPolicy() & Qt::TabFocus)
                labelled = built[k];
        }
        if (labelled)
            setLabelledControl(label, labelled);
        else
            label->setText(withoutMnemonics(label->text()));
    }
    return true;
}

bool DialogBuilder::build(QWidget *host, const LanguageResources &resources, int dialogId)
{
    // A template missing from the language is logged with that language and fails the build.
    const std::optional<DialogTemplate> dialog = resources.LoadDialogTemplate(dialogId);
    if (!dialog) {
        qCWarning(lcDialogs) << "dialog template" << dialogId << "is missing in language"
                             << resources.Language();
        return false;
    }
    return build(host, *dialog);
}

QWidget *dialogItem(const QWidget *host, int id)
{
    if (!host || id == -1)
        return nullptr;
    // Only direct children of the host are searched, so widgets nested inside built controls are
    // never returned.
    return host->findChild<QWidget *>(u"ctl%1"_s.arg(id), Qt::FindDirectChildrenOnly);
}

int controlId(const QWidget *widget)
{
    if (!widget)
        return -1;
    bool ok = false;
    const int id = widget->property(kIdProperty).toInt(&ok);
    // Null widgets and widgets without the property give -1, the same value as a control whose
    // template id is -1.
    return ok ? id : -1;
}

} // namespace vn
