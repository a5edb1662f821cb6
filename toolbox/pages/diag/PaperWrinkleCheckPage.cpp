/*
 * Builds the one-page wrinkle test job from the page's controls and sends it. initialisePage fills
 * the size, type and colour lists from the tables below and ties the rear-side box to the paper
 * type. selectedJob reads the controls into a WrinkleCheckJob. BuildWrinkleCheckJob turns that
 * into bytes: a universal exit, the PJL header in the system ANSI code page, the patched page
 * block, a second universal exit and the end of job. start rebuilds the job and sends it on each
 * press.
 */
#include "toolbox/pages/diag/PaperWrinkleCheckPage.h"

#include "platform/AnsiText.h"
#include "resources/LanguageResources.h"
#include "toolbox/exchange/PjlExchange.h"
#include "toolbox/pagekit/ValueLists.h"
#include "toolbox/pjl/PageQueryTables.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLoggingCategory>

#include <array>

namespace vn {

Q_LOGGING_CATEGORY(lcWrinkle, "vn.toolbox.wrinkle", QtWarningMsg)

namespace {

constexpr LabelRow kLabels[] = {
    {4300, 5206, false}, // "&Paper Size"
    {4308, 5607, false}, // "Load the specified paper in Tray 1."
    {4301, 5207, false}, // "Paper &Type"
    {4306, 5208, false}, // "&Rear side"
    {4302, 5209, false}, // "&Color Mode"
    {4307, 5487, false}, // "&Start"
    {PaperWrinkleCheckPage::kPaperSize, -1, false},
    {PaperWrinkleCheckPage::kPaperType, -1, false},
    {PaperWrinkleCheckPage::kColorMode, -1, false},
};

// Passed to FillNumberValues with the size table, as kPlain and kColor are passed with the other
// two lists.
constexpr unsigned kLetter = 5461;
// The second column is the paper size code written into the page block. Only its low byte is kept,
// so 205 goes out as 0xCD. Monarch and DL share their codes with their LEF rows, and selectedJob
// tells them apart by label.
constexpr NumberValueRow kPaperSizes[] = {
    {5457, 2},    // "A4 (210 x 297 mm)"
    {5458, 15},   // "A5 (148 x 210 mm)"
    {5459, 11},   // "B5 (182 x 257 mm)"
    {kLetter, 0}, // "Letter (8.5 x 11")"
    {5462, 205},  // "Folio (8.5 x 13")"
    {5463, 1},    // "Legal (8.5 x 14")"
    {5464, 3},    // "Executive (7.25 x 10.5")"
    {5465, 7},    // "Monarch (3.875 x 7.5")"
    {5603, 7},    // "Monarch LEF (7.5 x 3.875")"
    {5466, 9},    // "DL (110 x 220 mm)"
    {5604, 9},    // "DL LEF (220 x 110 mm)"
    {5467, 8},    // "C5 (162 x 229 mm)"
    {5468, 6},    // "Envelope #10 (4.125 x 9.5")"
};
// The sizes fed long edge first; known by their label, the table has no direction.
constexpr unsigned kLongEdgeSizes[] = {5603, 5604};

// A paper type's two PJL values. Rows that may not print on the rear repeat the front value as
// rear, and their rear-side box is disabled.
struct PaperType
{
    TextValueRow front; // label and the value for the front side
    std::u16string_view rear;
    bool rearAllowed;
};
constexpr unsigned kPlain = 5436;
// Front values are the list's item data, and paperTypeOf finds a row by them, so they must stay
// distinct.
constexpr PaperType kPaperTypes[] = {
    {{kPlain, u"NORMAL"}, u"NORMALREV", true},         // "Plain"
    {{5437, u"HIGHQUALITY"}, u"HIGHQUALITYREV", true}, // "Plain Thick"
    {{5439, u"THICK"}, u"THICK", false},               // "Covers"
    {{5440, u"THICK2"}, u"THICK2", false},             // "Covers Thick"
    {{5456, u"LABEL"}, u"LABEL", false},               // "Label"
    {{5444, u"RECYCLED"}, u"RECYCLEREV", true},        // "Recycled"
    {{5443, u"ENVELOPE"}, u"ENVELOPE", false},         // "Envelope"
};

constexpr unsigned kColor = 5596;
// The value chosen fills RENDERMODE in the job header.
constexpr TextValueRow kColorModes[] = {
    {kColor, u"COLOR"},   // "Color"
    {5597, u"GRAYSCALE"}, // "Black"
};

// The job header; the three "%s" take the colour mode, the direction and the paper type.
constexpr std::u16string_view kHeader = u"@PJL JOB MODE=PRINTER\r\n"
                                        u"@PJL COMMENT DNAME=Paper Wrinkle Check Mode\r\n"
                                        u"@PJL IWAIOTCHECK STOP\r\n"
                                        u"@PJL SET COPIES=1\r\n"
                                        u"@PJL SET QTY=1\r\n"
                                        u"@PJL SET DUPLEX=OFF\r\n"
                                        u"@PJL SET BINDING=LONGEDGE\r\n"
                                        u"@PJL SET IWAJAMRECOVERY=OFF\r\n"
                                        u"@PJL SET IWASTOPRSV=ON\r\n"
                                        u"@PJL SET JOBATTR=\"@MSIP=NORMAL\"\r\n"
                                        u"@PJL SET RENDERMODE=%s\r\n"
                                        u"@PJL SET OUTBIN=FACEDOWN\r\n"
                                        u"@PJL SET PAPERDIRECTION=%s\r\n"
                                        u"@PJL SET JOBATTR=\"@APSP=%s\"\r\n"
                                        u"@PJL SET JOBATTR=\"@INPT=INTRAY1\"\r\n"
                                        u"@PJL SET RESOLUTION=600\r\n"
                                        u"@PJL SET BITSPERPIXEL=8\r\n"
                                        u"@PJL SET JOBATTR=\"@DRDM=RASTER\"\r\n"
                                        u"@PJL SET JOBATTR=\"@BSPM=OFF\"\r\n"
                                        u"@PJL SET JOBATTR=\"@TCPR=17\"\r\n"
                                        u"@PJL SET JOBATTR=\"@TUCR=17\"\r\n"
                                        u"@PJL SET JOBATTR=\"@TTRC=17\"\r\n"
                                        u"@PJL SET JOBATTR=\"@TSCR=17\"\r\n"
                                        u"@PJL SET JOBATTR=\"@GCPR=40\"\r\n"
                                        u"@PJL SET JOBATTR=\"@GUCR=17\"\r\n"
                                        u"@PJL SET JOBATTR=\"@GTRC=17\"\r\n"
                                        u"@PJL SET JOBATTR=\"@GSCR=17\"\r\n"
                                        u"@PJL SET JOBATTR=\"@ICPR=18\"\r\n"
                                        u"@PJL SET JOBATTR=\"@IUCR=18\"\r\n"
                                        u"@PJL SET JOBATTR=\"@ITRC=18\"\r\n"
                                        u"@PJL SET JOBATTR=\"@ISCR=18\"\r\n"
                                        u"@PJL SET JOBATTR=\"@TDFT=0\"\r\n"
                                        u"@PJL SET JOBATTR=\"@GDFT=0\"\r\n"
                                        u"@PJL SET JOBATTR=\"@IDFT=0\"\r\n"
                                        u"@PJL ENTER LANGUAGE=HBPL\r\n";

// One page in the printer's page description language; the two 0xFF bytes are the direction
// flag (after the first 0x91) and the paper size code (after the first 0x94).
constexpr std::array<unsigned char, 92> kPageBlock = {
    0x41, 0x81, 0xA1, 0x00, 0x82, 0xA2, 0x01, 0x00, 0x83, 0xA2, 0x01, 0x00, 0x43, 0x91, 0xA1, 0xFF,
    0x92, 0xA1, 0x02, 0x93, 0xA1, 0x01, 0x94, 0xA1, 0xFF, 0x95, 0xC2, 0x00, 0x00, 0x00, 0x00, 0x96,
    0xA1, 0x00, 0x97, 0xC3, 0x00, 0x00, 0x00, 0x00, 0x98, 0xA1, 0x00, 0x99, 0xA4, 0x01, 0x00, 0x00,
    0x00, 0x9A, 0xC4, 0x00, 0x04, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x9B, 0xA1, 0x01, 0x9C, 0xA1,
    0x01, 0x9D, 0xA1, 0x11, 0x9E, 0xA1, 0x00, 0x9F, 0xA1, 0x01, 0xA0, 0xA1, 0x08, 0xA1, 0xA1, 0x00,
    0xA2, 0xC4, 0x00, 0x04, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x44, 0x42};

// The PJL universal exit language sequence; it opens the job and follows the page block, before
// the end of job.
constexpr char kUniversalExit[] = "\033%-12345X";
constexpr char kEndOfJob[] = "@PJL EOJ\r\n";
constexpr int kStatusGroup = 1;

// Writes `value` two bytes after the first `marker` of the block.
void writeAfter(QByteArray &block, char marker, char value)
{
    // Only the first occurrence is patched, and only when the target byte lies inside the block; a
    // missing marker leaves the 0xFF in place. Example: a marker at index i sets index i + 2,
    // skipping the byte between.
    const qsizetype at = block.indexOf(marker);
    if (at >= 0 && at + 2 < block.size())
        block[at + 2] = value;
}

// Replaces the next "%s" from `from` on; the position after the inserted text.
qsizetype fillNext(QString &text, qsizetype from, const QString &value)
{
    // Returning the position after the inserted value makes the next call start past it, so a
    // value that itself holds "%s" is never filled. With no "%s" left, the text's end is returned
    // and later calls change nothing. Example: "A=%s B=%s" filled from 0 with "COLOR" gives
    // "A=COLOR B=%s" and returns 7.
    const qsizetype at = text.indexOf(u"%s", from);
    if (at < 0)
        return text.size();
    text.replace(at, 2, value);
    return at + value.size();
}

QString qs(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

// Finds the row whose front value equals the selected item's data; null when the box is missing or
// no row matches.
const PaperType *paperTypeOf(const QComboBox *box)
{
    const QString value = box ? box->currentData(kValueListRole).toString() : QString();
    for (const PaperType &type : kPaperTypes) {
        if (qs(type.front.pjlValue) == value)
            return &type;
    }
    return nullptr;
}

} // namespace

QByteArray BuildWrinkleCheckJob(const WrinkleCheckJob &job)
{
    // Each job writes into its own copy of the block template.
    QByteArray block(reinterpret_cast<const char *>(kPageBlock.data()),
                     qsizetype(kPageBlock.size()));
    // Keeping the low byte turns 15 into 0x0F and 205 into 0xCD; the direction byte becomes 1 for
    // long edge feed and 0 otherwise.
    writeAfter(block, char(0x94), char(job.paperSizeCode & 0xFF));
    writeAfter(block, char(0x91), job.longEdgeFeed ? char(1) : char(0));

    QString header = qs(kHeader);
    qsizetype at = fillNext(header, 0, job.colorMode);
    // The direction goes in as LEF or SEF, and each fill starts where the previous one ended.
    at = fillNext(header, at, job.longEdgeFeed ? QStringLiteral("LEF") : QStringLiteral("SEF"));
    fillNext(header, at, job.paperType);

    QByteArray bytes(kUniversalExit);
    // Only the header is converted to the system ANSI code page; the page block is appended as raw
    // bytes.
    bytes += QByteArray::fromStdString(AnsiCodePage::system().fromQString(header));
    bytes += block;
    bytes += kUniversalExit;
    bytes += kEndOfJob;
    return bytes;
}

constexpr CommandPageSpec kSpec{.pageId = PaperWrinkleCheckPage::kPageId,
                                .query = &PageQueryTables::paperWrinkleCheck,
                                .labels = kLabels};

PaperWrinkleCheckPage::PaperWrinkleCheckPage(PrinterContext &context, QWidget *parent)
    : CommandPage(kSpec, context, parent)
{}

void PaperWrinkleCheckPage::initialisePage()
{
    // An incomplete list is only logged, and the page goes on with what it has.
    if (!FillNumberValues(kPaperSize, kPaperSizes, kLetter))
        qCWarning(lcWrinkle) << "paper size list incomplete";
    // FillTextValues is given the front halves, since the rear values are not list items.
    std::vector<TextValueRow> types;
    for (const PaperType &type : kPaperTypes)
        types.push_back(type.front);
    if (!FillTextValues(kPaperType, types, kPlain))
        qCWarning(lcWrinkle) << "paper type list incomplete";
    if (!FillTextValues(kColorMode, kColorModes, kColor))
        qCWarning(lcWrinkle) << "colour mode list incomplete";
    // Connected only after the list is filled, so filling never calls paperTypeChanged; the
    // explicit call at the end sets the box for the starting type.
    if (auto *box = control<QComboBox>(kPaperType))
        connect(box, &QComboBox::currentIndexChanged, this, [this] { paperTypeChanged(); });
    if (auto *button = control<QAbstractButton>(kStart))
        connect(button, &QAbstractButton::clicked, this, [this] { start(); });
    CommandPage::initialisePage();
    paperTypeChanged();
}

// A type that may not go on the rear disables the box and unchecks it; a missing box or type
// changes nothing.
void PaperWrinkleCheckPage::paperTypeChanged()
{
    auto *rear = control<QAbstractButton>(kRearSide);
    const PaperType *type = paperTypeOf(control<QComboBox>(kPaperType));
    if (!rear || !type)
        return;
    rear->setEnabled(type->rearAllowed);
    if (!type->rearAllowed)
        rear->setChecked(false);
}

// Missing controls leave the struct's defaults: code 0, short edge feed, empty type and mode.
WrinkleCheckJob PaperWrinkleCheckPage::selectedJob() const
{
    WrinkleCheckJob job;
    if (const auto *size = control<QComboBox>(kPaperSize)) {
        job.paperSizeCode = size->currentData(kValueListRole).toInt();
        const LanguageResources resources;
        // The direction comes from the visible label, since each LEF row shares its code with the
        // short edge row: "Monarch LEF" gives code 7 with longEdgeFeed true, and "Monarch" gives
        // code 7 with false.
        for (const unsigned id : kLongEdgeSizes)
            job.longEdgeFeed = job.longEdgeFeed || size->currentText() == resources.Text(id);
    }
    const auto *rear = control<QAbstractButton>(kRearSide);
    // The rear value is used only while the box is checked; Recycled gives "RECYCLEREV" when
    // checked and "RECYCLED" when not.
    if (const PaperType *type = paperTypeOf(control<QComboBox>(kPaperType)))
        job.paperType = qs(rear && rear->isChecked() ? type->rear : type->front.pjlValue);
    if (const auto *mode = control<QComboBox>(kColorMode))
        job.colorMode = mode->currentData(kValueListRole).toString();
    return job;
}

void PaperWrinkleCheckPage::start()
{
    // The progress dialog reports a failure.
    [[maybe_unused]] const bool sent =
        SendData(*this, BuildWrinkleCheckJob(selectedJob()), kStatusGroup);
}

} // namespace vn
