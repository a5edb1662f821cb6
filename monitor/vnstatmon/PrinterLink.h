#pragma once

#include "monitor/vnstatmon/EventLoop.h"
#include "platform/FileDescriptor.h"

#include <functional>
#include <memory>
#include <string>

namespace vn::monitor {

// One TCP connection to a printer's raw port, non-blocking on the monitor's loop. Callbacks may
// destroy the link.
class PrinterLink
{
public:
    enum class End
    {
        Refused,
        Unreachable,
        TimedOut,
        PeerClosed,
        Failed
    };
    struct Callbacks
    {
        std::function<void()> connected;
        // New bytes were appended to input().
        std::function<void()> received;
        std::function<void(End end, const std::string &why)> closed;
        // Everything queued before finishSending() went out.
        std::function<void()> drained;
    };

    PrinterLink(EventLoop &loop, Callbacks callbacks);
    ~PrinterLink();
    PrinterLink(const PrinterLink &) = delete;
    PrinterLink &operator=(const PrinterLink &) = delete;

    // Starts connecting; the outcome arrives through the callbacks (also for an address that
    // cannot be resolved). `timeout` bounds the connection attempt.
    void connect(const std::string &host, int port, Milliseconds timeout);
    bool isConnected() const { return m_connected; }
    // The connection was made at some point (also after it closed).
    bool wasConnected() const { return m_wasConnected; }
    // Queues bytes; they go out as the printer takes them.
    void send(std::string_view bytes);
    bool outputPending() const { return !m_output.empty(); }
    // Closes the sending side once everything queued went out.
    void finishSending();
    // Closes at once, without callbacks.
    void close();

    std::string &input() { return m_input; }

private:
    void onEvents(std::uint32_t events);
    void fail(End end, const std::string &why);
    // fail() from the loop, soon.
    void failSoon(End end, std::string why);
    void updateInterest();
    void flush();

    EventLoop &m_loop;
    Callbacks m_callbacks;
    FileDescriptor m_socket;
    bool m_connected = false;
    bool m_wasConnected = false;
    bool m_finishSending = false;
    bool m_writeShut = false;
    EventLoop::TimerId m_connectTimer = 0;
    std::string m_output;
    std::string m_input;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace vn::monitor
