#include "toolbox/app/Tour.h"

#include "toolbox/app/PageList.h"
#include "toolbox/app/ToolBoxDialog.h"
#include "toolbox/exchange/PrinterContext.h"
#include "toolbox/pagekit/ToolPage.h"
#include "toolbox/widgets/LinkListView.h"
#include "toolbox/widgets/MessageBox.h"
#include "toolbox/widgets/WidgetCapture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace vn {

Q_LOGGING_CATEGORY(lcTour, "vn.toolbox.tour", QtInfoMsg)

namespace {

// How long a page may take to start its exchange, and to finish it.
constexpr int kStartGraceMs = 400;
constexpr int kExchangeLimitMs = 120000;
constexpr int kSettleMs = 150;
constexpr int kPollMs = 50;

void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Lets the event loop run until `done` holds or `limitMs` has passed; true when it held.
bool waitUntil(const std::function<bool()> &done, int limitMs)
{
    QDeadlineTimer deadline(limitMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        pause(kPollMs);
    }
    return true;
}

// The answer that changes nothing.
MessageAnswer safeAnswer(MessageButtons buttons)
{
    switch (buttons) {
    case MessageButtons::OkCancel:
    case MessageButtons::YesNoCancel:
        return MessageAnswer::Cancel;
    case MessageButtons::YesNo:
        return MessageAnswer::No;
    case MessageButtons::Ok:
        break;
    }
    return MessageAnswer::Ok;
}

// Pages whose work the tour starts, to picture them while it runs or with its result: the page,
// the button that starts the work, and the picture's name after the page's own.
struct RunningPicture
{
    int pageId;
    int startButton;
    const char *suffix;
};
constexpr RunningPicture kRunningPictures[] = {
    {129, 4100, "-result"},  // Environment Sensor Info: the printer's answer
    {130, 4203, "-running"}, // Machine Check: the result box while the check reports
};
constexpr int kRunningPictureMs = 7000; // how long the work runs before its picture
constexpr int kRunningLimitMs = 120000;

class TourRun : public QObject
{
public:
    TourRun(ToolBoxDialog &window, QString dir)
        : QObject(&window)
        , m_window(&window)
        , m_dir(std::move(dir))
    {
        m_dirReady = QDir().mkpath(m_dir);
        // From now on: the first page's exchange runs (and may fail with a message) before
        // the tour itself begins.
        setMessageBoxHook([this](const MessageBoxRequest &request) { return answerBox(request); });
        connect(&m_progressWatch, &QTimer::timeout, this, [this] { watchProgress(); });
        m_progressWatch.start(kPollMs);
    }
    ~TourRun() override { setMessageBoxHook({}); }

    void run();

private:
    bool save(QWidget *widget, const QString &name);
    void watchProgress();
    void visitPage(int tab, int pageId, const QString &text);
    void pictureRunning(int tab, int pageId, const QString &text);
    MessageAnswer answerBox(const MessageBoxRequest &request);

