// A sequence of lines of text, without their line breaks: binding lines, an
// output text, the rows of a list.
#pragma once

#include <string>
#include <vector>

namespace wksbind {

using Lines = std::vector<std::u16string>;

}  // namespace wksbind
