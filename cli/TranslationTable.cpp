// Windows and the static Linux build (OpenWrt): no gettext. The translations
// of po/zh_CN.po are built into the program as a table (cmake/po-table.py
// makes it), and the user's UI language (Windows) or the locale's language
// (Linux) chooses them.
#ifdef _WIN32
#include <windows.h>
#else
#include <stdlib.h>
#endif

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

#ifndef _WIN32
// The language of the messages as gettext takes it: LC_ALL, then
// LC_MESSAGES, then LANG. The locale itself is not loaded (OpenWrt has no
// glibc locales): only its name counts.
bool LocaleIsChinese() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = getenv(variable);
        if (value != nullptr && *value != '\0') return value[0] == 'z' && value[1] == 'h';
    }
    return false;
}
#endif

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
#ifdef _WIN32
    chosen = PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_CHINESE;
#else
    chosen = LocaleIsChinese();
#endif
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
