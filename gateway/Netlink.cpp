#include "gateway/Netlink.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/netlink.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <time.h>

#include <algorithm>
#include <cstddef>
#include <iterator>

#include "gateway/Descriptor.h"

namespace wksbind::gateway {
namespace {

// Room for one request: a header, a small fixed part and a few attributes.
constexpr size_t kRequestRoom = 256;
// Requests in one write. The kernel carries them out inside the write and
// queues an answer only for a refused one and for the last (NLM_F_ACK), so
// the answers of one write always fit the receive buffer.
constexpr size_t kRequestsPerWrite = 128;
// The kernel makes a dump's datagrams at most 32 KiB long (as long as the
// reader's largest receive up to that); notifications are far shorter.
constexpr size_t kReceiveRoom = 64 << 10;
// Enough for a burst of notifications, such as a link going down with
// thousands of neighbour entries (root may raise it past rmem_max).
constexpr int kReceiveBufferBytes = 8 << 20;

// The socket could not be opened.
constexpr const char* kSocketFailure = N_("netlink socket: %s");

// A route netlink socket bound to `groups`, its port chosen by the kernel.
class KernelChannel : public Channel {
  public:
    explicit KernelChannel(unsigned groups)
        : fd_(socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE)) {
        const int fd = fd_.Get();
        if (fd < 0) RaiseSystemError(kSocketFailure, errno);
        const int one = 1;
        // Short refusals: the kernel need not copy each refused request back.
        setsockopt(fd, SOL_NETLINK, NETLINK_CAP_ACK, &one, sizeof one);
        if (groups != 0) {
            if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &kReceiveBufferBytes,
                           sizeof kReceiveBufferBytes) != 0) {
                setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kReceiveBufferBytes,
                           sizeof kReceiveBufferBytes);
            }
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        }
        sockaddr_nl address = {};
        address.nl_family = AF_NETLINK;
        address.nl_groups = groups;
        socklen_t length = sizeof address;
        if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            RaiseSystemError(kSocketFailure, errno);
        }
        portId_ = address.nl_pid;
    }

    int Fd() const override { return fd_.Get(); }
    std::uint32_t PortId() const override { return portId_; }

    int Send(const char* bytes, size_t size) override {
        sockaddr_nl kernel = {};
        kernel.nl_family = AF_NETLINK;
        while (sendto(fd_.Get(), bytes, size, 0, reinterpret_cast<const sockaddr*>(&kernel),
                      sizeof kernel) < 0) {
            if (errno != EINTR) return errno;
        }
        return 0;
    }

    ssize_t Receive(char* buffer, size_t room) override {
        for (;;) {
            sockaddr_nl sender = {};
            iovec part = {buffer, room};
            msghdr header = {};
            header.msg_name = &sender;
            header.msg_namelen = sizeof sender;
            header.msg_iov = &part;
            header.msg_iovlen = 1;
            const ssize_t got = recvmsg(fd_.Get(), &header, 0);
            if (got < 0) return -errno;
            if (header.msg_flags & MSG_TRUNC) return -EMSGSIZE;
            if (sender.nl_pid == 0) return got;  // only the kernel's are taken
        }
    }

  private:
    Descriptor fd_;
    std::uint32_t portId_ = 0;
};

}  // namespace

MessageWriter Requests::Add(std::uint16_t type, std::uint16_t flags) {
    Close();
    const size_t offset = buffer_.size();
    buffer_.resize(offset + kRequestRoom);
    offsets_.push_back(offset);
    return MessageWriter(buffer_.data() + offset, kRequestRoom, type, flags);
}

void Requests::Close() {
    if (offsets_.empty()) return;
    const size_t last = offsets_.back();
    const auto* message = reinterpret_cast<const nlmsghdr*>(buffer_.data() + last);
    buffer_.resize(last + NLMSG_ALIGN(message->nlmsg_len));
}

NetlinkSocket::NetlinkSocket(unsigned groups)
    : NetlinkSocket(std::make_unique<KernelChannel>(groups)) {}

NetlinkSocket::NetlinkSocket(std::unique_ptr<Channel> channel)
    : channel_(std::move(channel)),
      sequence_(static_cast<std::uint32_t>(time(nullptr))),
      receiveBuffer_(kReceiveRoom) {}

NetlinkSocket::~NetlinkSocket() = default;

void NetlinkSocket::Transmit(const char* bytes, size_t size) {
    if (const int error = channel_->Send(bytes, size)) RaiseNetlinkError(error);
}

ssize_t NetlinkSocket::Receive() {
    ssize_t got;
    do {
        got = channel_->Receive(receiveBuffer_.data(), receiveBuffer_.size());
    } while (got == -EINTR);
    return got;
}

bool NetlinkSocket::Dump(nlmsghdr& request, const MessageVisitor& visit) {
    request.nlmsg_flags |= NLM_F_REQUEST | NLM_F_DUMP;
    request.nlmsg_seq = NextSequence();
    Transmit(reinterpret_cast<const char*>(&request), request.nlmsg_len);
    DumpReply reply(request.nlmsg_seq, visit);
    for (;;) {
        const ssize_t got = Receive();
        if (got < 0) RaiseNetlinkError(static_cast<int>(-got));
        if (reply.Take(receiveBuffer_.data(), static_cast<size_t>(got))) break;
    }
    return !reply.Interrupted();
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
        Transmit(requests.buffer_.data() + from, to - from);
        // Only refusals and the last request's ack come back.
        AckReply reply(firstSequence, sequence_);
        for (;;) {
            const ssize_t got = Receive();
            if (got < 0) RaiseNetlinkError(static_cast<int>(-got));
            if (reply.Take(receiveBuffer_.data(), static_cast<size_t>(got))) break;
        }
        for (const Refusal& refusal : reply.Refusals()) {
            refusals.push_back({begin + refusal.index, refusal.error});
        }
    }
    return refusals;
}

bool NetlinkSocket::ReadNotifications(const MessageVisitor& visit) {
    // After a drop the kernel tells of no further one until the socket was
    // emptied: reading on keeps the next one from going unnoticed.
    bool complete = true;
    for (;;) {
        const ssize_t got = Receive();
        if (got == -EAGAIN || got == -EWOULDBLOCK) return complete;
        if (got == -ENOBUFS || got == -EMSGSIZE) {
            complete = false;
        } else if (got < 0) {
            RaiseNetlinkError(static_cast<int>(-got));
        } else if (!ForEachMessage(receiveBuffer_.data(), static_cast<size_t>(got), visit)) {
            complete = false;
        }
    }
}

void NetlinkSocket::IgnoreChangesBy(const NetlinkSocket& requester) {
    // A notification names in nlmsg_pid the socket whose request made the
    // change; the filter loads it as a big-endian word.
    sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(nlmsghdr, nlmsg_pid)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, htonl(requester.channel_->PortId()), 0, 1),
        BPF_STMT(BPF_RET | BPF_K, 0),
        BPF_STMT(BPF_RET | BPF_K, 0xffffffff),
    };
    const sock_fprog program = {static_cast<unsigned short>(std::size(code)), code};
    if (setsockopt(Fd(), SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) != 0) {
        RaiseSystemError(kSocketFailure, errno);
    }
}

}  // namespace wksbind::gateway
