#pragma once

#include <QStringView>

#include <optional>

namespace vn {

// What a printf-style format may hold for one use: the flag characters, the conversion
// characters, and whether an "l" length may come before the conversion. Widths and precisions
// have at most two digits. "%%" is always allowed.
struct PrintfRule
{
    QStringView flags;
    QStringView conversions;
    bool longLength = false;
};

inline constexpr PrintfRule kIntegerFormat{u"-+ 0", u"di", false};
inline constexpr PrintfRule kDoubleFormat{u"-+ #0", u"fFeEgGaA", true};
inline constexpr PrintfRule kTextFormat{u"", u"s", false};

// The one conversion of `format`: where it starts ("%") and where it ends (after its
// conversion character).
struct PrintfConversion
{
    qsizetype begin = 0;
    qsizetype end = 0;
};

// The format's only conversion when it holds exactly one and every "%" sequence keeps to
// `rule`; nullopt otherwise. Formats go to the C formatter, so nothing else may pass.
std::optional<PrintfConversion> SingleConversion(QStringView format, const PrintfRule &rule);

} // namespace vn
