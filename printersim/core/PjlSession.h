#pragma once

#include "printersim/core/JobJournal.h"
#include "printersim/core/PjlCommand.h"
#include "printersim/core/PjlStreamParser.h"
#include "printersim/core/Scheduler.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <deque>
#include <memory>

namespace vn::printersim {

class Printer;

// One connection of the print channel: parses what arrives, runs the PJL commands against the
// printer, answers in the printer's answer format (echo line, body lines, CR LF, form feed) and
// files every job in the printer's journal.
class PjlSession final : private PjlStreamParser::Handler
{
public:
    // Where the session's bytes go. close() ends the connection; the owner destroys the
    // session later, never from inside a session call.
    class Transport
    {
    public:
        virtual ~Transport() = default;
        virtual void write(const QByteArray &bytes) = 0;
        virtual void close() = 0;
    };

    PjlSession(Printer &printer, Transport &transport);
    ~PjlSession() override;
    PjlSession(const PjlSession &) = delete;
    PjlSession &operator=(const PjlSession &) = delete;

    int id() const { return m_id; }
    bool closed() const { return m_closed; }

    void feed(QByteArrayView bytes);
    // The connection ended (or is being ended) for `reason`: a held partial line is dropped
    // and the open job is filed.
    void finish(RecordedJob::End reason);
    // Whether a job is open (begun and not yet ended).
    bool jobOpen() const { return m_job != nullptr; }
    // Files the open job as ended by `reason`; the connection stays.
    void endJob(RecordedJob::End reason);

    // Output that is not an answer to this connection's commands (engine-check reports,
    // USTATUS DEVICE); it keeps its place behind pending answers.
    void deliverUnsolicited(const QByteArray &block);
    bool wantsDeviceStatus() const { return m_deviceStatus; }

    // An answer block as the printer writes it: the echo line, the body, "\r\n", form feed.
    static QByteArray answerBlock(QByteArrayView echo, QByteArrayView body);

private:
    struct OpenJob;
    struct Output
    {
        QByteArray bytes;
        Milliseconds delay{0};
        int dropAfter = -1; // close the connection after this many bytes
    };

    // PjlStreamParser::Handler
    void uel(QByteArrayView raw) override;
    void pjlLine(QByteArrayView line, QByteArrayView raw) override;
    void data(QByteArrayView raw) override;
    void discarded(QByteArrayView raw, PjlStreamParser::Discard reason) override;

    void beginJob(bool framed);
    void record(QByteArrayView raw);

    void execute(const PjlCommand &command, QByteArrayView line);
    void answer(QByteArrayView line, QByteArrayView body);
    [[nodiscard]] bool refused(QByteArrayView line) const;
    // The query is answered without a value.
    [[nodiscard]] bool withheld(QByteArrayView line) const;
    [[nodiscard]] bool matches(QByteArrayView line, const QStringList &patterns) const;

    void info(const PjlCommand &command, QByteArrayView line);
    // INFO of a printer of another maker: the standard categories only.
    [[nodiscard]] QByteArray standardInfo(const QByteArray &category) const;
    // A vendor command a printer of another maker does not know.
    [[nodiscard]] bool foreignToGeneric(const QByteArray &verb) const;
    void inquire(const PjlCommand &command, QByteArrayView line);
    void setDefault(const PjlCommand &command);
    void setTcpip(const PjlCommand &command);
    void nvminit(const PjlCommand &command);
    void reportPrint(const PjlCommand &command);
    void regiAdjustment(const PjlCommand &command);
    void engineCheck(const PjlCommand &command, QByteArrayView line);
    void panelPassword(const PjlCommand &command, QByteArrayView line);
    void jobAttributes(const PjlCommand &command);

    void enqueue(Output output);
    void pump();

    Printer &m_printer;
    Transport &m_transport;
    int m_id = 0;
    PjlStreamParser m_parser;
    bool m_closed = false;
    bool m_dropped = false; // the connection was cut: what still arrives is not taken
    bool m_deviceStatus = false;
    bool m_afterClosingUel = false;
    bool m_fed = false; // bytes arrived on this connection
    std::unique_ptr<OpenJob> m_job;
    std::deque<Output> m_output;
    Scheduler::TaskId m_outputTask = 0;
};

} // namespace vn::printersim
