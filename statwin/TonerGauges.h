#pragma once

#include "resources/ResourceBundle.h"

#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>

class QPushButton;
class QWidget;

namespace vn::statwin {

class BitmapPalette;

// The four toner gauges, in control order (203 to 206).
enum class GaugeColour : int
{
    Black,
    Cyan,
    Magenta,
    Yellow
};
inline constexpr int kFirstGaugeControl = 203;
inline constexpr int kFirstGaugeLabel = 207;
inline constexpr int kUnknownLevelBitmap = 10191;

// The level byte of `colour` in "TonerRemain" (Black the most significant byte, Yellow the
// least), as a signed byte: 0 to 100 percent; above 100 or negative the level is unknown.
std::int8_t tonerLevel(std::uint32_t tonerRemain, GaugeColour colour);
// The gauge bitmap of a level: one step per ten percent from full to empty, 10191 unknown.
int tonerGaugeBitmap(GaugeColour colour, int level);
// The level as a user reads it in `language`: "95%", "95 %", or the "Unknown" text given.
QString tonerLevelText(int level, LanguageId language, const QString &unknownText);

// Draws the owner-drawn gauge buttons of one panel (status or consumables) from "TonerRemain"
// and names each for assistive technology: its toner (the label below it) and its level.
class TonerGauges : public QObject
{
public:
    using TextLoader = std::function<QString(unsigned stringId)>;

    TonerGauges(QWidget *panel, BitmapPalette &palette, LanguageId language, TextLoader text);

    // New levels: the gauges are redrawn and renamed.
    void setTonerRemain(std::uint32_t tonerRemain);
    std::uint32_t tonerRemain() const { return m_tonerRemain; }
    QPushButton *gauge(GaugeColour colour) const
    {
        return m_gauges[static_cast<std::size_t>(colour)];
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void describe();

    std::array<QPushButton *, 4> m_gauges{};
    std::array<QString, 4> m_names;
    BitmapPalette &m_palette;
    LanguageId m_language;
    TextLoader m_text;
    std::uint32_t m_tonerRemain = 0xFFFFFFFFu;
};

} // namespace vn::statwin
