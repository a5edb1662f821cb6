/*
 * Reduces drawn RGB bitmaps to 256-colour indexed images whose index 0 is reserved for the key
 * colour. flattenOnKey first turns an alpha drawing into an opaque bitmap on the key colour. The
 * palette functions count every non-key colour into a histogram and split it by median cut into at
 * most 255 averaged colours, placed behind the key entry. toPalette256 then maps each drawn pixel
 * to its nearest non-key entry with Floyd-Steinberg error diffusion. No palette colour after index
 * 0 equals the key colour, so index 0 holds exactly the key pixels.
 */
#include "tools/bitmaps/Palette.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <vector>

namespace vn::bitmaps {

namespace {

// The nearest drawable stand-in for the key colour.
constexpr QRgb kNearKey = qRgb(254, 0, 255);

// One distinct colour of the histogram, split into its red, green and blue channels so that boxes
// can sort on any channel, with the number of pixels that have it.
struct Entry
{
    std::array<int, 3> rgb;
    long count;
};

// A median-cut box: a group of histogram colours that ends up as one palette entry, the
// pixel-weighted mean of its members.
struct Box
{
    std::vector<Entry> entries;

    // Total pixels covered by the box, used both to weight its split score and to find the median
    // when it is split.
    long population() const
    {
        long n = 0;
        for (const Entry &e : entries)
            n += e.count;
        return n;
    }
    // The channel with the widest spread and that spread.
    std::pair<int, int> widest() const
    {
        int best = 0;
        int spread = -1;
        for (int c = 0; c < 3; ++c) {
            const auto [lo, hi] = std::minmax_element(
                entries.begin(), entries.end(),
                [c](const Entry &a, const Entry &b) { return a.rgb[c] < b.rgb[c]; });
            // With spread starting at -1, red is chosen even when every channel has a spread of 0.
            // Because the comparison is strict, a tie keeps the earlier channel in the order red,
            // green, blue.
            if (hi->rgb[c] - lo->rgb[c] > spread) {
                spread = hi->rgb[c] - lo->rgb[c];
                best = c;
            }
        }
        return {best, spread};
    }
    // Pixel-weighted mean rounded per channel. Example: (254,0,255) and (255,0,254), one pixel
    // each, average to (254.5,0,254.5). lround rounds halves away from zero, giving the key
    // colour, which is then swapped for kNearKey.
    QRgb average() const
    {
        double sum[3] = {};
        const double n = static_cast<double>(population());
        for (const Entry &e : entries) {
            for (int c = 0; c < 3; ++c)
                sum[c] += static_cast<double>(e.rgb[c]) * static_cast<double>(e.count);
        }
        QRgb rgb = qRgb(static_cast<int>(std::lround(sum[0] / n)),
                        static_cast<int>(std::lround(sum[1] / n)),
                        static_cast<int>(std::lround(sum[2] / n)));
        return rgb == kKeyColor ? kNearKey : rgb;
    }
};

// Splits one box holding the whole histogram until there are `colours` boxes or none can be split
// further. It returns one average per box, so the result has at most `colours` entries and is
// empty for an empty histogram.
std::vector<QRgb> medianCut(const std::map<QRgb, long> &histogram, int colours)
{
    std::vector<Box> boxes(1);
    for (const auto &[rgb, count] : histogram)
        boxes[0].entries.push_back({{qRed(rgb), qGreen(rgb), qBlue(rgb)}, count});
    if (boxes[0].entries.empty())
        return {};
    while (static_cast<int>(boxes.size()) < colours) {
        // Split the box whose colours spread most, weighted by how many pixels it covers.
        int pick = -1;
        double score = 0;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            // A box with one colour cannot be split. If every box is like that, pick stays -1 and
            // the loop ends early with fewer colours.
            if (boxes[i].entries.size() < 2)
                continue;
            const auto [channel, spread] = boxes[i].widest();
            (void)channel;
            // Two distinct colours differ in at least one channel and every count is at least 1,
            // so any box with two or more entries scores above 0. Ties keep the earliest box.
            const double s =
                static_cast<double>(spread) * std::sqrt(static_cast<double>(boxes[i].population()));
            if (s > score) {
                score = s;
                pick = static_cast<int>(i);
            }
        }
        if (pick < 0)
            break;
        Box &box = boxes[static_cast<std::size_t>(pick)];
        const int channel = box.widest().first;
        std::sort(
            box.entries.begin(), box.entries.end(),
            [channel](const Entry &a, const Entry &b) { return a.rgb[channel] < b.rgb[channel]; });
        // The cut is placed after the first entry whose running count reaches half the population.
        // Counts 1, 1, 10 (half 6) cut after index 1, giving {1,1} and {10}. Counts 10, 1, 1 cut
        // after index 0. The loop never passes the last entry, so both halves are non-empty.
        const long half = box.population() / 2;
        long running = 0;
        std::size_t cut = 1;
        for (std::size_t i = 0; i + 1 < box.entries.size(); ++i) {
            running += box.entries[i].count;
            cut = i + 1;
            if (running >= half)
                break;
        }
        Box upper;
        upper.entries.assign(box.entries.begin() + static_cast<std::ptrdiff_t>(cut),
                             box.entries.end());
        // The lower half stays in place and the upper half is appended. `box` is not touched after
        // push_back, which may reallocate `boxes`.
        box.entries.resize(cut);
        boxes.push_back(std::move(upper));
    }
    std::vector<QRgb> palette;
    for (const Box &box : boxes)
        palette.push_back(box.average());
    return palette;
}

// Index of the palette colour closest to (r, g, b) by channel-weighted squared distance. A strict
// comparison means a tie keeps the lower index. The palette needs at least two entries, which
// paletteOf guarantees.
int nearest(const std::vector<QRgb> &palette, double r, double g, double b)
{
    int best = 1;
    double bestDistance = 1e18;
    // Index 0 is the key colour: never a drawn pixel's match.
    for (std::size_t i = 1; i < palette.size(); ++i) {
        const double dr = r - qRed(palette[i]);
        const double dg = g - qGreen(palette[i]);
        const double db = b - qBlue(palette[i]);
        // Green weighs most for the eye.
        const double d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = static_cast<int>(i);
        }
    }
    return best;
}

} // namespace

