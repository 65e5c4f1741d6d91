// The conversions of the code pages 1252 and 936, entry by entry, in both
// directions: every byte, every lead and trail byte pair of 936, every UTF-16
// code unit. The Linux build (iconv) and the Windows build (the system's
// conversion) are held to the same golden fingerprint of the whole table.
// The entries in which they still differ, the characters that Windows
// encodes as a best-fit character and iconv as "?", are listed with the
// Windows bytes, so a change on either side shows as a failure.
//
// WKSBIND_CODEPAGE_TABLES=folder writes each table, as this host makes it,
// to folder/cp<N>-<host>.txt, for comparing the hosts line by line.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "CodePageGuard.h"
#include "logic/Platform.h"

namespace wksbind {
namespace {

using testing::CodePageGuard;

#ifdef _WIN32
constexpr const char* kHost = "windows";
#else
constexpr const char* kHost = "posix";
#endif

std::string Hex(const std::string& bytes) {
    std::string out;
    char part[4];
    for (unsigned char b : bytes) {
        snprintf(part, sizeof part, "%s%02X", out.empty() ? "" : " ", b);
        out += part;
    }
    return out;
}

std::string Hex(const std::u16string& text) {
    std::string out;
    char part[6];
    for (char16_t unit : text) {
        snprintf(part, sizeof part, "%s%04X", out.empty() ? "" : " ", static_cast<unsigned>(unit));
        out += part;
    }
    return out;
}

// One entry: what goes in ("d 81" decodes the byte 81, "e 20AC" encodes the
// code unit U+20AC) and what comes out, in hexadecimal.
struct Entry {
    std::string input;
    std::string output;
};

std::string Bytes(std::initializer_list<unsigned> values) {
    std::string bytes;
    for (unsigned value : values) bytes += static_cast<char>(value);
    return bytes;
}

void AddDecode(std::vector<Entry>& table, const std::string& bytes) {
    table.push_back({"d " + Hex(bytes), Hex(platform::DecodeAnsi(bytes))});
}

void AddEncode(std::vector<Entry>& table, const std::u16string& text) {
    table.push_back({"e " + Hex(text), Hex(platform::EncodeAnsi(text))});
}

// Every byte alone; under a multi-byte code page also every pair of a byte
// from 81 to FE followed by any byte. Every UTF-16 code unit alone, and a
// surrogate pair.
std::vector<Entry> ConversionTable(unsigned codePage, bool pairs) {
    const CodePageGuard guard(codePage);
    std::vector<Entry> table;
    for (unsigned b = 0; b < 0x100; ++b) AddDecode(table, Bytes({b}));
    if (pairs) {
        for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
            for (unsigned trail = 0; trail < 0x100; ++trail) AddDecode(table, Bytes({lead, trail}));
        }
    }
    for (unsigned unit = 0; unit < 0x10000; ++unit) {
        AddEncode(table, std::u16string(1, static_cast<char16_t>(unit)));
    }
    AddEncode(table, u"\U0001F600");
    return table;
}

struct BestFit {
    unsigned codePage;
    char16_t unit;
    const char* bytes;
};

const BestFit kBestFits[] = {
#include "BestFitExceptions.inc"
};

// Checks the best-fit entries of this host and puts the Windows bytes in
// their place; returns how many there were.
size_t CheckAndAlignBestFits(unsigned codePage, std::vector<Entry>& table) {
    size_t count = 0;
    for (const BestFit& fit : kBestFits) {
        if (fit.codePage != codePage) continue;
        const std::u16string unit(1, fit.unit);
        const std::string input = "e " + Hex(unit);
        const std::string windows = Hex(std::string(fit.bytes));
        for (Entry& entry : table) {
            if (entry.input != input) continue;
#ifdef _WIN32
            EXPECT_EQ(entry.output, windows) << input;
#else
            EXPECT_EQ(entry.output, "3F") << input;
#endif
            entry.output = windows;
            ++count;
        }
    }
    return count;
}

// FNV-1a over every entry, one line each.
uint64_t Fingerprint(const std::vector<Entry>& table) {
    uint64_t hash = 0xCBF29CE484222325ull;
    for (const Entry& entry : table) {
        for (char c : entry.input + "=" + entry.output + "\n") {
            hash ^= static_cast<unsigned char>(c);
            hash *= 0x100000001B3ull;
        }
    }
    return hash;
}

void DumpIfAsked(unsigned codePage, const std::vector<Entry>& table) {
    const char* folder = getenv("WKSBIND_CODEPAGE_TABLES");
    if (folder == nullptr || *folder == '\0') return;
    const std::string path =
        std::string(folder) + "/cp" + std::to_string(codePage) + "-" + kHost + ".txt";
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    for (const Entry& entry : table) {
        fprintf(file, "%s=%s\n", entry.input.c_str(), entry.output.c_str());
    }
    fclose(file);
}

struct TableCase {
    const char* name;
    unsigned codePage;
    bool pairs;
    size_t bestFits;
    uint64_t fingerprint;
};

void PrintTo(const TableCase& c, std::ostream* os) {
    *os << c.name;
}

class CodePageTable : public ::testing::TestWithParam<TableCase> {};

TEST_P(CodePageTable, EveryEntryMatchesTheGoldenTable) {
    const TableCase& c = GetParam();
    const std::vector<Entry> table = ConversionTable(c.codePage, c.pairs);
    DumpIfAsked(c.codePage, table);
    std::vector<Entry> aligned = table;
    EXPECT_EQ(CheckAndAlignBestFits(c.codePage, aligned), c.bestFits);
    EXPECT_EQ(Fingerprint(aligned), c.fingerprint) << std::hex << Fingerprint(aligned);
}

INSTANTIATE_TEST_SUITE_P(
    CodePages, CodePageTable,
    ::testing::Values(TableCase{"Western", 1252, false, 441, 0x0EC18E6A0E2C4AEBull},
                      TableCase{"Chinese", 936, true, 412, 0x6F21AD55E606671Cull}),
    [](const auto& info) { return std::string(info.param.name); });

// The entries in which iconv alone differs from Windows, in context.
struct ConversionCase {
    const char* what;
    unsigned codePage;
    std::string bytes;
    std::u16string text;
};

TEST(CodePageConversion, DecodesAsWindowsWhereIconvDiffers) {
    const ConversionCase cases[] = {
        {"1252 unassigned bytes", 1252,
         "A\x81\x8D\x8F\x90\x9D"
         "B",
         u"A\u0081\u008D\u008F\u0090\u009DB"},
        {"1252 euro sign", 1252, "\x80", u"\u20AC"},
        {"936 byte FF", 936,
         "A\xFF"
         "B",
         u"A\uF8F5B"},
        {"936 byte 80", 936, "\x80", u"\u20AC"},
        {"936 first user-defined area", 936, "\xAA\xA1\xAF\xFE", u"\uE000\uE233"},
        {"936 second user-defined area", 936, "\xF8\xA1\xFE\xFE", u"\uE234\uE4C5"},
        {"936 third user-defined area", 936, "\xA1\x40\xA1\x80\xA7\xA0", u"\uE4C6\uE505\uE765"},
        {"936 other unassigned pairs", 936, "\xA2\xAB\xFE\xFE\xFE\xA0", u"\uE766\uE4C5\uE864"},
        {"936 a lead byte at the end", 936, "A\x81", u"A?"},
        {"936 a lead byte takes any trail byte", 936,
         "\x81\n\xB0\x30"
         "B",
         u"??B"},
        {"936 a lead byte before a NUL", 936,
         std::string("\x81\0"
                     "B",
                     3),
         std::u16string(u"?\0B", 3)},
        {"936 a pair cut by a line break", 936, "\xB0\r\n", u"?\n"},
        {"28592 is ISO 8859-2", 28592, "\xA1\xB1", u"\u0104\u0105"},
        {"20127 is ASCII", 20127, "Az", u"Az"},
        {"936 ordinary pairs", 936, "\xB0\xA1\xA1\xA4", u"\u554A\u00B7"},
    };
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The static build converts only the code pages it carries.
        if (!platform::IsSupportedCodePage(c.codePage)) continue;
        const CodePageGuard guard(c.codePage);
        EXPECT_EQ(Hex(platform::DecodeAnsi(c.bytes)), Hex(c.text));
    }
}

TEST(CodePageConversion, EncodesAsWindowsWhereIconvDiffers) {
    const ConversionCase cases[] = {
        {"1252 unassigned bytes", 1252,
         "A\x81\x8D\x8F\x90\x9D"
         "B",
         u"A\u0081\u008D\u008F\u0090\u009DB"},
        {"1252 a character beyond U+FFFF", 1252, "A??B", u"A\U0001F600B"},
        {"1252 lone surrogates", 1252, "??", u"\xDC00\xD800"},
        {"936 byte FF", 936, "\xFF", u"\uF8F5"},
        {"936 user-defined areas", 936, "\xAA\xA1\xFE\xFE\xA7\xA0", u"\uE000\uE4C5\uE765"},
        {"936 other unassigned pairs", 936, "\xA2\xAB\xFE\xA0", u"\uE766\uE864"},
        {"936 private use without a pair", 936, "??", u"\uE865\uF8F4"},
        {"936 a character beyond U+FFFF", 936, "??", u"\U0001F600"},
    };
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(c.what);
        const CodePageGuard guard(c.codePage);
        EXPECT_EQ(Hex(platform::EncodeAnsi(c.text)), Hex(c.bytes));
    }
}

}  // namespace
}  // namespace wksbind
