// What the keeper of a gateway's table writes for each apply, so that a
// journal can take it: a few lines whatever the number of bindings, the
// bindings left out told once for each content of the file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "gateway/Apply.h"
#include "logic/Lines.h"

namespace wksbind::cli {

// The lines of one kind (changes, bindings left out) written at most for an
// apply; one more line counts the rest.
constexpr size_t kDetailLines = 10;

class GatewayJournal {
  public:
    // `keeping`: --watch, which names its changes and shortens every list;
    // otherwise a single --apply, which names every binding left out.
    GatewayJournal(std::string interfaceName, bool keeping);

    // The file was read: its bindings to apply, and the lines ("binding N:
    // ...") and number of those it leaves out. The lines are said with the
    // next apply, unless this content was said before.
    void Read(const gateway::WantedBindings& wanted, const Lines& leftOut, size_t leftOutCount);

    // The lines of an apply or a repair: its changes, the bindings left out
    // (or, for content said before, one line when the subnets changed), then
    // the summary, or `nothingFits` when the plan kept the table.
    Lines Report(const gateway::Plan& plan, const std::u16string& nothingFits);

    // The lines of the file's bindings left out not said yet; then they
    // count as said.
    Lines Unsaid();

    // "br-lan: " in front of `line`, unless it starts so already.
    std::u16string WithInterface(std::u16string_view line) const;

  private:
    bool Said() const;  // the bindings left out of the content last read
    void MarkSaid();
    // The `count` lines that `line` makes of their numbers; under --watch
    // only the first few are made, and one more line counts the rest.
    Lines Listed(size_t count, const std::function<std::u16string(size_t)>& line) const;

    const std::string interfaceName_;
    const bool keeping_;
    std::uint64_t content_ = 0;      // of the file as last read
    std::uint64_t saidContent_ = 0;  // of the file whose bindings left out were said
    bool said_ = false;
    Lines leftOut_;  // of the file as last read
    size_t leftOutCount_ = 0;
    std::vector<gateway::Subnet> subnets_;  // when the bindings left out were said
};

}  // namespace wksbind::cli
