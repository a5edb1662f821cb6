/*
 * Turns each protocol message into a frame payload and back. Writer appends fixed-width
 * little-endian integers and size-prefixed byte blocks. Reader consumes them from a view, checks
 * every count against its limit before using it, and keeps the first failure as its error. One
 * write and one read overload per message type fix the field order, typeOf maps the type to its
 * frame type byte, and decodeAs insists that the whole payload is consumed. The remaining
 * functions compute item digests and handle the Open reply's feature lines and semicolon-joined
 * name lists.
 */
#include "monitor/common/Protocol.h"

#include <cstring>
#include <type_traits>

namespace vn::monitor {
namespace {

class Writer
{
public:
    void u8(std::uint8_t v) { m_out.push_back(static_cast<char>(v)); }
    // Lowest byte first: 0x01020304 becomes the bytes 04 03 02 01.
    void u32(std::uint32_t v)
    {
        for (int shift = 0; shift < 32; shift += 8)
            m_out.push_back(static_cast<char>((v >> shift) & 0xFF));
    }
    void u64(std::uint64_t v)
    {
        for (int shift = 0; shift < 64; shift += 8)
            m_out.push_back(static_cast<char>((v >> shift) & 0xFF));
    }
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    // The 32-bit count comes before the bytes, and names() writes a count followed by each name in
    // this form.
    void bytes(std::string_view v)
    {
        u32(static_cast<std::uint32_t>(v.size()));
        m_out.append(v);
    }
    void names(const std::vector<std::string> &v)
    {
        u32(static_cast<std::uint32_t>(v.size()));
        for (const auto &name : v)
            bytes(name);
    }
    // Moves the buffer out, and encodeMessage makes a fresh Writer for each message.
    std::string take() { return std::move(m_out); }

private:
    std::string m_out;
};

class Reader
{
public:
    explicit Reader(std::string_view in)
        : m_in(in)
    {}

    bool u8(std::uint8_t &v)
    {
        if (!need(1))
            return false;
        v = static_cast<std::uint8_t>(m_in[m_pos++]);
        return true;
    }
    bool u32(std::uint32_t &v)
    {
        if (!need(4))
            return false;
        v = 0;
        // Byte i supplies bits 8*i and up, the inverse of Writer::u32.
        for (int i = 0; i < 4; ++i)
            v |= std::uint32_t(static_cast<unsigned char>(m_in[m_pos++])) << (8 * i);
        return true;
    }
    bool u64(std::uint64_t &v)
    {
        if (!need(8))
            return false;
        v = 0;
        for (int i = 0; i < 8; ++i)
            v |= std::uint64_t(static_cast<unsigned char>(m_in[m_pos++])) << (8 * i);
        return true;
    }
    bool i32(std::int32_t &v)
    {
        std::uint32_t u = 0;
        if (!u32(u))
            return false;
        v = static_cast<std::int32_t>(u);
        return true;
    }
    bool flag(bool &v)
    {
        std::uint8_t u = 0;
        // Only 0 and 1 are accepted, so a decoded flag encodes back to the very byte it came from.
        if (!u8(u) || u > 1)
            return fail("a flag is neither 0 nor 1");
        v = u != 0;
        return true;
    }
    bool bytes(std::string &v, std::size_t limit)
    {
        std::uint32_t size = 0;
        if (!u32(size))
            return false;
        // The limit is checked before the length, so an oversized count is refused with its own
        // reason rather than as a message cut short.
        if (size > limit)
            return fail("a text or data block exceeds its limit");
        if (!need(size))
            return false;
        v.assign(m_in.substr(m_pos, size));
        m_pos += size;
        return true;
    }
    bool name(std::string &v)
    {
        if (!bytes(v, kMaxNameBytes))
            return false;
        if (v.find('\0') != std::string::npos)
            return fail("a name holds a zero byte");
        return true;
    }
    bool names(std::vector<std::string> &v)
    {
        std::uint32_t count = 0;
        if (!u32(count))
            return false;
        // The count is capped before resize, so a forged count cannot make the vector grow past
        // kMaxItemsPerRequest entries.
        if (count > kMaxItemsPerRequest)
            return fail("too many item names");
        v.resize(count);
        for (auto &entry : v) {
            if (!name(entry))
                return false;
        }
        return true;
    }
    bool atEnd()
    {
        if (m_pos != m_in.size())
            return fail("bytes after the end of the message");
        return true;
    }
    const std::string &error() const { return m_error; }

private:
    bool need(std::size_t n)
    {
        // Written as a comparison with the remaining count, which stays valid because every
        // advance of m_pos is preceded by this check.
        if (m_in.size() - m_pos < n)
            return fail("message cut short");
        return true;
    }
    bool fail(const char *why)
    {
        // Only the first reason is kept, so the error names the earliest failure.
        if (m_error.empty())
            m_error = why;
        return false;
    }

