// Every page as a screen reader meets it: each control it can reach has a name worth hearing.

#include "toolbox/exchange/PrinterContext.h"
#include "toolbox/pagekit/PageRegistry.h"
#include "toolbox/pagekit/ToolPage.h"
#include "toolbox/pages/ToolPages.h"
#include "toolbox/testsupport/AccessibilityWalk.h"
#include "toolbox/testsupport/PageTestSupport.h"

#include <gtest/gtest.h>
#include <iostream>

namespace vn {
namespace {

TEST(AccessibleTree, EveryControlOfEveryPageHasAName)
{
    pagetest::application();
    registerToolPages();
    const std::vector<int> pages = registeredPageIds();
    ASSERT_FALSE(pages.empty());
    for (const int id : pages) {
        SCOPED_TRACE(id);
        PrinterContext context;
        std::unique_ptr<ToolPage> page = createRegisteredPage(id, context, nullptr);
        ASSERT_NE(page, nullptr);
        page->setAccessibleTitle(QStringLiteral("Page %1").arg(id));
        page->show();
        const QStringList faults = test::unnamedAccessibleObjects(page.get());
        EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
        // The page has something to announce at all.
        const QStringList heard = test::announcements(page.get());
        EXPECT_FALSE(heard.isEmpty());
        std::cout << "Page " << id << ":\n";
        for (const QString &line : heard)
            std::cout << "  " << line.toStdString() << '\n';
    }
}

} // namespace
} // namespace vn
