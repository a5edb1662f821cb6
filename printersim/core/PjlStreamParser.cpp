/*
 * Splits the stream with a single held buffer. feed() appends bytes, then alternates processPjl
 * and processData until a pass neither consumes bytes nor changes the mode. In PJL mode, whole
 * lines up to a line feed become commands or discards. A UEL inside a line cuts that line. An
 * over-long line is discarded in pieces through its line feed. A line that cannot start with
 * "@PJL" switches to data mode without being consumed. In data mode, bytes go to data() up to a
 * UEL, holding back only a tail that may still become one. finish() flushes the held bytes and
 * resets to PJL mode.
 */
#include "printersim/core/PjlStreamParser.h"

namespace vn::printersim {
namespace {

// Only positions holding this byte are tested as possible UEL starts.
constexpr char kEsc = '\x1B';

bool isBlankByte(char c)
{
    // Unlike the leading skip in looksLikePjl, this set includes LF, so a bare "\n" counts as a
    // blank line.
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

bool isBlank(QByteArrayView bytes)
{
    for (char c : bytes) {
        if (!isBlankByte(c))
            return false;
    }
    return true;
}

// ASCII-only upper-casing, so "@pjl" and "@Pjl" both match the prefix whatever the locale.
char upper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// pos stays -1 when no ESC before the line end begins a UEL. When full is false, a UEL prefix runs
// to the buffer end and may still complete with later bytes.
struct UelHit
{
    qsizetype pos = -1;
    bool full = false;
};

} // namespace

// Any limit below 16, including zero or a negative value, becomes 16.
PjlStreamParser::PjlStreamParser(Handler &handler, qsizetype maxLineLength)
    : m_handler(handler)
    , m_maxLineLength(maxLineLength > 16 ? maxLineLength : 16)
{}

// Stops at the first mismatch, at the end of the UEL or at the end of bytes. For example, a buffer
// ending in ESC "%-1" gives 4 at that ESC. A result that reaches the end of bytes is a possibly
// unfinished UEL.
qsizetype PjlStreamParser::uelMatch(QByteArrayView bytes, qsizetype pos) const
{
    qsizetype n = 0;
    while (n < kUel.size() && pos + n < bytes.size() && bytes[pos + n] == kUel[n])
        ++n;
    return n;
}

// Leading space, tab, CR and FF are skipped, but LF is not. Examples: "@pjl\r\n" gives 1, "@PJ"
// gives -1, "@PJLX" gives 0, and exactly "@PJL" gives -1 because the separator has not arrived
// yet.
int PjlStreamParser::looksLikePjl(QByteArrayView line) const
{
    qsizetype i = 0;
    while (i < line.size() &&
           (line[i] == ' ' || line[i] == '\t' || line[i] == '\r' || line[i] == '\f'))
        ++i;
    static constexpr char kPrefix[] = "@PJL";
    for (qsizetype k = 0; k < 4; ++k) {
        if (i + k >= line.size())
            return -1;
        if (upper(line[i + k]) != kPrefix[k])
            return 0;
    }
    if (i + 4 >= line.size())
        return -1;
    const char next = line[i + 4];
    return (next == ' ' || next == '\t' || next == '\r' || next == '\n') ? 1 : 0;
}

// The loop is needed because a pass may leave bytes for the other mode. For example, processData
// returns right after a UEL, and processPjl returns after switching to data. A pass that changes
// neither mode nor size means the rest waits for more input.
void PjlStreamParser::feed(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    m_buffer.append(bytes.data(), bytes.size());
    for (;;) {
        const Mode mode = m_mode;
        const qsizetype size = m_buffer.size();
        if (m_mode == Mode::Pjl)
            processPjl();
        else
            processData();
        if (m_buffer.isEmpty() || (m_mode == mode && m_buffer.size() == size))
            break;
    }
}

void PjlStreamParser::processData()
{
    qsizetype from = 0;
    while (from < m_buffer.size()) {
        const qsizetype esc = m_buffer.indexOf(kEsc, from);
        if (esc < 0)
            break;
        const qsizetype match = uelMatch(m_buffer, esc);
        // A whole UEL: data before it goes out first so byte order is kept, then the UEL itself,
        // and parsing continues in PJL mode.
        if (match == kUel.size()) {
            if (esc > 0)
                m_handler.data(QByteArrayView(m_buffer).first(esc));
            m_handler.uel(QByteArrayView(m_buffer).sliced(esc, kUel.size()));
            m_buffer.remove(0, esc + kUel.size());
            m_mode = Mode::Pjl;
            return;
        }
        // The ESC's partial match reaches the buffer end, so at most 8 bytes are held back until
        // the next feed decides them.
        if (esc + match == m_buffer.size()) {
            // A UEL may be arriving: hold its first bytes back.
            if (esc > 0) {
                m_handler.data(QByteArrayView(m_buffer).first(esc));
                m_buffer.remove(0, esc);
            }
            return;
        }
        // An ESC that does not begin a UEL is ordinary data; the search resumes past it.
        from = esc + 1;
    }
    // No candidate UEL remains, so everything goes out as data and nothing is held.
    m_handler.data(m_buffer);
    m_buffer.clear();
}

void PjlStreamParser::processPjl()
{
    while (m_mode == Mode::Pjl && !m_buffer.isEmpty()) {
        const QByteArrayView buffer(m_buffer);
        const qsizetype newline = buffer.indexOf('\n');
        const qsizetype scanEnd = newline >= 0 ? newline : buffer.size();

        // A UEL before the end of the line ends the line.
        UelHit hit;
        // Only ESCs before the line feed can cut this line. A partial hit can only occur when
        // there is no line feed, since the UEL contains no LF.
        for (qsizetype esc = buffer.indexOf(kEsc); esc >= 0 && esc < scanEnd;
             esc = buffer.indexOf(kEsc, esc + 1)) {
            const qsizetype match = uelMatch(buffer, esc);
            if (match == kUel.size()) {
                hit = {esc, true};
                break;
            }
            if (esc + match == buffer.size()) {
                hit = {esc, false};
                break;
            }
        }

        // The line part before the UEL is judged like an unterminated line. The UEL also ends any
        // long-line skip, because the skipped line is over.
        if (hit.pos >= 0 && hit.full) {
            const QByteArrayView head = buffer.first(hit.pos);
            if (!head.isEmpty())
                handOver(head, Discard::Unterminated);
            m_skippingLongLine = false;
            m_handler.uel(buffer.sliced(hit.pos, kUel.size()));
            m_buffer.remove(0, hit.pos + kUel.size());
            continue;
        }

        // While skipping a long line, everything through its line feed is discarded. Without a
        // line feed, everything except a possible UEL prefix at the end is discarded.
        if (m_skippingLongLine) {
            if (newline >= 0) {
                m_handler.discarded(buffer.first(newline + 1), Discard::TooLong);
                m_buffer.remove(0, newline + 1);
                m_skippingLongLine = false;
                continue;
            }
            const qsizetype keep = hit.pos >= 0 ? buffer.size() - hit.pos : 0;
            if (buffer.size() > keep) {
                m_handler.discarded(buffer.first(buffer.size() - keep), Discard::TooLong);
                m_buffer.remove(0, buffer.size() - keep);
            }
            return;
        }

        if (newline >= 0) {
            const QByteArrayView raw = buffer.first(newline + 1);
            // The PJL test comes before the length test. A long print-data line is therefore never
            // dropped as TooLong; it stays in the buffer for processData.
            if (!isBlank(raw) && looksLikePjl(raw) == 0) {
                m_mode = Mode::Data; // this line and what follows is print data
                return;
            } else if (raw.size() > m_maxLineLength) {
                m_handler.discarded(raw, Discard::TooLong);
            } else if (isBlank(raw)) {
                m_handler.discarded(raw, Discard::Blank);
            } else {
                // For example, "  @PJL INFO ID\r\n" is passed as "@PJL INFO ID" with the untouched
                // bytes as raw.
                QByteArrayView line = raw;
                while (!line.isEmpty() && isBlankByte(line.back()))
                    line.chop(1);
                while (!line.isEmpty() && isBlankByte(line.front()))
                    line = line.sliced(1);
                m_handler.pjlLine(line, raw);
            }
            m_buffer.remove(0, newline + 1);
            continue;
        }

        // No line end yet.
        const QByteArrayView head = hit.pos >= 0 ? buffer.first(hit.pos) : buffer;
        // With no line feed yet, the held head (without a partial UEL) is judged early. As soon as
        // it cannot be PJL, data mode starts instead of waiting for the line end.
        if (looksLikePjl(head) == 0 && !isBlank(head)) {
            m_mode = Mode::Data;
            return;
        }
        // Discarding now and skipping the rest of the line keeps the buffer from growing past the
        // limit.
        if (head.size() > m_maxLineLength) {
            m_handler.discarded(head, Discard::TooLong);
            m_buffer.remove(0, head.size());
            m_skippingLongLine = true;
            continue;
        }
        return;
    }
}

// pjlLine is never called here, so a command without a line feed is never run. A head that cannot
// be PJL goes to data() even though the mode stays PJL.
void PjlStreamParser::handOver(QByteArrayView head, Discard partial)
{
    // The same order of checks as for a whole line, so that the outcome does not depend on
    // where the reads were cut.
    if (m_skippingLongLine)
        m_handler.discarded(head, Discard::TooLong);
    else if (!isBlank(head) && looksLikePjl(head) == 0)
        m_handler.data(head);
    else if (head.size() > m_maxLineLength)
        m_handler.discarded(head, Discard::TooLong);
    else if (isBlank(head))
        m_handler.discarded(head, Discard::Blank);
    else
        m_handler.discarded(head, partial);
}

void PjlStreamParser::finish()
{
    if (!m_buffer.isEmpty()) {
        // In data mode any held UEL prefix is passed on as data.
        if (m_mode == Mode::Data)
            m_handler.data(m_buffer);
        else
            handOver(m_buffer, Discard::Unterminated);
    }
    m_buffer.clear();
    // Reset so that the next stream on this parser starts in PJL mode.
    m_mode = Mode::Pjl;
    m_skippingLongLine = false;
}

} // namespace vn::printersim
