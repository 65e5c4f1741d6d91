// The reading path in pieces: whatever the size of the pieces in which the
// bytes arrive, they decode to the text of DecodeText and give the bindings
// of the whole text. Every case runs with every piece size from one byte to
// the whole, so each boundary falls at every place of each case.
#include <gtest/gtest.h>

#include <string>

#include "CodePageGuard.h"
#include "TestFiles.h"
#include "logic/Platform.h"
#include "logic/TextStream.h"
#include "logic/Utf.h"
#include "logic/WorkstationReader.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>

#include <thread>
#endif

namespace wksbind {
namespace {

using testing::CodePageGuard;
using testing::ShowLines;

std::string Utf16Bytes(std::u16string_view text, bool highByteFirst) {
    std::string bytes = highByteFirst ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        bytes += highByteFirst ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

BindingVisitor CollectInto(Lines& bindings) {
    return [&bindings](std::u16string_view ip, std::u16string_view mac) {
        bindings.push_back(std::u16string(ip) + u" " + std::u16string(mac));
    };
}

class TextCollector final : public detail::TextSink {
  public:
    void Take(std::u16string_view piece) override { text.append(piece); }
    std::u16string text;
};

struct PieceCase {
    const char* what;
    unsigned codePage;
    std::string bytes;
    Lines bindings;
};

void ExpectTheSameInPiecesOfEverySize(const PieceCase& c) {
    SCOPED_TRACE(c.what);
    const CodePageGuard guard(c.codePage);
    const std::u16string text = DecodeText(c.bytes);
    EXPECT_EQ(ShowLines(ScanWorkstationText(text)), ShowLines(c.bindings)) << "the whole text";
    for (size_t piece = 1; piece <= std::max<size_t>(c.bytes.size(), 1); ++piece) {
        SCOPED_TRACE("pieces of " + std::to_string(piece));
        Lines read;
        detail::ScanBytes(c.bytes, piece, CollectInto(read));
        EXPECT_EQ(ShowLines(read), ShowLines(c.bindings)) << "bytes in pieces";

        TextCollector decoded;
        detail::TextDecoder decoder(decoded);
        for (size_t at = 0; at < c.bytes.size(); at += piece) {
            decoder.Decode(std::string_view(c.bytes).substr(at, piece));
        }
        decoder.Finish();
        EXPECT_TRUE(decoded.text == text) << "decoded: " << testing::Show(decoded.text);

        Lines scanned;
        const BindingVisitor visit = CollectInto(scanned);
        detail::BindingScanner scanner(visit);
        for (size_t at = 0; at < text.size(); at += piece) {
            scanner.Take(std::u16string_view(text).substr(at, piece));
        }
        scanner.Finish();
        EXPECT_EQ(ShowLines(scanned), ShowLines(c.bindings)) << "text in pieces";
    }
}

TEST(ReadInPieces, EveryBoundaryGivesTheBindingsOfTheWholeText) {
    const std::u16string utf16Text = u"[AABBCCDDEEFF]\r\nIpAddr=\U0001F600\r\n";
    const PieceCase cases[] = {
        {"CR LF, lone CR, lone LF and LF CR",
         1252,
         "[001A2B3C4D5E]\r\nIpAddr=1\rIpAddr=2\nIpAddr=3\n\r[AABBCCDDEEFF]\r\nIpAddr=4",
         {u"1 00-1A-2B-3C-4D-5E", u"2 00-1A-2B-3C-4D-5E", u"3 00-1A-2B-3C-4D-5E",
          u"4 AA-BB-CC-DD-EE-FF"}},
        {"UTF-8 sequences of two, three and four bytes",
         1252,
         "\xEF\xBB\xBF[\xC3\xA9\xE6\x9C\xBA\xF0\x9F\x98\x80"
         "ABCDEF]\r\nIpAddr=\xE6\x9C\xBA\r\n",
         {u"机 é机-\U0001F600-AB-CD-EF-EF"}},
        {"ill-formed UTF-8 cut by a line end and by the end of the bytes",
         1252,
         "\xEF\xBB\xBFIpAddr=\xE6\x9C\r\nIpAddr=\xF0\x9F\x98",
         {u"\uFFFD ", u"\uFFFD "}},
        {"UTF-8 as the ANSI code page, without a mark",
         65001,
         "IpAddr=\xE6\x9C\xBA\nIpAddr=\xC3",
         {u"机 ", u"\uFFFD "}},
        {"UTF-16LE: a surrogate pair, an odd last byte",
         1252,
         Utf16Bytes(utf16Text, false) + "A",
         {u"\U0001F600 AA-BB-CC-DD-EE-FF"}},
        {"UTF-16BE: a surrogate pair, an odd last byte",
         1252,
         Utf16Bytes(utf16Text, true) + "A",
         {u"\U0001F600 AA-BB-CC-DD-EE-FF"}},
        {"GBK double-byte characters in a header and an IP line",
         936,
         "[\xBB\xFA\xB7\xBF"
         "AABBCCDD]\r\nRoom=\xB7\xBF\r\nIpAddr=\xBB\xFA\r\n",
         {u"机 机房-AA-BB-CC-DD-DD"}},
        {"a GBK lead byte at the end of a line",
         936,
         "Name=\x81\r\n[AABBCCDDEEFF]\r\nIpAddr=1",
         {u"1 AA-BB-CC-DD-EE-FF"}},
        // A lead byte takes the LF behind it, which then ends no line.
        {"a GBK lead byte takes an LF", 936, "Name=\x81\n[AABBCCDDEEFF]\nIpAddr=1", {u"1 "}},
        {"a GBK lead byte takes an LF at the start", 936, "\x81\nIpAddr=1\nIpAddr=2", {u"2 "}},
        {"an even run of lead bytes before an LF",
         936,
         "Name=\x81\x81\n[AABBCCDDEEFF]\nIpAddr=1",
         {u"1 AA-BB-CC-DD-EE-FF"}},
        {"an odd run of lead bytes before an LF", 936, "Room=\xB0\xA1\xB0\nIpAddr=2\n", {}},
        {"a GBK lead byte behind a trail byte of 40 to 7E",
         936,
         "Room=\x81\x40\x81\nIpAddr=3\r\n\x81\x40\x81\r\nIpAddr=4",
         {u"4 "}},
        {"a taken CR and LF inside IP lines",
         936,
         "IpAddr=1\xB0\r2\r\nIpAddr=3\xB0\n4\xB0",
         {u"1?2 ", u"3?4? "}},
        {"a GBK lead byte before a NUL",
         936,
         std::string("IpAddr=1\x81\0\nIpAddr=2", 19),
         {u"1? "}},
        {"bytes that only begin like a mark", 1252, "\xEF\xBB\r\nIpAddr=2\r\n\xFF", {u"2 "}},
        {"FF FE 00 00 ends the text at once", 1252, std::string("\xFF\xFE\0\0IpAddr=1", 11), {}},
        {"the first NUL ends the text", 1252, std::string("IpAddr=1\0x\r\nIpAddr=2", 21), {u"1 "}},
        {"NUL at the start of a line", 1252, std::string("IpAddr=1\r\n\0IpAddr=2", 20), {u"1 "}},
        {"lines that begin like an IP line but are none",
         1252,
         "Ip\r\nIpAdd\r\nIIpAddr=1\r\nIpAddr\r\nIpAddr=",
         {u" "}},
        {"a long header and IP line",
         1252,
         "[" + std::string(100, 'A') + "BC]\r\nIpAddr=" + std::string(100, '1'),
         {Utf8ToUtf16(std::string(100, '1') + " AA-AA-AA-AA-AA-BC")}},
        {"no bytes", 1252, "", {}},
        {"the UTF-8 mark alone", 1252, "\xEF\xBB\xBF", {}},
    };
    for (const PieceCase& c : cases) ExpectTheSameInPiecesOfEverySize(c);
}

// A code page in which ASCII bytes mean other characters (EBCDIC): the bytes
// are decoded before the lines are cut.
TEST(ReadInPieces, CodePageWithoutAsciiIsDecodedFirst) {
    if (!platform::IsSupportedCodePage(500)) GTEST_SKIP() << "code page 500 is not converted here";
    std::string bytes;
    {
        const CodePageGuard ebcdic(500);
        ASSERT_FALSE(platform::AnsiCodePageKeepsAscii());
        bytes = platform::EncodeAnsi(u"[AABBCCDDEEFF]\r\nIpAddr=1\r\nIpAddr=2\n");
    }
    ExpectTheSameInPiecesOfEverySize(
        {"EBCDIC", 500, bytes, {u"1 AA-BB-CC-DD-EE-FF", u"2 AA-BB-CC-DD-EE-FF"}});
}

// A code page in which bytes above 7F stand for ASCII characters (Windows
// decodes 20127 by dropping the high bit): a line that decodes to a header or
// an IP line is one, so the bytes are decoded before the lines are cut.
TEST(ReadInPieces, HighBytesThatStandForAsciiAreDecodedFirst) {
    const CodePageGuard usAscii(20127);
    if (platform::DecodeAnsi("\xC9\xF0") != u"Ip") GTEST_SKIP() << "20127 keeps the high bit here";
    EXPECT_FALSE(platform::AnsiCodePageKeepsAscii());
    ExpectTheSameInPiecesOfEverySize({"a header and IP lines in bytes above 7F",
                                      20127,
                                      "\xDB"
                                      "001A2B3C4D5E]\r\nI\xF0"
                                      "Addr=1\r\n\xC9pAddr=2\r\n",
                                      {u"1 00-1A-2B-3C-4D-5E", u"2 00-1A-2B-3C-4D-5E"}});
}

// The lines of 936 are found in the bytes: each host converts 936 as that
// path takes it (a lead byte takes a CR or an LF behind it, and leaves a NUL
// alone). Where a system did not, its text would be decoded first, as right
// but slower.
TEST(ReadInPieces, LinesOf936AreFoundInTheBytes) {
    const CodePageGuard chinese(936);
    EXPECT_TRUE(platform::AnsiCodePagePairsLeadBytes());
    EXPECT_FALSE(platform::AnsiCodePageKeepsAscii());
}

// A file larger than one piece of the reader, whose lines straddle its pieces.
TEST(ReadInPieces, FileLargerThanAPieceGivesEveryBinding) {
    const CodePageGuard western(1252);
    std::string bytes;
    Lines expected;
    for (int n = 0; bytes.size() < 3 * detail::kBytePiece; ++n) {
        const std::string ip = "10.0." + std::to_string(n / 250) + "." + std::to_string(n % 250);
        bytes += "[001A2B3C4D5E]\r\nName=" + std::string(n % 37, 'x') + "\r\nIpAddr=" + ip + "\r\n";
        expected.push_back(Utf8ToUtf16(ip) + u" 00-1A-2B-3C-4D-5E");
    }
    testing::ScratchFolder folder;
    const std::u16string path = folder.Write(u"wks.ini", bytes);
    Lines streamed;
    ForEachBindingInFile(path, CollectInto(streamed));
    EXPECT_TRUE(streamed == expected);
    EXPECT_TRUE(ReadWorkstationFile(path) == expected);
}

#ifndef _WIN32
// A pipe reports no size: it is read to its end.
TEST(ReadInPieces, PipeIsReadToItsEnd) {
    const CodePageGuard western(1252);
    std::string bytes;
    for (int n = 0; n < 20000; ++n) bytes += "[001A2B3C4D5E]\nIpAddr=" + std::to_string(n) + "\n";
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    std::thread writer([&] {
        for (size_t at = 0; at < bytes.size();) {
            const ssize_t written = write(ends[1], bytes.data() + at, bytes.size() - at);
            if (written <= 0) break;
            at += static_cast<size_t>(written);
        }
        close(ends[1]);
    });
    size_t count = 0;
    ForEachBindingInFile(Utf8ToUtf16("/dev/fd/" + std::to_string(ends[0])),
                         [&](std::u16string_view, std::u16string_view) { ++count; });
    writer.join();
    close(ends[0]);
    EXPECT_EQ(count, 20000u);
}

// A workstation file of `size` bytes or a little more, its IP texts all
// different.
std::string WorkstationBytesOf(size_t size) {
    std::string bytes;
    for (int n = 0; bytes.size() < size; ++n) {
        bytes += "[001A2B3C4D5E]\r\nName=PC" + std::to_string(n) + "\r\nIpAddr=10." +
                 std::to_string(n / 65536) + "." + std::to_string(n / 256 % 256) + "." +
                 std::to_string(n % 256) + "\r\n";
    }
    return bytes;
}

// Another program cuts the file while it is read. The reader already has
// the first piece; the rest ends where the file now ends, as in a file that
// was that long (a mapped file's pages past the new end must not bring the
// program down).
TEST(ReadInPieces, FileCutWhileReadEndsWhereItWasCut) {
    const CodePageGuard western(1252);
    const std::string bytes = WorkstationBytesOf(12 * detail::kBytePiece);
    const struct {
        const char* name;
        size_t length;
    } cuts[] = {
        {"inside an IP line of the third piece", 2 * detail::kBytePiece + 5000},
        {"at the start of a page", 3 * detail::kBytePiece + 3 * 4096},
        {"at the start of a piece", 5 * detail::kBytePiece},
        {"one byte into the last piece", 11 * detail::kBytePiece + 1},
        {"behind the first piece", detail::kBytePiece},
    };
    testing::ScratchFolder folder;
    for (const auto& cut : cuts) {
        SCOPED_TRACE(cut.name);
        const std::u16string path = folder.Write(u"wks.ini", bytes);
        const std::string native = Utf16ToUtf8(path);
        Lines expected;
        ForEachBindingInBytes(std::string_view(bytes).substr(0, cut.length), CollectInto(expected));
        Lines streamed;
        const BindingVisitor collect = CollectInto(streamed);
        ForEachBindingInFile(path, [&](std::u16string_view ip, std::u16string_view mac) {
            if (streamed.empty()) {
                EXPECT_EQ(truncate(native.c_str(), static_cast<off_t>(cut.length)), 0);
            }
            collect(ip, mac);
        });
        EXPECT_EQ(ShowLines(streamed), ShowLines(expected));
    }
}

// Two files read at once, the second inside the first's reading: each gives
// its own bindings.
TEST(ReadInPieces, TwoFilesReadAtOnceEachGiveTheirBindings) {
    const CodePageGuard western(1252);
    const std::string outer = WorkstationBytesOf(3 * detail::kBytePiece);
    const std::string inner =
        WorkstationBytesOf(detail::kBytePiece) + "[00AABBCCDDEE]\nIpAddr=9.9.9.9\n";
    testing::ScratchFolder folder;
    const std::u16string outerPath = folder.Write(u"outer.ini", outer);
    const std::u16string innerPath = folder.Write(u"inner.ini", inner);
    Lines outerExpected, innerExpected, outerRead, innerRead;
    ForEachBindingInBytes(outer, CollectInto(outerExpected));
    ForEachBindingInBytes(inner, CollectInto(innerExpected));
    const BindingVisitor collect = CollectInto(outerRead);
    ForEachBindingInFile(outerPath, [&](std::u16string_view ip, std::u16string_view mac) {
        if (outerRead.size() == 100) ForEachBindingInFile(innerPath, CollectInto(innerRead));
        collect(ip, mac);
    });
    EXPECT_TRUE(outerRead == outerExpected);
    EXPECT_TRUE(innerRead == innerExpected);
    EXPECT_EQ(innerRead.back(), u"9.9.9.9 00-AA-BB-CC-DD-EE");
}

volatile sig_atomic_t busErrorsSeen = 0;
void CountBusError(int) {
    busErrorsSeen = busErrorsSeen + 1;
}

// A SIGBUS that is no fault of the file being read reaches the handler the
// program had before, and that handler is back once the file is read.
TEST(ReadInPieces, OtherBusErrorsGoWhereTheyWentBefore) {
    const CodePageGuard western(1252);
    testing::ScratchFolder folder;
    const std::string bytes = WorkstationBytesOf(2 * detail::kBytePiece);
    const std::u16string path = folder.Write(u"wks.ini", bytes);
    struct sigaction counting = {}, before = {};
    counting.sa_handler = CountBusError;
    sigemptyset(&counting.sa_mask);
    ASSERT_EQ(sigaction(SIGBUS, &counting, &before), 0);
    busErrorsSeen = 0;
    size_t count = 0;
    ForEachBindingInFile(path, [&](std::u16string_view, std::u16string_view) {
        if (count++ == 10) raise(SIGBUS);
    });
    struct sigaction after = {};
    sigaction(SIGBUS, &before, &after);
    EXPECT_EQ(busErrorsSeen, 1);
    EXPECT_EQ(after.sa_handler, &CountBusError);
    Lines expected;
    ForEachBindingInBytes(bytes, CollectInto(expected));
    EXPECT_EQ(count, expected.size());
}
#endif

}  // namespace
}  // namespace wksbind
