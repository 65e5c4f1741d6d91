#include "logic/BindingFormats.h"

#include <algorithm>

namespace wksbind {
namespace {

bool IsBatchSafeChar(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
           c == u'.' || c == u'-' || c == u':' || c == u' ';
}

}  // namespace

bool IsBatchSafe(std::u16string_view line) {
    return std::all_of(line.begin(), line.end(), IsBatchSafeChar);
}

Lines BuildArpScript(const Lines& bindings) {
    Lines script{u"@echo off", u"arp.exe -d"};
    if (bindings.empty()) return script;
    for (const std::u16string& binding : bindings) {
        if (IsBatchSafe(binding)) script.push_back(u"arp.exe -s " + binding);
    }
    script.push_back(u"exit");
    return script;
}

Lines BuildRouterList(const Lines& bindings) {
    Lines list = bindings;
    for (std::u16string& line : list) std::replace(line.begin(), line.end(), u'-', u':');
    return list;
}

}  // namespace wksbind
