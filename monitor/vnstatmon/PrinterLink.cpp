/*
 * Runs one non-blocking TCP connection to a printer on the event loop. connect() resolves the
 * host, starts an asynchronous connect and arms a time-out; onEvents() learns the outcome from
 * SO_ERROR, then switches the watched events with updateInterest() and flushes what send() queued.
 * Incoming bytes pile up in m_input and are announced through received; finishSending()
 * half-closes the socket once m_output is empty and reports drained. Because a callback may
 * destroy the link, every timer and event path keeps a copy of the shared m_alive flag, which the
 * destructor clears, and returns at once when it turns false.
 */
#include "monitor/vnstatmon/PrinterLink.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vn::monitor {

PrinterLink::PrinterLink(EventLoop &loop, Callbacks callbacks)
    : m_loop(loop)
    , m_callbacks(std::move(callbacks))
{}

PrinterLink::~PrinterLink()
{
    *m_alive = false;
    close();
}

// Unwatches before releasing the descriptor so the loop never holds a closed number. Buffers and
// flags other than m_connected stay as they are; connect() resets them.
void PrinterLink::close()
{
    if (m_connectTimer) {
        m_loop.cancelTimer(m_connectTimer);
        m_connectTimer = 0;
    }
    if (m_socket.valid()) {
        m_loop.unwatch(m_socket.get());
        m_socket.reset();
    }
    m_connected = false;
}

// close() comes first so the closed callback sees a dead link. The callback may destroy this
// object, so nothing may follow it.
void PrinterLink::fail(End end, const std::string &why)
{
    close();
    if (m_callbacks.closed)
        m_callbacks.closed(end, why);
}

