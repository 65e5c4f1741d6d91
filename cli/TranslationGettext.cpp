// Linux: the messages come from gettext's catalog, wksbind-cli.mo.
#include <libintl.h>
#include <limits.h>
#include <locale.h>
#include <unistd.h>

#include <string>

#include "cli/Translation.h"
#include "logic/Utf.h"

namespace wksbind::cli {
namespace {

constexpr char kDomain[] = "wksbind-cli";

bool chosen = false;

// <program's folder>/../share/locale: /usr/share/locale for /usr/bin, and
// <build>/share/locale for the build tree's <build>/cli.
std::string CatalogFolder() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return LOCALEDIR_FALLBACK;
    std::string program(path, static_cast<size_t>(length));
    program.erase(program.rfind('/'));
    return program + "/../share/locale";
}

}  // namespace

void ChooseLanguage() {
    // The whole locale: the language of the messages, and the character set
    // gettext and strerror write them in.
    if (setlocale(LC_ALL, "") == nullptr) return;
    bindtextdomain(kDomain, CatalogFolder().c_str());
    bind_textdomain_codeset(kDomain, "UTF-8");
    chosen = true;
}

std::u16string Tr(const char* english) {
    return Utf8ToUtf16(chosen ? dgettext(kDomain, english) : english);
}

std::u16string TrPlural(const char* singular, const char* plural, unsigned long long count) {
    if (!chosen) return Utf8ToUtf16(count == 1 ? singular : plural);
    return Utf8ToUtf16(dngettext(kDomain, singular, plural, static_cast<unsigned long>(count)));
}

}  // namespace wksbind::cli
