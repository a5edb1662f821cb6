#pragma once

#include "platform/Window.h"
#include "toolbox/exchange/PjlRequest.h"
#include "toolbox/pagekit/SettingControls.h"
#include "toolbox/pjl/PjlQueryTable.h"

#include <QPoint>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

class QLabel;
class QScrollBar;

namespace vn {

struct DialogTemplate;
class LinkListView;
struct PrinterContext;
class PjlResponseList;
struct PjlResponse;

// Control ids every page shares.
inline constexpr int kApplyButton = 50;         // "Apply New Settings" (top)
inline constexpr int kApplyButtonBottom = 51;   // "Apply New Settings" (bottom of a long page)
inline constexpr int kRestartApplyButton = 52;  // apply and restart the printer (top)
inline constexpr int kRestartApplyBottom = 53;  // apply and restart the printer (bottom)
inline constexpr int kBackgroundFocusSink = 54; // invisible; takes the focus on background clicks

// Rows of the constant tables pages describe their controls with.
struct LabelRow
{
    int controlId;
    int stringId; // -1 keeps the template's text
    bool fit;     // resize the control to its text
};
// A row of a one-column link list: its text and its item data (non-zero items draw as links).
struct ListRow
{
    unsigned stringId;
    std::intptr_t itemData;
};
// A row of a two-column value list: label text and (initial) value text.
struct ValueRow
{
    unsigned labelId;
    unsigned valueId;
};

// The base of every function page: a child window built from the page's dialog template, shown
// right of the main window's function list, scrolled vertically when it is taller than the area
// it gets. It reads the printer when shown, fills its controls from the answers, lets the user
// change values and applies them. A page class only adds its query table, its controls and the
// commands it builds; the life around them is here.
//
// The setting-control operations (SelectComboValue, Build...Command, StoreOrVerify, ...) work
// on the page's controls by id and its printer's cache.
//
// The page list creates a page object per selection (createRegisteredPage), calls
// setParentWindow() with its own window, and posts WM_TB_PJL_QUERY when queriesOnShow() says so.
class ToolPage : public QWidget, public SettingControls
{
public:
    ToolPage(int pageId, PrinterContext &context, QWidget *parent = nullptr);
    ~ToolPage() override;

    int pageId() const { return m_pageId; }
    PrinterContext &context() const { return m_context; }
    // The page runs its query when shown (the page list posts it WM_TB_PJL_QUERY).
    virtual bool queriesOnShow() const { return queryOnShow; }
    // The page's message window (WM_TB_PJL_QUERY, WM_TB_PJL_RESULT, ...).
    WindowHandle handle() const { return m_registration.handle(); }

    // The window the page reports to: the page list (WM_TB_STATUS_LINE, WM_TB_PAGE_HIDE/SHOW).
    void setParentWindow(const WindowHandle &parent) { m_parentWindow = parent; }
    WindowHandle parentWindow() const { return m_parentWindow; }

    // Whether the page serves a PJL printer of another maker (one without the range's vendor
    // commands). Most pages need those commands: for such a printer the kit shows them as not
    // available instead of running their exchanges.
    virtual bool worksWithStandardPjl() const { return false; }
    // The printer lacks the vendor commands this page needs.
    [[nodiscard]] bool vendorCommandsMissing() const;
    // When vendorCommandsMissing(), shows the "not available for this printer" notice in place
    // of the page's controls (once). True when the notice is shown.
    bool ShowAvailability();

    // Builds the page's controls from its dialog template (the page id) in the chosen language,
    // replacing any built before, and runs the page's initialisation. False when the template
    // is missing or empty.
    // The page's name for assistive technology (its entry's text); lists no label names take it
    // too.
    void setAccessibleTitle(const QString &title);
    [[nodiscard]] bool CreatePage();
    // The same from a given template (tests, tools).
    [[nodiscard]] bool CreatePage(const DialogTemplate &dialog);

