/*
 * Simulates many printers on one background thread. start binds every printer to its own
 * kernel-chosen loopback port, registers all listening sockets and a wake eventfd with one epoll
 * instance, and launches run, which accepts connections and answers each one once with a status
 * reply built from that printer's words. The benchmark thread calls setWords and served while run
 * is answering; both sides touch the Printer records only under m_mutex, while m_connections is
 * used only by the farm thread and by the destructor after the join. setWords bumps a generation
 * counter, and readFrom compares it with the last served generation to stamp the first time a
 * changed status goes out.
 */
#include "bench/monitor/PrinterFarm.h"

#include "printerwire/StatusModel.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vn::bench {
namespace {

// Builds the whole inquiry body for one set of status words. Only CurrentStatus and FWStatus
// depend on the words: FWStatus is ready when word 2 is nonzero and a printer error otherwise.
// Every other item is fixed.
QByteArray inquiryBody(const status::StatusWords &words)
{
    namespace st = vn::status;
    const QList<st::InquiryItem> items = {
        {QLatin1String(st::kCurrentStatus), st::encodeCurrentStatus(words)},
        {QLatin1String(st::kFWStatus),
         st::encodeWord(words[2] ? st::fw::kReady : st::fw::kErrorPrinter)},
        {QLatin1String(st::kErrSupplies), st::encodeBytes4({0, 0, 0, 0})},
        {QLatin1String(st::kTonerRemain), st::encodeBytes4({80, 70, 60, 50})},
        {QLatin1String(st::kErrCoverOpen), st::encodeWord(0)},
        {QLatin1String(st::kErrPaperJam), st::encodeWord(0)},
        {QLatin1String(st::kPrinterBinConfig), st::encodeBinConfig({{1, 1, 9, 0xFE}})},
        {QLatin1String(st::kPrinterOptConfig), st::encodeOptConfig({{1, 1}})},
        {QLatin1String(st::kServiceTag),
         st::encodeUtf16Field(QStringLiteral("BENCH"), st::kServiceTagSize)},
        {QLatin1String(st::kDisplayLang), st::encodeWord(1)},
    };
    return st::formatInquiryBody(items);
}

} // namespace

PrinterFarm::PrinterFarm(int count)
    : m_printers(std::size_t(count))
{
    // Every printer starts ready with its body already built. Because generation and
    // servedGeneration are both 0, servedAt stays empty until the first setWords.
    for (auto &printer : m_printers) {
        printer.words = {0, 0, status::status2::kReady, 0, 0, 0};
        printer.body = inquiryBody(printer.words);
    }
}

PrinterFarm::~PrinterFarm()
{
    // m_stop is set before the eventfd write so the woken loop sees it and exits. Descriptors are
    // closed only after the join, because the farm thread uses them until then.
    m_stop = true;
    if (m_wake >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_wake, &one, sizeof one);
    }
    if (m_thread.joinable())
        m_thread.join();
    for (auto &[fd, connection] : m_connections)
        ::close(fd);
    for (auto &printer : m_printers) {
        if (printer.listenFd >= 0)
            ::close(printer.listenFd);
    }
    if (m_epoll >= 0)
        ::close(m_epoll);
    if (m_wake >= 0)
        ::close(m_wake);
}

bool PrinterFarm::start()
{
    m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
    m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event event{};
    event.events = EPOLLIN;
    // The wake descriptor's tag is all ones, a value run skips.
    event.data.u64 = std::uint64_t(-1);
    ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wake, &event);
    for (std::size_t i = 0; i < m_printers.size(); ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 in the zeroed address lets the kernel choose a free port, which getsockname then
        // reads back. The first failing step makes start return false without launching the
        // thread.
        socklen_t size = sizeof address;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(fd, 16) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) != 0)
            return false;
        m_printers[i].listenFd = fd;
        m_printers[i].port = ntohs(address.sin_port);
        event.events = EPOLLIN;
        // A listening socket's tag has 1 in the high 32 bits and the printer index in the low 32
        // bits, so printer 5 gets 0x100000005. Connection tags hold only the descriptor, so their
        // high word is 0.
        event.data.u64 = (std::uint64_t(1) << 32) | i;
        ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &event);
    }
    m_thread = std::thread([this] { run(); });
    return true;
}

