#pragma once

// What the end-to-end suites of the Diagnosis tab's pages share: the page fixture with engine
// checks that report quickly, so that a whole check fits a test.

#include "toolbox/testsupport/PageE2e.h"
#include "toolbox/testsupport/PageTestSupport.h"

#include <QTest>

namespace vn::diagtest {

using namespace Qt::StringLiterals;
using pagetest::text;
using test::kDiagnosisTab;

inline constexpr int kWaitMs = test::kPageE2eWaitMs;

class DiagnosisE2eTest : public test::PageE2e
{
protected:
    void SetUp() override
    {
        startWorld(test::PrinterSetup{});
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(world.printer().control(u"timing diag 300"_s));
        ASSERT_TRUE(world.printer().control(u"timing maintenance 500"_s));
    }

    // The main window on `pageId` of the Diagnosis tab, its query answered, no box shown yet.
    template<typename Page>
    Page *open(int pageId)
    {
        openPage(kDiagnosisTab, pageId);
        if (HasFatalFailure())
            return nullptr;
        clearBoxes();
        return page<Page>();
    }

    // Waits for the monitor to have read what the printer changed.
    void settle() { QTest::qWait(1500); }
};

} // namespace vn::diagtest