    // The widget the template's controls live in (moved up and down inside the page to scroll).
    QWidget *content() const { return host(); }
    // The control `controlId` of the page; nullptr when the page has none.
    QWidget *control(int controlId) const;
    template<typename T>
    T *control(int controlId) const
    {
        return qobject_cast<T *>(control(controlId));
    }

    // Sets each row's text from its string (current language; -1 keeps the template's) and, for
    // rows with the fit flag, sizes the control to its text plus 15 by 4 pixels in the dialog
    // font. False when one of the controls is missing (the others are still set).
    bool SetLabels(std::span<const LabelRow> rows);
    // Disables every listed control, or enables them all but the apply buttons 50-53, which
    // keep their state. True only when every control exists.
    bool EnableControls(std::span<const int> controlIds, bool enable);
    // Enables or disables the apply buttons 50-53. Disabling drops their default-button mark and
    // moves the focus off them.
    void SetApplyButtons(bool enable);
    // The window text of a control; false when the page has no such control.
    bool SetControlText(int controlId, const QString &text);

    // The panel-lock prompt for this page's printer: true when the page may go on (see
    // vn::AskPanelLockPassword).
    [[nodiscard]] bool AskPanelLockPassword();

    // Asked by the page list before it leaves this page (another function or tab): true when
    // the page may go. A changed page (button 50 enabled) asks 5552 first; OK drops the
    // changes. A page without button 50 refuses with 5559 while a test runs.
    [[nodiscard]] bool PageChangeCheck();

    // Link lists of the page (list views built from the template), by control id; see the
    // static forms below. False when the page has no such list (or, for SetRowValue, no such row).
    bool FillList(int listId, std::span<const ListRow> rows);
    bool FillValueList(int listId, std::span<const ValueRow> rows, QPoint position,
                       int widthOffset);
    bool SetRowValue(int listId, unsigned labelId, const QString &value, bool clear);
    bool RemoveEntry(int listId, unsigned stringId);
    bool InsertEntry(int listId, std::span<const ListRow> rows, unsigned stringId);

    // The link-list operations on any link list (the page list's function list too).
    // One column as wide as the list's client area, one row per entry (text of its string id,
    // its item data); the list is then sized to its rows plus 5 pixels of width.
    static bool FillList(LinkListView *list, std::span<const ListRow> rows);
    // Two columns, half the client width minus / plus `widthOffset`; label and value texts.
    // Sized to its rows and placed at `position` (3 pixels lower), or kept in place when the
    // position is (-1, -1).
    static bool FillValueList(LinkListView *list, std::span<const ValueRow> rows, QPoint position,
                              int widthOffset);
    // The row labelled with the text of `labelId` shows `value`; an empty value shows as empty
    // when `clear` is set, else as 5517 "--".
    static bool SetRowValue(LinkListView *list, unsigned labelId, const QString &value, bool clear);
    // Removes the row with the text of `stringId`; false when there is none.
    static bool RemoveEntry(LinkListView *list, unsigned stringId);
    // Inserts the table's row of `stringId` at its table position unless a row with that text is
    // shown already; false when the table has no such row.
    static bool InsertEntry(LinkListView *list, std::span<const ListRow> rows, unsigned stringId);

    // Vertical scroll requests, as the scroll bar sends them.
    enum ScrollRequest
    {
        ScrollLineUp = 0,
        ScrollLineDown = 1,
        ScrollPageUp = 2,
        ScrollPageDown = 3,
        ScrollThumbPosition = 4,
        ScrollThumbTrack = 5,
        ScrollTop = 6,
        ScrollBottom = 7
    };
    void VScroll(ScrollRequest request, int thumbPosition = 0);
    // Scrolls the focused control into view (WM_TB_SCROLL_TO_FOCUS).
    void ScrollToFocus();

    // Message handlers, public for the page list and tests: the answer handling of
    // WM_TB_PJL_RESULT and the query of WM_TB_PJL_QUERY.
    PageAnswer HandlePjlResult(const PjlResponseList *list, LParam marker);
    void HandlePjlQuery();

