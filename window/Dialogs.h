// The system's file dialogs behind a title, a file name and a filter.
#pragma once

#include <windows.h>

#include <string>

namespace wksbind::ui {

// The explorer-style file dialog, with only the read-only box hidden and
// sizing on: no overwrite prompt, no default extension, no starting folder.
class TFileDialog {
  public:
    TFileDialog(const TFileDialog&) = delete;
    TFileDialog& operator=(const TFileDialog&) = delete;
    virtual ~TFileDialog() = default;

    std::u16string Title;
    // The initial text of the file-name box; after OK, the full path chosen.
    std::u16string FileName;
    // Display text and pattern separated by "|", as "Text files|*.txt".
    std::u16string Filter;

    // Shows the dialog modally, owned by `owner`. True on OK; false on Cancel
    // or when it cannot be shown.
    bool Execute(HWND owner);

  protected:
    TFileDialog() = default;
    virtual BOOL Show(OPENFILENAMEW& ofn) = 0;
};

class TOpenDialog : public TFileDialog {
  protected:
    BOOL Show(OPENFILENAMEW& ofn) override { return GetOpenFileNameW(&ofn); }
};

class TSaveDialog : public TFileDialog {
  protected:
    BOOL Show(OPENFILENAMEW& ofn) override { return GetSaveFileNameW(&ofn); }
};

// "a|b|c|d" as the dialog takes it: "a\0b\0c\0d\0\0".
std::u16string DialogFilter(const std::u16string& filter);

}  // namespace wksbind::ui