    QPointer<ToolBoxDialog> m_window;
    QString m_dir;
    bool m_dirReady = false;
    QTimer m_progressWatch;
    QStringList m_written;
    bool m_progressSaved = false;
    bool m_boxSaved = false;
};

bool TourRun::save(QWidget *widget, const QString &name)
{
    const QString path = QDir(m_dir).filePath(name);
    QString error;
    if (!grabWidgetToPng(widget, path, &error)) {
        qCWarning(lcTour) << "cannot write" << path << error;
        return false;
    }
    m_written << path;
    return true;
}

MessageAnswer TourRun::answerBox(const MessageBoxRequest &request)
{
    qCInfo(lcTour) << "message box:" << request.text;
    if (!m_boxSaved) {
        const auto box = createMessageBox(request, m_window);
        box->show();
        pause(kSettleMs);
        m_boxSaved = save(box.get(), QStringLiteral("messagebox.png"));
        box->hide();
    }
    return safeAnswer(request.buttons);
}

void TourRun::watchProgress()
{
    if (m_progressSaved || !m_window)
        return;
    PrinterContext &context = m_window->context();
    if (!context.progressShown)
        return;
    auto *dialog = qobject_cast<QWidget *>(context.progressWindow.get().object());
    if (dialog && dialog->isVisible())
        m_progressSaved = save(dialog, QStringLiteral("progress.png"));
}

void TourRun::visitPage(int tab, int pageId, const QString &text)
{
    PageList *list = m_window->pageList();
    if (list->currentPageId() != pageId && !list->selectFunction(pageId)) {
        qCWarning(lcTour) << "cannot show page" << pageId;
        return;
    }
    PrinterContext &context = m_window->context();
    // The page posts its query when shown; the exchange runs under a modal progress dialog, so
    // this wait resumes only once it has ended (or its time ran out).
    pause(kStartGraceMs);
    if (!waitUntil([&] { return !m_window || !context.progressShown; }, kExchangeLimitMs))
        qCWarning(lcTour) << "page" << pageId << "still busy; taking its picture anyway";
    if (!m_window)
        return;
    pause(kSettleMs);
    save(m_window, tourPictureName(tab, pageId, text));
    pictureRunning(tab, pageId, text);
}

void TourRun::pictureRunning(int tab, int pageId, const QString &text)
{
    for (const RunningPicture &running : kRunningPictures) {
        if (running.pageId != pageId)
            continue;
        ToolPage *page = m_window->pageList()->currentPage();
        auto *start = page ? page->control<QAbstractButton>(running.startButton) : nullptr;
        if (!start || !start->isEnabled())
            return;
        start->click();
        pause(kRunningPictureMs);
        if (!m_window)
            return;
        QString name = tourPictureName(tab, pageId, text);
        name.insert(name.size() - 4, QLatin1String(running.suffix));
        save(m_window, name);
        // The next page can be shown only once the work has ended.
        PrinterContext &context = m_window->context();
        if (!waitUntil([&] { return !m_window || !context.testRunning; }, kRunningLimitMs))
            qCWarning(lcTour) << "page" << pageId << "still running after the tour's wait";
    }
}

void TourRun::run()
{
    if (!m_dirReady) {
        std::fprintf(stderr, "vntoolbox: cannot create the tour folder %s\n", qPrintable(m_dir));
    } else {
        for (int tab = 0; tab < kTabCount && m_window; ++tab) {
            if (!m_window->requestTab(tab)) {
                qCWarning(lcTour) << "cannot switch to tab" << tab;
                continue;
            }
            // The entries as listed for this printer (some depend on its port and options).
            QList<QPair<int, QString>> entries;
            const LinkListView *functions = m_window->pageList()->functionList();
            for (int row = 0; row < functions->rowCount(); ++row)
                entries.append({int(functions->rowData(row)), functions->rowText(row)});
            for (const auto &[pageId, text] : entries) {
                if (!m_window)
                    break;
                visitPage(tab, pageId, text);
            }
        }
        m_progressWatch.stop();
        if (m_window && !m_boxSaved) {
            // No page needed a message box: take the one closing asks.
            showMessage(m_window, ToolBoxDialog::exitQuestion(), MessageIcon::Question,
                        MessageButtons::OkCancel);
        }
        if (!m_progressSaved)
            qCWarning(lcTour) << "no exchange showed its progress dialog";
        QTextStream(stdout) << "Tour: " << m_written.size() << " pictures written to "
                            << QDir(m_dir).absolutePath() << Qt::endl;
    }
    setMessageBoxHook({});
    if (m_window) {
        m_window->context().closing = 1;
        m_window->reject();
    }
    deleteLater();
}

} // namespace

QString tourPictureName(int tab, int pageId, const QString &entryText)
{
    QString name;
    for (const QChar c : entryText.toLower()) {
        if (c.isLetterOrNumber() && c.unicode() < 128)
            name += c;
        else if (!name.isEmpty() && !name.endsWith(u'-'))
            name += u'-';
    }
    while (name.endsWith(u'-'))
        name.chop(1);
    if (name.isEmpty())
        name = QStringLiteral("page"); // a text without Latin letters
    return QStringLiteral("tab%1-%2-%3.png").arg(tab).arg(pageId).arg(name);
}

void startTour(ToolBoxDialog &window, const QString &dir)
{
    auto *run = new TourRun(window, dir);
    // Starts from the window's own event loop: begun inside an exchange's modal dialog (the
    // first page's query), the tour's waits would hold that dialog's end up below them.
    auto *start = new QTimer(run);
    QObject::connect(start, &QTimer::timeout, run, [run, start, window = &window] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!window->isVisible() || window->context().progressShown || (modal && modal != window))
            return;
        start->stop();
        run->run();
    });
    start->start(kPollMs);
}

} // namespace vn
