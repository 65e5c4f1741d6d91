// The reading path in pieces. A file's bytes arrive in pieces of any size;
// BindingReader hands on each binding as soon as its line is whole. What it
// keeps between two pieces is at most one unfinished character or line, so
// the memory does not grow with the file. Fed the bytes in one piece or in
// many, it gives the bindings that ScanWorkstationText gives for the text of
// DecodeText. Private to the reader.
//
// Where the encoding writes ASCII as ASCII (UTF-8, most ANSI code pages, and
// 936, where a CR or LF may be taken into a character), lines are found in
// the bytes themselves and only the lines that may be a header or an IP line
// are decoded. Otherwise (UTF-16, and code pages that give ASCII bytes other
// meanings) the bytes are decoded (TextDecoder) and the text is scanned
// (BindingScanner).
#pragma once

#include <string>
#include <string_view>

#include "logic/LineScan.h"
#include "logic/WorkstationReader.h"

namespace wksbind::detail {

// Takes decoded text, piece by piece.
class TextSink {
  public:
    virtual ~TextSink() = default;
    virtual void Take(std::u16string_view text) = 0;
};

// How an encoding in which lines can be found in the bytes writes what is
// not ASCII.
enum class AsciiBytes {
    Utf8,           // UTF-8
    SingleBytes,    // an ANSI code page of single bytes (AnsiCodePageKeepsAscii)
    LeadBytePairs,  // code page 936 (AnsiCodePagePairsLeadBytes)
};

// Takes the bytes of an encoding in which lines can be found in the bytes,
// piece by piece, as they are.
class ByteSink {
  public:
    virtual ~ByteSink() = default;
    // Called once, before the first bytes.
    virtual void Start(AsciiBytes encoding) = 0;
    virtual void TakeBytes(std::string_view bytes) = 0;
};

// In code page 936 a lead byte (81 to FE) takes the byte behind it as its
// second, even a CR or an LF, which then breaks no line. Given the pieces in
// turn, this tells such a CR or LF from a line break.
class TakenLineBreaks {
  public:
    // The piece the questions are about, until End.
    void Begin(std::string_view piece) { piece_ = piece; }
    // Whether the CR or LF at `at`, in the piece, is a lead byte's second.
    bool operator()(const char* at) const;
    // The piece has been cut: whether it ends in a lead byte that waits for
    // its second is kept for the next one.
    void End();

  private:
    std::string_view piece_;
    bool leadWaits_ = false;  // the last piece ended in a lead byte waiting for its second
};

// Every CR and LF breaks a line.
struct NoLineBreakTaken {
    template <class Unit>
    bool operator()(const Unit*) const {
        return false;
    }
};

// Decodes as DecodeText does: the byte-order mark picks UTF-8, UTF-16LE or
// UTF-16BE, anything else is the ANSI code page (through the platform's
// conversion, in runs that end in a CR or LF: no character goes on behind one).
// A character cut by the end of a piece waits for the next one. Given a
// ByteSink, the bytes of an encoding that writes ASCII as ASCII go there
// undecoded, the mark left out.
class TextDecoder {
  public:
    explicit TextDecoder(TextSink& sink, ByteSink* asciiBytes = nullptr)
        : sink_(sink), asciiBytes_(asciiBytes) {}
    TextDecoder(const TextDecoder&) = delete;
    TextDecoder& operator=(const TextDecoder&) = delete;

    // The next piece of bytes.
    void Decode(std::string_view bytes);
    // The bytes have ended: what still waits is decoded as the end of the text.
    void Finish();

  private:
    enum class Encoding { Unknown, Utf8, Utf16Le, Utf16Be, Ansi, AsciiBytes };

    bool TakeMark(std::string_view& bytes, bool last);
    void Choose(Encoding encoding);
    void DecodeBody(std::string_view bytes, bool last);
    void DecodeUtf8(std::string_view bytes, bool last);
    void DecodeUtf16(std::string_view bytes);
    void DecodeAnsi(std::string_view bytes, bool last);
    void Flush();

    static constexpr size_t kUnits = 8192;

