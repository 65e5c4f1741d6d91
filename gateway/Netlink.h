// A route netlink socket: requests with the kernel's answers, and the
// notifications of the groups it listens to. Its bytes go through a
// Channel: the kernel's socket, or a stand-in that a test scripts.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gateway/NetlinkMessage.h"
#include "gateway/Phrase.h"

namespace wksbind::gateway {

// Requests built one after another in one buffer, to be sent together.
class Requests {
  public:
    // A new message of `type` with NLM_F_REQUEST and `flags`, and room for a
    // small payload; valid until the next Add.
    MessageWriter Add(std::uint16_t type, std::uint16_t flags);
    size_t Count() const { return offsets_.size(); }
    bool Empty() const { return offsets_.empty(); }

  private:
    friend class NetlinkSocket;
    void Close();  // trims the buffer to the end of the last message
    std::vector<char> buffer_;
    std::vector<size_t> offsets_;
};

// Where a socket's datagrams go to and come from.
class Channel {
  public:
    virtual ~Channel() = default;
    virtual int Fd() const = 0;  // -1 when there is no descriptor
    virtual std::uint32_t PortId() const = 0;
    // Sends one datagram of messages; 0, or the errno when it could not.
    virtual int Send(const char* bytes, size_t size) = 0;
    // Receives one datagram into `buffer`: its size, or minus the errno
    // (-EAGAIN when a non-blocking one has none, -EMSGSIZE when it was
    // longer than `room`).
    virtual ssize_t Receive(char* buffer, size_t room) = 0;
};

// A dump whose every answer the kernel marked as interrupted: the entries
// changed while they were read, so none of the answers can be trusted.
class DumpInterrupted : public GatewayFailure {
  public:
    using GatewayFailure::GatewayFailure;
};

class NetlinkSocket {
  public:
    // The kernel's. `groups`: the RTMGRP_* notifications to receive (0: none).
    explicit NetlinkSocket(unsigned groups = 0);
    // One on `channel` (a test's stand-in).
    explicit NetlinkSocket(std::unique_ptr<Channel> channel);
    ~NetlinkSocket();
    NetlinkSocket(const NetlinkSocket&) = delete;
    NetlinkSocket& operator=(const NetlinkSocket&) = delete;

    int Fd() const { return channel_->Fd(); }

    // Sends a dump request (NLM_F_DUMP is added) and hands each message of
    // the answer to `visit`, reading it to its end. False when the kernel
    // marked the answer as interrupted (DumpReply::Interrupted): the caller
    // drops what it got. Raises Failure when the kernel refuses the dump or
    // ends it with an error.
    [[nodiscard]] bool Dump(nlmsghdr& request, const MessageVisitor& visit);

    // Sends every request, many in one write, and returns each one the kernel
    // refused, in the order of the requests (a refusal stops no other).
    std::vector<Refusal> Send(Requests& requests);

    // Hands every notification waiting on the socket to `visit`, without
    // blocking. False when the kernel dropped some (ENOBUFS) or a datagram
    // could not be read whole: what it told is incomplete. Either way the
    // socket is empty afterwards, so that the kernel tells of any later drop
    // again.
    bool ReadNotifications(const MessageVisitor& visit);

    // From now on, no notification of a change that `requester` asked for
    // reaches this socket: what it did is known.
    void IgnoreChangesBy(const NetlinkSocket& requester);

  private:
    std::uint32_t NextSequence() { return ++sequence_; }
    void Transmit(const char* bytes, size_t size);
    // Receives one datagram into the buffer: its size, or minus the errno
    // (EINTR taken care of).
    ssize_t Receive();
    std::unique_ptr<Channel> channel_;
    std::uint32_t sequence_;
    std::vector<char> receiveBuffer_;
};

}  // namespace wksbind::gateway
