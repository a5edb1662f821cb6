/*
 * Checks grabWidgetToPng, which renders a widget to a PNG file, creates missing folders and
 * reports failures through an error string. The first test builds a dialog from a template that is
 * never shown and checks the written image matches the widget's size in device pixels. The second
 * covers a null widget, a folder path blocked by a file, and a zero-size widget, each returning
 * false with a message.
 */
#include "toolbox/widgets/WidgetCapture.h"

#include "toolbox/widgets/DialogBuilder.h"
#include "toolbox/widgets/tests/WidgetTestSupport.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace vn {
namespace {

TEST(WidgetCaptureTest, WritesAPngOfAWindowNeverShownIntoANewFolder)
{
    // A plain TEST has no WidgetTest base, so it makes the application itself.
    test::widgetApplication();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QWidget dialog;
    ASSERT_TRUE(DialogBuilder::build(&dialog, test::parseTemplate(uR"(
        1 DIALOGEX 0, 0, 120, 60
        CAPTION "Capture"
        BEGIN
            LTEXT "Status:", 10, 4, 4, 60, 8
            PUSHBUTTON "Close", 2, 60, 40, 50, 14
        END)"_s)));
    // The tour folder does not exist yet, and the name has a space.
    const QString path = dir.filePath(u"tour/page 103.png"_s);
    QString error;
    ASSERT_TRUE(grabWidgetToPng(&dialog, path, &error)) << error.toStdString();
    QImage image;
    ASSERT_TRUE(image.load(path, "PNG"));
    // The image is in device pixels, so its size is the widget size times the device pixel ratio.
    EXPECT_EQ(image.size(), dialog.size() * dialog.devicePixelRatio());
    EXPECT_TRUE(error.isEmpty());
}

TEST(WidgetCaptureTest, FailuresSayWhy)
{
    test::widgetApplication();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString error;
    EXPECT_FALSE(grabWidgetToPng(nullptr, dir.filePath(u"x.png"_s), &error));
    EXPECT_FALSE(error.isEmpty());

    QWidget widget;
    widget.resize(20, 20);
    // A folder cannot be created where a file is.
    QFile blocker(dir.filePath(u"file"_s));
    // An empty file named "file" stands where the folder would have to be created.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    error.clear();
    EXPECT_FALSE(grabWidgetToPng(&widget, dir.filePath(u"file/x.png"_s), &error));
    // The message must name the path that could not become a folder.
    EXPECT_TRUE(error.contains(dir.filePath(u"file"_s))) << error.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath(u"file/x.png"_s)));

    QWidget empty;
    // A widget with no area has nothing to grab.
    empty.resize(0, 0);
    error.clear();
    EXPECT_FALSE(grabWidgetToPng(&empty, dir.filePath(u"empty.png"_s), &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
} // namespace vn
