#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace vn::printersim {

// Splits the byte stream of a print channel the way a printer's PJL interpreter does: the
// Universal Exit Language sequence (ESC "%-12345X") returns to PJL mode; in PJL mode every line
// must begin with "@PJL", and the first line that does not switches to print data (a page
// description language) until the next UEL. Every byte fed reaches exactly one handler call,
// in order, so a recorder can rebuild the stream from the raw spans.
//
// Bounded: a PJL line longer than maxLineLength is discarded up to its line feed; nothing is
// buffered beyond that limit (print data is passed on as it comes, less at most 8 bytes that
// may begin a UEL).
class PjlStreamParser
{
public:
    enum class Discard
    {
        Blank,        // an empty or white-space line in PJL mode
        TooLong,      // part of a line longer than the limit
        Unterminated, // a partial PJL line cut off by a UEL or the end of the stream
    };

    class Handler
    {
    public:
        virtual ~Handler() = default;
        virtual void uel(QByteArrayView raw) = 0;
        // `line` is the command without leading white space and without its CR/LF.
        virtual void pjlLine(QByteArrayView line, QByteArrayView raw) = 0;
        virtual void data(QByteArrayView raw) = 0;
        virtual void discarded(QByteArrayView raw, Discard reason) = 0;
    };

    static constexpr QByteArrayView kUel{"\x1B%-12345X"};
    static constexpr qsizetype kDefaultMaxLineLength = 4096;

    explicit PjlStreamParser(Handler &handler, qsizetype maxLineLength = kDefaultMaxLineLength);

    void feed(QByteArrayView bytes);
    // The stream ended: whatever is held back is handed over (a partial line as Unterminated,
    // a partial UEL as data or as part of the line it belongs to).
    void finish();

    bool inDataMode() const { return m_mode == Mode::Data; }
    // What follows the current line is print data up to the next UEL ("@PJL ENTER LANGUAGE").
    // May be called from a handler.
    void enterDataMode() { m_mode = Mode::Data; }

private:
    enum class Mode
    {
        Pjl,
        Data
    };

    void processPjl();
    void processData();
    // Hands a held line part over that ended without a line feed (at a UEL or the end).
    void handOver(QByteArrayView head, Discard partial);
    // How many bytes at `pos` match the UEL (9 for a whole one).
    qsizetype uelMatch(QByteArrayView bytes, qsizetype pos) const;
    // Whether the held line (so far) can still be a PJL command: 1 yes, 0 no, -1 not yet known.
    [[nodiscard]] int looksLikePjl(QByteArrayView line) const;

    Handler &m_handler;
    qsizetype m_maxLineLength;
    Mode m_mode = Mode::Pjl;
    bool m_skippingLongLine = false;
    QByteArray m_buffer; // held bytes: the current PJL line, or a possible UEL start in data
};

} // namespace vn::printersim