void PrinterLink::connect(const std::string &host, int port, Milliseconds timeout)
{
    // Resets the per-connection state so that a second connect() on the same link starts with
    // empty buffers and a fresh half-close.
    close();
    m_input.clear();
    m_output.clear();
    m_finishSending = false;
    m_writeShut = false;
    m_wasConnected = false;

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo *found = nullptr;
    const std::string service = std::to_string(port);
    const int resolved = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    // Errors are reported through failSoon(), so the caller's connect() call never re-enters its
    // own closed callback.
    if (resolved != 0 || !found) {
        failSoon(End::Unreachable, "cannot resolve " + host + ": " + ::gai_strerror(resolved));
        return;
    }
    // Only the first address returned is tried.
    m_socket.reset(::socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    int result =
        m_socket.valid() ? ::connect(m_socket.get(), found->ai_addr, found->ai_addrlen) : -1;
    // errno is saved before freeaddrinfo() can change it. If socket() itself failed, this holds
    // that failure's code.
    const int why = errno;
    ::freeaddrinfo(found);
    // For a non-blocking socket, EINPROGRESS is the normal answer: the outcome arrives later as
    // writability, checked in onEvents().
    if (!m_socket.valid() || (result != 0 && why != EINPROGRESS)) {
        failSoon(why == ECONNREFUSED ? End::Refused : End::Unreachable,
                 "cannot connect to " + host + ":" + service + ": " + std::strerror(why));
        return;
    }
    // TCP_NODELAY sends the short PJL commands immediately instead of holding them back to merge
    // with later writes.
    const int one = 1;
    ::setsockopt(m_socket.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Until the connection is made, only writability is watched, because that is how the finished
    // connect is signalled.
    if (!m_loop.watch(m_socket.get(), EPOLLOUT,
                      [this](std::uint32_t events) { onEvents(events); })) {
        failSoon(End::Failed, "cannot watch the connection to " + host + ":" + service + ": " +
                                  std::strerror(errno));
        return;
    }
    auto alive = m_alive;
    const std::string text = "no connection to " + host + ":" + service + " within the time-out";
    // The timer clears m_connectTimer before calling fail(), so close() does not cancel the timer
    // that is already firing. The copied alive flag shields it from a destroyed link.
    m_connectTimer = m_loop.addTimer(timeout, [this, alive, text] {
        if (*alive && !m_connected) {
            m_connectTimer = 0;
            fail(End::TimedOut, text);
        }
    });
}

void PrinterLink::send(std::string_view bytes)
{
    // Before the connection is made, bytes only queue; onEvents() flushes them once connected.
    m_output.append(bytes);
    if (m_connected)
        flush();
}

void PrinterLink::finishSending()
{
    m_finishSending = true;
    if (m_connected)
        flush();
}

void PrinterLink::updateInterest()
{
    if (!m_socket.valid())
        return;
    // Before connecting, the only interest is EPOLLOUT. After connecting, reading is always
    // watched, and EPOLLOUT only while output is pending, so an idle writable socket raises no
    // events.
    std::uint32_t events = m_connected ? EPOLLIN | EPOLLRDHUP : 0;
    if (!m_connected || !m_output.empty())
        events |= EPOLLOUT;
    if (!m_loop.modify(m_socket.get(), events))
        failSoon(End::Failed, std::string("cannot watch the connection: ") + std::strerror(errno));
}

void PrinterLink::failSoon(End end, std::string why)
{
    // Reported from the loop, never from inside the caller's call.
    if (m_connectTimer)
        m_loop.cancelTimer(m_connectTimer);
    auto alive = m_alive;
    m_connectTimer = m_loop.addTimer(Milliseconds(0), [this, alive, end, why = std::move(why)] {
        if (*alive) {
            m_connectTimer = 0;
            fail(end, why);
        }
    });
}

void PrinterLink::flush()
{
    // A partial send erases just the bytes that went out; EAGAIN leaves the rest for the next
    // EPOLLOUT. MSG_NOSIGNAL keeps a peer that has closed from raising SIGPIPE.
    while (!m_output.empty() && m_socket.valid()) {
        const ssize_t sent = ::send(m_socket.get(), m_output.data(), m_output.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                break;
            fail(End::Failed,
                 std::string("sending to the printer failed: ") + std::strerror(errno));
            return;
        }
        m_output.erase(0, static_cast<std::size_t>(sent));
    }
    // The write side is shut once, after the last queued byte went. Interest is updated before
    // drained is called, because that callback may destroy the link.
    if (m_output.empty() && m_finishSending && !m_writeShut && m_socket.valid()) {
        ::shutdown(m_socket.get(), SHUT_WR);
        m_writeShut = true;
        updateInterest();
        if (m_callbacks.drained)
            m_callbacks.drained();
        return;
    }
    updateInterest();
}

void PrinterLink::onEvents(std::uint32_t events)
{
    // This local copy keeps the flag readable even after a callback deletes the link.
    auto alive = m_alive;
    if (!m_connected) {
        // SO_ERROR carries the result of the asynchronous connect; an error event arrives here
        // too.
        int error = 0;
        socklen_t size = sizeof error;
        ::getsockopt(m_socket.get(), SOL_SOCKET, SO_ERROR, &error, &size);
        if (error != 0) {
            fail(error == ECONNREFUSED ? End::Refused : End::Unreachable,
                 std::string("cannot connect to the printer: ") + std::strerror(error));
            return;
        }
        // An event with no error and no writability means the connect is still pending, so the
        // code keeps waiting.
        if ((events & EPOLLOUT) == 0)
            return;
        m_connected = true;
        m_wasConnected = true;
        if (m_connectTimer) {
            m_loop.cancelTimer(m_connectTimer);
            m_connectTimer = 0;
        }
        updateInterest();
        if (m_callbacks.connected)
            m_callbacks.connected();
        // The connected callback may have destroyed or closed the link, so the code checks before
        // flushing what was queued earlier.
        if (!*alive || !m_socket.valid())
            return;
        flush();
        return;
    }
    if (events & EPOLLOUT) {
        flush();
        if (!*alive || !m_socket.valid())
            return;
    }
    if (events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) {
        bool got = false;
        bool ended = false;
        std::string why;
        // Reads until EAGAIN, so one event drains everything that is available.
        char buffer[16384];
        for (;;) {
            const ssize_t n = ::recv(m_socket.get(), buffer, sizeof buffer, 0);
            if (n > 0) {
                m_input.append(buffer, static_cast<std::size_t>(n));
                got = true;
                // The input limit is 8u << 20 = 8,388,608 bytes. Once m_input grows past it, the
                // link ends as if the peer had closed.
                if (m_input.size() > (8u << 20)) {
                    ended = true;
                    why = "the printer sent more than the monitor keeps";
                    break;
                }
                continue;
            }
            if (n == 0) {
                ended = true;
                why = "the printer closed the connection";
                break;
            }
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                ended = true;
                why = std::string("reading from the printer failed: ") + std::strerror(errno);
            }
            break;
        }
        // The bytes read are handed over before an end is reported, so data that arrived just
        // before the peer closed is not lost. Every reading error ends as PeerClosed.
        if (got && m_callbacks.received) {
            m_callbacks.received();
            if (!*alive || !m_socket.valid())
                return;
        }
        if (ended)
            fail(End::PeerClosed, why);
    }
}

} // namespace vn::monitor