    std::string_view m_in;
    std::size_t m_pos = 0;
    std::string m_error;
};

void write(Writer &w, const OpenRequest &m)
{
    // Each write overload's field order must match its read overload below. The fuzz harness
    // aborts when a decoded message does not encode back to the same payload.
    w.u32(m.request);
    w.u32(m.version);
    w.bytes(m.printer);
    w.u32(m.mode);
}
void write(Writer &w, const GetRequest &m)
{
    w.u32(m.request);
    w.bytes(m.item);
    w.u8(m.direct ? 1 : 0);
}
void write(Writer &w, const SetDirectRequest &m)
{
    w.u32(m.request);
    w.bytes(m.key);
    w.bytes(m.data);
}
void write(Writer &w, const SetItemRequest &m)
{
    w.u32(m.request);
    w.bytes(m.item);
    w.bytes(m.data);
}
void write(Writer &w, const RefreshRequest &m)
{
    w.u32(m.request);
    w.u32(m.refreshId);
    w.names(m.items);
}
void write(Writer &w, const UpdateRequest &m)
{
    w.u32(m.request);
    w.names(m.items);
}
void write(Writer &w, const SubscribeRequest &m)
{
    w.u32(m.request);
    w.u32(m.subscription);
    // Subscribe items are written inline as name and digest pairs after their count, matching the
    // read overload.
    w.u32(static_cast<std::uint32_t>(m.items.size()));
    for (const auto &item : m.items) {
        w.bytes(item.name);
        w.u64(item.knownDigest);
    }
}
void write(Writer &w, const UnsubscribeRequest &m)
{
    w.u32(m.request);
    w.u32(m.subscription);
}
void write(Writer &w, const CancelRefreshRequest &m)
{
    w.u32(m.request);
    w.u32(m.refreshId);
}
void write(Writer &w, const AwaitResponseRequest &m)
{
    w.u32(m.request);
    w.u32(m.timeoutMs);
}
void write(Writer &w, const Reply &m)
{
    w.u32(m.request);
    w.i32(m.code);
    w.bytes(m.data);
}
void write(Writer &w, const Notify &m)
{
    w.u32(m.subscription);
    w.u32(m.index);
    w.u64(m.digest);
}
void write(Writer &w, const RefreshDone &m)
{
    w.u32(m.refreshId);
    w.i32(m.outcome);
}

bool read(Reader &r, OpenRequest &m)
{
    return r.u32(m.request) && r.u32(m.version) && r.name(m.printer) && r.u32(m.mode);
}
bool read(Reader &r, GetRequest &m)
{
    return r.u32(m.request) && r.name(m.item) && r.flag(m.direct);
}
bool read(Reader &r, SetDirectRequest &m)
{
    // A data block may be as long as a whole frame payload, while keys and item names go through
    // name() and its kMaxNameBytes cap.
    return r.u32(m.request) && r.name(m.key) && r.bytes(m.data, kMaxFramePayload);
}
bool read(Reader &r, SetItemRequest &m)
{
    return r.u32(m.request) && r.name(m.item) && r.bytes(m.data, kMaxFramePayload);
}
bool read(Reader &r, RefreshRequest &m)
{
    return r.u32(m.request) && r.u32(m.refreshId) && r.names(m.items);
}
bool read(Reader &r, UpdateRequest &m)
{
    return r.u32(m.request) && r.names(m.items);
}
bool read(Reader &r, SubscribeRequest &m)
{
    std::uint32_t count = 0;
    if (!r.u32(m.request) || !r.u32(m.subscription) || !r.u32(count))
        return false;
    // A count over the limit fails without setting a reason.
    if (count > kMaxItemsPerRequest)
        return false;
    m.items.resize(count);
    for (auto &item : m.items) {
        if (!r.name(item.name) || !r.u64(item.knownDigest))
            return false;
    }
    return true;
}
bool read(Reader &r, UnsubscribeRequest &m)
{
    return r.u32(m.request) && r.u32(m.subscription);
}
bool read(Reader &r, CancelRefreshRequest &m)
{
    return r.u32(m.request) && r.u32(m.refreshId);
}
bool read(Reader &r, AwaitResponseRequest &m)
{
    return r.u32(m.request) && r.u32(m.timeoutMs);
}
bool read(Reader &r, Reply &m)
{
    return r.u32(m.request) && r.i32(m.code) && r.bytes(m.data, kMaxFramePayload);
}
bool read(Reader &r, Notify &m)
{
    return r.u32(m.subscription) && r.u32(m.index) && r.u64(m.digest);
}
bool read(Reader &r, RefreshDone &m)
{
    return r.u32(m.refreshId) && r.i32(m.outcome);
}

// The final else covers RefreshDone, the only alternative not tested above.
template<typename T>
MessageType typeOf()
{
    if constexpr (std::is_same_v<T, OpenRequest>)
        return MessageType::Open;
    else if constexpr (std::is_same_v<T, GetRequest>)
        return MessageType::Get;
    else if constexpr (std::is_same_v<T, SetDirectRequest>)
        return MessageType::SetDirect;
    else if constexpr (std::is_same_v<T, SetItemRequest>)
        return MessageType::SetItem;
    else if constexpr (std::is_same_v<T, RefreshRequest>)
        return MessageType::Refresh;
    else if constexpr (std::is_same_v<T, UpdateRequest>)
        return MessageType::Update;
    else if constexpr (std::is_same_v<T, SubscribeRequest>)
        return MessageType::Subscribe;
    else if constexpr (std::is_same_v<T, UnsubscribeRequest>)
        return MessageType::Unsubscribe;
    else if constexpr (std::is_same_v<T, CancelRefreshRequest>)
        return MessageType::CancelRefresh;
    else if constexpr (std::is_same_v<T, AwaitResponseRequest>)
        return MessageType::AwaitResponse;
    else if constexpr (std::is_same_v<T, Reply>)
        return MessageType::Reply;
    else if constexpr (std::is_same_v<T, Notify>)
        return MessageType::Notify;
    else
        return MessageType::RefreshDone;
}

template<typename T>
std::optional<Message> decodeAs(std::string_view payload, std::string *error)
{
    Reader reader(payload);
    T message;
    // atEnd rejects trailing bytes, so only a payload that decodes exactly is accepted.
    if (read(reader, message) && reader.atEnd())
        return Message(std::move(message));
    // The fallback text covers reads that failed without a reason, such as the Subscribe count
    // check.
    if (error)
        *error = reader.error().empty() ? "malformed message" : reader.error();
    return std::nullopt;
}

} // namespace

bool isKnownMessageType(std::uint8_t type)
{
    // These are exactly the MessageType values: requests 1 to 10 and the monitor's messages 64 to
    // 66.
    return (type >= 1 && type <= 10) || (type >= 64 && type <= 66);
}

std::string encodeMessage(const Message &message)
{
    return std::visit(
        [](const auto &m) {
            using T = std::decay_t<decltype(m)>;
            Writer writer;
            write(writer, m);
            // typeOf picks the type byte from the alternative held, and encodeFrame then adds the
            // length and type header.
            return encodeFrame(static_cast<std::uint8_t>(typeOf<T>()), writer.take());
        },
        message);
}

std::optional<Message> decodeMessage(const Frame &frame, std::string *error)
{
    // A byte that is no MessageType value matches no case and falls through to the error below.
    switch (static_cast<MessageType>(frame.type)) {
    case MessageType::Open:
        return decodeAs<OpenRequest>(frame.payload, error);
    case MessageType::Get:
        return decodeAs<GetRequest>(frame.payload, error);
    case MessageType::SetDirect:
        return decodeAs<SetDirectRequest>(frame.payload, error);
    case MessageType::SetItem:
        return decodeAs<SetItemRequest>(frame.payload, error);
    case MessageType::Refresh:
        return decodeAs<RefreshRequest>(frame.payload, error);
    case MessageType::Update:
        return decodeAs<UpdateRequest>(frame.payload, error);
    case MessageType::Subscribe:
        return decodeAs<SubscribeRequest>(frame.payload, error);
    case MessageType::Unsubscribe:
        return decodeAs<UnsubscribeRequest>(frame.payload, error);
    case MessageType::CancelRefresh:
        return decodeAs<CancelRefreshRequest>(frame.payload, error);
    case MessageType::AwaitResponse:
        return decodeAs<AwaitResponseRequest>(frame.payload, error);
    case MessageType::Reply:
        return decodeAs<Reply>(frame.payload, error);
    case MessageType::Notify:
        return decodeAs<Notify>(frame.payload, error);
    case MessageType::RefreshDone:
        return decodeAs<RefreshDone>(frame.payload, error);
    }
    if (error)
        *error = "unknown message type " + std::to_string(frame.type);
    return std::nullopt;
}

std::uint64_t itemDigest(std::string_view bytes, bool present)
{
    // These are the FNV-1a offset basis and prime. The presence flag is hashed first, so an empty
    // present item and a missing item get different digests.
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    const auto mix = [&hash](unsigned char c) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    };
    mix(present ? 1 : 0);
    for (const char c : bytes)
        mix(static_cast<unsigned char>(c));
    // 0 is mapped to 1 so that 0 stays free to mean a subscribed item with no known value.
    return hash == 0 ? 1 : hash;
}

