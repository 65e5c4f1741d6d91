/*
 * Turns route netlink messages into plain structs, and wanted changes into requests. Reading a
 * table sends a dump through DumpWhole, which collects what a callback picks from each message and
 * starts afresh when the answer was interrupted. Adding or deleting an entry sends nothing by
 * itself: it appends to a Requests that the caller later hands to NetlinkSocket::Send. The message
 * parsers keep no state, and NeighbourIn is also what the neighbour dump uses. IPv4 addresses are
 * in host order in the structs and in network order in the messages.
 */
#include "gateway/NeighbourTable.h"

#include <arpa/inet.h>
#include <linux/if_addr.h>
#include <linux/neighbour.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

#include "gateway/Phrase.h"

namespace wksbind::gateway {
namespace {

// Dumps taken again at once when the kernel marks one as interrupted.
constexpr int kDumpTries = 4;

// The attribute must hold four bytes: the result of As is dereferenced unchecked, so both callers
// compare the size with 4 first.
std::uint32_t HostOrder(const Attribute& attribute) {
    return ntohl(*attribute.As<std::uint32_t>());
}

// What `take` finds in the answer to `request`, from an answer that came
// whole; raises DumpInterrupted when every try was interrupted.
template <class T>
std::vector<T> DumpWhole(NetlinkSocket& socket, nlmsghdr& request,
                         const std::function<void(const nlmsghdr&, std::vector<T>&)>& take) {
    // Each try starts with an empty list, so entries of an interrupted answer never mix with those
    // of the next. The same request can go out again because Dump gives it a new sequence number
    // each time.
    for (int attempt = 1;; ++attempt) {
        std::vector<T> found;
        if (socket.Dump(request, [&](const nlmsghdr& message) { take(message, found); })) {
            return found;
        }
        // Tries are counted from 1, so the fourth interrupted answer raises and there is no fifth
        // request.
        if (attempt == kDumpTries) {
            throw DumpInterrupted(
                {N_("netlink: the kernel's table kept changing while it was read (%s tries); "
                    "nothing was changed"),
                 {std::to_string(kDumpTries)}});
        }
    }
}

// The interface index and NDA_DST together tell the kernel which entry is meant, so adding and
// deleting both start with this part.
void PutNeighbourHeader(MessageWriter& message, int interfaceIndex, std::uint32_t ip,
                        std::uint16_t state) {
    ndmsg& header = message.Put<ndmsg>();
    header.ndm_family = AF_INET;
    header.ndm_ifindex = interfaceIndex;
    header.ndm_state = state;
    message.PutAttribute(NDA_DST, htonl(ip));
}

}  // namespace

bool Link::IsNamed(const std::string& given) const {
    return name == given || std::find(altNames.begin(), altNames.end(), given) != altNames.end();
}

int InterfaceIndex(const std::string& name) {
    return static_cast<int>(if_nametoindex(name.c_str()));
}

// Goes from name to index and back, as an alternative name leads to the same index as the
// interface's own. The given name also comes back when the interface disappears between the two
// calls.
std::string OwnNameOf(const std::string& name) {
    char own[IF_NAMESIZE];
    const unsigned index = if_nametoindex(name.c_str());
    if (index == 0 || if_indextoname(index, own) == nullptr) return name;
    return own;
}

std::vector<Subnet> SubnetsOf(NetlinkSocket& socket, int interfaceIndex) {
    Requests requests;
    MessageWriter request = requests.Add(RTM_GETADDR, NLM_F_DUMP);
    request.Put<ifaddrmsg>().ifa_family = AF_INET;
    return DumpWhole<Subnet>(
        socket, request.Header(), [&](const nlmsghdr& message, std::vector<Subnet>& subnets) {
            // The request names only the address family, so the answer may hold addresses of other
            // interfaces, and those are dropped here.
            if (message.nlmsg_type != RTM_NEWADDR) return;
            const std::optional<ifaddrmsg> address = FixedPartOf<ifaddrmsg>(message);
            if (!address || address->ifa_family != AF_INET ||
                static_cast<int>(address->ifa_index) != interfaceIndex) {
                return;
            }
            const auto attributes = AttributesOf<IFA_MAX>(message, sizeof(ifaddrmsg));
            // On a point-to-point link IFA_ADDRESS is the peer's address and IFA_LOCAL the
            // interface's own, so IFA_LOCAL goes first and the other only stands in when it is
            // absent.
            const std::optional<Attribute>& local =
                attributes[IFA_LOCAL] ? attributes[IFA_LOCAL] : attributes[IFA_ADDRESS];
            if (!local || local->size != 4) return;
            subnets.push_back({HostOrder(*local), address->ifa_prefixlen});
        });
}

std::vector<Neighbour> NeighboursOf(NetlinkSocket& socket, int interfaceIndex) {
    Requests requests;
    MessageWriter request = requests.Add(RTM_GETNEIGH, NLM_F_DUMP);
    request.Put<ndmsg>().ndm_family = AF_INET;
    return DumpWhole<Neighbour>(socket, request.Header(),
                                [&](const nlmsghdr& message, std::vector<Neighbour>& neighbours) {
                                    // The parser already leaves out other address families; the
                                    // interface is compared here because the request does not name
                                    // one.
                                    std::optional<Neighbour> neighbour = NeighbourIn(message);
                                    if (neighbour && neighbour->interfaceIndex == interfaceIndex) {
                                        neighbours.push_back(*neighbour);
                                    }
                                });
}

void AddPermanent(Requests& requests, int interfaceIndex, std::uint32_t ip, const Mac& mac,
                  std::uint8_t protocol, bool replace) {
    // The bar binds tighter than the conditional, so the flags are either NLM_F_REPLACE alone or
    // NLM_F_CREATE with NLM_F_EXCL. Neither choice does the other's work: a replacement never
    // creates, and a creation never overwrites.
    MessageWriter message =
        requests.Add(RTM_NEWNEIGH, replace ? NLM_F_REPLACE : NLM_F_CREATE | NLM_F_EXCL);
    PutNeighbourHeader(message, interfaceIndex, ip, NUD_PERMANENT);
    message.PutAttribute(NDA_LLADDR, mac.data(), mac.size());
    message.PutAttribute(NDA_PROTOCOL, protocol);
}

void AddDeletion(Requests& requests, int interfaceIndex, std::uint32_t ip) {
    MessageWriter message = requests.Add(RTM_DELNEIGH, 0);
    PutNeighbourHeader(message, interfaceIndex, ip, 0);
}

// Both message types give the same struct, which has no mark for a deletion: a caller that must
// tell them apart has to look at nlmsg_type itself.
std::optional<Neighbour> NeighbourIn(const nlmsghdr& message) {
    if (message.nlmsg_type != RTM_NEWNEIGH && message.nlmsg_type != RTM_DELNEIGH) return {};
    const std::optional<ndmsg> header = FixedPartOf<ndmsg>(message);
    if (!header || header->ndm_family != AF_INET) return {};
    const auto attributes = AttributesOf<NDA_MAX>(message, sizeof(ndmsg));
    const std::optional<Attribute>& destination = attributes[NDA_DST];
    if (!destination || destination->size != 4) return {};
    Neighbour neighbour;
    neighbour.interfaceIndex = header->ndm_ifindex;
    neighbour.ip = HostOrder(*destination);
    neighbour.state = header->ndm_state;
    // An entry without a six-byte link-layer address, such as one still being resolved, is
    // returned all the same, with mac left empty.
    if (const std::optional<Attribute>& lladdr = attributes[NDA_LLADDR];
        lladdr && lladdr->size == 6) {
        Mac mac;
        std::memcpy(mac.data(), lladdr->data, mac.size());
        neighbour.mac = mac;
    }
    if (const std::optional<Attribute>& protocol = attributes[NDA_PROTOCOL]) {
        neighbour.protocol = protocol->As<std::uint8_t>().value_or(0);
    }
    return neighbour;
}

std::optional<Link> LinkIn(const nlmsghdr& message) {
    if (message.nlmsg_type != RTM_NEWLINK && message.nlmsg_type != RTM_DELLINK) return {};
    const std::optional<ifinfomsg> header = FixedPartOf<ifinfomsg>(message);
    if (!header) return {};
    Link link;
    link.index = header->ifi_index;
    link.gone = message.nlmsg_type == RTM_DELLINK;
    // A deleted link counts as down whatever its flags say, so up and gone are never both true.
    link.up = !link.gone && (header->ifi_flags & IFF_UP) != 0;
    const auto attributes = AttributesOf<IFLA_MAX>(message, sizeof(ifinfomsg));
    if (const std::optional<Attribute>& name = attributes[IFLA_IFNAME]) {
        link.name = name->Text().value_or("");
    }
    if (const std::optional<Attribute>& names = attributes[IFLA_PROP_LIST]) {
        // Alternative names share one attribute type, so the nested list is walked one by one to
        // keep them all; other properties in it are skipped.
        AttributeWalk walk(*names);
        while (const std::optional<Attribute> name = walk.Next()) {
            if (name->type != IFLA_ALT_IFNAME) continue;
            if (std::optional<std::string> text = name->Text()) link.altNames.push_back(*text);
        }
    }
    return link;
}

// Tells only which interface is concerned, not whether the address came or went.
std::optional<int> AddressChangeIn(const nlmsghdr& message) {
    if (message.nlmsg_type != RTM_NEWADDR && message.nlmsg_type != RTM_DELADDR) return {};
    const std::optional<ifaddrmsg> header = FixedPartOf<ifaddrmsg>(message);
    if (!header || header->ifa_family != AF_INET) return {};
    return static_cast<int>(header->ifa_index);
}

// The highest byte comes first: 0xC0A80009 gives 192, 168, 0 and 9. The longest text has 15
// characters, which with the ending zero fills the buffer exactly.
std::string IpText(std::uint32_t ip) {
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", ip >> 24, (ip >> 16) & 255, (ip >> 8) & 255,
                  ip & 255);
    return text;
}

// Six pairs of digits and five colons make 17 characters, plus the ending zero.
std::string MacText(const Mac& mac) {
    char text[18];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2],
                  mac[3], mac[4], mac[5]);
    return text;
}

}  // namespace wksbind::gateway
