#pragma once

#include "platform/Window.h"

#include <QFont>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

class QLabel;
class QPushButton;

namespace vn {

class LinkListView;
class LinkListView;
class ToolPage;
struct PrinterContext;

// One function of a tab: the text of its entry and the page (dialog template) it shows.
struct FunctionEntry
{
    unsigned stringId;
    int pageId;
};

inline constexpr int kTabCount = 3;
inline constexpr unsigned kNetworkSettingsText = 5008; // only for a printer on a TCP/IP port
inline constexpr unsigned kTcpIpSettingsText = 5009;   // not for a printer that names "IPV6"

// The text id of tab `tab` (0 to 2); 0 for any other tab.
unsigned tabTextId(int tab);
// The functions of tab `tab` in the order the list shows them; empty for any other tab.
const std::vector<FunctionEntry> &tabFunctions(int tab);

// The page list (dialog 102) the main window lays over the tab's display area: the functions of
// the tab on show as links, the printer's picture and service tag below them, the selected
// function's page with its icon and bold title, and the printer status line at the bottom.
// Pages come from the page registry; a function whose page is not registered shows an empty
// page. Runs on the UI thread; its window answers WM_TB_STATUS_LINE, WM_TB_REQUERY,
// WM_TB_PAGE_HIDE and WM_TB_PAGE_SHOW.
class PageList : public QWidget
{
public:
    PageList(PrinterContext &context, QWidget *parent);
    ~PageList() override;

    // False when template 102 is missing in the user-interface language.
    bool isBuilt() const { return m_built; }
    WindowHandle handle() const { return m_registration.handle(); }

    // Fills the list with the functions of `tab` and selects the function to select (or the
    // first entry). No page-change check: the caller has made it.
    void showTab(int tab);
    int currentTab() const { return m_tab; }
    // The function showTab() selects next time instead of the first entry (page id; <= 0: none).
    void setFunctionToSelect(int pageId) { m_functionToSelect = pageId; }

    // The page-change check on the page on show: asks before dropping changed settings and
    // refuses while a test runs on a page without an Apply button. True when it may be left.
    bool pageChangeAllowed();
    // Selects the entry of `pageId` after the page-change check; false when there is no such
    // entry on this tab or the check refused.
    bool selectFunction(int pageId);

    ToolPage *currentPage() const { return m_page.get(); }
    int currentPageId() const;
    LinkListView *functionList() const { return m_list; }
    // The texts of the entries now listed, in order.
    QStringList entryTexts() const;
    QString statusLineText() const;
    QString serviceTagText() const;
    QString titleText() const;

    // An exchange's progress dialog or another modal window is open: the page on show must not
    // be replaced now (its code may be waiting below that window).
    bool modalWindowOpen() const;

    // Places the controls and the page for the current size.
    void relayout();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    LResult handleMessage(const WindowMessage &message);
    void onSelectedRowChanged(int row);
    void selectRow(int row);
    void showPageOf(int row);
    void hideEntry(unsigned stringId);
    void showEntry(unsigned stringId);
    int pageIdAt(int row) const;
    void fitListToContents();
    void refreshStatusLine();
    void focusBackground();
    QWidget *item(int controlId) const;

    PrinterContext &m_context;
    bool m_built = false;
    int m_tab = -1;
    int m_functionToSelect = -1;
    bool m_refilling = false;               // the list changes as a whole: no page per row
    int m_listMinimumWidth = 0;             // the template's width of the list
    LinkListView *m_list = nullptr;         // 1200
    QPushButton *m_pictureButton = nullptr; // 1202
    QLabel *m_serviceTag = nullptr;         // 1201
    QLabel *m_icon = nullptr;               // 1203
    QLabel *m_title = nullptr;              // 1204
    QWidget *m_separator = nullptr;         // 1205
    QLabel *m_statusLine = nullptr;         // 1206
    QWidget *m_focusSink = nullptr;         // 54
    QFont m_titleFont;
    QPixmap m_picture; // bitmap 156 on the picture button
    std::unique_ptr<ToolPage> m_page;
    WindowRegistration m_registration; // last: goes before anything the handler uses
};

} // namespace vn
