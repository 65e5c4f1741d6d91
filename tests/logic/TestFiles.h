// Scratch files for the logic tests.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "logic/Utf.h"

namespace wksbind::testing {

// A fresh folder under the system's temporary folder, removed with everything
// in it when the object goes.
class ScratchFolder {
  public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // The full path of `name` inside the folder.
    std::u16string Path(std::u16string_view name) const;
    // Writes `bytes` to `name` and returns its full path.
    std::u16string Write(std::u16string_view name, std::string_view bytes) const;
    // Names of the entries in the folder, sorted.
    std::u16string Listing() const;

    const std::filesystem::path& Root() const { return root_; }

  private:
    std::filesystem::path root_;
};

std::string ReadBytes(const std::u16string& path);
bool Exists(const std::u16string& path);

// UTF-8 spelling of a UTF-16 text, for messages.
std::string Show(std::u16string_view text);

// UTF-8 spelling of each line, so that failures show readable lines.
inline std::vector<std::string> ShowLines(const std::vector<std::u16string>& lines) {
    std::vector<std::string> shown;
    for (const auto& line : lines) shown.push_back(Utf16ToUtf8(line));
    return shown;
}

}  // namespace wksbind::testing
