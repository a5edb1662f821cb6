// The window's links to the outside: help, the user's guide, supply ordering and the telephone
// lists of the ordering panels.

#include "platform/ProfileFile.h"
#include "statwin/HelpLinks.h"
#include "statwin/InstallationSettings.h"
#include "statwin/OrderingLink.h"
#include "statwin/StatusWindow.h"
#include "statwin/StatusWindowMessages.h"
#include "statwin/SupplyOrdering.h"
#include "statwin/TelephoneList.h"
#include "toolbox/widgets/DialogBuilder.h"

#include <QComboBox>
#include <QLocale>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcStatusLinks, "vn.statwin.links", QtWarningMsg)

namespace vn::statwin {

namespace {

// The control on the ordering panel and on the toner alert that placeOrderingLink puts the
// ordering link in; the link's text is the string kLinkText.
constexpr int kLinkPlaceholder = 141;
// The combo box that fillTelephoneLists fills, looked up on the same two hosts as the ordering
// link.
constexpr int kTelephoneList = 132;
constexpr unsigned kLinkText = 1600;
// Appended to the DIRPATH folder exactly as the setting gives it; no separator is inserted between
// the two.
const QString kTelephoneFile = QStringLiteral("VNRPN.INI");

// A null host or a control missing from it is skipped without a message, so panels that were not
// built cost nothing.
void setControlEnabled(QWidget *host, int controlId, bool enabled)
{
    if (QWidget *control = host ? dialogItem(host, controlId) : nullptr)
        control->setEnabled(enabled);
}

} // namespace

void StatusWindow::setUpLinks()
{
    StatusWindowContext &ctx = *m_context;
    const QString driver = QString::fromLatin1(ctx.driverName);
    // With no driver name both paths keep what they held; showHelpFile tries the help path again
    // when it is still empty.
    if (!driver.isEmpty()) {
        ctx.helpFile = helpFileOfDriver(driver, ctx.language);
        ctx.guideFile = guideFileOfDriver(driver);
    }
    // Without a guide its buttons would do nothing.
    setControlEnabled(ctx.panels[kPanelGuide], kCmdUsersGuide, !ctx.guideFile.isEmpty());
    // Both guide buttons depend only on whether a guide path was found, not on whether that file
    // can be opened.
    setControlEnabled(ctx.panels[kPanelRecovery], kCmdShowMeHow, !ctx.guideFile.isEmpty());

    // An empty path means no program; orderSupplies also returns early on it.
    ctx.reorderProgram = reorderProgramPath();
    const bool canOrder = !ctx.reorderProgram.isEmpty();
    // The link goes on both the ordering panel and the toner alert, and either may be null. The
    // link is disabled rather than left out when there is no program.
    for (QWidget *host : {ctx.panels[kPanelOrdering], ctx.tonerAlert}) {
        if (!host)
            continue;
        if (OrderingLink *link = placeOrderingLink(host, kLinkPlaceholder, text(kLinkText),
                                                   [this] { orderSupplies(); }))
            link->setEnabled(canOrder);
    }
    setControlEnabled(ctx.panels[kPanelConsumables], kCmdOrderSupplies, canOrder);
    if (!canOrder)
        qCInfo(lcStatusLinks) << "no supply-reorder program is installed";
    // The telephone lists are filled whether or not supplies can be ordered.
    fillTelephoneLists();
}

void StatusWindow::fillTelephoneLists()
{
    StatusWindowContext &ctx = *m_context;
    // With no folder or no readable file the combo boxes are left as they were.
    const QString folder = monitorSetting(QStringLiteral("DIRPATH"));
    if (folder.isEmpty())
        return;
    ProfileFile file;
    QString error;
    if (!file.load(folder + kTelephoneFile, &error)) {
        qCInfo(lcStatusLinks) << "no telephone list" << folder + kTelephoneFile << error;
        return;
    }
    TelephoneListSource source;
    source.model =
        driverSetting(QString::fromLatin1(ctx.driverName), QStringLiteral("PrinterModel"));
    // The system locale, not the window's language, chooses among the list's entries; only the
    // texts go through `text`.
    source.userLocaleId = windowsLocaleId(QLocale::system());
    source.text = [this](unsigned id) { return text(id); };
    const TelephoneList list = composeTelephoneList(file, source);
    for (QWidget *host : {ctx.panels[kPanelOrdering], ctx.tonerAlert}) {
        auto *combo = host ? dialogItem<QComboBox>(host, kTelephoneList) : nullptr;
        if (!combo)
            continue;
        // Cleared first, so a second call replaces the lines instead of adding to them.
        combo->clear();
        combo->addItems(list.lines);
        combo->setCurrentIndex(list.selected);
    }
}

void StatusWindow::showHelpFile()
{
    StatusWindowContext &ctx = *m_context;
    // Resolved here only when setUpLinks had no driver name. The result is kept, so the lookup
    // runs once unless it stays empty.
    if (ctx.helpFile.isEmpty())
        ctx.helpFile = helpFileOfDriver(QString::fromLatin1(ctx.driverName), ctx.language);
    if (!showHelp(ctx.helpFile))
        qCWarning(lcStatusLinks) << "cannot show the help of" << ctx.printerName;
}

void StatusWindow::showGuide(int command)
{
    StatusWindowContext &ctx = *m_context;
    QString page = guideTopPage();
    // Show Me How reads the hardware-error item again, so the page matches the error shown now;
    // any other command opens the guide's top page.
    if (command == kCmdShowMeHow) {
        readItem(kItemErrHWError);
        page = guidePageForError(errorCodeText(ctx.items[kItemErrHWError].word(0)));
    }
    if (!showGuidePage(ctx.guideFile, page))
        qCWarning(lcStatusLinks) << "cannot show the user's guide at" << page;
}

std::vector<ReorderOption> StatusWindow::reorderOptionsNow()
{
    StatusWindowContext &ctx = *m_context;
    ReorderFacts facts;
    facts.printerName = ctx.printerName;
    // The stored item is used first, and the manager is asked only when it gives no tag.
    facts.serviceTag = serviceTagOf(ctx.items[kItemServiceTag].value);
    if (facts.serviceTag.isEmpty() && readItem(kItemServiceTag))
        facts.serviceTag = serviceTagOf(ctx.items[kItemServiceTag].value);
    facts.displayLanguage = ctx.items[kItemDisplayLang].word(0);
    // Byte i of the word, lowest first, is level i: 0x00326450 gives 0x50 (80), 0x64 (100), 0x32
    // (50), then 0.
    const std::uint32_t levels = ctx.items[kItemTonerRemain].word(0);
    for (std::size_t i = 0; i < facts.levels.size(); ++i)
        facts.levels[i] = static_cast<std::uint8_t>(levels >> (8 * i));
    facts.cartridgeSizeFlags = cartridgeSizeFlags(ctx.items[kItemPrinterOptConfig].value);
    return reorderOptions(facts);
}

void StatusWindow::keepReorderCommandLine()
{
    // With no options, nothing is stored.
    const std::vector<ReorderOption> options = reorderOptionsNow();
    if (options.empty())
        return;
    // Read after reorderOptionsNow, which may just have fetched the tag. With no tag, nothing is
    // stored.
    const QString tag = serviceTagOf(m_context->items[kItemServiceTag].value);
    if (!tag.isEmpty() &&
        !storeReorderCommandLine(m_context->link.get(), tag, reorderCommandLine(options)))
        qCInfo(lcStatusLinks) << "the reorder command line of" << tag << "was not kept";
}

void StatusWindow::orderSupplies()
{
    StatusWindowContext &ctx = *m_context;
    if (ctx.reorderProgram.isEmpty())
        return;
    // The options are worked out at the moment of ordering, so they reflect the current toner
    // levels and service tag.
    if (!startReorderProgram(ctx.reorderProgram, reorderOptionsNow()))
        qCWarning(lcStatusLinks) << "supplies cannot be ordered for" << ctx.printerName;
}

} // namespace vn::statwin
