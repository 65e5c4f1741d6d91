// An interface's IPv4 neighbour table and subnets, read and changed through
// route netlink.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gateway/Netlink.h"

namespace wksbind::gateway {

using Mac = std::array<std::uint8_t, 6>;

// An IPv4 address of an interface with its prefix length.
struct Subnet {
    std::uint32_t address;  // host order
    unsigned prefix;
};

// One IPv4 neighbour entry.
struct Neighbour {
    int interfaceIndex = 0;
    std::uint32_t ip = 0;  // host order
    std::optional<Mac> mac;
    std::uint16_t state = 0;    // NUD_*
    std::uint8_t protocol = 0;  // NDA_PROTOCOL, 0 when unset
};

// A link as a notification tells it.
struct Link {
    int index = 0;
    std::string name;
    std::vector<std::string> altNames;  // IFLA_ALT_IFNAME (`ip link property add ... altname`)
    bool up = false;
    bool gone = false;  // RTM_DELLINK

    // Whether `given` is one of the names the kernel knows the link by.
    bool IsNamed(const std::string& given) const;
};

// The index of the interface `name` (its own name or an alternative one),
// or 0 when there is none.
int InterfaceIndex(const std::string& name);

// The interface's own name (IFLA_IFNAME) for `name`, which may be an
// alternative one; `name` itself when there is no such interface.
std::string OwnNameOf(const std::string& name);

std::vector<Subnet> SubnetsOf(NetlinkSocket& socket, int interfaceIndex);

// Every IPv4 neighbour entry of the interface, in any state.
std::vector<Neighbour> NeighboursOf(NetlinkSocket& socket, int interfaceIndex);

// Adds a request that makes `ip` a permanent entry for `mac` marked with
// `protocol`. With `replace`, it replaces the entry there (the kernel refuses
// it with ENOENT when there is none); without, it creates one where there is
// none (refused with EEXIST when one appeared meanwhile).
void AddPermanent(Requests& requests, int interfaceIndex, std::uint32_t ip, const Mac& mac,
                  std::uint8_t protocol, bool replace);

// Adds a request that deletes the entry for `ip`.
void AddDeletion(Requests& requests, int interfaceIndex, std::uint32_t ip);

// The neighbour entry an RTM_NEWNEIGH or RTM_DELNEIGH message tells of;
// nothing for other messages and other address families.
std::optional<Neighbour> NeighbourIn(const nlmsghdr& message);

// The link an RTM_NEWLINK or RTM_DELLINK message tells of; nothing otherwise.
std::optional<Link> LinkIn(const nlmsghdr& message);

// The interface whose IPv4 address an RTM_NEWADDR or RTM_DELADDR message
// tells of; nothing otherwise.
std::optional<int> AddressChangeIn(const nlmsghdr& message);

// "192.168.0.9", "00:1a:2b:3c:4d:5e".
std::string IpText(std::uint32_t ip);
std::string MacText(const Mac& mac);

}  // namespace wksbind::gateway
