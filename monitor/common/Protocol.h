#pragma once

// The messages between libvnsrm and vnstatmon. One connection serves one manager handle: it
// starts with Open, then carries requests (each answered by one Reply with the same request
// number, possibly late), and the monitor's Notify and RefreshDone messages. Integers are
// little-endian; texts are UTF-8 with a 32-bit byte count; data blocks are bytes with a 32-bit
// count. A payload that does not decode exactly (short, too long, a count above its limit) is
// malformed and ends the connection.

#include "monitor/common/FrameCodec.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vn::monitor {

inline constexpr std::uint32_t kProtocolVersion = 1;
inline constexpr std::size_t kMaxNameBytes = 1024;
inline constexpr std::size_t kMaxItemsPerRequest = 256;
// The longest a monitor holds an AwaitResponse before it answers "nothing yet".
inline constexpr std::uint32_t kMaxResponseWaitMs = 10000;
// The Open reply's data: the monitor's process id, then on a line of its own each feature a
// client may rely on. A monitor that does not name a feature closes the connection on its message.
inline constexpr const char *kFeatureAwaitResponse = "await-response";

enum class MessageType : std::uint8_t
{
    Open = 1,
    Get = 2,
    SetDirect = 3,
    SetItem = 4,
    Refresh = 5,
    Update = 6,
    Subscribe = 7,
    Unsubscribe = 8,
    CancelRefresh = 9,
    AwaitResponse = 10,
    Reply = 64,
    Notify = 65,
    RefreshDone = 66,
};

[[nodiscard]] bool isKnownMessageType(std::uint8_t type);

struct OpenRequest
{
    std::uint32_t request = 0;
    std::uint32_t version = kProtocolVersion;
    std::string printer;
    std::uint32_t mode = 0;
};

// Reads an item. `direct`: through to the printer (a poll first) for items the printer reports.
struct GetRequest
{
    std::uint32_t request = 0;
    std::string item;
    bool direct = false;
};

// A relay key ("ToolBoxUstatusStart_Send", ...) or "TBValue2", with its data.
struct SetDirectRequest
{
    std::uint32_t request = 0;
    std::string key;
    std::string data;
};

// Writes one of the items clients may set ("CompulsivePolling", ...).
struct SetItemRequest
{
    std::uint32_t request = 0;
    std::string item;
    std::string data;
};

// Polls the printer now. With a refresh id the monitor answers RefreshDone when the items are
// fresh (or the refresh was refused); Update asks the same without an answer.
struct RefreshRequest
{
    std::uint32_t request = 0;
    std::uint32_t refreshId = 0;
    std::vector<std::string> items;
};

struct UpdateRequest
{
    std::uint32_t request = 0;
    std::vector<std::string> items;
};

struct SubscribedItem
{
    std::string name;
    // The digest of the value the client last knew; 0: none, take the current one as known.
    std::uint64_t knownDigest = 0;
};

struct SubscribeRequest
{
    std::uint32_t request = 0;
    std::uint32_t subscription = 0;
    std::vector<SubscribedItem> items;
};

struct UnsubscribeRequest
{
    std::uint32_t request = 0;
    std::uint32_t subscription = 0;
};

struct CancelRefreshRequest
{
    std::uint32_t request = 0;
    std::uint32_t refreshId = 0;
};

// "GetResponse" that waits: answered as that would be as soon as it finds the printer's answer
// to the caller's last relay job (the job's echo came back, or the printer stayed silent too
// long) and the answer was moved into "TBValue", or after `timeoutMs` with whatever a
// "GetResponse" then gives (1: nothing yet).
struct AwaitResponseRequest
{
    std::uint32_t request = 0;
    std::uint32_t timeoutMs = 0;
};

struct Reply
{
    std::uint32_t request = 0;
    std::int32_t code = 0;
    std::string data;
};

// Item `index` of a subscription changed; `digest` names its new value.
struct Notify
{
    std::uint32_t subscription = 0;
    std::uint32_t index = 0;
    std::uint64_t digest = 0;
};

struct RefreshDone
{
    std::uint32_t refreshId = 0;
    std::int32_t outcome = 0; // 0 fresh, else the refusal's code (busy, failure)
};

using Message =
    std::variant<OpenRequest, GetRequest, SetDirectRequest, SetItemRequest, RefreshRequest,
                 UpdateRequest, SubscribeRequest, UnsubscribeRequest, CancelRefreshRequest,
                 AwaitResponseRequest, Reply, Notify, RefreshDone>;

// The whole frame (header and payload) of a message.
std::string encodeMessage(const Message &message);
// Decodes a frame's payload; nothing (with the reason in `error`) when it is malformed.
[[nodiscard]] std::optional<Message> decodeMessage(const Frame &frame,
                                                   std::string *error = nullptr);

// A digest of an item's bytes (FNV-1a, 64 bits), never 0; `present` false names a missing item.
std::uint64_t itemDigest(std::string_view bytes, bool present = true);

// The Open reply's data for a monitor with `features`, and whether such data names `feature`.
std::string openReplyData(long processId, const std::vector<std::string> &features);
[[nodiscard]] bool namesFeature(std::string_view openReplyData, std::string_view feature);

// Splits "A;B;C" into names; empty parts are dropped.
std::vector<std::string> splitNames(std::string_view joined);

} // namespace vn::monitor
