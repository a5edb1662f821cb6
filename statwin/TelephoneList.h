#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace vn {
class ProfileFile;
}

namespace vn::statwin {

// The lines of the telephone lists of the ordering panel and the toner alert, and the line
// selected at first.
struct TelephoneList
{
    QStringList lines;
    int selected = -1; // -1 with no lines
};

// What the list is made of besides the telephone file.
struct TelephoneListSource
{
    QString model;                  // "PrinterModel": the model's own section
    std::uint32_t userLocaleId = 0; // the user's default locale id; 0 when not known
    std::function<QString(unsigned stringId)> text; // the window's string table
};

// The lines of a telephone file ("VNRPN.INI"): [Display TelNumber] and the model's section
// name country codes with their numbers; a code of the 57 known countries shows its name.
// Selected: the user's country ([COUNTRY] by locale id), else the [Telephone Numbers] default
// number, else the first line. No lines without sections, country codes or model.
TelephoneList composeTelephoneList(const ProfileFile &file, const TelephoneListSource &source);

// The Windows locale id of a locale (0x0409 for English in the United States); 0 for one we do
// not know.
std::uint32_t windowsLocaleId(const QLocale &locale);

} // namespace vn::statwin
