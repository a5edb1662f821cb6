#pragma once

// Many simulated printers in one thread: each listens on its own loopback port and answers the
// monitor's status inquiry (echo, "@PJL INFO IWASTATUS" body, echo) from its current status
// words. It records when each printer first served a changed status.

#include "printerwire/StatusItems.h"

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vn::bench {

class PrinterFarm
{
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    explicit PrinterFarm(int count);
    ~PrinterFarm();
    bool start();
    int port(int printer) const { return m_printers[std::size_t(printer)].port; }
    int count() const { return static_cast<int>(m_printers.size()); }
    // Changes a printer's status words; served() tells when a poll first saw the change.
    void setWords(int printer, const status::StatusWords &words);
    std::optional<TimePoint> served(int printer) const;
    long long inquiries() const { return m_inquiries.load(); }

private:
    struct Printer
    {
        int listenFd = -1;
        int port = 0;
        status::StatusWords words{};
        QByteArray body;
        std::uint64_t generation = 0;
        std::uint64_t servedGeneration = 0;
        std::optional<TimePoint> servedAt;
    };
    struct Connection
    {
        int printer = 0;
        std::string input;
        bool answered = false;
    };
    void run();
    void accept(int printer);
    void readFrom(int fd);
    void close(int fd);

    std::vector<Printer> m_printers;
    std::map<int, Connection> m_connections;
    mutable std::mutex m_mutex;
    int m_epoll = -1;
    int m_wake = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<long long> m_inquiries{0};
    std::thread m_thread;
};

} // namespace vn::bench
