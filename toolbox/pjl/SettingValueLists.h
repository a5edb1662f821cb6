#pragma once

#include "toolbox/pjl/TextValueRow.h"

namespace vn {

// Value lists of the printer's settings: the page that edits a setting fills its combo box from
// the list, the report pages show the label of the printer's value through it, and the command
// line checks a value against it.

// How the printer's network interface gets its IPv4 address.
inline constexpr TextValueRow kAddressModes[] = {
    {5479, u"AUTONET"}, // "AutoIP"
    {5480, u"DHCP"},    // "DHCP"
    {5481, u"BOOTP"},   // "BOOTP"
    {5482, u"RARP"},    // "RARP"
    {5483, u"MANUAL"},  // "Manually Set"
};

// Toner density for plain paper and for labels.
inline constexpr TextValueRow kPaperDensities[] = {
    {5430, u"HEAVY"}, // "Normal"
    {5431, u"LIGHT"}, // "Light"
};

// The altitude the printer works at, in steps of 1000 meters.
inline constexpr TextValueRow kAltitudes[] = {
    {5432, u"0"}, // "0 meter"
    {5433, u"1"}, // "1000 meters"
    {5434, u"2"}, // "2000 meters"
    {5435, u"3"}, // "3000 meters"
};

// System settings.
inline constexpr TextValueRow kPrintIds[] = {
    {5388, u"IDPRNOFF"}, // "Off"
    {5389, u"IDPRNUL"},  // "Top Left"
    {5390, u"IDPRNUR"},  // "Top Right"
    {5391, u"IDPRNLL"},  // "Bottom Left"
    {5392, u"IDPRNLR"},  // "Bottom Right"
};
inline constexpr TextValueRow kBannerPositions[] = {
    {5393, u"OFF"},      // "Off"
    {5394, u"START"},    // "Front"
    {5395, u"END"},      // "Back"
    {5396, u"STARTEND"}, // "Front & Back"
};
inline constexpr TextValueRow kBannerTrays[] = {
    {5397, u"TRAY1"}, // "Tray 1"
    {5398, u"TRAY2"}, // "Tray 2"
};
inline constexpr TextValueRow kSubstituteTrays[] = {
    {5400, u"OFF"},   // "Off"
    {5401, u"BIG1"},  // "Larger Size"
    {5402, u"NEAR2"}, // "Nearest Size"
};
inline constexpr TextValueRow kLengthUnits[] = {
    {5405, u"MILLIMETER"}, // "millimeter (mm)"
    {5404, u"INCH"},       // "inch (\")"
};
inline constexpr TextValueRow kOddPageSides[] = {
    {5406, u"1SIDED"}, // "1 Sided"
    {5407, u"2SIDED"}, // "2 Sided"
};
// Every panel language a printer of the range may offer.
inline constexpr TextValueRow kPanelLanguages[] = {
    {5408, u"ENGLISH"}, {5409, u"FRENCH"},  {5412, u"ITALIAN"},   {5410, u"GERMAN"},
    {5411, u"SPANISH"}, {5413, u"DUTCH"},   {5414, u"DANISH"},    {5415, u"NORWEGIAN"},
    {5416, u"SWEDISH"}, {5656, u"RUSSIAN"}, {5657, u"BRAZILIAN"},
};
// RAM disk sizes up to the largest any printer of the range has (1000 MB).
inline constexpr TextValueRow kRamDiskSizes[] = {
    {5418, u"OFF"}, // "Disable"
    {5419, u"50"},  {5420, u"100"}, {5421, u"150"}, {5422, u"200"}, {5423, u"250"},
    {5424, u"300"}, {5425, u"350"}, {5426, u"400"}, {5427, u"450"}, {5428, u"500"},
    {5429, u"550"}, {5610, u"600"}, {5611, u"650"}, {5612, u"700"}, {5613, u"750"},
    {5614, u"800"}, {5615, u"850"}, {5616, u"900"}, {5617, u"950"}, {5618, u"1000"},
};

// Trays.
inline constexpr TextValueRow kTray1PaperTypes[] = {
    {5436, u"NORMAL"},         {5437, u"FINE"},       {5439, u"THICK"},    {5440, u"THICK2"},
    {5456, u"LABEL"},          {5444, u"RECYCLED"},   {5443, u"ENVELOPE"}, {5447, u"NORMALREV"},
    {5448, u"HIGHQUALITYREV"}, {5453, u"RECYCLEREV"},
};
inline constexpr TextValueRow kTray2PaperTypes[] = {
    {5436, u"NORMAL"},    {5437, u"FINE"},           {5444, u"RECYCLED"},
    {5447, u"NORMALREV"}, {5448, u"HIGHQUALITYREV"}, {5453, u"RECYCLEREV"},
};
// Tray 1 sizes; tray 2 takes the first seven (A4 to Executive).
inline constexpr TextValueRow kTray1PaperSizes[] = {
    {5457, u"A4"},          {5458, u"A5"},        {5459, u"JISB5"},     {5461, u"LETTER"},
    {5462, u"FOLIO"},       {5463, u"LEGAL"},     {5464, u"EXECUTIVE"}, {5465, u"MONARCH"},
    {5603, u"MONARCH_LEF"}, {5466, u"DL"},        {5604, u"DL_LEF"},    {5467, u"C5"},
    {5468, u"COM10"},       {5476, u"UNIVERSAL"},
};
inline constexpr std::size_t kTray2PaperSizeCount = 7;

} // namespace vn
