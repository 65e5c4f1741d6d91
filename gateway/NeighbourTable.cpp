#include "gateway/NeighbourTable.h"

#include <arpa/inet.h>
#include <libmnl/libmnl.h>
#include <linux/if_addr.h>
#include <linux/neighbour.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace wksbind::gateway {
namespace {

// The attributes of a message whose fixed part is `fixedSize` bytes, by type.
template <size_t kMax>
std::array<const nlattr*, kMax + 1> Attributes(const nlmsghdr& message, size_t fixedSize) {
    std::array<const nlattr*, kMax + 1> found{};
    const auto* attribute =
        static_cast<const nlattr*>(mnl_nlmsg_get_payload_offset(&message, fixedSize));
    const auto* end = static_cast<const char*>(mnl_nlmsg_get_payload_tail(&message));
    for (; mnl_attr_ok(attribute, static_cast<int>(end - reinterpret_cast<const char*>(attribute)));
         attribute = mnl_attr_next(attribute)) {
        const std::uint16_t type = mnl_attr_get_type(attribute);
        if (type <= kMax) found[type] = attribute;
    }
    return found;
}

std::uint32_t HostOrder(const nlattr* attribute) {
    std::uint32_t network;
    std::memcpy(&network, mnl_attr_get_payload(attribute), sizeof network);
    return ntohl(network);
}

ndmsg* PutNeighbourHeader(nlmsghdr* message, int interfaceIndex, std::uint32_t ip) {
    auto* header = static_cast<ndmsg*>(mnl_nlmsg_put_extra_header(message, sizeof(ndmsg)));
    header->ndm_family = AF_INET;
    header->ndm_ifindex = interfaceIndex;
    mnl_attr_put_u32(message, NDA_DST, htonl(ip));
    return header;
}

}  // namespace

bool Link::IsNamed(const std::string& given) const {
    return name == given || std::find(altNames.begin(), altNames.end(), given) != altNames.end();
}

int InterfaceIndex(const std::string& name) {
    return static_cast<int>(if_nametoindex(name.c_str()));
}

std::string OwnNameOf(const std::string& name) {
    char own[IF_NAMESIZE];
    const unsigned index = if_nametoindex(name.c_str());
    if (index == 0 || if_indextoname(index, own) == nullptr) return name;
    return own;
}

std::vector<Subnet> SubnetsOf(NetlinkSocket& socket, int interfaceIndex) {
    char buffer[256] = {};
    nlmsghdr* request = mnl_nlmsg_put_header(buffer);
    request->nlmsg_type = RTM_GETADDR;
    auto* header = static_cast<ifaddrmsg*>(mnl_nlmsg_put_extra_header(request, sizeof(ifaddrmsg)));
    header->ifa_family = AF_INET;
    std::vector<Subnet> subnets;
    socket.Dump(*request, [&](const nlmsghdr& message) {
        if (message.nlmsg_type != RTM_NEWADDR) return;
        const auto* address = static_cast<const ifaddrmsg*>(mnl_nlmsg_get_payload(&message));
        if (address->ifa_family != AF_INET ||
            static_cast<int>(address->ifa_index) != interfaceIndex) {
            return;
        }
        const auto attributes = Attributes<IFA_MAX>(message, sizeof(ifaddrmsg));
        const nlattr* local =
            attributes[IFA_LOCAL] ? attributes[IFA_LOCAL] : attributes[IFA_ADDRESS];
        if (local == nullptr || mnl_attr_get_payload_len(local) != 4) return;
        subnets.push_back({HostOrder(local), address->ifa_prefixlen});
    });
    return subnets;
}

std::vector<Neighbour> NeighboursOf(NetlinkSocket& socket, int interfaceIndex) {
    char buffer[256] = {};
    nlmsghdr* request = mnl_nlmsg_put_header(buffer);
    request->nlmsg_type = RTM_GETNEIGH;
    auto* header = static_cast<ndmsg*>(mnl_nlmsg_put_extra_header(request, sizeof(ndmsg)));
    header->ndm_family = AF_INET;
    std::vector<Neighbour> neighbours;
    socket.Dump(*request, [&](const nlmsghdr& message) {
        std::optional<Neighbour> neighbour = NeighbourIn(message);
        if (neighbour && neighbour->interfaceIndex == interfaceIndex) {
            neighbours.push_back(*neighbour);
        }
    });
    return neighbours;
}

