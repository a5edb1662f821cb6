/*
 * Sends one HTTP GET to a URL on a worker thread and waits, up to a time limit, for any HTTP
 * status line. runProbe creates and uses the network objects on its own thread and reports through
 * a ProbeState that it shares with probe(). probe() waits on the state's condition variable
 * through the Clock. On a timeout it marks the state cancelled and queues an abort to the running
 * reply, and in every case it joins the thread before it reads the result.
 */
#include "platform/BrowserProbe.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>

#include <condition_variable>
#include <memory>
#include <mutex>

Q_DECLARE_LOGGING_CATEGORY(lcShell)

namespace vn {
namespace {

// Shared through a shared_ptr, so the state lives as long as either thread still uses it.
struct ProbeState
{
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool answered = false;
    bool cancelled = false;
    QNetworkReply *reply = nullptr; // set while the request runs, on the probe's thread
};

void runProbe(const std::shared_ptr<ProbeState> &state, const QUrl &url)
{
    QEventLoop loop;
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = manager.get(request);
    bool answered = false;
    // The status line is all the probe needs; the page itself is the browser's.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
            answered = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    {
        // Publishing the reply and checking the cancel flag under one lock covers both orders. A
        // cancel from before the reply existed is honoured here; one that comes later is queued to
        // the reply.
        std::lock_guard lock(state->mutex);
        state->reply = reply;
        if (state->cancelled)
            reply->abort();
    }
    // The event loop is not entered when the reply has already stopped, for example after the
    // abort just above.
    if (reply->isRunning())
        loop.exec();
    // When no status was seen in time, a reply counts as answered if it finished without an error
    // or still carries a status, such as a 404.
    if (!answered)
        answered = reply->error() == QNetworkReply::NoError ||
                   reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    {
        std::lock_guard lock(state->mutex);
        // Cleared under the lock before the reply is deleted, so probe() can no longer queue an
        // abort to it.
        state->reply = nullptr;
        state->done = true;
        state->answered = answered;
    }
    state->finished.notify_all();
    delete reply;
}

} // namespace

BrowserProbe::Result BrowserProbe::probe(const QUrl &url, Milliseconds limit, Clock &clock)
{
    // The network classes need an application object; without one, or with an invalid URL, nothing
    // is sent.
    if (!QCoreApplication::instance() || !url.isValid())
        return Result::Failed;
    auto state = std::make_shared<ProbeState>();
    std::unique_ptr<QThread> thread(QThread::create([state, url] { runProbe(state, url); }));
    thread->start();
    const bool finished = clock.waitFor(limit, [&](Milliseconds budget) {
        std::unique_lock lock(state->mutex);
        return state->finished.wait_for(lock, budget, [&] { return state->done; });
    });
    if (!finished) {
        std::lock_guard lock(state->mutex);
        state->cancelled = true;
        if (QNetworkReply *reply = state->reply)
            QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    }
    // Joins the thread in every case, so the thread object is never destroyed while it runs and
    // the state is final when read.
    thread->wait();
    std::lock_guard lock(state->mutex);
    qCDebug(lcShell) << "probe of" << url << (finished ? "finished" : "timed out");
    if (!finished)
        return Result::TimedOut;
    return state->answered ? Result::Answered : Result::Failed;
}

} // namespace vn