void PrinterFarm::setWords(int printer, const status::StatusWords &words)
{
    std::lock_guard lock(m_mutex);
    Printer &p = m_printers[std::size_t(printer)];
    p.words = words;
    p.body = inquiryBody(words);
    // After a change, served returns empty until an inquiry answers with the new body.
    ++p.generation;
    p.servedAt.reset();
}

std::optional<PrinterFarm::TimePoint> PrinterFarm::served(int printer) const
{
    std::lock_guard lock(m_mutex);
    return m_printers[std::size_t(printer)].servedAt;
}

void PrinterFarm::run()
{
    epoll_event events[64];
    while (!m_stop) {
        // The 500 ms timeout means m_stop is checked at least twice a second even without the wake
        // write. A failed wait returns -1, and the loop simply waits again.
        const int count = ::epoll_wait(m_epoll, events, 64, 500);
        for (int i = 0; i < count; ++i) {
            const std::uint64_t tag = events[i].data.u64;
            // The wake event is written only after m_stop is set, so it is never drained; the loop
            // ends instead.
            if (tag == std::uint64_t(-1))
                continue;
            if ((tag >> 32) == 1)
                accept(static_cast<int>(tag & 0xFFFFFFFF));
            else
                readFrom(static_cast<int>(tag & 0xFFFFFFFF));
        }
    }
}

void PrinterFarm::accept(int printer)
{
    // Accepts until accept4 fails, normally because no more connections wait on the nonblocking
    // socket, so several pending connections are taken in one wake-up.
    for (;;) {
        const int fd = ::accept4(m_printers[std::size_t(printer)].listenFd, nullptr, nullptr,
                                 SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        m_connections[fd] = Connection{printer, {}, false};
        epoll_event event{};
        event.events = EPOLLIN | EPOLLRDHUP;
        event.data.u64 = static_cast<std::uint64_t>(fd);
        ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &event);
    }
}

void PrinterFarm::close(int fd)
{
    ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
    ::close(fd);
    m_connections.erase(fd);
}

void PrinterFarm::readFrom(int fd)
{
    auto it = m_connections.find(fd);
    if (it == m_connections.end())
        return;
    Connection &c = it->second;
    char buffer[4096];
    // Reads until the nonblocking socket has no more data. End of stream closes the connection and
    // returns at once, because the erase has destroyed c.
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            c.input.append(buffer, std::size_t(n));
            continue;
        }
        if (n == 0) {
            close(fd);
            return;
        }
        break;
    }
    // A whole exchange: two echo lines and the closing exit sequence.
    std::vector<std::string> tokens;
    std::size_t pos = 0;
    // Each pass scans the whole buffer from its start. A token is the text between the
    // 10-character "@PJL ECHO " prefix and the next CRLF, and an unterminated line stops the scan.
    while ((pos = c.input.find("@PJL ECHO ", pos)) != std::string::npos) {
        const std::size_t end = c.input.find("\r\n", pos);
        if (end == std::string::npos)
            break;
        tokens.push_back(c.input.substr(pos + 10, end - pos - 10));
        pos = end;
    }
    // A connection is answered once, as soon as two echo tokens have arrived; any later data on it
    // is read and ignored.
    if (c.answered || tokens.size() < 2)
        return;
    c.answered = true;
    // With tokens A and B, the reply is the echo of A, then the IWASTATUS block with the current
    // body, then the echo of B, each ending in CRLF pairs and a form feed.
    std::string reply = "@PJL ECHO " + tokens[0] + "\r\n\r\n\f";
    {
        std::lock_guard lock(m_mutex);
        Printer &p = m_printers[std::size_t(c.printer)];
        reply += "@PJL INFO IWASTATUS\r\n" + p.body.toStdString() + "\r\n\f";
        // Only the first answer of a new generation stamps servedAt, for example generation 3
        // against servedGeneration 2. Later polls of the same status leave the stamp unchanged.
        if (p.servedGeneration != p.generation) {
            p.servedGeneration = p.generation;
            p.servedAt = std::chrono::steady_clock::now();
        }
    }
    reply += "@PJL ECHO " + tokens[1] + "\r\n\r\n\f";
    ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
    // Counts every answered inquiry; inquiries() reads it from the benchmark thread, hence the
    // atomic.
    ++m_inquiries;
}

} // namespace vn::bench
