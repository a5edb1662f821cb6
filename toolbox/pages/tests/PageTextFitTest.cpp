// Every page in every language, with the texts its initialisation sets: nothing cut.

#include "resources/LanguageResources.h"
#include "toolbox/exchange/PrinterContext.h"
#include "toolbox/pagekit/PageRegistry.h"
#include "toolbox/pagekit/ToolPage.h"
#include "toolbox/pages/ToolPages.h"
#include "toolbox/testsupport/PageTestSupport.h"
#include "toolbox/widgets/DialogTextFit.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace vn {
namespace {

// Creates each registered page in each supported language and collects every text that
// clippedTexts finds cut in the page content. All failures are reported together, not only the
// first.
TEST(PageTextFit, EveryPageFitsInEveryLanguage)
{
    pagetest::application();
    registerToolPages();
    const std::vector<int> pages = registeredPageIds();
    ASSERT_FALSE(pages.empty());
    QStringList report;
    for (LanguageId language : kSupportedLanguages) {
        pagetest::chooseLanguage(language);
        for (const int id : pages) {
            // Each page gets a fresh PrinterContext and no parent.
            PrinterContext context;
            std::unique_ptr<ToolPage> page = createRegisteredPage(id, context, nullptr);
            ASSERT_NE(page, nullptr) << id;
            // The page is shown before its content is measured.
            page->show();
            for (const ClippedText &c : clippedTexts(page->content())) {
                // Each report line names the language, page id, control id and text, with the size
                // the text needs and the size it has.
                report.append(u"language %1, page %2, control %3 \"%4\": needs %5x%6, has %7x%8"_s
                                  .arg(language)
                                  .arg(id)
                                  .arg(c.controlId)
                                  .arg(c.text)
                                  .arg(c.needed.width())
                                  .arg(c.needed.height())
                                  .arg(c.available.width())
                                  .arg(c.available.height()));
            }
        }
    }
    // English is chosen again before the check, for any test that runs after this one.
    pagetest::chooseLanguage(kEnglishLanguage);
    EXPECT_TRUE(report.isEmpty()) << report.size() << " cut:\n" << report.join(u'\n').toStdString();
}

} // namespace
} // namespace vn
