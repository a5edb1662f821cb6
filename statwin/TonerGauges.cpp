/*
 * Draws four toner gauges from one packed 32-bit level word and presents each to assistive
 * technology as a read-only value between 0 and 100. The constructor finds the gauge buttons and
 * their labels by control id in the panel and filters each button's events. setTonerRemain stores
 * a new word, and describe() refreshes each gauge's level property, name and spoken text. update()
 * then schedules a repaint, which eventFilter intercepts to draw the level bitmap. The
 * accessibility factory is installed once per process and hands a GaugeAccessible only to push
 * buttons that carry the level property.
 */
#include "statwin/TonerGauges.h"

#include "statwin/BitmapPalette.h"
#include "toolbox/widgets/DialogBuilder.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <algorithm>

namespace vn::statwin {

namespace {

// First bitmap id of each colour, in GaugeColour order; the step computed in tonerGaugeBitmap is
// added to it, with 0 for full and kEmptyStep for empty.
constexpr int kFirstGaugeBitmap[] = {10111, 10131, 10151, 10171};
// Step used only for exactly 0 percent, because (100 - level) / 10 already gives 9 for levels 1 to
// 9 and so never reaches 10.
constexpr int kEmptyStep = 10;
constexpr QPoint kGaugeOrigin{0, 15};
constexpr int kUnknownText = 1201;
// Dynamic property holding the known level or -1. Its presence also marks a button as a gauge for
// gaugeFactory.
const char *const kLevelProperty = "vnTonerLevel";

// Languages that set the percent sign apart from the number.
bool spacedPercent(LanguageId language)
{
    switch (language) {
    case 1036: // French
    case 1031: // German
    case 3082: // Spanish
    case 1030: // Danish
    case 1044: // Norwegian
    case 1053: // Swedish
    case 1049: // Russian
        return true;
    default:
        return false;
    }
}

// A gauge is a level between 0 and 100, not a button: assistive technology reads it as one.
class GaugeAccessible : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    explicit GaugeAccessible(QWidget *gauge)
        : QAccessibleWidget(gauge, QAccessible::ProgressBar)
    {}

    // Exposing the value interface is what lets assistive technology read a level instead of a
    // button caption.
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return widget()->accessibleDescription();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.disabled = false; // disabled only so that it never takes the focus
        state.readOnly = true;
        return state;
    }

    // Returns -1 when the level is unknown, because describe() writes -1 then.
    QVariant currentValue() const override { return widget()->property(kLevelProperty); }
    // Ignored: a gauge only shows a level and cannot be set from outside.
    void setCurrentValue(const QVariant &) override {}
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }
};

// Returning nullptr for any other object lets Qt fall back to its other factories and its default
// interfaces.
QAccessibleInterface *gaugeFactory(const QString &, QObject *object)
{
    auto *button = qobject_cast<QPushButton *>(object);
    if (button && button->property(kLevelProperty).isValid())
        return new GaugeAccessible(button);
    return nullptr;
}

