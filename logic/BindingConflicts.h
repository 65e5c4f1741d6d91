// Texts bound to more than one other: an IP text bound to several MAC texts,
// or a MAC text bound to several IP texts.
#pragma once

#include <cstdint>
#include <vector>

#include "logic/BindingTable.h"

namespace wksbind {

// One key text (an IP or a MAC text) with its bindings. Bindings are
// numbered from 0, in file order.
struct BindingConflict {
    bool byIp = true;  // the key is an IP text, its partners MAC texts
    // For each partner text, in the order first met, the first binding that
    // binds it to the key: its texts as written there.
    BindingNumbers partners;
    // Every binding whose key text is this one; the first shows the key as
    // first met.
    BindingNumbers members;
};

// The conflicts among the bindings `which` (ascending), by IP text or by MAC
// text, in the order their keys first appear. MAC texts compare as `macCase`
// says; IP texts exactly. With `firstOfEqual`, by IP, the same grouping also
// gives what FirstOfEqualBindings gives for the bindings of every IP text that
// is no conflict (the bindings of an IP text with one MAC text are equal);
// the bindings of a conflict are their own firsts there.
std::vector<BindingConflict> FindConflicts(const BindingTable& table, const BindingNumbers& which,
                                           bool byIp, MacCase macCase,
                                           BindingNumbers* firstOfEqual = nullptr);

// For each of the bindings `which` (ascending), the first of them with the
// same IP text and MAC text (compared as `macCase` says); indexed by binding
// number, other entries unset. Empty when no two of them are the same.
BindingNumbers FirstOfEqualBindings(const BindingTable& table, const BindingNumbers& which,
                                    MacCase macCase);

}  // namespace wksbind
