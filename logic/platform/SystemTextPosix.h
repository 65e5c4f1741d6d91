// POSIX hosts: the system's text encoded for a file name.
#pragma once

#include <string>
#include <string_view>

namespace wksbind::platform {

// Appends `text` in the system's character set to `out`, escaped bytes as the
// bytes they stand for; false when the set lacks one of its characters.
bool EncodeSystemTextExactly(std::u16string_view text, std::string& out);

}  // namespace wksbind::platform