    TextSink& sink_;
    ByteSink* asciiBytes_;
    Encoding encoding_ = Encoding::Unknown;
    std::string waiting_;  // the mark so far, a cut character, or an unfinished ANSI line
    char16_t text_[kUnits];
    size_t size_ = 0;
};

// Cuts text (char16_t) or bytes (char) into lines and hands on the lines that
// may be a header or an IP line. Empty lines mean nothing to the scan, so
// every CR and every LF simply ends a line. The first NUL ends the text.
template <class Unit>
class KeyLineCutter {
  public:
    using Line = std::basic_string_view<Unit>;

    // Calls `keyLine(line)` for each whole line that begins like a header or
    // an IP line. A CR or LF for which `taken` is true breaks no line.
    template <class KeyLine, class Taken = NoLineBreakTaken>
    void Take(Line piece, KeyLine&& keyLine, const Taken& taken = {});
    // The text has ended: a last line without a line break counts.
    template <class KeyLine>
    void Finish(KeyLine&& keyLine);
    // True once the text has ended (the first NUL, or Finish).
    bool Ended() const { return ended_; }

  private:
    enum class State { LineStart, KeyLine, OtherLine };

    void KeepUnfinished(const Unit* start, const Unit* end);

    State state_ = State::LineStart;
    std::basic_string<Unit> unfinished_;  // a key line begun in an earlier piece
    bool ended_ = false;
};

// Scans text as ScanWorkstationText does and calls the visitor for each IP
// line once its line is whole.
class BindingScanner final : public TextSink {
  public:
    explicit BindingScanner(const BindingVisitor& visit) : visit_(&visit) {}
    // Also hands on the section name of a MAC text made of a name that is
    // not twelve characters long.
    explicit BindingScanner(const SectionBindingVisitor& visit) : sectionVisit_(&visit) {}

    void Take(std::u16string_view text) override;
    void Finish();
    bool Ended() const { return lines_.Ended(); }
    // Makes the MAC text or the binding of one line.
    void ScanLine(std::u16string_view line);
    // Makes the MAC text of a section name in ASCII bytes.
    void SetMac(std::string_view asciiSectionName);
    // Hands on the binding of an IP line's text behind its key.
    void TakeBinding(std::u16string_view ip);

  private:
    template <class Unit>
    void SetSectionName(std::basic_string_view<Unit> name);

    const BindingVisitor* visit_ = nullptr;
    const SectionBindingVisitor* sectionVisit_ = nullptr;
    MacText mac_;
    bool partialName_ = false;           // the name is not twelve characters long
    std::u16string partialSectionName_;  // then the name, for sectionVisit_
    KeyLineCutter<char16_t> lines_;
};

// Bytes in, bindings out: the whole reading path after the file.
class BindingReader final : private ByteSink {
  public:
    explicit BindingReader(const BindingVisitor& visit)
        : scanner_(visit), decoder_(scanner_, this) {}
    explicit BindingReader(const SectionBindingVisitor& visit)
        : scanner_(visit), decoder_(scanner_, this) {}

    void Read(std::string_view bytes);
    void Finish();
    // True once nothing more can count (the first NUL).
    bool Ended() const { return scanner_.Ended() || lines_.Ended(); }

  private:
    void Start(AsciiBytes encoding) override { encoding_ = encoding; }
    void TakeBytes(std::string_view bytes) override;
    void KeyLine(std::string_view line);
    // Bytes of the file's encoding that begin and end between two characters,
    // decoded into line_.
    std::u16string_view Decoded(std::string_view bytes);

    BindingScanner scanner_;
    TextDecoder decoder_;
    KeyLineCutter<char> lines_;
    AsciiBytes encoding_ = AsciiBytes::Utf8;
    TakenLineBreaks takenBreaks_;
    std::u16string line_;
};

// Feeds `bytes` to a BindingReader in pieces of `piece` bytes.
void ScanBytes(std::string_view bytes, size_t piece, const BindingVisitor& visit);

// Bytes read from files go to the reader in pieces of this size.
constexpr size_t kBytePiece = 131072;

}  // namespace wksbind::detail