// The drawing is converted to non-premultiplied ARGB32 so each channel can be blended with
// straight alpha.
QImage flattenOnKey(const QImage &drawing, QColor backdrop)
{
    const QImage source = drawing.convertToFormat(QImage::Format_ARGB32);
    QImage out(source.size(), QImage::Format_RGB32);
    for (int y = 0; y < source.height(); ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(source.constScanLine(y));
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < source.width(); ++x) {
            const QRgb p = in[x];
            const int a = qAlpha(p);
            if (a < 128) {
                line[x] = kKeyColor;
                continue;
            }
            // Integer blend, truncated. For a=128, colour 200 over 240: (200·128 + 240·127)/255 =
            // 219. At a=255 the colour is kept exactly.
            const auto blend = [a](int c, int under) { return (c * a + under * (255 - a)) / 255; };
            QRgb rgb = qRgb(blend(qRed(p), backdrop.red()), blend(qGreen(p), backdrop.green()),
                            blend(qBlue(p), backdrop.blue()));
            line[x] = rgb == kKeyColor ? kNearKey : rgb;
        }
    }
    return out;
}

namespace {

void addToHistogram(const QImage &bitmap, std::map<QRgb, long> &histogram)
{
    const QImage source = bitmap.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < source.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(source.constScanLine(y));
        for (int x = 0; x < source.width(); ++x) {
            // Forces the alpha byte to 0xFF so that equal colours always compare and key equal in
            // the map.
            const QRgb p = line[x] | 0xFF000000u;
            if (p != kKeyColor)
                ++histogram[p];
        }
    }
}

// Index 0 is the key colour, followed by up to 255 median-cut colours: 256 at most, the size of an
// 8-bit colour table.
std::vector<QRgb> paletteOf(const std::map<QRgb, long> &histogram)
{
    std::vector<QRgb> palette{kKeyColor};
    for (QRgb rgb : medianCut(histogram, 255))
        palette.push_back(rgb);
    // With no drawn pixels, median cut yields nothing. kNearKey is added so that nearest always
    // has an index 1 to return.
    if (palette.size() < 2)
        palette.push_back(kNearKey);
    return palette;
}

} // namespace