std::string openReplyData(long processId, const std::vector<std::string> &features)
{
    // For process 1234 with the single feature "await-response" this gives "1234\nawait-response".
    std::string data = std::to_string(processId);
    for (const auto &feature : features)
        data += '\n' + feature;
    return data;
}

bool namesFeature(std::string_view openReplyData, std::string_view feature)
{
    // The first line is the process id, so the search starts at the first newline, and data
    // without one names no feature. Tracing "1234\nawait-response": start is 4, end is npos, and
    // the line is "await-response".
    std::size_t start = openReplyData.find('\n');
    while (start != std::string_view::npos) {
        const std::size_t end = openReplyData.find('\n', start + 1);
        const std::string_view line = openReplyData.substr(
            start + 1, end == std::string_view::npos ? std::string_view::npos : end - start - 1);
        if (line == feature)
            return true;
        start = end;
    }
    return false;
}

std::vector<std::string> splitNames(std::string_view joined)
{
    std::vector<std::string> names;
    std::size_t start = 0;
    // The <= lets a last, possibly empty part be examined. For "A;;B" the parts are "A", ""
    // (dropped) and "B", and for "" nothing is added.
    while (start <= joined.size()) {
        std::size_t end = joined.find(';', start);
        if (end == std::string_view::npos)
            end = joined.size();
        if (end > start)
            names.emplace_back(joined.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

} // namespace vn::monitor
