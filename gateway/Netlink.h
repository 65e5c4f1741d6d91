// A route netlink socket (libmnl): requests with the kernel's answers, and
// the notifications of the groups it listens to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct mnl_socket;
struct nlmsghdr;

namespace wksbind::gateway {

// Raises GatewayFailure of `pattern` (marked with N_), whose last "%s" is
// the system's text for errno `error` and the others `arguments`.
[[noreturn]] void RaiseSystemError(const char* pattern, std::vector<std::string> arguments,
                                   int error);
[[noreturn]] void RaiseSystemError(const char* pattern, int error);

// Requests built one after another in one buffer, to be sent together.
class Requests {
  public:
    // A new message of `type` with NLM_F_REQUEST and `flags`, and room for a
    // small payload; valid until the next Add.
    nlmsghdr* Add(std::uint16_t type, std::uint16_t flags);
    size_t Count() const { return offsets_.size(); }
    bool Empty() const { return offsets_.empty(); }

  private:
    friend class NetlinkSocket;
    void Close();  // trims the buffer to the end of the last message
    std::vector<char> buffer_;
    std::vector<size_t> offsets_;
};

// The kernel refused request number `index` (counted from 0) with `error`.
struct Refusal {
    size_t index;
    int error;
};

class NetlinkSocket {
  public:
    // `groups`: the RTMGRP_* notifications to receive (0: none).
    explicit NetlinkSocket(unsigned groups = 0);
    ~NetlinkSocket();
    NetlinkSocket(const NetlinkSocket&) = delete;
    NetlinkSocket& operator=(const NetlinkSocket&) = delete;

    int Fd() const;

    using MessageVisitor = std::function<void(const nlmsghdr&)>;

    // Sends a dump request (NLM_F_DUMP is added) and hands each message of
    // the answer to `visit`. Raises Failure when the kernel refuses it.
    void Dump(nlmsghdr& request, const MessageVisitor& visit);

    // Sends every request, many in one write, and returns each one the kernel
    // refused, in the order of the requests (a refusal stops no other).
    std::vector<Refusal> Send(Requests& requests);

    // What a read of notifications found.
    struct NotificationsRead {
        bool complete = true;  // false: the kernel dropped some (ENOBUFS)
        bool emptied = true;   // false: `most` were read and more wait
    };

    // Hands the notifications waiting on the socket to `visit`, without
    // blocking, at most `most` datagrams of them: the rest wait for the next
    // call, so that a flood cannot hold the caller. The kernel tells of a
    // later drop only once the socket was emptied after one.
    NotificationsRead ReadNotifications(const MessageVisitor& visit, size_t most = SIZE_MAX);

    // From now on, no notification of a change that `requester` asked for
    // reaches this socket: what it did is known.
    void IgnoreChangesBy(const NetlinkSocket& requester);

  private:
    std::uint32_t NextSequence() { return ++sequence_; }
    // Receives one datagram and hands each message in it to `visit`: the one
    // reply walker. Returns the receive's errno, or 0.
    int Receive(const MessageVisitor& visit);
    mnl_socket* socket_;
    std::uint32_t portId_;
    std::uint32_t sequence_;
    std::vector<char> receiveBuffer_;
};

}  // namespace wksbind::gateway
