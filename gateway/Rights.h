// Whether this process may change a neighbour table, known before anything
// is tried (the interface's lock among it).
#pragma once

#include <string>

namespace wksbind::gateway {

// Raises NotPermitted (Apply.h) when the process lacks CAP_NET_ADMIN in its
// effective set: "br-lan: changing the neighbour table needs root or
// CAP_NET_ADMIN".
void RequireTheRightToChange(const std::string& interfaceName);

}  // namespace wksbind::gateway
