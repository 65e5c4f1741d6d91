// ARP packets as they reach an interface: a packet socket whose kernel filter
// (classic BPF) passes only well-formed IPv4 ARP requests and replies of
// hardware type Ethernet (1) or IEEE 802 (6) that the interface itself
// received (addressed to it, broadcast or multicast; no VLAN tag), cut to
// their ARP part, so that other traffic costs the keeper nothing. It sends
// only what its owner hands it (the announcements of --defend).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "gateway/Descriptor.h"
#include "gateway/SpoofReport.h"

namespace wksbind::gateway {

// The sender of an Ethernet frame holding an IPv4 ARP request or reply of
// hardware type 1 or 6; nothing for any other frame.
std::optional<ArpClaim> ClaimIn(const std::uint8_t* frame, size_t size);

class ArpListener {
  public:
    // Opens the socket, listening nowhere yet; Error() tells when it failed.
    ArpListener();
    ArpListener(const ArpListener&) = delete;
    ArpListener& operator=(const ArpListener&) = delete;

    // The errno of the failed open or bind, 0 when listening is possible.
    int Error() const { return error_; }
    int Fd() const { return fd_.Get(); }

    // Listens on the interface of `index` from now on (0: on none). False,
    // with Error() set, when the kernel refuses.
    bool Follow(int index);

    // Hands the claim of every packet waiting to `take`, without blocking;
    // packets that came to another interface (before a Follow) are left out.
    void Read(const std::function<void(const ArpClaim&)>& take);

    // Sends one whole Ethernet frame out of the interface followed; false
    // when it is not followed or the kernel refused it.
    bool Send(const std::uint8_t* frame, size_t size);

  private:
    Descriptor fd_;
    int error_ = 0;
    int index_ = 0;
};

}  // namespace wksbind::gateway
