/*
 * Gives a test its own folder on disk and helpers that write, list and read back files as exact
 * bytes. The constructor makes the folder, Path and Write place names under it, and the destructor
 * deletes the whole tree, so a path handed out is of use only while the object lives.
 */
#include "TestFiles.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "logic/Utf.h"

namespace fs = std::filesystem;

namespace wksbind::testing {

ScratchFolder::ScratchFolder() {
    // The random number keeps test processes apart, the counter the folders of one process, the
    // first ending in "-1".
    static std::atomic<unsigned> serial{0};
    std::random_device random;
    root_ = fs::temp_directory_path() /
            ("wksbind-test-" + std::to_string(random()) + "-" + std::to_string(++serial));
    fs::create_directories(root_);
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    // Read-only entries can block deletion, so the owner's permissions come back first. The error
    // code overloads keep the destructor from throwing.
    for (fs::recursive_directory_iterator it(root_, ignored), end; !ignored && it != end;
         it.increment(ignored)) {
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(root_, ignored);
}

std::u16string ScratchFolder::Path(std::u16string_view name) const {
    return (root_ / fs::path(std::u16string(name))).u16string();
}

std::u16string ScratchFolder::Write(std::u16string_view name, std::string_view bytes) const {
    const std::u16string path = Path(name);
    std::ofstream(fs::path(path), std::ios::binary).write(bytes.data(), bytes.size());
    return path;
}

std::u16string ScratchFolder::Listing() const {
    std::vector<std::u16string> names;
    for (const auto& entry : fs::directory_iterator(root_)) names.push_back(entry.path().filename().u16string());
    // Directory order is unspecified, so files b and a are sorted to list as a, then b.
    std::sort(names.begin(), names.end());
    std::u16string listing;
    for (const auto& name : names) listing += name + u"\n";
    return listing;
}

std::string ReadBytes(const std::u16string& path) {
    std::ifstream in(fs::path(path), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

bool Exists(const std::u16string& path) { return fs::exists(fs::path(path)); }

std::string Show(std::u16string_view text) { return Utf16ToUtf8(text); }

}  // namespace wksbind::testing
