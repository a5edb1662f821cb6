/*
 * Describes the printer's PJL setting variables and decides whether a given value may be stored
 * for one on a given printer model. The catalog is built once and kept for the life of the
 * program, so pointers that find returns stay valid. Callers look a variable up by name with find,
 * ask applies whether the model knows it, and pass the raw text to normalize. normalize returns
 * the stored form or nothing, checking model data such as the RAM disk kind and the offered
 * languages.
 */
#include "printersim/core/SettingsCatalog.h"

#include "printersim/core/PrinterModel.h"

namespace vn::printersim {
namespace {

// Splits on single spaces and drops empty parts, so doubled spaces in a choice list add no empty
// choice.
QStringList words(const char *text)
{
    return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// option is either null, meaning every printer knows the variable, or an option name that applies
// checks, where a leading '!' inverts the check.
SettingInfo onOff(const char *name, const char *factory, const char *option = nullptr)
{
    return {name, SettingInfo::Kind::OnOff, factory, {}, 0, 0, false, option};
}

SettingInfo choice(const char *name, const char *factory, const char *choices)
{
    return {name, SettingInfo::Kind::Choice, factory, words(choices), 0, 0, false, nullptr};
}

// With zeroAllowed, 0 is accepted even below minimum, e.g. TIMEOUT takes 0 or 5..300 but
// POWERSAVETIME takes only 1..30.
SettingInfo number(const char *name, const char *factory, int minimum, int maximum,
                   bool zeroAllowed = false)
{
    return {name, SettingInfo::Kind::Number, factory, {}, minimum, maximum, zeroAllowed, nullptr};
}

QList<SettingInfo> buildCatalog()
{
    // Shared by the INTRAY1SIZE entry; tray 2 lists its own, shorter set inline.
    const char *tray1Sizes =
        "A4 A5 JISB5 LETTER FOLIO LEGAL EXECUTIVE MONARCH DL C5 COM10 UNIVERSAL";
    return {
        // System settings
        number("POWERSAVETIME", "5", 1, 30),
        number("IWADEEPSLEEPTIME", "10", 5, 60),
        onOff("BEEP_NORMALLYOP", "ON"),
        onOff("BEEP_ABNORMALLYOP", "ON"),
        onOff("BEEP_READY", "OFF"),
        onOff("BEEP_NORMALLYJOBEND", "OFF"),
        onOff("BEEP_ABNORMALLYJOBEND", "ON"),
        onOff("BEEP_WARNING", "ON"),
        onOff("BEEP_PAPEREMPTY", "ON"),
        onOff("BEEP_TONEREMPTY", "ON"),
        onOff("BEEP_BASEPOINT", "OFF"),
        number("IWAERRTIMEOUT", "60", 3, 300, true),
        number("TIMEOUT", "30", 5, 300, true),
        {"LANG", SettingInfo::Kind::Language, "ENGLISH", {}, 0, 0, false, nullptr},
        onOff("IWAAUTOLOG", "OFF"),
        choice("IWAIDPRINT", "IDPRNOFF", "IDPRNOFF IDPRNUL IDPRNUR IDPRNLL IDPRNLR"),
        onOff("IWATEXTPRINT", "OFF"),
        choice("IWACBANNER", "OFF", "OFF START END STARTEND"),
        choice("IWABANNERTRAY", "TRAY1", "TRAY1 TRAY2"),
        {"IWAMEMFS_SIZE", SettingInfo::Kind::RamDisk, "100", {}, 50, 1000, false, nullptr},
        choice("IWASPSE", "OFF", "OFF BIG1 NEAR2"),
        choice("IWALENGTHUNIT", "MILLIMETER", "MILLIMETER INCH"),
        choice("IWAODDPAGE2SIDED", "1SIDED", "1SIDED 2SIDED"),
        onOff("IWAMEMFSSW", "OFF"),
        // Paper density, registration, altitude, non-Varnel toner
        choice("IWANMPAPER_DSTY", "HEAVY", "HEAVY LIGHT"),
        choice("IWALBPAPER_DSTY", "HEAVY", "HEAVY LIGHT"),
        onOff("IWAAUTOREG", "ON"),
        choice("IWAALTITUDE", "0", "0 1 2 3"),
        onOff("IWACUSTOMTONER", "OFF"),
        // Trays
        onOff("IWAMODETRAYPOP", "ON"),
        choice("IWAINTRAY1MEDIA", "NORMAL",
               "NORMAL FINE THICK THICK2 LABEL RECYCLED ENVELOPE NORMALREV HIGHQUALITYREV "
               "RECYCLEREV"),
        choice("IWAINTRAY1DIRECTION", "SEF", "SEF LEF"),
        choice("INTRAY1SIZE", "A4", tray1Sizes),
        number("IWAINTRAY1SIZE_HEIGHT", "7016", 3000, 8400),
        number("IWAINTRAY1SIZE_WIDTH", "4961", 1800, 5100),
        choice("IWAINTRAY2MEDIA", "NORMAL",
               "NORMAL FINE RECYCLED NORMALREV HIGHQUALITYREV RECYCLEREV"),
        choice("INTRAY2SIZE", "A4", "A4 A5 JISB5 LETTER FOLIO LEGAL EXECUTIVE"),
        // Web server: wired printers know IWAHTTP, wireless ones IWAWIRELESSHTTP
        onOff("IWAHTTP", "ON", "!WLAN"),
        onOff("IWAWIRELESSHTTP", "ON", "WLAN"),
    };
}

// Largest RAM disk size normalize accepts for a device RAM disk kind: "300" gives 500, "500" gives
// 1000, and any other kind gives 250. Kind "0" never reaches this, because normalize refuses it
// first.
int ramDiskLimit(const QString &kind)
{
    if (kind == u"300")
        return 500;
    if (kind == u"500")
        return 1000;
    return 250;
}

} // namespace

const QList<SettingInfo> &SettingsCatalog::all()
{
    // A function-local static, built on first use and never rebuilt, which is why SettingInfo
    // pointers into it can be held.
    static const QList<SettingInfo> catalog = buildCatalog();
    return catalog;
}

const SettingInfo *SettingsCatalog::find(QStringView name)
{
    for (const SettingInfo &variable : all()) {
        // Linear, case-insensitive scan, so "timeout" finds TIMEOUT; the first matching entry
        // wins.
        if (name.compare(QLatin1String(variable.name), Qt::CaseInsensitive) == 0)
            return &variable;
    }
    return nullptr;
}

bool SettingsCatalog::applies(const SettingInfo &variable, const PrinterModel &model)
{
    if (!variable.option)
        return true;
    // Skips the '!' and negates: IWAHTTP ("!WLAN") applies only to printers without WLAN, and
    // IWAWIRELESSHTTP only to those with it.
    if (variable.option[0] == '!')
        return !model.hasOption(QLatin1String(variable.option + 1));
    return model.hasOption(QLatin1String(variable.option));
}

std::optional<QString> SettingsCatalog::normalize(const SettingInfo &variable, const QString &value,
                                                  const PrinterModel &model)
{
    // Every kind compares against upper-cased, trimmed text, so " on " stores as "ON" and "a4"
    // matches the choice "A4".
    const QString upper = value.trimmed().toUpper();
    switch (variable.kind) {
    case SettingInfo::Kind::OnOff:
        if (upper != u"ON" && upper != u"OFF")
            return std::nullopt;
        // A printer without a RAM disk cannot switch one on.
        if (qstrcmp(variable.name, "IWAMEMFSSW") == 0 && upper == u"ON" &&
            model.device.ramDiskKind == u"0")
            return std::nullopt;
        return upper;
    case SettingInfo::Kind::Choice:
        if (variable.choices.contains(upper))
            return upper;
        return std::nullopt;
    case SettingInfo::Kind::Number: {
        bool ok = false;
        // Signs are refused explicitly because toInt accepts them; leading zeros are not, and
        // "060" is stored in the canonical form "60".
        const int number = upper.toInt(&ok);
        if (!ok || upper.startsWith(u'+') || upper.startsWith(u'-'))
            return std::nullopt;
        // Zero is tested before the range, so TIMEOUT "0" is kept although 0 lies below its
        // minimum of 5.
        if ((number == 0 && variable.zeroAllowed) ||
            (number >= variable.minimum && number <= variable.maximum))
            return QString::number(number);
        return std::nullopt;
    }
    case SettingInfo::Kind::RamDisk: {
        if (model.device.ramDiskKind == u"0")
            return std::nullopt;
        bool ok = false;
        const int size = upper.toInt(&ok);
        // The bounds come from the device's kind, not from the entry's minimum and maximum. For
        // kind "300": 450 passes, 475 fails the multiple-of-50 test and 550 exceeds the limit of
        // 500.
        if (!ok || size < 50 || size % 50 != 0 || size > ramDiskLimit(model.device.ramDiskKind))
            return std::nullopt;
        return QString::number(size);
    }
    case SettingInfo::Kind::Language: {
        // LANGLIST is a comma-separated list compared item by item after trimming; with "English,
        // French", the value "french" is stored as "FRENCH".
        const QStringList offered =
            model.device.langList.toUpper().split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const QString &language : offered) {
            if (language.trimmed() == upper)
                return upper;
        }
        return std::nullopt;
    }
    }
    // Reached only for a Kind value outside the listed cases.
    return std::nullopt;
}

} // namespace vn::printersim
