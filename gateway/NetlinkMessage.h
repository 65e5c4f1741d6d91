// Route netlink messages as bytes: requests built in a buffer, and the
// kernel's answers walked with every length checked, so that any bytes at
// all are read safely (see <linux/netlink.h> for the layout).
#pragma once

#include <linux/netlink.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace wksbind::gateway {

// A message being built in `room` bytes that begin with its header; a part
// that would not fit raises std::length_error.
class MessageWriter {
  public:
    // Writes a header of `type` with `flags` and nothing after it.
    MessageWriter(char* start, size_t room, std::uint16_t type, std::uint16_t flags);
    nlmsghdr& Header() const { return *reinterpret_cast<nlmsghdr*>(start_); }
    // A fixed part of zeros after what is there, such as an ndmsg.
    template <class T>
    T& Put() {
        return *new (Reserve(sizeof(T))) T{};
    }
    void PutAttribute(std::uint16_t type, const void* data, size_t size);
    template <class T>
    void PutAttribute(std::uint16_t type, T value) {
        PutAttribute(type, &value, sizeof value);
    }

  private:
    char* Reserve(size_t size);  // zeroed, padded to the alignment
    char* start_;
    size_t room_;
};

// An attribute of a message: its type (without NLA_F_NESTED and
// NLA_F_NET_BYTEORDER) and its payload, which lies inside the message.
struct Attribute {
    std::uint16_t type = 0;
    const unsigned char* data = nullptr;
    size_t size = 0;

    // The payload as T when it is exactly T's size.
    template <class T>
    std::optional<T> As() const {
        if (size != sizeof(T)) return std::nullopt;
        T value;
        std::memcpy(&value, data, sizeof value);
        return value;
    }
    // The payload up to its first NUL; nothing when it holds none.
    std::optional<std::string> Text() const;
};

// The attributes of a message after its fixed part, one after another.
class AttributeWalk {
  public:
    AttributeWalk(const nlmsghdr& message, size_t fixedSize);
    // The attributes nested in `outer`'s payload.
    explicit AttributeWalk(const Attribute& outer) : at_(outer.data), left_(outer.size) {}
    // The next attribute; nothing at the message's end and at an attribute
    // shorter than its own header or running past the message, which ends
    // the walk.
    std::optional<Attribute> Next();

  private:
    const unsigned char* at_;
    size_t left_;
};

// The attributes of `message` after a fixed part of `fixedSize` bytes, by
// type up to kMax (the last of a type counts); types past kMax are passed over.
template <size_t kMax>
std::array<std::optional<Attribute>, kMax + 1> AttributesOf(const nlmsghdr& message,
                                                            size_t fixedSize) {
    std::array<std::optional<Attribute>, kMax + 1> found{};
    AttributeWalk walk(message, fixedSize);
    while (const std::optional<Attribute> attribute = walk.Next()) {
        if (attribute->type <= kMax) found[attribute->type] = attribute;
    }
    return found;
}

// The fixed part of `message` (an ndmsg, an ifinfomsg...), copied; nothing
// when the message is too short to hold one.
template <class T>
std::optional<T> FixedPartOf(const nlmsghdr& message) {
    if (message.nlmsg_len < NLMSG_LENGTH(sizeof(T))) return std::nullopt;
    T fixed;
    std::memcpy(&fixed, NLMSG_DATA(&message), sizeof fixed);
    return fixed;
}

// Raises GatewayFailure "netlink: <the system's text for `error`>".
[[noreturn]] void RaiseNetlinkError(int error);

using MessageVisitor = std::function<void(const nlmsghdr&)>;

// Hands each message of a datagram to `visit`, each one whole inside it and
// 4-byte aligned. False when the datagram is malformed (a message shorter
// than its header, or longer than what is left): the messages before it
// were handed over, none after.
bool ForEachMessage(const char* bytes, size_t size, const MessageVisitor& visit);

// The answer to the dump request of `sequence`, taken datagram by datagram:
// its messages are handed to `visit` until NLMSG_DONE ends it. Messages of
// other sequences (what was left of an earlier answer) are passed over.
class DumpReply {
  public:
    DumpReply(std::uint32_t sequence, const MessageVisitor& visit);
    // Takes one datagram; true once the answer has ended. Raises
    // GatewayFailure when the kernel refused the dump (NLMSG_ERROR), ended it
    // with an error (in NLMSG_DONE), or sent a malformed datagram.
    bool Take(const char* bytes, size_t size);
    // A message of the answer said that what was dumped changed while it was
    // read (NLM_F_DUMP_INTR): entries may be missing from it or repeated.
    bool Interrupted() const { return interrupted_; }

  private:
    std::uint32_t sequence_;
    MessageVisitor visit_;
    bool done_ = false;
    bool interrupted_ = false;
};

// The kernel refused request number `index` (counted from 0) with `error`.
struct Refusal {
    size_t index;
    int error;
};

// The answers to the requests of sequences `first` to `last`, sent together,
// only the last with NLM_F_ACK: a refusal for each one refused, and the last
// one's ack (or refusal).
class AckReply {
  public:
    AckReply(std::uint32_t first, std::uint32_t last);
    // Takes one datagram; true once the last request's answer came. Raises
    // GatewayFailure for a malformed datagram.
    bool Take(const char* bytes, size_t size);
    // Numbered from 0 for `first`, in the order they came.
    const std::vector<Refusal>& Refusals() const { return refusals_; }

  private:
    std::uint32_t first_, last_;
    bool answered_ = false;
    std::vector<Refusal> refusals_;
};

}  // namespace wksbind::gateway
