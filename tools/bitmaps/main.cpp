// vnbitmaps: draws the Tool Box's bitmaps and icons at build time. Writes each picture as PNG and
// BMP (with its 256-colour twin) into an output folder, and a C++ source that embeds the PNGs
// for the vntbpictures library (or, with --set statwin, the status window's pictures library).
//
//   vnbitmaps [--set statwin] <output folder> <generated source>
//   vnbitmaps --preview <file.png>     a mock-up of the window's top for looking at the pictures

#include "tools/bitmaps/Palette.h"
#include "tools/bitmaps/Pictures.h"
#include "tools/bitmaps/StatusWindowPictures.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QSaveFile>
#include <QTextStream>

#include <cstdio>

namespace {

using namespace vn::bitmaps;

struct Blob
{
    int id;
    const char *kind;
    int size;
    QByteArray png;
};

// One deliverable's pictures and where its generated source puts them.
struct PictureSet
{
    const std::vector<BitmapPicture> &(*bitmaps)();
    const std::vector<IconPicture> &(*icons)();
    QImage (*drawBitmap)(int id);
    QImage (*drawIcon)(int id, int size);
    bool stripFiller;
    bool sharedPalette;    // the twins share one palette: they are shown together
    const char *header;    // declares BlobKind, PictureBlob and the two tables
    const char *nameSpace; // where the tables are defined
};

const PictureSet kToolBoxSet = {bitmapPictures,
                                iconPictures,
                                drawBitmap,
                                drawIcon,
                                true,
                                false,
                                "toolbox/resources/pictures/ToolBoxPictures_p.h",
                                "vn::pictures"};
const PictureSet kStatusWindowSet = {statusWindowBitmaps,
                                     statusWindowIcons,
                                     drawStatusWindowBitmap,
                                     drawStatusWindowIcon,
                                     false,
                                     true,
                                     "statwin/pictures/StatusWindowPictures_p.h",
                                     "vn::statwin::pictures"};

bool fail(const QString &message)
{
    std::fprintf(stderr, "vnbitmaps: %s\n", qPrintable(message));
    return false;
}

QByteArray pngOf(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return fail(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    return true;
}

bool writeImage(const QImage &image, const QString &path, const char *format)
{
    if (!image.save(path, format))
        return fail(QStringLiteral("cannot write %1").arg(path));
    return true;
}

QByteArray sourceOf(const PictureSet &set, const std::vector<Blob> &blobs)
{
    QByteArray out;
    QTextStream s(&out);
    s << "// Drawn by vnbitmaps at build time; do not edit.\n\n"
      << "#include \"" << set.header << "\"\n\n"
      << "namespace " << set.nameSpace << " {\n\nnamespace {\n\n";
    for (std::size_t i = 0; i < blobs.size(); ++i) {
        s << "const unsigned char kData" << i << "[] = {";
        const QByteArray &png = blobs[i].png;
        for (qsizetype j = 0; j < png.size(); ++j) {
            if (j % 16 == 0)
                s << "\n   ";
            s << ' ' << static_cast<unsigned>(static_cast<unsigned char>(png[j])) << ',';
        }
        s << "\n};\n\n";
    }
    s << "} // namespace\n\nconst PictureBlob kPictureBlobs[] = {\n";
    for (std::size_t i = 0; i < blobs.size(); ++i) {
        s << "    {" << blobs[i].id << ", BlobKind::" << blobs[i].kind << ", " << blobs[i].size
          << ", kData" << i << ", sizeof kData" << i << "},\n";
    }
    s << "};\n\nconst std::size_t kPictureBlobCount = " << blobs.size() << ";\n\n"
      << "} // namespace " << set.nameSpace << "\n";
    s.flush();
    return out;
}

bool run(const PictureSet &set, const QString &folder, const QString &sourcePath)
{
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("cannot make %1").arg(folder));
    const QDir out(folder);
    std::vector<Blob> blobs;
    std::vector<QImage> bitmaps;
    for (const BitmapPicture &picture : set.bitmaps()) {
        bitmaps.push_back(set.drawBitmap(picture.id));
        if (bitmaps.back().size() != picture.size)
            return fail(QStringLiteral("bitmap %1 came out at the wrong size").arg(picture.id));
    }
    const std::vector<QRgb> shared =
        set.sharedPalette ? sharedPalette256(bitmaps) : std::vector<QRgb>{};
    for (std::size_t i = 0; i < bitmaps.size(); ++i) {
        const BitmapPicture &picture = set.bitmaps()[i];
        const QImage &bitmap = bitmaps[i];
        const QImage twin = shared.empty() ? toPalette256(bitmap) : toPalette256(bitmap, shared);
        const QString stem = out.filePath(QString::number(picture.id));
        if (!writeImage(bitmap, stem + QStringLiteral(".png"), "PNG") ||
            !writeImage(bitmap.convertToFormat(QImage::Format_RGB888),
                        stem + QStringLiteral(".bmp"), "BMP") ||
            !writeImage(twin, stem + QStringLiteral("-256.png"), "PNG") ||
            !writeImage(twin, stem + QStringLiteral("-256.bmp"), "BMP"))
            return false;
        blobs.push_back({picture.id, "Bitmap", 0, pngOf(bitmap)});
        blobs.push_back({picture.id, "Bitmap256", 0, pngOf(twin)});
    }
    if (set.stripFiller) {
        const QImage filler = drawStripFiller();
        if (!writeImage(filler, out.filePath(QStringLiteral("strip-filler.png")), "PNG"))
            return false;
        blobs.push_back({0, "StripFiller", 0, pngOf(filler)});
    }
    for (const IconPicture &icon : set.icons()) {
        for (int size : icon.sizes) {
            const QImage image = set.drawIcon(icon.id, size);
            if (image.isNull() ||
                !writeImage(image,
                            out.filePath(QStringLiteral("icon-%1-%2.png").arg(icon.id).arg(size)),
                            "PNG"))
                return false;
            blobs.push_back({icon.id, "Icon", size, pngOf(image)});
        }
    }
    return writeFile(sourcePath, sourceOf(set, blobs));
}

QImage transparent(const QImage &bitmap)
{
    QImage out = bitmap.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            if ((line[x] | 0xFF000000u) == kKeyColor)
                line[x] = 0;
        }
    }
    return out;
}

