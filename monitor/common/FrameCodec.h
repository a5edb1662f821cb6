#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vn::monitor {

// Frames on the status monitor's socket: a 4-byte little-endian payload length, a 1-byte message
// type, then the payload. A length above kMaxFramePayload or a type no peer sends is malformed;
// the connection that sent it is closed and nothing else is touched.
inline constexpr std::size_t kFrameHeaderSize = 5;
inline constexpr std::uint32_t kMaxFramePayload = 16u << 20;

struct Frame
{
    std::uint8_t type = 0;
    std::string payload;
};

std::string encodeFrame(std::uint8_t type, std::string_view payload);

// Cuts a byte stream into frames. Once malformed it stays so and yields nothing more.
class FrameDecoder
{
public:
    // Takes the next bytes of the stream; false once the stream is malformed.
    [[nodiscard]] bool feed(const char *data, std::size_t size);
    // The next complete frame; false when none is complete yet (or the stream is malformed).
    [[nodiscard]] bool next(Frame &frame);

    bool malformed() const { return m_malformed; }
    const std::string &error() const { return m_error; }
    // Bytes received but not yet returned as frames.
    std::size_t pending() const { return m_buffer.size() - m_offset; }

private:
    [[nodiscard]] bool check();

    std::string m_buffer;
    std::size_t m_offset = 0;
    bool m_malformed = false;
    std::string m_error;
};

} // namespace vn::monitor
