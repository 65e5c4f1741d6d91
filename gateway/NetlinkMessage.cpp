/*
 * Builds netlink messages in a caller's buffer and takes received datagrams apart. When writing,
 * nlmsg_len doubles as the write position: each part goes at its end and moves it on. When
 * reading, ForEachMessage checks the length of each message before it is visited, and
 * AttributeWalk then steps through the attributes inside one. DumpReply and AckReply keep their
 * progress between datagrams, so the caller feeds them one datagram after another until Take
 * returns true.
 */
#include "gateway/NetlinkMessage.h"

#include <errno.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "gateway/Phrase.h"

namespace wksbind::gateway {
namespace {

// The error number an NLMSG_ERROR or NLMSG_DONE message carries as its
// first word (a negative errno, or 0); nothing when it is too short for one.
std::optional<int> NumberIn(const nlmsghdr& message) {
    // The header takes 16 bytes and the number four, so a message shorter than 20 bytes has none.
    if (message.nlmsg_len < NLMSG_LENGTH(sizeof(int))) return std::nullopt;
    int number;
    std::memcpy(&number, NLMSG_DATA(&message), sizeof number);
    return number;
}

// Turns the kernel's negative number into a plain errno, so -2 becomes 2 (ENOENT), and 0 stays 0
// for an acknowledgement. A message too short for a number raises EBADMSG.
int ErrorOf(const nlmsghdr& message) {
    const std::optional<int> error = NumberIn(message);
    if (!error) RaiseNetlinkError(EBADMSG);
    return *error < 0 ? -*error : *error;
}

}  // namespace

void RaiseNetlinkError(int error) {
    RaiseSystemError(N_("netlink: %s"), error);
}

MessageWriter::MessageWriter(char* start, size_t room, std::uint16_t type, std::uint16_t flags)
    : start_(start), room_(room) {
    if (room < NLMSG_HDRLEN) throw std::length_error("netlink message: no room for a header");
    std::memset(start, 0, NLMSG_HDRLEN);
    nlmsghdr& header = Header();
    header.nlmsg_len = NLMSG_HDRLEN;
    header.nlmsg_type = type;
    header.nlmsg_flags = static_cast<std::uint16_t>(NLM_F_REQUEST | flags);
}

// Appends a zeroed part and returns where it starts. After the 16-byte header, a 12-byte ndmsg
// goes at 16 and the length becomes 28; an attribute with a 4-byte address takes 8 more, to 36;
// one with a 6-byte MAC needs 10, is padded to 12, and ends at 48.
char* MessageWriter::Reserve(size_t size) {
    const size_t offset = NLMSG_ALIGN(Header().nlmsg_len);
    const size_t padded = NLMSG_ALIGN(size);
    if (padded > room_ - offset) throw std::length_error("netlink message: no room for a part");
    char* part = start_ + offset;
    std::memset(part, 0, padded);
    Header().nlmsg_len = static_cast<std::uint32_t>(offset + padded);
    return part;
}

void MessageWriter::PutAttribute(std::uint16_t type, const void* data, size_t size) {
    // The attribute's length field has 16 bits and counts its own 4-byte header, which leaves at
    // most 65531 bytes for the data.
    if (size > 0xffff - NLA_HDRLEN) throw std::length_error("netlink attribute: too long");
    char* at = Reserve(NLA_HDRLEN + size);
    const nlattr header = {static_cast<std::uint16_t>(NLA_HDRLEN + size), type};
    std::memcpy(at, &header, sizeof header);
    if (size != 0) std::memcpy(at + NLA_HDRLEN, data, size);
}

// The text ends at the first zero byte; without one inside the attribute there is no text, so
// nothing past its end is read.
std::optional<std::string> Attribute::Text() const {
    const void* end = std::memchr(data, 0, size);
    if (end == nullptr) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(data),
                       static_cast<const unsigned char*>(end) - data);
}

AttributeWalk::AttributeWalk(const nlmsghdr& message, size_t fixedSize)
    : at_(reinterpret_cast<const unsigned char*>(&message)), left_(0) {
    const size_t start = NLMSG_HDRLEN + NLMSG_ALIGN(fixedSize);
    // A message with nothing after its fixed part leaves the walk empty, and the first Next
    // returns nothing.
    if (message.nlmsg_len <= start) return;
    at_ += start;
    left_ = message.nlmsg_len - start;
}

