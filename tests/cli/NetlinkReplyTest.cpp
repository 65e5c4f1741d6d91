// The kernel's route netlink answers as bytes, without a kernel: the reply
// walkers given crafted datagrams (a dump spread over several reads, one the
// kernel marked as interrupted, an error in NLMSG_DONE, malformed messages),
// attributes of every odd length, and an apply against a scripted kernel
// whose dumps come back interrupted.
#include <errno.h>
#include <gtest/gtest.h>
#include <linux/if_addr.h>
#include <linux/neighbour.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "gateway/Apply.h"
#include "gateway/NeighbourTable.h"
#include "gateway/Netlink.h"
#include "gateway/NetlinkMessage.h"

namespace wksbind::gateway {
namespace {

using Bytes = std::vector<unsigned char>;

// Takes the left side by value and appends to that copy, so a chain of pieces comes out in the
// order written and the shared constants stay unchanged.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Copies the value's memory as it stands, in the machine's byte order, which netlink headers use.
// It suits only plain structs and numbers; callers zero their headers first so that no byte is
// left undefined.
template <class T>
Bytes Raw(const T& value) {
    Bytes bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

// An attribute: its header (`length` in nla_len unless 0: the true one),
// its data, and its padding unless `padded` is false.
Bytes Attr(std::uint16_t type, const Bytes& data, std::uint16_t length = 0, bool padded = true) {
    // nla_len counts the header and the data but not the padding: a one-byte protocol has length 5
    // and takes up 8 bytes. A given `length` changes only this number, never the bytes that
    // follow, which is how the malformed cases are made.
    const nlattr header = {static_cast<std::uint16_t>(length ? length : NLA_HDRLEN + data.size()),
                           type};
    Bytes bytes = Raw(header) + data;
    if (padded) bytes.resize(NLA_ALIGN(bytes.size()));
    return bytes;
}

// A message as the kernel lays it out in a datagram: nlmsg_len (`length`
// unless 0) counts the header and the payload, then padding follows.
Bytes Message(std::uint16_t type, std::uint16_t flags, std::uint32_t sequence, const Bytes& payload,
              std::uint32_t length = 0) {
    nlmsghdr header = {};
    // Here too a given length is only claimed: 200 on a message of 36 bytes makes it seem to run
    // past its datagram.
    header.nlmsg_len = length ? length : static_cast<std::uint32_t>(NLMSG_HDRLEN + payload.size());
    header.nlmsg_type = type;
    header.nlmsg_flags = flags;
    header.nlmsg_seq = sequence;
    Bytes bytes = Raw(header) + payload;
    // Pads to a multiple of 4 so that another message can be appended directly. An NLMSG_ERROR
    // with two bytes of payload says 18 but takes up 20.
    bytes.resize(NLMSG_ALIGN(bytes.size()));
    return bytes;
}

// No such interface has to exist: the number only has to be the same in the crafted messages and
// in the calls that use them.
constexpr int kIndex = 7;
const Bytes kMac = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x09};

// The fixed part that comes before the attributes of a neighbour message. The family can be
// changed to show that an IPv6 entry is not taken even when it carries a four-byte address.
Bytes NeighbourHeader(std::uint8_t family = AF_INET) {
    ndmsg header = {};
    header.ndm_family = family;
    header.ndm_ifindex = kIndex;
    header.ndm_state = NUD_PERMANENT;
    return Raw(header);
}

// Addresses travel with their first byte first, whatever the machine's byte order. NeighbourIn
// turns them into a number whose low byte is `last`.
Bytes Dst(std::uint8_t last) {
    return Attr(NDA_DST, {192, 168, 0, last});
}

// An own permanent entry of 192.168.0.<last>, as a dump tells it.
Bytes Entry(std::uint32_t sequence, std::uint8_t last, std::uint16_t flags = NLM_F_MULTI) {
    // With its padding the message is 56 bytes: 16 of header, 12 of fixed part, 8 for the address,
    // 12 for the MAC and 8 for the protocol.
    return Message(RTM_NEWNEIGH, flags, sequence,
                   NeighbourHeader() + Dst(last) + Attr(NDA_LLADDR, kMac) +
                       Attr(NDA_PROTOCOL, {kOwnProtocol}));
}

// `number` is the dump's result: a negative errno is a failure, while 0 or a positive count is a
// normal end.
Bytes Done(std::uint32_t sequence, std::uint16_t flags = NLM_F_MULTI, int number = 0) {
    return Message(NLMSG_DONE, flags, sequence, Raw(number));
}

// Also serves as the acknowledgement: error 0 means done, and a refusal is a negative errno. The
// sequence stands both in the message's own header and in the echoed header of the request.
Bytes Error(std::uint32_t sequence, int error) {
    nlmsgerr payload = {};
    payload.error = error;
    payload.msg.nlmsg_seq = sequence;
    return Message(NLMSG_ERROR, 0, sequence, Raw(payload));
}

// The last byte of the IPs of the entries in the messages handed over.
std::function<void(const nlmsghdr&)> Collect(std::vector<int>& seen) {
    // Holds `seen` by reference, so the list must outlive the visitor. A message that holds no
    // neighbour is recorded as -1, so one handed over by mistake, such as an NLMSG_NOOP, shows up
    // in the comparison.
    return [&seen](const nlmsghdr& message) {
        const std::optional<Neighbour> neighbour = NeighbourIn(message);
        seen.push_back(neighbour ? static_cast<int>(neighbour->ip & 255) : -1);
    };
}

// The cases below write this number out as 40, with 39 as an earlier request; change them
// together.
constexpr std::uint32_t kSequence = 40;

struct DumpCase {
    const char* what;
    std::vector<Bytes> datagrams;  // received one after another
    std::vector<int> seen;         // what was handed over, in order
    bool interrupted = false;
    // Where this is set, the earlier datagrams must still be taken without an end or a failure.
    const char* failure = nullptr;  // the failure's message, raised by the last datagram
    bool oddAddress = false;        // each datagram given from an odd address
};

// One interrupted message marks the whole dump, whether it is an entry or the NLMSG_DONE. A
// malformed message raises, but the sound ones before it in the same datagram have already been
// handed over: eight stray bytes, too few for a 16-byte header, still leave entry 1 seen. Whoever
// collects entries must therefore drop them when a failure is raised.
const DumpCase kDumpCases[] = {
    {"OneDatagram", {Entry(40, 1) + Entry(40, 2) + Done(40)}, {1, 2}},
    {"SpreadOverThreeReads", {Entry(40, 1), Entry(40, 2) + Entry(40, 3), Done(40)}, {1, 2, 3}},
    {"FromAnOddAddress", {Entry(40, 1), Entry(40, 2) + Done(40)}, {1, 2}, false, nullptr, true},
    {"InterruptedOnAnEntry",
     {Entry(40, 1), Entry(40, 2, NLM_F_MULTI | NLM_F_DUMP_INTR) + Done(40)},
     {1, 2},
     true},
    {"InterruptedOnlyInDone", {Entry(40, 1), Done(40, NLM_F_MULTI | NLM_F_DUMP_INTR)}, {1}, true},
    {"ErrorInDone",
     {Entry(40, 1), Done(40, NLM_F_MULTI, -EBUSY)},
     {1},
     false,
     "netlink: Device or resource busy"},
    {"ACountInDoneIsNoError", {Entry(40, 1) + Done(40, NLM_F_MULTI, 5)}, {1}},
    {"DoneWithoutANumber", {Entry(40, 1) + Message(NLMSG_DONE, NLM_F_MULTI, 40, {})}, {1}},
    {"Refused", {Error(40, -EPERM)}, {}, false, "netlink: Operation not permitted"},
    {"AnEarlierAnswerPassedOver",
     {Entry(39, 1) + Done(39), Entry(40, 2) + Message(NLMSG_NOOP, 0, 40, {}), Done(40)},
     {2}},
    {"NothingAfterDone", {Entry(40, 1) + Done(40) + Entry(40, 2)}, {1}},
    {"MessageLongerThanTheDatagram",
     {Entry(40, 1), Message(RTM_NEWNEIGH, NLM_F_MULTI, 40, NeighbourHeader() + Dst(2), 200)},
     {1},
     false,
     "netlink: Bad message"},
    {"MessageShorterThanItsHeader",
     {Message(RTM_NEWNEIGH, NLM_F_MULTI, 40, NeighbourHeader(), 8)},
     {},
     false,
     "netlink: Bad message"},
    {"BytesAfterTheLastMessageTooFewForAHeader",
     {Entry(40, 1) + Bytes(8, 0)},
     {1},
     false,
     "netlink: Bad message"},
    {"ErrorTooShortForItsNumber",
     {Message(NLMSG_ERROR, 0, 40, {0, 0})},
     {},
     false,
     "netlink: Bad message"},
};

// GoogleTest finds this through the type's namespace, so it must stay beside DumpCase; otherwise a
// failing case is printed as raw bytes.
void PrintTo(const DumpCase& c, std::ostream* out) {
    *out << c.what;
}

class GatewayNetlinkDumpReply : public testing::TestWithParam<DumpCase> {};

// Feeds the datagrams one at a time, as reads from a socket would give them. Take() must return
// true for the last one and false before it, since a reader that stops early loses entries and one
// that misses the end waits for more.
TEST_P(GatewayNetlinkDumpReply, EndsWhereTheKernelEndsIt) {
    const DumpCase& c = GetParam();
    std::vector<int> seen;
    const MessageVisitor visit = Collect(seen);
    DumpReply reply(kSequence, visit);
    for (size_t i = 0; i < c.datagrams.size(); ++i) {
        const bool last = i + 1 == c.datagrams.size();
        // The spare byte lets the data start one past the aligned beginning of the buffer. That
        // puts every header at an odd address, where reading it through a cast pointer would be
        // misaligned.
        std::vector<char> buffer(c.datagrams[i].size() + 1);
        char* start = buffer.data() + (c.oddAddress ? 1 : 0);
        std::memcpy(start, c.datagrams[i].data(), c.datagrams[i].size());
        // Only the last datagram may raise. What was seen before it is still compared below.
        if (last && c.failure) {
            try {
                reply.Take(start, c.datagrams[i].size());
                FAIL() << "no failure";
            } catch (const GatewayFailure& failure) {
                EXPECT_STREQ(failure.what(), c.failure);
            }
        } else {
            EXPECT_EQ(reply.Take(start, c.datagrams[i].size()), last) << "datagram " << i;
        }
    }
    EXPECT_EQ(seen, c.seen);
    EXPECT_EQ(reply.Interrupted(), c.interrupted);
}

// The names become parts of test names, so they must be unique and made of letters, digits or
// underscores, without spaces.
INSTANTIATE_TEST_SUITE_P(Cases, GatewayNetlinkDumpReply, testing::ValuesIn(kDumpCases),
                         [](const auto& info) { return std::string(info.param.what); });

// The reply waits for requests 10 to 14, and a refusal's index is its sequence less 10: 11 gives
// 1, 12 gives 2 and 14 gives 4. Requests that succeeded may go unanswered; only the answer to 14
// ends the reply, whether it is an acknowledgement or a refusal. Sequence 9 lies before the range
// and is ignored.
TEST(GatewayNetlinkAckReply, ListsTheRefusalsUpToTheLastOnesAnswer) {
    struct Case {
        const char* what;
        std::vector<Bytes> datagrams;
        std::vector<std::pair<size_t, int>> refusals;
    };
    const Case cases[] = {
        {"all done", {Error(14, 0)}, {}},
        {"two refused, an earlier answer passed over",
         {Error(11, -EEXIST), Error(9, -ENOENT) + Error(12, -EBUSY), Error(14, 0)},
         {{1, EEXIST}, {2, EBUSY}}},
        {"the last refused", {Error(14, -ENOENT)}, {{4, ENOENT}}},
    };
    for (const Case& c : cases) {
        AckReply reply(10, 14);
        for (size_t i = 0; i < c.datagrams.size(); ++i) {
            // True is expected for the last datagram alone, so a refusal in the middle must not
            // end the wait.
            EXPECT_EQ(reply.Take(reinterpret_cast<const char*>(c.datagrams[i].data()),
                                 c.datagrams[i].size()),
                      i + 1 == c.datagrams.size())
                << c.what;
        }
        std::vector<std::pair<size_t, int>> refusals;
        for (const Refusal& refusal : reply.Refusals()) {
            // Turned into pairs so that the lists can be compared and printed. The errors are
            // positive here, though the messages carry them negated.
            refusals.emplace_back(refusal.index, refusal.error);
        }
        EXPECT_EQ(refusals, c.refusals) << c.what;
    }
}

// What NeighbourIn made of a message: "ip mac protocol", or "none".
std::string Read(const Bytes& datagram) {
    // Stays as it is if no message is visited at all, which keeps that apart from "none", a
    // message that NeighbourIn turned down.
    std::string read = "no message";
    ForEachMessage(reinterpret_cast<const char*>(datagram.data()), datagram.size(),
                   [&](const nlmsghdr& message) {
                       const std::optional<Neighbour> n = NeighbourIn(message);
                       if (!n) {
                           read = "none";
                           return;
                       }
                       // A missing MAC shows as "-" and a missing protocol as 0, so an attribute
                       // that was skipped is visible in the text.
                       read = IpText(n->ip) + " " + (n->mac ? MacText(*n->mac) : "-") + " " +
                              std::to_string(n->protocol);
                   });
    return read;
}

// There are two ways for an attribute to be bad. A length that cannot be right, below the 4-byte
// header or past the message, ends the walk, and what was read before it stands. A sound length of
// the wrong size for its type skips only that attribute: after a MAC of eight bytes the protocol
// 205 is still read.
TEST(GatewayNetlinkAttributes, AreReadOnlyWithinTheirLengths) {
    const Bytes mac = Attr(NDA_LLADDR, kMac);
    const Bytes protocol = Attr(NDA_PROTOCOL, {kOwnProtocol});
    struct Case {
        const char* what;
        Bytes payload;
        const char* read;
    };
    // A length of 0 could never move the walk forward, so it has to end there; the address after
    // it is not reached and the result is "none". The protocol attribute of length 5 shows the
    // padding at work: the next one starts at 8.
    const Case cases[] = {
        {"whole", NeighbourHeader() + Dst(9) + mac + protocol, "192.168.0.9 00:1a:2b:3c:4d:09 205"},
        {"one of odd length padded before the next", NeighbourHeader() + protocol + mac + Dst(9),
         "192.168.0.9 00:1a:2b:3c:4d:09 205"},
        {"the last one without its padding",
         NeighbourHeader() + Dst(9) + mac + Attr(NDA_PROTOCOL, {kOwnProtocol}, 0, false),
         "192.168.0.9 00:1a:2b:3c:4d:09 205"},
        {"one running past the message ends the walk",
         NeighbourHeader() + Dst(9) + Attr(NDA_LLADDR, kMac, 40) + protocol, "192.168.0.9 - 0"},
        {"one shorter than its header ends the walk",
         NeighbourHeader() + Dst(9) + Attr(NDA_UNSPEC, {}, 2) + mac, "192.168.0.9 - 0"},
        {"a length of 0 first", NeighbourHeader() + Raw(nlattr{0, NDA_DST}) + Dst(9), "none"},
        {"an address of three bytes", NeighbourHeader() + Attr(NDA_DST, {192, 168, 0}) + mac,
         "none"},
        {"a hardware address of eight bytes",
         NeighbourHeader() + Dst(9) + Attr(NDA_LLADDR, kMac + Bytes{1, 2}) + protocol,
         "192.168.0.9 - 205"},
        {"a protocol of two bytes", NeighbourHeader() + Dst(9) + Attr(NDA_PROTOCOL, {205, 0}),
         "192.168.0.9 - 0"},
        {"the byte-order flag is no part of the type",
         NeighbourHeader() + Attr(NDA_DST | NLA_F_NET_BYTEORDER, {192, 168, 0, 9}),
         "192.168.0.9 - 0"},
        {"a type past the known ones", NeighbourHeader() + Attr(0x7ff0, {1}) + Dst(9),
         "192.168.0.9 - 0"},
        {"too short for its fixed part", Bytes(8, 0), "none"},
        {"another family", NeighbourHeader(AF_INET6) + Dst(9), "none"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Read(Message(RTM_NEWNEIGH, 0, 0, c.payload)), c.read) << c.what;
    }
}

// The name is taken only if its terminating NUL lies inside the attribute; otherwise it is left
// empty, but the link and its index are still returned.
TEST(GatewayNetlinkAttributes, TakeALinksNameOnlyWithItsNul) {
    ifinfomsg header = {};
    header.ifi_index = kIndex;
    const std::pair<Bytes, const char*> cases[] = {
        {Attr(IFLA_IFNAME, {'b', 'r', '0', 0}), "br0"},
        {Attr(IFLA_IFNAME, {'b', 'r', '0'}), ""},
        {Attr(IFLA_IFNAME, {}), ""},
    };
    for (const auto& [name, text] : cases) {
        const Bytes datagram = Message(RTM_NEWLINK, 0, 0, Raw(header) + name);
        // A structured binding such as `text` cannot be captured by a lambda before C++20, so the
        // lambda uses this copy.
        const std::string shown = text;
        ForEachMessage(reinterpret_cast<const char*>(datagram.data()), datagram.size(),
                       [&](const nlmsghdr& message) {
                           const std::optional<Link> link = LinkIn(message);
                           // Leaves only the lambda when it fails, which is enough to keep the
                           // next two lines from reading an empty optional.
                           ASSERT_TRUE(link);
                           EXPECT_EQ(link->index, kIndex);
                           EXPECT_EQ(link->name, shown);
                       });
    }
}

// The kernel as far as an apply sees it: each dump answered by `answer`
// (the datagrams for the request's sequence, by the request's type and how
// many of its type came before), each change acked as done and recorded.
class ScriptedKernel : public Channel {
  public:
    using Answer =
        std::function<std::vector<Bytes>(std::uint16_t type, std::uint32_t sequence, int before)>;
    explicit ScriptedKernel(Answer answer) : answer_(std::move(answer)) {}

