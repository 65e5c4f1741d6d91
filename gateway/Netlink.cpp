#include "gateway/Netlink.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <libmnl/libmnl.h>
#include <linux/filter.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <time.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>

#include "gateway/Phrase.h"
#include "logic/Failure.h"
#include "logic/Platform.h"

namespace wksbind::gateway {
namespace {

// Room for one request: a header, a small fixed part and a few attributes.
constexpr size_t kRequestRoom = 256;
// Requests in one write. The kernel carries them out inside the write and
// queues an answer only for a refused one and for the last (NLM_F_ACK), so
// the answers of one write always fit the receive buffer.
constexpr size_t kRequestsPerWrite = 128;
// One datagram of a dump holds at most 32 KiB.
constexpr size_t kReceiveRoom = 64 << 10;
// Enough for a burst of notifications, such as a link going down with
// thousands of neighbour entries (root may raise it past rmem_max).
constexpr int kReceiveBufferBytes = 8 << 20;

const nlmsghdr* MessageAt(const std::vector<char>& buffer, size_t offset) {
    return reinterpret_cast<const nlmsghdr*>(buffer.data() + offset);
}

// The socket could not be opened, and an exchange with the kernel failed.
constexpr const char* kSocketFailure = N_("netlink socket: %s");
constexpr const char* kExchangeFailure = N_("netlink: %s");

int ErrorOf(const nlmsghdr& message) {
    const auto* error = static_cast<const nlmsgerr*>(mnl_nlmsg_get_payload(&message));
    return -error->error;
}

}  // namespace

void RaiseSystemError(const char* pattern, std::vector<std::string> arguments, int error) {
    arguments.emplace_back(std::strerror(error));
    throw GatewayFailure({pattern, std::move(arguments)});
}

void RaiseSystemError(const char* pattern, int error) {
    RaiseSystemError(pattern, {}, error);
}

nlmsghdr* Requests::Add(std::uint16_t type, std::uint16_t flags) {
    Close();
    const size_t offset = buffer_.size();
    buffer_.resize(offset + kRequestRoom);
    offsets_.push_back(offset);
    nlmsghdr* message = mnl_nlmsg_put_header(buffer_.data() + offset);
    message->nlmsg_type = type;
    message->nlmsg_flags = static_cast<std::uint16_t>(NLM_F_REQUEST | flags);
    return message;
}

void Requests::Close() {
    if (offsets_.empty()) return;
    const size_t last = offsets_.back();
    buffer_.resize(last + MNL_ALIGN(MessageAt(buffer_, last)->nlmsg_len));
}

NetlinkSocket::NetlinkSocket(unsigned groups)
    : socket_(mnl_socket_open(NETLINK_ROUTE)),
      sequence_(static_cast<std::uint32_t>(time(nullptr))),
      receiveBuffer_(kReceiveRoom) {
    if (socket_ == nullptr) RaiseSystemError(kSocketFailure, errno);
    const int fd = mnl_socket_get_fd(socket_);
    const int one = 1;
    // Short refusals: the kernel need not copy each refused request back.
    setsockopt(fd, SOL_NETLINK, NETLINK_CAP_ACK, &one, sizeof one);
    if (groups != 0) {
        if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &kReceiveBufferBytes,
                       sizeof kReceiveBufferBytes) != 0) {
            setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kReceiveBufferBytes, sizeof kReceiveBufferBytes);
        }
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    if (mnl_socket_bind(socket_, groups, MNL_SOCKET_AUTOPID) < 0) {
        const int error = errno;
        mnl_socket_close(socket_);
        RaiseSystemError(kSocketFailure, error);
    }
    portId_ = mnl_socket_get_portid(socket_);
}

NetlinkSocket::~NetlinkSocket() {
    mnl_socket_close(socket_);
}

int NetlinkSocket::Fd() const {
    return mnl_socket_get_fd(socket_);
}

int NetlinkSocket::Receive(const MessageVisitor& visit) {
    ssize_t got;
    do {
        got = mnl_socket_recvfrom(socket_, receiveBuffer_.data(), receiveBuffer_.size());
    } while (got < 0 && errno == EINTR);
    if (got < 0) return errno;
    int left = static_cast<int>(got);
    for (auto* message = reinterpret_cast<const nlmsghdr*>(receiveBuffer_.data());
         mnl_nlmsg_ok(message, left); message = mnl_nlmsg_next(message, &left)) {
        visit(*message);
    }
    return 0;
}

