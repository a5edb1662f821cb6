/*
 * Encodes and decodes frames made of a little-endian 32-bit payload length, a one-byte message
 * type and the payload. FrameDecoder buffers bytes from feed and hands out whole frames through
 * next. A header with an oversized length or an unknown type marks the decoder malformed for good:
 * its buffer is cleared, and every later feed and next returns false.
 */
#include "monitor/common/FrameCodec.h"

#include "monitor/common/Protocol.h"

namespace vn::monitor {
namespace {

std::uint32_t readLength(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    // Lowest byte first, e.g. bytes 0x10 0x01 0x00 0x00 give 272.
    return std::uint32_t(u[0]) | (std::uint32_t(u[1]) << 8) | (std::uint32_t(u[2]) << 16) |
           (std::uint32_t(u[3]) << 24);
}

} // namespace

std::string encodeFrame(std::uint8_t type, std::string_view payload)
{
    const auto length = static_cast<std::uint32_t>(payload.size());
    std::string frame;
    frame.reserve(kFrameHeaderSize + payload.size());
    for (int shift = 0; shift < 32; shift += 8)
        frame.push_back(static_cast<char>((length >> shift) & 0xFF));
    frame.push_back(static_cast<char>(type));
    frame.append(payload);
    return frame;
}

bool FrameDecoder::feed(const char *data, std::size_t size)
{
    if (m_malformed)
        return false;
    // Drop what was consumed before the buffer grows again.
    if (m_offset > 0 && m_offset >= m_buffer.size() / 2) {
        m_buffer.erase(0, m_offset);
        m_offset = 0;
    }
    m_buffer.append(data, size);
    return check();
}

bool FrameDecoder::check()
{
    // A partial header cannot be judged yet, so it is not an error.
    if (pending() < kFrameHeaderSize)
        return true;
    const char *head = m_buffer.data() + m_offset;
    const std::uint32_t length = readLength(head);
    const auto type = static_cast<std::uint8_t>(head[4]);
    if (length > kMaxFramePayload) {
        m_malformed = true;
        m_error = "frame of " + std::to_string(length) + " bytes exceeds the limit";
    } else if (!isKnownMessageType(type)) {
        m_malformed = true;
        m_error = "unknown message type " + std::to_string(type);
    }
    if (m_malformed) {
        m_buffer.clear();
        m_offset = 0;
    }
    return !m_malformed;
}

bool FrameDecoder::next(Frame &frame)
{
    // Checking again here validates the header that follows a frame just taken.
    if (m_malformed || !check() || pending() < kFrameHeaderSize)
        return false;
    const char *head = m_buffer.data() + m_offset;
    const std::uint32_t length = readLength(head);
    // A payload still arriving leaves the offset unchanged, so a later call retries the same
    // frame.
    if (pending() < kFrameHeaderSize + length)
        return false;
    frame.type = static_cast<std::uint8_t>(head[4]);
    frame.payload.assign(head + kFrameHeaderSize, length);
    m_offset += kFrameHeaderSize + length;
    if (m_offset == m_buffer.size()) {
        m_buffer.clear();
        m_offset = 0;
    }
    return true;
}

} // namespace vn::monitor