    // No descriptor stands behind this: once Send() returns, the answers already wait in the
    // queue.
    int Fd() const override { return -1; }
    std::uint32_t PortId() const override { return 4242; }

    // Answers while sending: walks each request in the buffer and queues the replies for
    // Receive(). Dump requests are not recorded in `changes`, so that list shows exactly what
    // would have altered the table.
    int Send(const char* bytes, size_t size) override {
        ForEachMessage(bytes, size, [&](const nlmsghdr& request) {
            if (request.nlmsg_type == RTM_GETADDR || request.nlmsg_type == RTM_GETNEIGH) {
                // Counted for each type separately, and the old value is used: the first address
                // dump and the first neighbour dump both have 0 before them.
                const int before = dumps_[request.nlmsg_type]++;
                for (Bytes& datagram : answer_(request.nlmsg_type, request.nlmsg_seq, before)) {
                    queue_.push_back(std::move(datagram));
                }
                return;
            }
            // Recorded before the outcome is decided, so a refused change is listed too.
            changes.push_back(request.nlmsg_type);
            const int error = request.nlmsg_type == RTM_NEWNEIGH ? refusal : 0;
            // As with the kernel, a refusal is answered whether or not it was asked for, and a
            // success only where NLM_F_ACK is set.
            if (error != 0 || (request.nlmsg_flags & NLM_F_ACK)) {
                queue_.push_back(Error(request.nlmsg_seq, -error));
            }
        });
        return 0;
    }

