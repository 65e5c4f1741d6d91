#include "WorkstationFiles.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "logic/Platform.h"
#include "logic/Utf.h"

namespace wksbind::bench {
namespace {

std::u16string Ascii(const char* text) {
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

// A workstation's addresses: the MAC's 48 bits, whether its header writes
// the hexadecimal letters small, and the IPv4 address.
struct Workstation {
    std::uint64_t mac;
    bool smallLetters;
    std::uint32_t ip;
};

// splitmix64: a small generator whose sequence is the same on every host.
class Random {
  public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }
    // A number below `bound`.
    std::uint64_t Below(std::uint64_t bound) { return Next() % bound; }
    // True once in `times`.
    bool OneIn(std::uint64_t times) { return Below(times) == 0; }

  private:
    std::uint64_t state_;
};

std::vector<Workstation> SequentialWorkstations(unsigned count) {
    std::vector<Workstation> workstations;
    workstations.reserve(count);
    for (unsigned n = 1; n <= count; ++n) workstations.push_back({0x001A2B000000u | n, false, n});
    for (Workstation& w : workstations) w.ip |= 10u << 24;
    return workstations;
}

// IPs handed out from 10.0.0.1 upwards, never .0 or .255 of a /24, with a
// gap now and then (machines taken away, a range kept for printers).
std::uint32_t NextHandedOut(std::uint32_t ip, Random& random) {
    ip += random.OneIn(20) ? 2 + static_cast<std::uint32_t>(random.Below(20)) : 1;
    while ((ip & 255) == 0 || (ip & 255) == 255) ++ip;
    return ip;
}

// Moves about one run of 50 sections in 100 somewhere else.
void MoveRunsOutOfPlace(std::vector<Workstation>& workstations, Random& random) {
    constexpr size_t kRun = 50;
    const size_t runs = workstations.size() / kRun / 100;
    for (size_t r = 0; r < runs; ++r) {
        const size_t from = random.Below(workstations.size() - kRun + 1);
        const size_t to = random.Below(workstations.size() - kRun + 1);
        auto first = workstations.begin() + static_cast<std::ptrdiff_t>(from);
        auto target = workstations.begin() + static_cast<std::ptrdiff_t>(to);
        if (to < from) {
            std::rotate(target, first, first + kRun);
        } else if (to > from) {
            std::rotate(first, first + kRun, target + kRun);
        }
    }
}

std::vector<Workstation> RealisticWorkstations(unsigned count, std::uint64_t seed) {
    Random random(seed);
    std::vector<std::uint64_t> vendors(36);  // unicast, globally assigned prefixes
    for (std::uint64_t& vendor : vendors) vendor = (random.Next() >> 40) & 0xFCFFFFu;
    std::vector<Workstation> workstations;
    workstations.reserve(count);
    std::uint32_t ip = 10u << 24;
    // Machines come in batches of one vendor's cards.
    std::uint64_t vendor = vendors[0];
    while (workstations.size() < count) {
        if (random.OneIn(30)) vendor = vendors[random.Below(vendors.size())];
        ip = NextHandedOut(ip, random);
        const std::uint64_t mac = vendor << 24 | (random.Next() & 0xFFFFFFu);
        workstations.push_back({mac, random.OneIn(500), ip});
    }
    MoveRunsOutOfPlace(workstations, random);
    // Mistakes of editing by hand: a workstation given twice, an IP given to
    // a second MAC, a MAC given a second IP.
    for (unsigned k = 0; k < count / 2000; ++k) {
        const size_t at = random.Below(count), from = random.Below(count);
        switch (k % 3) {
            case 0:
                workstations[at] = workstations[from];
                break;
            case 1:
                workstations[at].ip = workstations[from].ip;
                break;
            default:
                workstations[at].mac = workstations[from].mac;
                break;
        }
    }
    return workstations;
}

// One workstation's section: its header and eight keys.
std::u16string Section(unsigned n, const Workstation& w, bool chinese) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer,
                  w.smallLetters ? "[%012llx]\r\nName=PC%06u\r\n" : "[%012llX]\r\nName=PC%06u\r\n",
                  static_cast<unsigned long long>(w.mac), n);
    std::u16string text = Ascii(buffer);
    std::snprintf(buffer, sizeof buffer,
                  "IpAddr=%u.%u.%u.%u\r\nMask=255.255.0.0\r\nGateway=10.%u.0.254\r\n"
                  "DNS=10.0.0.253\r\nImage=win10-%02u.vhd\r\nEnabled=1\r\n",
                  w.ip >> 24, (w.ip >> 16) & 255, (w.ip >> 8) & 255, w.ip & 255, (w.ip >> 16) & 255,
                  n % 20);
    text += Ascii(buffer);
    std::snprintf(buffer, sizeof buffer, "%02u\r\n", n % 40);
    text += (chinese ? u"Room=机房" : u"Room=Room-") + Ascii(buffer);
    return text;
}

}  // namespace

std::string MakeWorkstationFile(unsigned count, Encoding encoding, Addresses addresses,
                                std::uint64_t seed) {
    const std::vector<Workstation> workstations = addresses == Addresses::Realistic
                                                      ? RealisticWorkstations(count, seed)
                                                      : SequentialWorkstations(count);
    std::u16string text;
    text.reserve(size_t{count} * 160);
    for (unsigned n = 1; n <= count; ++n) {
        text += Section(n, workstations[n - 1], encoding != Encoding::Ascii);
    }
    switch (encoding) {
        case Encoding::Ascii:
            return Utf16ToUtf8(text);
        case Encoding::Utf8:
            return "\xEF\xBB\xBF" + Utf16ToUtf8(text);
        case Encoding::Gbk:
            break;
    }
    platform::OverrideAnsiCodePage(936);
    std::string bytes = platform::EncodeAnsi(text);
    platform::OverrideAnsiCodePage(0);
    return bytes;
}

}  // namespace wksbind::bench
