#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vn::printersim {

class PrinterModel;

// The printer's settings as PJL variables (DINQUIRE/DEFAULT): names, factory values and the
// values each accepts. Values are kept as the printer reports them ("ON", "60", "A4").
struct SettingInfo
{
    enum class Kind
    {
        OnOff,
        Choice,   // one of `choices`
        Number,   // a decimal integer in [minimum, maximum], or 0 when zeroAllowed
        RamDisk,  // a RAM disk size in MB, limited by the device's RAM disk kind
        Language, // a panel language the device offers (LANGLIST)
    };

    const char *name;
    Kind kind;
    const char *factory;
    QStringList choices;
    int minimum = 0;
    int maximum = 0;
    bool zeroAllowed = false;
    // Only a printer with this option (or, with a leading '!', without it) knows the variable.
    const char *option = nullptr;
};

class SettingsCatalog
{
public:
    static const QList<SettingInfo> &all();
    static const SettingInfo *find(QStringView name);
    // The value to store for `value` (upper-cased where the printer does), or nothing when the
    // variable does not take it on this printer.
    [[nodiscard]] static std::optional<QString>
    normalize(const SettingInfo &variable, const QString &value, const PrinterModel &model);
    // Whether this printer knows the variable (option-dependent ones).
    [[nodiscard]] static bool applies(const SettingInfo &variable, const PrinterModel &model);
};

} // namespace vn::printersim