    ssize_t Receive(char* buffer, size_t room) override {
        // An empty queue gives an error at once instead of blocking, so a reader that expects too
        // many answers fails rather than hangs.
        if (queue_.empty()) return -EAGAIN;
        const Bytes datagram = std::move(queue_.front());
        queue_.pop_front();
        // The datagram has already left the queue, so one that is too big for the buffer is lost
        // and not offered again.
        if (datagram.size() > room) return -EMSGSIZE;
        std::memcpy(buffer, datagram.data(), datagram.size());
        return static_cast<ssize_t>(datagram.size());
    }

    std::vector<std::uint16_t> changes;  // the types of the change requests
    // A positive errno, or 0 for none; Send() negates it for the message.
    int refusal = 0;                     // what each RTM_NEWNEIGH is answered with

  private:
    Answer answer_;
    std::map<std::uint16_t, int> dumps_;
    std::deque<Bytes> queue_;
};

Bytes Subnet(std::uint32_t sequence) {
    ifaddrmsg header = {};
    header.ifa_family = AF_INET;
    header.ifa_prefixlen = 24;
    header.ifa_index = kIndex;
    return Message(
        RTM_NEWADDR, NLM_F_MULTI, sequence,
        Raw(header) + Attr(IFA_LOCAL, {192, 168, 0, 254}) + Attr(IFA_ADDRESS, {192, 168, 0, 254}));
}

// Keeps NLM_F_MULTI, because an interrupted message is still part of a dump; only the second flag
// tells the reader that the table changed meanwhile.
constexpr std::uint16_t kInterrupted = NLM_F_MULTI | NLM_F_DUMP_INTR;

// The table holds the own entry of 192.168.0.9 that the file binds; the
// interface has 192.168.0.254/24. Dumps answered by `answer` before that.
struct ApplyCase {
    const char* what;
    // Datagrams for the dump of `type`, numbered `before`; none: the truth.
    std::function<std::optional<std::vector<Bytes>>(std::uint16_t type, std::uint32_t sequence,
                                                    int before)>
        early;
    const char* failure;  // nullptr: the entry is found as it should be
    // Empty means that no change may be sent at all, which is also what the failing cases before
    // the race demand.
    std::vector<std::uint16_t> sent = {};
    int refusal = 0;  // of each RTM_NEWNEIGH
};

// Each case names what a wrong use of the incomplete dump would do. With a sound retry the entry
// is found unchanged and nothing is sent; otherwise the requests in `sent` would differ.
const ApplyCase kApplyCases[] = {
    {"AnAddressDumpInterruptedOnceIsReadAgain",
     [](std::uint16_t type, std::uint32_t sequence,
        int before) -> std::optional<std::vector<Bytes>> {
         // Missing the subnet: the own entry would go as one on no subnet.
         if (type == RTM_GETADDR && before == 0) return {{Done(sequence, kInterrupted)}};
         return std::nullopt;
     },
     nullptr},
    {"ANeighbourDumpInterruptedTwiceIsReadAgain",
     [](std::uint16_t type, std::uint32_t sequence,
        int before) -> std::optional<std::vector<Bytes>> {
         // Missing the entry: it would be added again.
         if (type == RTM_GETNEIGH && before < 2) {
             // Only the entry is flagged, not the NLMSG_DONE after it, so the flag must be
             // remembered to the end of the dump. Two bad dumps are followed by a true one, within
             // the four tries.
             return {{Entry(sequence, 7, kInterrupted), Done(sequence)}};
         }
         return std::nullopt;
     },
     nullptr},
    {"DumpsInterruptedEveryTimeRaiseAndChangeNothing",
     [](std::uint16_t type, std::uint32_t sequence, int) -> std::optional<std::vector<Bytes>> {
         // Every address dump is interrupted, so after four tries the apply gives up before it has
         // planned anything.
         if (type == RTM_GETADDR) return {{Done(sequence, kInterrupted)}};
         return std::nullopt;
     },
     "netlink: the kernel's table kept changing while it was read (4 tries); nothing was "
     "changed"},
    {"AnErrorInDoneRaisesAndChangesNothing",
     [](std::uint16_t type, std::uint32_t sequence, int) -> std::optional<std::vector<Bytes>> {
         // An error number in NLMSG_DONE is a failure and not an interruption, even when it is
         // EINTR: it is raised as it is and not tried again.
         if (type == RTM_GETADDR) return {{Done(sequence, NLM_F_MULTI, -EINTR)}};
         return std::nullopt;
     },
     "netlink: Interrupted system call"},
    {"ARaceWhoseTableStaysInterruptedFailsAsTheRefused",
     [](std::uint16_t type, std::uint32_t sequence,
        int before) -> std::optional<std::vector<Bytes>> {
         // The entry is added, but one appeared meanwhile (EEXIST); the table
         // read again for it is interrupted every time: some change could
         // have been made, so the race is what fails.
         if (type != RTM_GETNEIGH) return std::nullopt;
         if (before == 0) return {{Done(sequence)}};
         // Here the message about nothing being changed would be wrong, as a request has already
         // gone out; the refused entry is reported instead.
         return {{Done(sequence, kInterrupted)}};
     },
     "br-lan: cannot set the entry of 192.168.0.9: File exists",
     {RTM_NEWNEIGH},
     EEXIST},
};

void PrintTo(const ApplyCase& c, std::ostream* out) {
    *out << c.what;
}

class GatewayNetlinkApply : public testing::TestWithParam<ApplyCase> {};

// Runs a whole apply of one binding against the scripted kernel, then checks both the outcome and
// the change requests that were really sent.
TEST_P(GatewayNetlinkApply, PlansFromWholeDumpsOnly) {
    const ApplyCase& c = GetParam();
    auto channel = std::make_unique<ScriptedKernel>(
        [&](std::uint16_t type, std::uint32_t sequence, int before) -> std::vector<Bytes> {
            // The case's own answer comes first; without one, the true subnet or the true entry is
            // given, each under the sequence of the request.
            if (auto early = c.early(type, sequence, before)) return *early;
            if (type == RTM_GETADDR) return {Subnet(sequence) + Done(sequence)};
            return {Entry(sequence, 9), Done(sequence)};
        });
    // Taken before the pointer is moved away. The object itself does not move, and the reference
    // holds as long as `socket` owns it.
    ScriptedKernel& kernel = *channel;
    kernel.refusal = c.refusal;
    NetlinkSocket socket(std::move(channel));
    WantedBindings wanted;
    // The same IP and MAC that Entry(sequence, 9) puts in the table, so a correct plan has nothing
    // to do.
    wanted.push_back({192u << 24 | 168u << 16 | 9u, {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x09}, 1});
    if (c.failure) {
        try {
            ApplyBindings(socket, "br-lan", kIndex, wanted);
            ADD_FAILURE() << "no failure";
        } catch (const GatewayFailure& failure) {
            EXPECT_STREQ(failure.what(), c.failure);
        }
    } else {
        const Plan plan = ApplyBindings(socket, "br-lan", kIndex, wanted);
        EXPECT_FALSE(plan.kept);
        // The single binding has to be matched with its entry; an empty list of changes alone
        // would also fit a plan that left the binding out.
        EXPECT_EQ(plan.unchanged, 1u);
        EXPECT_TRUE(plan.changes.empty());
        EXPECT_TRUE(plan.leftOut.empty());
    }
    // Checked after failures as well: a failure that left changes behind would show here.
    EXPECT_EQ(kernel.changes, c.sent) << "requests sent";
}

INSTANTIATE_TEST_SUITE_P(Cases, GatewayNetlinkApply, testing::ValuesIn(kApplyCases),
                         [](const auto& info) { return std::string(info.param.what); });

// Compares the bytes of an addition and a deletion sent together with messages built independently
// by the helpers above.
TEST(GatewayNetlinkRequests, AreLaidOutAsTheKernelReadsThem) {
    Requests requests;
    // The final false asks for a plain addition: CREATE with EXCL, which the kernel refuses with
    // EEXIST if an entry is there.
    AddPermanent(requests, kIndex, 192u << 24 | 168u << 16 | 9u,
                 {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x09}, kOwnProtocol, false);
    AddDeletion(requests, kIndex, 192u << 24 | 168u << 16 | 9u);
    std::vector<Bytes> sent;
    // Keeps each buffer sent and acknowledges the last request in it. The list lives outside
    // because the socket owns the recorder.
    struct Recorder : Channel {
        std::vector<Bytes>& sent;
        explicit Recorder(std::vector<Bytes>& s) : sent(s) {}
        int Fd() const override { return -1; }
        std::uint32_t PortId() const override { return 1; }
        int Send(const char* bytes, size_t size) override {
            sent.emplace_back(bytes, bytes + size);
            // Overwritten for each request, so it ends as the last one's sequence, the only one
            // that gets an answer.
            ForEachMessage(bytes, size, [&](const nlmsghdr& m) { last = m.nlmsg_seq; });
            return 0;
        }
        ssize_t Receive(char* buffer, size_t) override {
            const Bytes ack = Error(last, 0);
            std::memcpy(buffer, ack.data(), ack.size());
            return static_cast<ssize_t>(ack.size());
        }
        std::uint32_t last = 0;
    };
    NetlinkSocket socket(std::make_unique<Recorder>(sent));
    EXPECT_TRUE(socket.Send(requests).empty());
    // Both requests must go out in one buffer, not one each.
    ASSERT_EQ(sent.size(), 1u);
    // Both requests, each whole, with their sequences (made from the time:
    // taken from the bytes) blanked for the comparison.
    ndmsg header = {};
    header.ndm_family = AF_INET;
    header.ndm_ifindex = kIndex;
    header.ndm_state = NUD_PERMANENT;
    // 205 is written out, so changing kOwnProtocol fails here. The addition carries no NLM_F_ACK;
    // only the last request of the buffer does, and its answer marks the end.
    const Bytes first =
        Message(RTM_NEWNEIGH, NLM_F_REQUEST | NLM_F_CREATE | NLM_F_EXCL, 0,
                Raw(header) + Dst(9) + Attr(NDA_LLADDR, kMac) + Attr(NDA_PROTOCOL, {205}));
    // A deletion names the entry by interface and IP alone: its state is 0 and it has no MAC or
    // protocol.
    header.ndm_state = 0;
    const Bytes expected =
        first + Message(RTM_DELNEIGH, NLM_F_REQUEST | NLM_F_ACK, 0, Raw(header) + Dst(9));
    Bytes got = sent[0];
    ASSERT_EQ(got.size(), expected.size());
    // The two headers start at 0 and at the padded size of the first message, 56. Only the four
    // sequence bytes of each are cleared, so every other byte still counts.
    for (size_t at : {size_t{0}, first.size()}) {
        std::memset(got.data() + at + offsetof(nlmsghdr, nlmsg_seq), 0, 4);
    }
    EXPECT_EQ(got, expected);
}

}  // namespace
}  // namespace wksbind::gateway
