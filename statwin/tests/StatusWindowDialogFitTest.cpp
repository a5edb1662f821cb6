// The status window's texts in every language: each loads into the window's text buffer, and
// the panels' own texts and the status messages fit their rectangles.

#include "resources/LanguageResources.h"
#include "statwin/StatusCodeTable.h"
#include "statwin/resources/StatusWindowResources.h"
#include "statwin/tests/StatusWindowHost.h"
#include "toolbox/widgets/DialogBuilder.h"
#include "toolbox/widgets/DialogTextFit.h"

#include <QDir>
#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace vn::statwin {
namespace {

constexpr int kStatusPanel = 153;
constexpr int kRecoveryPanel = 156;
constexpr int kMessageControl = 201;
constexpr int kRecoveryText = 211;

TEST(StatusWindowDialogFitTest, EveryPanelFitsInEveryLanguage)
{
    test::ensureApplication();
    const QStringList report = clippedTextReport(statusWindowResources());
    EXPECT_TRUE(report.isEmpty()) << report.join(u'\n').toStdString();
}

// The window loads its texts with the usual 260-character buffer: a longer translation would
// show as nothing at all.
TEST(StatusWindowDialogFitTest, EveryTextLoadsIntoTheWindowsBuffer)
{
    const LanguageResources english(statusWindowResources(), kEnglishLanguage);
    int checked = 0;
    for (unsigned id = 0; id <= 0xFFFF; ++id) {
        if (english.Text(id, LanguageResources::kChosenLanguage, 0x10000).isEmpty())
            continue;
        ++checked;
        for (LanguageId language : kSupportedLanguages) {
            const LanguageResources resources(statusWindowResources(), language);
            EXPECT_FALSE(resources.Text(id).isEmpty()) << "string " << id << ", " << language;
        }
    }
    EXPECT_GT(checked, 250);
}

// A panel built as the window builds it, its message labels wrapping.
struct Panel
{
    explicit Panel(const LanguageResources &resources, int dialogId)
    {
        EXPECT_TRUE(DialogBuilder::build(&host, resources, dialogId)) << dialogId;
        for (QLabel *label : host.findChildren<QLabel *>(Qt::FindDirectChildrenOnly)) {
            if (controlId(label) == kMessageControl || controlId(label) == kRecoveryText)
                label->setWordWrap(true);
        }
    }
    QWidget host;
};

// Every message of the status code table, with the longest fields it can get, in the status
// and error recovery panels of every language.
TEST(StatusWindowDialogFitTest, EveryStatusMessageFitsItsPanel)
{
    test::ensureApplication();
    QStringList report;
    int checked = 0;
    for (LanguageId language : kSupportedLanguages) {
        const LanguageResources resources(statusWindowResources(), language);
        const TextLoader text = [&](unsigned id) { return resources.Text(id); };
        Panel status(resources, kStatusPanel);
        Panel recovery(resources, kRecoveryPanel);
        const auto check = [&](Panel &panel, int control, const QString &shown) {
            auto *label = dialogItem<QLabel>(&panel.host, control);
            ASSERT_NE(label, nullptr);
            label->setText(shown);
            ++checked;
            for (const ClippedText &c : clippedTexts(&panel.host)) {
                if (c.controlId != control)
                    continue;
                report.append(
                    u"language %1, control %2: \"%3\" needs %4x%5, has %6x%7"_s.arg(language)
                        .arg(c.controlId)
                        .arg(c.text)
                        .arg(c.needed.width())
                        .arg(c.needed.height())
                        .arg(c.available.width())
                        .arg(c.available.height()));
            }
        };
        // As the window shows them: "\r" breaks the line; the fields hold the longest paper
        // size and type names.
        const auto shown = [&](unsigned id) {
            QString t = text(id);
            t.replace(u'\r', u'\n');
            for (unsigned field : {4020u, 4209u}) {
                const qsizetype at = t.indexOf(u"%s"_s);
                if (at >= 0)
                    t.replace(at, 2, text(field));
            }
            return t;
        };
        for (const VnswStatusCodeEntry &row : statusCodeTable()) {
            if (!row.details) {
                if (row.messageId != 0)
                    check(status, kMessageControl, shown(row.messageId));
                continue;
            }
            // The listed errors, then the row's fallback at the end of the list.
            for (const VnswErrorDetail *d = row.details;; ++d) {
                // The message carries the error code and its detail on a line of its own.
                if (d->messageId != 0)
                    check(status, kMessageControl, shown(d->messageId) + u"\n000-000-ffffffff"_s);
                if (d->recoveryId != kNoRecovery)
                    check(recovery, kRecoveryText, shown(d->recoveryId));
                if (d->code[0] == 0)
                    break;
            }
        }
    }
    EXPECT_GT(checked, 11 * 60);
    EXPECT_TRUE(report.isEmpty()) << report.size() << " cut:\n" << report.join(u'\n').toStdString();
}

// With VN_STATWIN_TOUR_DIR set: a picture of every panel and of the toner alert in German and
// Russian, with the longest status message and recovery text in place
// (statwin-<language>-<id>.png).
TEST(StatusWindowDialogFitTest, PanelPicturesForTheTour)
{
    const QString folder = qEnvironmentVariable("VN_STATWIN_TOUR_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "VN_STATWIN_TOUR_DIR is not set";
    test::ensureApplication();
    QDir().mkpath(folder);
    for (LanguageId language : {LanguageId(1031), LanguageId(1049)}) {
        const LanguageResources resources(statusWindowResources(), language);
        for (int id : {153, 154, 155, 156, 157, 158, 351}) {
            Panel panel(resources, id);
            panel.host.setAutoFillBackground(true);
            if (auto *message = dialogItem<QLabel>(&panel.host, kMessageControl))
                message->setText(resources.Text(2160).replace(u'\r', u'\n'));
            if (auto *recovery = dialogItem<QLabel>(&panel.host, kRecoveryText))
                recovery->setText(resources.Text(2057).replace(u'\r', u'\n'));
            for (int text : {131, 141})
                if (auto *label = dialogItem<QLabel>(&panel.host, text))
                    label->setText(resources.Text(text == 131 ? 1212 : 1600));
            const QString path =
                QDir(folder).filePath(u"statwin-%1-%2.png"_s.arg(language).arg(id));
            EXPECT_TRUE(panel.host.grab().save(path)) << path.toStdString();
        }
    }
}

} // namespace
} // namespace vn::statwin
