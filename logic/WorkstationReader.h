// Reader of the diskless-boot server's workstation file (wks.ini).
//
// The file's bytes are decoded (DecodeText) and cut into lines (SplitLines).
// Only two kinds of line matter; both tests are exact, code unit by code
// unit, with no trimming and no case folding:
//
//   [name...     a section header: the first character is "[". The section
//                name is the line without its first and its last character,
//                whatever the last one is. It makes the current MAC text.
//   IpAddr=ip    an IP line: its first seven characters are "IpAddr=". It
//                makes one binding line: ip, one blank, the current MAC text.
//
// Every other line is ignored, including lines that start with a blank or a
// tab. The current MAC text is empty until the first header, so an IP line
// before any header gives the IP text and a blank alone.
//
// The bytes are decoded and scanned piece by piece: neither the whole text
// nor its lines are ever held.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "logic/Lines.h"

namespace wksbind {

namespace platform {
class InputFile;
}

// Takes one binding: its IP text and the current MAC text. The binding line
// is ip + " " + mac.
using BindingVisitor = std::function<void(std::u16string_view ip, std::u16string_view mac)>;

// Takes one binding as BindingVisitor does, and the section name its MAC text
// was made of when that name is not twelve characters long (its MAC text then
// holds only some of its characters, or some twice); null for a name of
// twelve.
using SectionBindingVisitor = std::function<void(std::u16string_view ip, std::u16string_view mac,
                                                 const std::u16string* partialSectionName)>;

// The binding lines of the workstation file at `path`, in file order. The
// file is read in one piece, of the size it has when opened (to its end when
// it is not a regular file). Raises EFOpenError when it cannot be opened.
Lines ReadWorkstationFile(const std::u16string& path);

// Calls `visit` for each binding of the workstation file at `path`, in file
// order, as soon as it is read: the file is read in pieces, and memory stays
// the same whatever its size. A regular file gives the bytes up to the size
// it has when opened, anything else (a pipe, a device) its bytes up to its
// end; reading stops where the text ends, at the first NUL. Raises EFOpenError when the file cannot
// be opened; what `visit` raises passes through.
void ForEachBindingInFile(const std::u16string& path, const BindingVisitor& visit);

// The same for a file already open (standard input among them), read from
// where it stands until the text ends (the first NUL ends it, so a stream is
// read no further). Returns the number of bytes read.
unsigned long long ForEachBindingInFile(platform::InputFile& file, const BindingVisitor& visit);
unsigned long long ForEachBindingInFile(platform::InputFile& file,
                                        const SectionBindingVisitor& visit);
// The same, also handing each piece of the file's bytes to `eachPiece` as it
// is read, before its bindings (a piece may hold bytes behind the first NUL).
// The reading is not changed by it.
unsigned long long ForEachBindingInFile(platform::InputFile& file,
                                        const SectionBindingVisitor& visit,
                                        const std::function<void(std::string_view)>& eachPiece);

// Calls `visit` for each binding of a file's bytes, in file order: the bytes
// are decoded and scanned in pieces.
void ForEachBindingInBytes(std::string_view bytes, const BindingVisitor& visit);

// The lines of the text file at `path`. Raises EFOpenError.
Lines LoadTextLines(const std::u16string& path);

// Decodes a file's bytes by its byte-order mark: EF BB BF is UTF-8, FF FE
// UTF-16LE, FE FF UTF-16BE (each mark skipped); anything else is the ANSI code
// page. Never fails: ill-formed UTF-8 and unmapped ANSI bytes become U+FFFD
// (or the code page's replacement); an odd last byte of UTF-16 is dropped.
std::u16string DecodeText(std::string_view bytes);

// Cuts text into lines: CR LF, a lone CR and a lone LF each end a line; a
// break at the very end adds no empty line; the first U+0000 ends the text.
Lines SplitLines(std::u16string_view text);

// Calls `visit` for each binding of already decoded text, in file order.
void ForEachBinding(std::u16string_view text, const BindingVisitor& visit);
void ForEachBinding(std::u16string_view text, const SectionBindingVisitor& visit);

// The binding lines of already decoded text.
Lines ScanWorkstationText(std::u16string_view text);

// The MAC text of a section name: characters 1-2, 3-4, 5-6, 7-8, 9-10 and the
// last two, joined by "-". 001A2B3C4D5E gives 00-1A-2B-3C-4D-5E.
std::u16string FormatMacText(std::u16string_view sectionName);

// "共读出<count>条记录".
std::u16string SummaryLine(unsigned long long count);

}  // namespace wksbind
