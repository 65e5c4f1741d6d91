#include "gateway/ArpListener.h"

#include <arpa/inet.h>
#include <errno.h>
#include <linux/filter.h>
#include <linux/if_arp.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstring>

namespace wksbind::gateway {
namespace {

// An Ethernet header, then the ARP packet: hardware and protocol type, their
// lengths, the operation, the sender's MAC and IP, the target's.
constexpr size_t kSourceAt = 6;
constexpr size_t kTypeAt = 12;
constexpr size_t kArpAt = 14;
constexpr size_t kSenderMacAt = kArpAt + 8;
constexpr size_t kSenderIpAt = kSenderMacAt + 6;
constexpr size_t kArpFrameSize = kArpAt + 28;

// Room for the frames that come while the keeper rests between reads.
constexpr int kReceiveBufferBytes = 1 << 20;

// Frames taken from the kernel in one call, each cut to the ARP part.
constexpr unsigned kBatch = 64;
constexpr size_t kSnap = 64;

// The kernel's filter: IPv4 ARP requests and replies of hardware type 1 or
// 6 that came to the interface itself (not another host's unicast seen in
// promiscuous mode, not the keeper's own, no VLAN tag left by the kernel),
// cut to kArpFrameSize bytes; anything else is dropped before it is queued.
constexpr std::array<sock_filter, 19> kArpOnly = {{
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, static_cast<std::uint32_t>(SKF_AD_OFF + SKF_AD_PKTTYPE)),
    BPF_JUMP(BPF_JMP | BPF_JGT | BPF_K, PACKET_MULTICAST, 16, 0),  // host, broadcast, multicast
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS,
             static_cast<std::uint32_t>(SKF_AD_OFF + SKF_AD_VLAN_TAG_PRESENT)),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 14),
    BPF_STMT(BPF_LD | BPF_H | BPF_ABS, kTypeAt),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ETH_P_ARP, 0, 12),
    BPF_STMT(BPF_LD | BPF_H | BPF_ABS, kArpAt),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ARPHRD_ETHER, 1, 0),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ARPHRD_IEEE802, 0, 9),
    BPF_STMT(BPF_LD | BPF_H | BPF_ABS, kArpAt + 2),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ETH_P_IP, 0, 7),
    BPF_STMT(BPF_LD | BPF_H | BPF_ABS, kArpAt + 4),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0x0604, 0, 5),  // 6-byte MACs, 4-byte IPs
    BPF_STMT(BPF_LD | BPF_H | BPF_ABS, kArpAt + 6),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ARPOP_REQUEST, 2, 0),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ARPOP_REPLY, 1, 0),
    BPF_STMT(BPF_RET | BPF_K, 0),
    BPF_STMT(BPF_RET | BPF_K, kArpFrameSize),
    BPF_STMT(BPF_RET | BPF_K, 0),
}};

// The packet types of frames the interface itself received.
bool ForTheInterface(unsigned char packetType) {
    return packetType == PACKET_HOST || packetType == PACKET_BROADCAST ||
           packetType == PACKET_MULTICAST;
}

std::uint16_t Word(const std::uint8_t* at) {
    return static_cast<std::uint16_t>(at[0] << 8 | at[1]);
}

}  // namespace

std::optional<ArpClaim> ClaimIn(const std::uint8_t* frame, size_t size) {
    if (size < kArpFrameSize || Word(frame + kTypeAt) != ETH_P_ARP) return std::nullopt;
    const std::uint8_t* arp = frame + kArpAt;
    const std::uint16_t operation = Word(arp + 6);
    const std::uint16_t hardware = Word(arp);
    if ((hardware != ARPHRD_ETHER && hardware != ARPHRD_IEEE802) || Word(arp + 2) != ETH_P_IP ||
        arp[4] != 6 || arp[5] != 4 || (operation != ARPOP_REQUEST && operation != ARPOP_REPLY)) {
        return std::nullopt;
    }
    ArpClaim claim{};
    std::memcpy(claim.mac.data(), frame + kSenderMacAt, claim.mac.size());
    std::memcpy(claim.source.data(), frame + kSourceAt, claim.source.size());
    const std::uint8_t* ip = frame + kSenderIpAt;
    claim.ip =
        std::uint32_t{ip[0]} << 24 | std::uint32_t{ip[1]} << 16 | std::uint32_t{ip[2]} << 8 | ip[3];
    return claim;
}

// Made for no protocol, the socket receives nothing until Follow binds it,
// and then only through the filter attached before.
ArpListener::ArpListener() {
    fd_.Reset(socket(AF_PACKET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (fd_.Get() < 0) {
        error_ = errno;
        return;
    }
    const sock_fprog program = {static_cast<unsigned short>(kArpOnly.size()),
                                const_cast<sock_filter*>(kArpOnly.data())};
    if (setsockopt(fd_.Get(), SOL_SOCKET, SO_RCVBUFFORCE, &kReceiveBufferBytes,
                   sizeof kReceiveBufferBytes) != 0) {
        setsockopt(fd_.Get(), SOL_SOCKET, SO_RCVBUF, &kReceiveBufferBytes,
                   sizeof kReceiveBufferBytes);
    }
    if (setsockopt(fd_.Get(), SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) != 0) {
        error_ = errno;
        fd_.Reset();
    }
}

bool ArpListener::Follow(int index) {
    if (fd_.Get() < 0) return false;
    if (index == index_) return true;
    sockaddr_ll address{};
    address.sll_family = AF_PACKET;
    address.sll_protocol = index == 0 ? 0 : htons(ETH_P_ARP);
    address.sll_ifindex = index;
    if (bind(fd_.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        error_ = errno;
        return false;
    }
    index_ = index;
    return true;
}

void ArpListener::Read(const std::function<void(const ArpClaim&)>& take) {
    std::uint8_t frames[kBatch][kSnap];
    iovec pieces[kBatch];
    sockaddr_ll from[kBatch];
    mmsghdr messages[kBatch];
    for (;;) {
        for (unsigned i = 0; i < kBatch; ++i) {
            pieces[i] = {frames[i], kSnap};
            messages[i] = {};
            messages[i].msg_hdr.msg_iov = &pieces[i];
            messages[i].msg_hdr.msg_iovlen = 1;
            messages[i].msg_hdr.msg_name = &from[i];
            messages[i].msg_hdr.msg_namelen = sizeof from[i];
        }
        const int got = recvmmsg(fd_.Get(), messages, kBatch, MSG_DONTWAIT, nullptr);
        if (got <= 0) return;  // nothing more waiting (or a passing error: the next poll says)
        for (int i = 0; i < got; ++i) {
            if (from[i].sll_ifindex != index_ || !ForTheInterface(from[i].sll_pkttype)) continue;
            if (const std::optional<ArpClaim> claim = ClaimIn(frames[i], messages[i].msg_len)) {
                take(*claim);
            }
        }
        if (static_cast<unsigned>(got) < kBatch) return;
    }
}

bool ArpListener::Send(const std::uint8_t* frame, size_t size) {
    if (fd_.Get() < 0 || index_ == 0) return false;
    return send(fd_.Get(), frame, size, MSG_DONTWAIT) == static_cast<ssize_t>(size);
}

}  // namespace wksbind::gateway
