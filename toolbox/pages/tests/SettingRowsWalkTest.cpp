// Every page built on the settings kit, walked row by row: a new page gets its main paths tested
// by its rows alone.

#include "toolbox/testsupport/SettingRowsWalk.h"

#include "toolbox/exchange/PrinterContext.h"
#include "toolbox/pagekit/PageRegistry.h"
#include "toolbox/pagekit/SettingsPage.h"
#include "toolbox/pages/ToolPages.h"
#include "toolbox/testsupport/PageTestSupport.h"

#include <gtest/gtest.h>

namespace vn {
namespace {

TEST(SettingRowsWalk, EveryRowOfEveryPageOnTheKit)
{
    pagetest::application();
    registerToolPages();
    int walked = 0;
    for (const int id : registeredPageIds()) {
        PrinterContext context;
        std::unique_ptr<ToolPage> page = createRegisteredPage(id, context, nullptr);
        ASSERT_NE(page, nullptr) << id;
        auto *settings = dynamic_cast<SettingsPage *>(page.get());
        if (!settings)
            continue;
        SCOPED_TRACE(id);
        pagetest::walkSettingRows(*settings);
        ++walked;
    }
    EXPECT_GE(walked, 1);
}

} // namespace
} // namespace vn