void AddPermanent(Requests& requests, int interfaceIndex, std::uint32_t ip, const Mac& mac,
                  std::uint8_t protocol, bool replace) {
    nlmsghdr* message =
        requests.Add(RTM_NEWNEIGH, replace ? NLM_F_REPLACE : NLM_F_CREATE | NLM_F_EXCL);
    ndmsg* header = PutNeighbourHeader(message, interfaceIndex, ip);
    header->ndm_state = NUD_PERMANENT;
    mnl_attr_put(message, NDA_LLADDR, mac.size(), mac.data());
    mnl_attr_put_u8(message, NDA_PROTOCOL, protocol);
}

void AddDeletion(Requests& requests, int interfaceIndex, std::uint32_t ip) {
    PutNeighbourHeader(requests.Add(RTM_DELNEIGH, 0), interfaceIndex, ip);
}

std::optional<Neighbour> NeighbourIn(const nlmsghdr& message) {
    if (message.nlmsg_type != RTM_NEWNEIGH && message.nlmsg_type != RTM_DELNEIGH) return {};
    if (message.nlmsg_len < mnl_nlmsg_size(sizeof(ndmsg))) return {};
    const auto* header = static_cast<const ndmsg*>(mnl_nlmsg_get_payload(&message));
    if (header->ndm_family != AF_INET) return {};
    const auto attributes = Attributes<NDA_MAX>(message, sizeof(ndmsg));
    const nlattr* destination = attributes[NDA_DST];
    if (destination == nullptr || mnl_attr_get_payload_len(destination) != 4) return {};
    Neighbour neighbour;
    neighbour.interfaceIndex = header->ndm_ifindex;
    neighbour.ip = HostOrder(destination);
    neighbour.state = header->ndm_state;
    if (const nlattr* lladdr = attributes[NDA_LLADDR];
        lladdr != nullptr && mnl_attr_get_payload_len(lladdr) == 6) {
        Mac mac;
        std::memcpy(mac.data(), mnl_attr_get_payload(lladdr), mac.size());
        neighbour.mac = mac;
    }
    if (const nlattr* protocol = attributes[NDA_PROTOCOL];
        protocol != nullptr && mnl_attr_get_payload_len(protocol) == 1) {
        neighbour.protocol = mnl_attr_get_u8(protocol);
    }
    return neighbour;
}

std::optional<Link> LinkIn(const nlmsghdr& message) {
    if (message.nlmsg_type != RTM_NEWLINK && message.nlmsg_type != RTM_DELLINK) return {};
    if (message.nlmsg_len < mnl_nlmsg_size(sizeof(ifinfomsg))) return {};
    const auto* header = static_cast<const ifinfomsg*>(mnl_nlmsg_get_payload(&message));
    Link link;
    link.index = header->ifi_index;
    link.gone = message.nlmsg_type == RTM_DELLINK;
    link.up = !link.gone && (header->ifi_flags & IFF_UP) != 0;
    const auto attributes = Attributes<IFLA_MAX>(message, sizeof(ifinfomsg));
    if (const nlattr* name = attributes[IFLA_IFNAME];
        name != nullptr && mnl_attr_validate(name, MNL_TYPE_NUL_STRING) >= 0) {
        link.name = mnl_attr_get_str(name);
    }
    if (const nlattr* names = attributes[IFLA_PROP_LIST]; names != nullptr) {
        const auto* end =
            static_cast<const char*>(mnl_attr_get_payload(names)) + mnl_attr_get_payload_len(names);
        for (auto* name = static_cast<const nlattr*>(mnl_attr_get_payload(names));
             mnl_attr_ok(name, static_cast<int>(end - reinterpret_cast<const char*>(name)));
             name = mnl_attr_next(name)) {
            if (mnl_attr_get_type(name) == IFLA_ALT_IFNAME &&
                mnl_attr_validate(name, MNL_TYPE_NUL_STRING) >= 0) {
                link.altNames.emplace_back(mnl_attr_get_str(name));
            }
        }
    }
    return link;
}

std::optional<int> AddressChangeIn(const nlmsghdr& message) {
    if (message.nlmsg_type != RTM_NEWADDR && message.nlmsg_type != RTM_DELADDR) return {};
    if (message.nlmsg_len < mnl_nlmsg_size(sizeof(ifaddrmsg))) return {};
    const auto* header = static_cast<const ifaddrmsg*>(mnl_nlmsg_get_payload(&message));
    if (header->ifa_family != AF_INET) return {};
    return static_cast<int>(header->ifa_index);
}

std::string IpText(std::uint32_t ip) {
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", ip >> 24, (ip >> 16) & 255, (ip >> 8) & 255,
                  ip & 255);
    return text;
}

std::string MacText(const Mac& mac) {
    char text[18];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2],
                  mac[3], mac[4], mac[5]);
    return text;
}

}  // namespace wksbind::gateway
