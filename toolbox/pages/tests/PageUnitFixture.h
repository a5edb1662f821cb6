#pragma once

// A registered page built from its real template in a test, with a scripted printer behind it
// (no exchange engine, no printer): its query, the user's changes and its requests.

#include "toolbox/exchange/PrinterContext.h"
#include "toolbox/exchange/ToolBoxMessages.h"
#include "toolbox/pagekit/PageRegistry.h"
#include "toolbox/pagekit/ToolPage.h"
#include "toolbox/pages/ToolPages.h"
#include "toolbox/testsupport/PageTestSupport.h"
#include "toolbox/testsupport/ScriptedPageExchange.h"

#include <QAbstractButton>
#include <QComboBox>

#include <gtest/gtest.h>
#include <memory>

namespace vn::pagetest {

template<typename Page>
class PageUnitFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        application();
        registerToolPages();
        m_page = createRegisteredPage(Page::kPageId, context, nullptr);
        ASSERT_NE(m_page, nullptr);
        page = dynamic_cast<Page *>(m_page.get());
        ASSERT_NE(page, nullptr);
        exchange = std::make_unique<ScriptedPageExchange>(*page);
        exchange->printer.values = {
            {QStringLiteral("INFO IWADEVICE"), QStringLiteral("SERVICETAG=7XK2Q4J")},
            {QStringLiteral("INFO IWAOPTIONS"), QStringLiteral("TRAY2")}};
    }

    void query()
    {
        sendMessage(page->handle(), WM_TB_PJL_QUERY);
        ASSERT_EQ(exchange->lastAnswer, PageAnswer::Accepted);
    }
    void press(int button)
    {
        auto *widget = page->template control<QAbstractButton>(button);
        ASSERT_NE(widget, nullptr) << button;
        ASSERT_TRUE(widget->isEnabled()) << button;
        widget->click();
    }
    // A choice the user makes in a combo box, by its shown text.
    void choose(int control, const QString &shown)
    {
        auto *box = page->template control<QComboBox>(control);
        ASSERT_NE(box, nullptr) << control;
        const int index = box->findText(shown);
        ASSERT_GE(index, 0) << shown.toStdString();
        box->setCurrentIndex(index);
        Q_EMIT box->activated(index);
    }
    QString comboText(int control) const
    {
        return page->template control<QComboBox>(control)->currentText();
    }
    bool applyEnabled() const { return page->control(kApplyButton)->isEnabled(); }

    PrinterContext context;
    Page *page = nullptr;
    std::unique_ptr<ScriptedPageExchange> exchange;

private:
    std::unique_ptr<ToolPage> m_page;
};

} // namespace vn::pagetest
