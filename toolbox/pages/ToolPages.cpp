/*
 * Registers one factory per tool page id with the page registry. Each factory is an instantiation
 * of makePage for one page class: it constructs the page with the shared printer context and
 * parent widget, then runs CreatePage. A page whose CreatePage fails is logged and discarded, and
 * the factory returns an empty pointer.
 */
#include "toolbox/pages/ToolPages.h"

#include "toolbox/pagekit/PageRegistry.h"
#include "toolbox/pages/diag/ChartPrintPage.h"
#include "toolbox/pages/diag/MachineCheckPage.h"
#include "toolbox/pages/diag/PaperWrinkleCheckPage.h"
#include "toolbox/pages/diag/SingleCommandPages.h"
#include "toolbox/pages/settings/MaintenanceSettingPages.h"
#include "toolbox/pages/settings/MenuSettingsPage.h"
#include "toolbox/pages/settings/NetworkSettingsPage.h"
#include "toolbox/pages/settings/PrinterInformationPage.h"
#include "toolbox/pages/settings/RegistrationAdjustmentPage.h"
#include "toolbox/pages/settings/ReportsPage.h"
#include "toolbox/pages/settings/SystemSettingsPage.h"
#include "toolbox/pages/settings/TcpIpReportPage.h"
#include "toolbox/pages/settings/TcpIpSettingsPage.h"
#include "toolbox/pages/settings/TraySettingsPage.h"

#include <QLoggingCategory>

namespace vn {

namespace {

// Messages below warning level are off by default for this category.
Q_LOGGING_CATEGORY(lcPages, "vn.toolbox.pages", QtWarningMsg)

// A page built from its template; nothing when the template cannot be built.
template<typename Page>
std::unique_ptr<ToolPage> makePage(PrinterContext &context, QWidget *parent)
{
    // Page must be constructible from a PrinterContext reference and a parent widget, must derive
    // from ToolPage and must provide CreatePage and pageId.
    auto page = std::make_unique<Page>(context, parent);
    if (!page->CreatePage()) {
        qCWarning(lcPages) << "page" << page->pageId() << "could not be built";
        // The partly built page is destroyed when page goes out of scope, so callers only ever
        // receive fully created pages or null.
        return {};
    }
    // The pointer converts implicitly from unique_ptr<Page> to unique_ptr<ToolPage>.
    return page;
}

} // namespace

void registerToolPages()
{
    // Each call hands the registry a plain function pointer to that page's own makePage
    // instantiation, keyed by the class's kPageId.
    registerPage(PrinterInformationPage::kPageId, &makePage<PrinterInformationPage>);
    registerPage(SystemSettingsPage::kPageId, &makePage<SystemSettingsPage>);
    registerPage(TcpIpSettingsPage::kPageId, &makePage<TcpIpSettingsPage>);
    registerPage(TraySettingsPage::kPageId, &makePage<TraySettingsPage>);
    registerPage(MenuSettingsPage::kPageId, &makePage<MenuSettingsPage>);
    registerPage(ReportsPage::kPageId, &makePage<ReportsPage>);
    registerPage(TcpIpReportPage::kPageId, &makePage<TcpIpReportPage>);
    registerPage(PaperDensityPage::kPageId, &makePage<PaperDensityPage>);
    registerPage(RegistrationAdjustmentPage::kPageId, &makePage<RegistrationAdjustmentPage>);
    registerPage(AdjustAltitudePage::kPageId, &makePage<AdjustAltitudePage>);
    registerPage(ResetDefaultsPage::kPageId, &makePage<ResetDefaultsPage>);
    registerPage(NonVarnelTonerPage::kPageId, &makePage<NonVarnelTonerPage>);
    registerPage(InitializePrintMeterPage::kPageId, &makePage<InitializePrintMeterPage>);
    registerPage(NetworkSettingsPage::kPageId, &makePage<NetworkSettingsPage>);
    registerPage(ChartPrintPage::kPageId, &makePage<ChartPrintPage>);
    registerPage(EnvironmentSensorPage::kPageId, &makePage<EnvironmentSensorPage>);
    registerPage(MachineCheckPage::kPageId, &makePage<MachineCheckPage>);
    registerPage(PaperWrinkleCheckPage::kPageId, &makePage<PaperWrinkleCheckPage>);
    registerPage(DeveloperStirPage::kPageId, &makePage<DeveloperStirPage>);
    registerPage(RefreshModePage::kPageId, &makePage<RefreshModePage>);
}

} // namespace vn
