// Writing an output text to disk.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "logic/Lines.h"

namespace wksbind {

// What a saved file is. A text file begins with the mark EF BB BF when the
// ANSI code page is UTF-8; a batch never does, since cmd.exe would take the
// mark for part of its first command.
enum class FileKind { Text, Batch };

// The bytes of `lines` on disk: each line followed by CR LF, encoded in the
// ANSI code page, behind the mark that `kind` calls for.
std::string EncodeTextFile(const Lines& lines, FileKind kind = FileKind::Text);

// Makes the bytes of EncodeTextFile line by line, for output that is written
// as it is made: the bytes go to `write` in pieces of about 64 KiB (a longer
// line in a piece of its own), each ending behind a line's CR LF (under a
// code page that keeps a shift state from character to character, all at
// once in Finish).
class TextFileEncoder {
  public:
    using Write = std::function<void(std::string_view bytes)>;

    explicit TextFileEncoder(Write write, FileKind kind = FileKind::Text);
    TextFileEncoder(const TextFileEncoder&) = delete;
    TextFileEncoder& operator=(const TextFileEncoder&) = delete;

    void Add(std::u16string_view line);
    // Adds one line made of `parts`, joined.
    void Add(std::initializer_list<std::u16string_view> parts);
    // Adds one line of ASCII characters given as their bytes.
    void AddAscii(std::string_view line);
    // Hands on the bytes of the lines added since the last piece.
    void Finish();

  private:
    bool AddNarrowed(std::initializer_list<std::u16string_view> parts);
    void Encode();
    void Put(std::string_view bytes);
    void Emit();

    static constexpr size_t kBufferSize = 65536;

    Write write_;
    bool inPieces_;
    bool asciiAsIs_;                  // lines of ASCII are narrowed here, byte for byte
    std::unique_ptr<char[]> buffer_;  // bytes not yet handed on
    size_t filled_ = 0;
    std::u16string text_;  // text not yet encoded
};

// Writes `lines` to the file at `path` as EncodeTextFile encodes them,
// replacing it in one step. Raises EFCreateError ("Cannot create file ...")
// or EWriteError ("Stream write error"); on failure an existing file keeps
// its bytes.
void SaveTextLines(const std::u16string& path, const Lines& lines,
                   FileKind kind = FileKind::Text);

}  // namespace wksbind
