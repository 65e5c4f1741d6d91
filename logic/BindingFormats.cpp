#include "logic/BindingFormats.h"

#include <algorithm>

namespace wksbind {
namespace {

constexpr std::u16string_view kArpAdd = u"arp.exe -s ";

// The batch-safe characters, by their code: ASCII letters, digits, ".", "-",
// ":" and the blank.
class BatchSafeSet {
  public:
    constexpr BatchSafeSet() : safe_() {
        for (char c = 'A'; c <= 'Z'; ++c) safe_[static_cast<unsigned char>(c)] = true;
        for (char c = 'a'; c <= 'z'; ++c) safe_[static_cast<unsigned char>(c)] = true;
        for (char c = '0'; c <= '9'; ++c) safe_[static_cast<unsigned char>(c)] = true;
        for (char c : {'.', '-', ':', ' '}) safe_[static_cast<unsigned char>(c)] = true;
    }
    constexpr bool Holds(char16_t c) const { return c < 128 && safe_[c]; }

  private:
    bool safe_[128];
};

constexpr BatchSafeSet kBatchSafe;

}  // namespace

bool IsBatchSafe(std::u16string_view line) {
    for (char16_t c : line) {
        if (!kBatchSafe.Holds(c)) return false;
    }
    return true;
}

Lines BuildArpScript(const Lines& bindings) {
    Lines script{u"@echo off", u"arp.exe -d"};
    if (bindings.empty()) return script;
    script.reserve(bindings.size() + 3);
    for (const std::u16string& binding : bindings) {
        if (!IsBatchSafe(binding)) continue;
        std::u16string& line = script.emplace_back();
        line.reserve(kArpAdd.size() + binding.size());
        line.append(kArpAdd).append(binding);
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