std::optional<Attribute> AttributeWalk::Next() {
    if (left_ < NLA_HDRLEN) return std::nullopt;
    nlattr header;
    std::memcpy(&header, at_, sizeof header);
    // A length below the header's would let the walk stand still, and one beyond the rest would
    // leave the message. Either ends the walk for good, which the caller sees as an ordinary end.
    if (header.nla_len < NLA_HDRLEN || header.nla_len > left_) {
        left_ = 0;
        return std::nullopt;
    }
    // The mask takes off the flag bits, such as the one for nested attributes, so that the type
    // compares equal to the plain constants.
    const Attribute attribute = {static_cast<std::uint16_t>(header.nla_type & NLA_TYPE_MASK),
                                 at_ + NLA_HDRLEN, size_t{header.nla_len} - NLA_HDRLEN};
    // The last attribute may lack its padding.
    const size_t step = std::min<size_t>(NLA_ALIGN(header.nla_len), left_);
    at_ += step;
    left_ -= step;
    return attribute;
}

// Messages ahead of a malformed one have already been visited when this returns false, so the
// caller must discard or distrust what it collected.
bool ForEachMessage(const char* bytes, size_t size, const MessageVisitor& visit) {
    // Headers are read in place and need aligned memory, so other input is copied first. The
    // visitor's reference then points into that copy and must not be kept.
    if (reinterpret_cast<std::uintptr_t>(bytes) % NLMSG_ALIGNTO != 0) {
        const std::vector<char> aligned(bytes, bytes + size);
        return ForEachMessage(aligned.data(), size, visit);
    }
    for (size_t offset = 0; offset < size;) {
        const size_t left = size - offset;
        if (left < NLMSG_HDRLEN) return false;
        const auto& message = *reinterpret_cast<const nlmsghdr*>(bytes + offset);
        if (message.nlmsg_len < NLMSG_HDRLEN || message.nlmsg_len > left) return false;
        visit(message);
        offset += std::min<size_t>(NLMSG_ALIGN(message.nlmsg_len), left);
    }
    return true;
}

DumpReply::DumpReply(std::uint32_t sequence, const MessageVisitor& visit)
    : sequence_(sequence), visit_(visit) {}

bool DumpReply::Take(const char* bytes, size_t size) {
    const bool whole = ForEachMessage(bytes, size, [&](const nlmsghdr& message) {
        if (done_ || message.nlmsg_seq != sequence_) return;
        // Only noted, not acted on: the answer is still read to its end, so that none of it is
        // left on the socket for the next request.
        if (message.nlmsg_flags & NLM_F_DUMP_INTR) interrupted_ = true;
        switch (message.nlmsg_type) {
            case NLMSG_NOOP:
                return;
            case NLMSG_DONE: {
                done_ = true;
                // Negative: the error that ended the dump (older kernels put
                // a count here, never a negative one).
                const std::optional<int> number = NumberIn(message);
                if (number && *number < 0) RaiseNetlinkError(-*number);
                return;
            }
            case NLMSG_ERROR: {
                done_ = true;
                const int error = ErrorOf(message);
                // An error number of 0 is an acknowledgement and ends the dump without a failure.
                if (error != 0) RaiseNetlinkError(error);
                return;
            }
            default:
                visit_(message);
        }
    });
    if (!whole) RaiseNetlinkError(EBADMSG);
    return done_;
}

AckReply::AckReply(std::uint32_t first, std::uint32_t last) : first_(first), last_(last) {}

bool AckReply::Take(const char* bytes, size_t size) {
    const bool whole = ForEachMessage(bytes, size, [&](const nlmsghdr& message) {
        const std::uint32_t sequence = message.nlmsg_seq;
        if (answered_ || message.nlmsg_type != NLMSG_ERROR || sequence < first_ ||
            sequence > last_) {
            return;
        }
        const int error = ErrorOf(message);
        // Sequence numbers run without gaps through one write, so the difference is the request's
        // place in it: with a first number of 101, a refusal of 103 has index 2.
        if (error != 0) refusals_.push_back({sequence - first_, error});
        // The last request is answered either way, by a refusal or by the acknowledgement it asked
        // for, and requests are carried out in order, so no earlier refusal can still follow.
        if (sequence == last_) answered_ = true;
    });
    if (!whole) RaiseNetlinkError(EBADMSG);
    return answered_;
}

}  // namespace wksbind::gateway
