/*
 * Runs a modal file dialog: Execute fills an OPENFILENAMEW from the title, name and filter, the
 * derived class's Show opens it, and the path goes back into FileName only on success.
 */
#include "window/Dialogs.h"

#include <commdlg.h>

#include <algorithm>

#include "window/Controls.h"

namespace wksbind::ui {

std::u16string DialogFilter(const std::u16string& filter) {
    std::u16string result = filter;
    std::replace(result.begin(), result.end(), u'|', u'\0');
    // This null and the string's own terminator make the two that end the list.
    result.push_back(u'\0');
    return result;
}

bool TFileDialog::Execute(HWND owner) {
    // Room for any path the system can give back.
    std::u16string buffer(32768, u'\0');
    // Copies at most 32767 characters, so the text stays terminated.
    std::copy_n(FileName.begin(), std::min(FileName.size(), buffer.size() - 1), buffer.begin());
    const std::u16string filter = DialogFilter(Filter);

    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = Wide(filter);
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = reinterpret_cast<wchar_t*>(buffer.data());
    ofn.nMaxFile = static_cast<DWORD>(buffer.size());
    ofn.lpstrTitle = Title.empty() ? nullptr : Wide(Title);
    ofn.Flags = OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_EXPLORER;
    if (!Show(ofn)) return false;
    FileName.assign(buffer.c_str());
    return true;
}

}  // namespace wksbind::ui
