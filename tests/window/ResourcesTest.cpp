// The resources that the program file carries, linked into this test too.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "WindowTesting.h"

namespace wksbind::testing {
namespace {

#pragma pack(push, 2)
// The two-byte packing makes an entry 14 bytes long: 4 single bytes, 2 words, a DWORD and the id.
// With default alignment it would be padded to 16, and both the group size check and the address
// of the second entry would be wrong.
struct IconDirEntry {
    BYTE width, height, colourCount, reserved;
    WORD planes, bitCount;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

// Looks the resource up in the running test program, since the module handle is null. A resource
// that is not found gives an empty string, so callers fail on a size or content check and never
// read through a null pointer. The length is passed along because the data may hold zero bytes.
std::string ResourceBytes(LPCWSTR name, LPCWSTR type) {
    HRSRC found = FindResourceW(nullptr, name, type);
    if (!found) return {};
    HGLOBAL loaded = LoadResource(nullptr, found);
    return std::string(static_cast<const char*>(LockResource(loaded)),
                       SizeofResource(nullptr, found));
}

TEST(Resources, MainIconHoldsA16AndA32PixelImageWith256Colours) {
    const std::string group = ResourceBytes(L"MAINICON", RT_GROUP_ICON);
    ASSERT_GE(group.size(), 6u);
    // The group starts with three words, and the count is the third, at byte 4. Two entries then
    // make 6 + 2 * 14 = 34 bytes in all.
    const WORD count = *reinterpret_cast<const WORD*>(group.data() + 4);
    ASSERT_EQ(count, 2);
    ASSERT_EQ(group.size(), 6u + count * sizeof(IconDirEntry));
    const auto* entries = reinterpret_cast<const IconDirEntry*>(group.data() + 6);
    EXPECT_EQ(entries[0].width, 16);
    EXPECT_EQ(entries[1].width, 32);
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(entries[i].width, entries[i].height);
        EXPECT_EQ(entries[i].bitCount, 8);
        EXPECT_EQ(entries[i].planes, 1);
        // The image itself is an 8-bit bitmap with a full palette.
        const std::string image = ResourceBytes(MAKEINTRESOURCEW(entries[i].id), RT_ICON);
        ASSERT_GE(image.size(), sizeof(BITMAPINFOHEADER));
        // An icon resource starts directly at the bitmap header, with no file header before it.
        // biHeight is not compared with the entry, because in an icon it spans both the colour
        // image and the mask, twice the visible height.
        const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(image.data());
        EXPECT_EQ(header->biBitCount, 8);
        EXPECT_EQ(header->biWidth, entries[i].width);
    }
}

TEST(Resources, ManifestAsksForCommonControls6AndAsInvokerOnly) {
    const std::string manifest = ResourceBytes(MAKEINTRESOURCEW(1), RT_MANIFEST);
    // Binary mode keeps the line ends as they are on disk, so the comparison is byte for byte.
    std::ifstream file(WKSBIND_MANIFEST, std::ios::binary);
    std::stringstream expected;
    expected << file.rdbuf();
    // A file that cannot be opened reads as empty, and so does a resource that is not found.
    // Without this check the two would compare equal and the test would pass.
    ASSERT_FALSE(expected.str().empty()) << WKSBIND_MANIFEST;
    EXPECT_EQ(manifest, expected.str());
    // Equality with the file only proves that it was embedded; these searches fix what it must
    // say. They match exact text, so a change of spacing or attribute order in the manifest fails
    // here too.
    for (const char* part :
         {"name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\" "
          "processorArchitecture=\"*\" publicKeyToken=\"6595b64144ccf1df\" language=\"*\"",
          "<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>"}) {
        EXPECT_NE(manifest.find(part), std::string::npos) << part;
    }
    for (const char* absent : {"dpiAware", "supportedOS", "compatibility"}) {
        EXPECT_EQ(manifest.find(absent), std::string::npos) << absent;
    }
}

// The project version (from CMake) as the four numbers of the fixed part.
std::vector<DWORD> ProjectVersionNumbers() {
    // Missing parts become 0 and parts after the fourth are cut off: "1.2" gives 1, 2, 0, 0. A
    // part that does not start with a number makes std::stoul throw.
    std::vector<DWORD> numbers;
    std::istringstream text(WKSBIND_PROJECT_VERSION);
    for (std::string part; std::getline(text, part, '.');) numbers.push_back(std::stoul(part));
    numbers.resize(4, 0);
    return numbers;
}

TEST(Resources, VersionBlockHoldsTheProjectVersionAndOnlyTheTwoStrings) {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
    ASSERT_GT(size, 0u);
    // The pointers that VerQueryValueW hands out below point into this buffer, so it has to
    // outlive them and keep its size.
    std::string block(size, '\0');
    ASSERT_TRUE(GetFileVersionInfoW(path, 0, size, block.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    const std::vector<DWORD> version = ProjectVersionNumbers();
    EXPECT_EQ(fixed->dwFileVersionMS, version[0] << 16 | version[1]);
    EXPECT_EQ(fixed->dwFileVersionLS, version[2] << 16 | version[3]);
    EXPECT_EQ(fixed->dwProductVersionMS, version[0] << 16 | version[1]);
    EXPECT_EQ(fixed->dwProductVersionLS, version[2] << 16 | version[3]);
    EXPECT_EQ(fixed->dwFileFlags, 0u);
    EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS_NT_WINDOWS32));
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    DWORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                               reinterpret_cast<void**>(&translation), &length));
    // Four bytes are exactly one pair of language and code page, so there is just one translation.
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(LOWORD(*translation), 0x409);
    EXPECT_EQ(HIWORD(*translation), 1252);

    for (const wchar_t* name : {L"FileVersion", L"ProductVersion"}) {
        wchar_t* value = nullptr;
        // The key is that same pair in hexadecimal: language 0409, then code page 1252, which is
        // 04E4. If the translation changes, this path must change with it.
        std::wstring query = std::wstring(L"\\StringFileInfo\\040904E4\\") + name;
        ASSERT_TRUE(
            VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &length));
        EXPECT_EQ(std::wstring(value), std::wstring(L"" WKSBIND_PROJECT_VERSION));
    }
    for (const wchar_t* name : {L"CompanyName", L"FileDescription", L"ProductName", L"InternalName",
                                L"OriginalFilename", L"LegalCopyright"}) {
        wchar_t* value = nullptr;
        std::wstring query = std::wstring(L"\\StringFileInfo\\040904E4\\") + name;
        // A string that is absent and one that is present but empty both pass. The length is
        // looked at only after a successful query, so a value left from an earlier call does not
        // count.
        EXPECT_FALSE(VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&value),
                                    &length) &&
                     length > 0);
    }
}

}  // namespace
}  // namespace wksbind::testing
