/*
 * Copies text character by character, replacing control characters with visible escapes.
 */
#include "cli/ShownText.h"

namespace wksbind::cli {
namespace {

bool IsControl(char16_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

}  // namespace

std::u16string ShownText(std::u16string_view text) {
    static constexpr char16_t kHex[] = u"0123456789ABCDEF";
    std::u16string shown;
    shown.reserve(text.size());
    for (char16_t c : text) {
        if (IsControl(c)) {
            // Control characters end at 0x9F, so c >> 4 is at most 9: 0x9B gives "\x9B".
            shown.append({u'\\', u'x', kHex[c >> 4], kHex[c & 0xF]});
        } else {
            shown.push_back(c);
        }
    }
    return shown;
}

}  // namespace wksbind::cli