// The top of a 700-pixel main window and the page list's corner, twice as large, with the
// 256-colour twins below.
bool preview(const QString &path)
{
    const QImage logo = drawBitmap(150);
    const QImage left = drawBitmap(154);
    const QImage right = drawBitmap(155);
    const QImage button = drawBitmap(156);
    const int width = 700;
    const int band = logo.height() + left.height();
    QImage sheet(width, 2 * band + 2 * button.height() + 60, QImage::Format_RGB32);
    sheet.fill(QColor(240, 240, 240));
    QPainter p(&sheet);
    for (int pass = 0; pass < 2; ++pass) {
        const auto pick = [pass](const QImage &image) {
            return transparent(pass == 0 ? image : toPalette256(image));
        };
        const int top = pass * (band + button.height() + 30);
        p.drawImage(0, top, pick(logo));
        const int stripTop = top + logo.height();
        const QImage filler = drawStripFiller();
        p.drawImage(
            QRect(left.width(), stripTop, width - left.width() - right.width(), filler.height()),
            filler);
        p.drawImage(0, stripTop, pick(left));
        p.drawImage(width - right.width(), stripTop, pick(right));
        // Where the help link and the small icon go.
        const QRect help(width - 16 - 30, stripTop + left.height() - 8 - 14, 30, 14);
        p.fillRect(help.adjusted(0, 12, 0, 0), QColor(0, 102, 204));
        p.drawImage(help.left() - 37, stripTop + (left.height() - 16) / 2, drawIcon(152, 16));
        p.drawImage(20, top + band + 10, pick(button));
        int x = 180;
        for (const IconPicture &icon : iconPictures()) {
            for (int size : icon.sizes) {
                p.drawImage(x, top + band + 10, drawIcon(icon.id, size));
                x += size + 12;
            }
        }
    }
    p.end();
    return writeImage(sheet.scaled(sheet.size() * 2), path, "PNG");
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && QByteArray(argv[1]) == "--preview")
        return preview(QFile::decodeName(argv[2])) ? 0 : 1;
    if (argc == 5 && QByteArray(argv[1]) == "--set" && QByteArray(argv[2]) == "statwin") {
        // The status window's pictures carry text, and fonts need a GUI application; none needs
        // a display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication application(argc, argv);
        return run(kStatusWindowSet, QFile::decodeName(argv[3]), QFile::decodeName(argv[4])) ? 0
                                                                                             : 1;
    }
    if (argc != 3) {
        std::fprintf(stderr,
                     "usage: vnbitmaps [--set statwin] <output folder> <generated source>\n");
        return 2;
    }
    return run(kToolBoxSet, QFile::decodeName(argv[1]), QFile::decodeName(argv[2])) ? 0 : 1;
}