// Pools the counts of all bitmaps into one histogram, so a colour's weight in the cut depends on
// its pixel count across the whole set.
std::vector<QRgb> sharedPalette256(const std::vector<QImage> &bitmaps)
{
    std::map<QRgb, long> histogram;
    for (const QImage &bitmap : bitmaps)
        addToHistogram(bitmap, histogram);
    return paletteOf(histogram);
}

QImage toPalette256(const QImage &bitmap)
{
    std::map<QRgb, long> histogram;
    addToHistogram(bitmap, histogram);
    return toPalette256(bitmap, paletteOf(histogram));
}

// Index 0 of `palette` must be the key colour, and the palette must have at most 256 entries for
// every index to fit a uchar.
QImage toPalette256(const QImage &bitmap, const std::vector<QRgb> &palette)
{
    const QImage source = bitmap.convertToFormat(QImage::Format_RGB32);
    QImage out(source.size(), QImage::Format_Indexed8);
    QList<QRgb> table;
    for (QRgb rgb : palette)
        table.append(rgb);
    out.setColorTable(table);

    // Floyd-Steinberg over the drawn pixels; key pixels neither take nor pass on errors.
    const int w = source.width();
    // Error rows are indexed at x+1. `current` holds the error already pushed into this row and
    // `next` collects the error for the row below.
    std::vector<std::array<double, 3>> current(static_cast<std::size_t>(w) + 2),
        next(static_cast<std::size_t>(w) + 2);
    for (int y = 0; y < source.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(source.constScanLine(y));
        uchar *indices = out.scanLine(y);
        // `next` is cleared before each row because after the swap it still holds the row just
        // finished.
        std::fill(next.begin(), next.end(), std::array<double, 3>{});
        for (int x = 0; x < w; ++x) {
            const QRgb p = line[x] | 0xFF000000u;
            if (p == kKeyColor) {
                indices[x] = 0;
                continue;
            }
            const auto &e = current[static_cast<std::size_t>(x) + 1];
            // Clamping keeps accumulated error from driving a target outside 0..255. The error
            // passed on is measured from the clamped value.
            const double r = std::clamp(qRed(p) + e[0], 0.0, 255.0);
            const double g = std::clamp(qGreen(p) + e[1], 0.0, 255.0);
            const double b = std::clamp(qBlue(p) + e[2], 0.0, 255.0);
            const int index = nearest(palette, r, g, b);
            indices[x] = static_cast<uchar>(index);
            const QRgb chosen = palette[static_cast<std::size_t>(index)];
            const double err[3] = {r - qRed(chosen), g - qGreen(chosen), b - qBlue(chosen)};
            const QRgb *below = reinterpret_cast<const QRgb *>(
                source.constScanLine(std::min(y + 1, source.height() - 1)));
            const auto spread = [&](bool nextRow, int at, double f) {
                const int nx = x + at;
                if (nx < 0 || nx >= w || (nextRow && y + 1 >= source.height()))
                    return;
                // Error aimed at a key pixel is dropped, not redistributed, so drawn edges next to
                // transparency carry no error into it.
                if (((nextRow ? below[nx] : line[nx]) | 0xFF000000u) == kKeyColor)
                    return;
                auto &cell = (nextRow ? next : current)[static_cast<std::size_t>(nx) + 1];
                for (std::size_t c = 0; c < 3; ++c)
                    cell[c] += err[c] * f;
            };
            // The four weights add up to 1. An error of 16 in red gives +7 to the right, and +3,
            // +5 and +1 to the pixels below-left, below and below-right.
            spread(false, 1, 7.0 / 16);
            spread(true, -1, 3.0 / 16);
            spread(true, 0, 5.0 / 16);
            spread(true, 1, 1.0 / 16);
        }
        // The errors collected for the row below become the current row's errors.
        std::swap(current, next);
    }
    return out;
}

} // namespace vn::bitmaps
