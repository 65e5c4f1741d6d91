// Windows: no gettext. The translations of po/zh_CN.po are built into the
// program as a table (cmake/po-table.py makes it), and the user's UI
// language chooses them.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "cli/Translation.h"
#include "logic/Utf.h"

namespace wksbind::cli {
namespace {

struct Entry {
    const char* english;  // the msgid; for a plural, its singular
    const char* translated;
};

// Sorted by the English text's bytes.
constexpr Entry kChinese[] = {
#include "zh_CN-table.inc"
};

bool chosen = false;

const char* Translated(const char* english) {
    if (!chosen) return nullptr;
    const auto before = [](const Entry& entry, const char* text) {
        return std::strcmp(entry.english, text) < 0;
    };
    const Entry* found =
        std::lower_bound(std::begin(kChinese), std::end(kChinese), english, before);
    if (found == std::end(kChinese) || std::strcmp(found->english, english) != 0) return nullptr;
    return found->translated;
}

}  // namespace

void ChooseLanguage() {
    chosen = PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_CHINESE;
}

std::u16string Tr(const char* english) {
    const char* translated = Translated(english);
    return Utf8ToUtf16(translated ? translated : english);
}

// Chinese has one form for every count.
std::u16string TrPlural(const char* singular, const char* plural, unsigned long long count) {
    const char* translated = Translated(singular);
    return Utf8ToUtf16(translated ? translated : count == 1 ? singular : plural);
}

}  // namespace wksbind::cli