void NetlinkSocket::Dump(nlmsghdr& request, const MessageVisitor& visit) {
    request.nlmsg_flags |= NLM_F_REQUEST | NLM_F_DUMP;
    request.nlmsg_seq = NextSequence();
    if (mnl_socket_sendto(socket_, &request, request.nlmsg_len) < 0) {
        RaiseSystemError(kExchangeFailure, errno);
    }
    bool done = false;
    while (!done) {
        const int error = Receive([&](const nlmsghdr& message) {
            if (done || message.nlmsg_seq != request.nlmsg_seq) return;
            if (message.nlmsg_type == NLMSG_DONE) {
                done = true;
            } else if (message.nlmsg_type == NLMSG_ERROR) {
                if (ErrorOf(message) != 0) RaiseSystemError(kExchangeFailure, ErrorOf(message));
                done = true;
            } else {
                visit(message);
            }
        });
        if (error != 0) RaiseSystemError(kExchangeFailure, error);
    }
}

std::vector<Refusal> NetlinkSocket::Send(Requests& requests) {
    requests.Close();
    std::vector<Refusal> refusals;
    const std::vector<size_t>& offsets = requests.offsets_;
    for (size_t begin = 0; begin < offsets.size(); begin += kRequestsPerWrite) {
        const size_t end = std::min(offsets.size(), begin + kRequestsPerWrite);
        const std::uint32_t firstSequence = sequence_ + 1;
        for (size_t i = begin; i < end; ++i) {
            auto* message = reinterpret_cast<nlmsghdr*>(requests.buffer_.data() + offsets[i]);
            message->nlmsg_seq = NextSequence();
            if (i + 1 == end) message->nlmsg_flags |= NLM_F_ACK;
        }
        const size_t from = offsets[begin];
        const size_t to = end < offsets.size() ? offsets[end] : requests.buffer_.size();
        if (mnl_socket_sendto(socket_, requests.buffer_.data() + from, to - from) < 0) {
            RaiseSystemError(kExchangeFailure, errno);
        }
        // Only refusals and the last request's ack come back.
        bool answered = false;
        while (!answered) {
            const int error = Receive([&](const nlmsghdr& message) {
                const std::uint32_t sequence = message.nlmsg_seq;
                if (message.nlmsg_type != NLMSG_ERROR || sequence < firstSequence ||
                    sequence > sequence_) {
                    return;
                }
                if (ErrorOf(message) != 0) {
                    refusals.push_back({begin + (sequence - firstSequence), ErrorOf(message)});
                }
                if (sequence == sequence_) answered = true;
            });
            if (error != 0) RaiseSystemError(kExchangeFailure, error);
        }
    }
    return refusals;
}

NetlinkSocket::NotificationsRead NetlinkSocket::ReadNotifications(const MessageVisitor& visit,
                                                                  size_t most) {
    NotificationsRead read;
    for (size_t count = 0; count < most; ++count) {
        const int error = Receive(visit);
        if (error == EAGAIN || error == EWOULDBLOCK) return read;
        if (error == ENOBUFS) {
            read.complete = false;
        } else if (error != 0) {
            RaiseSystemError(kExchangeFailure, error);
        }
    }
    read.emptied = false;
    return read;
}

void NetlinkSocket::IgnoreChangesBy(const NetlinkSocket& requester) {
    // A notification names in nlmsg_pid the socket whose request made the
    // change; the filter loads it as a big-endian word.
    sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(nlmsghdr, nlmsg_pid)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, htonl(requester.portId_), 0, 1),
        BPF_STMT(BPF_RET | BPF_K, 0),
        BPF_STMT(BPF_RET | BPF_K, 0xffffffff),
    };
    const sock_fprog program = {static_cast<unsigned short>(std::size(code)), code};
    if (setsockopt(Fd(), SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) != 0) {
        RaiseSystemError(kSocketFailure, errno);
    }
}

}  // namespace wksbind::gateway
