// What the reader passes over that a person may have meant as a binding, for
// --check: a line whose key is "IpAddr" but which does not begin exactly with
// "IpAddr=" ("IpAddr = 192.168.0.21", "IPADDR=192.168.0.22", " IpAddr=..."),
// and a section named like a MAC address (twelve hexadecimal digits) that
// gives no binding. The reader's rules stay as they are: these lines look at
// the same bytes again, as they are read.
#pragma once

#include <memory>
#include <string_view>

#include "logic/Lines.h"

namespace wksbind::cli {

// Looks at a workstation file's bytes piece by piece, as the reader gets them.
// Lines are cut as the reader cuts them (CR LF, a lone CR or a lone LF; the
// first NUL ends the text). A file in UTF-8, or in an ANSI code page that
// writes ASCII as ASCII, is looked at in its bytes, at about the speed of
// memchr; UTF-16 and other code pages are decoded once they are whole.
class UnreadLineScan {
  public:
    UnreadLineScan();
    ~UnreadLineScan();
    UnreadLineScan(const UnreadLineScan&) = delete;
    UnreadLineScan& operator=(const UnreadLineScan&) = delete;

    // The next piece of the file's bytes.
    void Take(std::string_view bytes);
    // The bytes have ended: one line for each thing found, in file order:
    //   line 12, section "[001A2B3C4D5E]": "IpAddr = 192.168.0.21" gives no binding; ...
    //   line 20: section "[001A2B3C4D60]" is named like a MAC address but gives no binding ...
    // A MAC-named section whose address line was named already is not named again.
    Lines Finish();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// The same for a file's whole bytes.
Lines FindUnreadLines(std::string_view bytes);

}  // namespace wksbind::cli