void installGaugeAccessibility()
{
    // A function-local static is initialised only once, so two panels building TonerGauges install
    // the factory a single time.
    static const bool installed = [] {
        QAccessible::installFactory(&gaugeFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

// tonerLevel returns a signed byte, so bytes 0x80 to 0xFF come out negative, and 101 to 127 exceed
// 100; both count as unknown.
bool knownLevel(int level)
{
    return level >= 0 && level <= 100;
}

} // namespace

// Black (0) shifts by 24 and Yellow (3) by 0. For example, 0x64321400 gives Black 100, Cyan 50,
// Magenta 20 and Yellow 0, and a 0xFF byte gives -1 through the unsigned-then-signed cast.
std::int8_t tonerLevel(std::uint32_t tonerRemain, GaugeColour colour)
{
    const int shift = 8 * (3 - static_cast<int>(colour));
    return static_cast<std::int8_t>(static_cast<std::uint8_t>((tonerRemain >> shift) & 0xFF));
}

int tonerGaugeBitmap(GaugeColour colour, int level)
{
    if (!knownLevel(level))
        return kUnknownLevelBitmap;
    // Examples: 100 and 95 give step 0, 45 gives 55 / 10 = 5, 5 gives 9, and 0 gives kEmptyStep
    // (10).
    const int step = level == 0 ? kEmptyStep : (100 - level) / 10;
    return kFirstGaugeBitmap[static_cast<int>(colour)] + step;
}

QString tonerLevelText(int level, LanguageId language, const QString &unknownText)
{
    if (!knownLevel(level))
        return unknownText;
    // For the spaced languages a non-breaking space keeps the number and its percent sign on one
    // line.
    return QString::number(level) +
           (spacedPercent(language) ? QStringLiteral("\u00A0%") : QStringLiteral("%"));
}

TonerGauges::TonerGauges(QWidget *panel, BitmapPalette &palette, LanguageId language,
                         TextLoader text)
    : QObject(panel)
    , m_palette(palette)
    , m_language(language)
    , m_text(std::move(text))
{
    installGaugeAccessibility();
    // A missing label leaves that gauge's name empty, and a missing button is skipped; the other
    // gauges are still set up.
    for (int i = 0; i < 4; ++i) {
        auto *gauge = dialogItem<QPushButton>(panel, kFirstGaugeControl + i);
        m_gauges[static_cast<std::size_t>(i)] = gauge;
        if (const auto *label = dialogItem<QLabel>(panel, kFirstGaugeLabel + i))
            m_names[static_cast<std::size_t>(i)] = label->text();
        if (!gauge)
            continue;
        gauge->installEventFilter(this);
        // The property is set before any level is known so that gaugeFactory recognises the button
        // from the start.
        gauge->setProperty(kLevelProperty, -1);
        // Asked anew: the template's button may have been announced as a button already.
        if (QAccessibleInterface *cached = QAccessible::queryAccessibleInterface(gauge))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(cached));
    }
    // m_tonerRemain starts with every byte at 0xFF, so each gauge is first described as unknown.
    describe();
}

void TonerGauges::setTonerRemain(std::uint32_t tonerRemain)
{
    // An unchanged word returns early, which avoids sending assistive technology repeated
    // value-change events.
    if (tonerRemain == m_tonerRemain)
        return;
    m_tonerRemain = tonerRemain;
    describe();
    // update() only schedules a paint; the drawing happens in eventFilter.
    for (QPushButton *gauge : m_gauges)
        if (gauge)
            gauge->update();
}

void TonerGauges::describe()
{
    // The unknown text is loaded once per call and shared by all four gauges.
    const QString unknown = m_text(kUnknownText);
    for (int i = 0; i < 4; ++i) {
        QPushButton *gauge = m_gauges[static_cast<std::size_t>(i)];
        if (!gauge)
            continue;
        const int level = tonerLevel(m_tonerRemain, static_cast<GaugeColour>(i));
        gauge->setProperty(kLevelProperty, knownLevel(level) ? QVariant(level) : QVariant(-1));
        gauge->setAccessibleName(m_names[static_cast<std::size_t>(i)]);
        gauge->setAccessibleDescription(tonerLevelText(level, m_language, unknown));
        // The value-change event is built only while assistive technology is active.
        if (QAccessible::isActive()) {
            QAccessibleValueChangeEvent changed(gauge, gauge->property(kLevelProperty));
            QAccessible::updateAccessibility(&changed);
        }
    }
}

bool TonerGauges::eventFilter(QObject *watched, QEvent *event)
{
    // Only paint events are handled here; every other event goes to the base class unchanged.
    if (event->type() != QEvent::Paint)
        return QObject::eventFilter(watched, event);
    auto *gauge = static_cast<QPushButton *>(watched);
    const auto at = std::find(m_gauges.begin(), m_gauges.end(), gauge);
    // An object that is not one of the gauges is left to paint itself.
    if (at == m_gauges.end())
        return false;
    const auto colour = static_cast<GaugeColour>(at - m_gauges.begin());
    const int id = tonerGaugeBitmap(colour, tonerLevel(m_tonerRemain, colour));
    // The bitmap's magenta lets the panel show around the cartridge, as on the button face the
    // gauges were drawn for.
    QPainter painter(gauge);
    painter.drawImage(kGaugeOrigin, m_palette.bitmap(id, BitmapPalette::displayColours(gauge)));
    // Returning true consumes the paint event, so the button's own face is never drawn over the
    // bitmap.
    return true;
}

} // namespace vn::statwin