    // How the page's requests reach the printer: PjlExchange, unless a runner was set (tests
    // capture the requests and answer them without a printer).
    using ExchangeRunner = std::function<bool(ToolPage &page, const PjlRequest &request)>;
    void setExchangeRunner(ExchangeRunner runner) { m_runner = std::move(runner); }
    // Runs one request for this page; what PjlExchange (or the runner) returned.
    [[nodiscard]] bool runExchange(const PjlRequest &request);
    // The page's query and apply requests (see PageQueryRequest, PageCommandsRequest).
    [[nodiscard]] bool RunPageQuery(ExchangeMode mode, int statusGroup, bool restartAfter,
                                    ExchangeOption option, const PjlQueryTable &table);
    [[nodiscard]] bool SendPageCommands(ExchangeMode mode, int statusGroup, bool restartAfter,
                                        ExchangeOption option, const PjlQueryTable *table,
                                        const QString &commands);

    // The current exchange's request, restartPrompt and pollLimit (PjlExchange fills and reads
    // them).
    PageExchange &exchange() { return m_exchange; }
    const PageExchange &exchange() const { return m_exchange; }

    // The page's fields.
    bool queryOnShow = false;
    bool dataValid = false;
    int pageHeight = 0;
    int visibleHeight = 0;
    int scrollPos = 0;

protected:
    // The page's own initialisation, run once its controls exist; pages set queryOnShow, call
    // SetLabels, fill their lists and then call ToolPage::initialisePage(), which records the
    // page height and disables the apply buttons.
    virtual void initialisePage();
    // The page's query; empty for pages that do not read the printer.
    virtual PjlQueryTable queryTable() const { return {}; }
    // Runs the page's query (WM_TB_PJL_QUERY). The default runs the query table and, when the
    // exchange fails, clears dataValid and shows the (now empty) values.
    virtual void onQuery();
    // Runs the query table through the exchange engine; what PjlExchange returned.
    [[nodiscard]] virtual bool runPageQuery();
    // Whether the answer list holds everything the page needs (else the exchange reads on). The
    // default checks it against the query table.
    virtual bool answersComplete(const PjlResponseList &list) const;
    // One answer pair for one of the page's commands. `marker` is 0 or kVerifyAnswers. Anything
    // but Accepted ends the walk and is the page's answer (a failed read-back).
    virtual PageAnswer storeAnswer(const PjlResponse &pair, LParam marker);
    // After a valid answer was filed: by default sets dataValid, shows the values and accepts.
    virtual PageAnswer answerFiled(LParam marker);
    // Answers that belong to a command of the page rather than to its query (a button's own
    // inquiry, the reports of a session), seen before the query's handling: the page's answer,
    // or nothing to handle the list as the query's answer. By default nothing.
    virtual std::optional<PageAnswer> commandAnswer(const PjlResponseList &list, LParam marker);
    // Fills the controls from the printer context's cache.
    virtual void showValues() {}
    // WM_TB_PJL_DONE of a Session exchange.
    virtual void onPjlDone(int result);
    // The apply buttons: 50/51 with restartAfter 0, 52/53 with 1.
    virtual void applySettings(int restartAfter);

    // The page's message map; the default handles the framework's messages.
    virtual LResult handleMessage(const WindowMessage &message);

    // Makes the page's content `height` pixels high (before initialisePage records it).
    void setContentHeight(int height);

    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applySize(int newHeight);
    void layoutNotice();
    void scrollTo(int position);
    void layoutScrollBar();
    void focusBackground();

    int m_pageId;
    PrinterContext &m_context;
    QWidget *m_content; // the controls' parent, as SettingControls::host()
    QScrollBar *m_scrollBar = nullptr;
    WindowHandle m_parentWindow;
    PageExchange m_exchange;
    ExchangeRunner m_runner;
    QLabel *m_notAvailable = nullptr;  // the notice, once shown
    WindowRegistration m_registration; // last: goes before anything the handler uses
};

} // namespace vn
