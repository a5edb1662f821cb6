/*
 * Drives FrameDecoder and the message codec with fuzz input and aborts whenever one of their
 * invariants breaks.
 */
#include "monitor/fuzz/FrameFuzzEntry.h"

#include "monitor/common/FrameCodec.h"
#include "monitor/common/Protocol.h"

#include <cstdlib>

namespace vn::monitor {

void fuzzFrames(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return;
    // The first byte picks the piece size, 1 to 64. A first byte of 70 gives 7, so the rest
    // arrives in 7-byte pieces and frames split across feeds are exercised.
    const std::size_t piece = 1 + data[0] % 64;
    ++data;
    --size;
    FrameDecoder decoder;
    for (std::size_t offset = 0; offset < size; offset += piece) {
        const std::size_t count = std::min(piece, size - offset);
        if (!decoder.feed(reinterpret_cast<const char *>(data + offset), count))
            break;
        Frame frame;
        while (decoder.next(frame)) {
            if (frame.payload.size() > kMaxFramePayload)
                std::abort();
            const auto message = decodeMessage(frame);
            if (!message)
                continue;
            // What decodes must encode back to the very frame.
            const std::string again = encodeMessage(*message);
            if (again.size() != kFrameHeaderSize + frame.payload.size() ||
                again.compare(kFrameHeaderSize, std::string::npos, frame.payload) != 0)
                std::abort();
        }
    }
    // A decoder that is malformed must report no pending bytes.
    if (decoder.malformed() && decoder.pending() != 0)
        std::abort();
}

} // namespace vn::monitor
