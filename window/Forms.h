// A top-level form of ours: one window class, a window procedure that
// dispatches to small On... methods, one font for every control, and the
// controls built from a table of definitions.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "window/Controls.h"

namespace wksbind::ui {

enum class ControlKind { Label, Edit, Button, GroupBox, ListBox, Memo };

// Settings of one control beyond its kind's defaults.
enum ControlOption : unsigned {
    kNoOptions = 0,
    kReadOnly = 1u << 0,    // Edit, Memo
    kDisabled = 1u << 1,    // Enabled off at start
    kWordWrap = 1u << 2,    // Button: caption on several lines; Memo: wraps on screen
    kAutoSelect = 1u << 3,  // Edit: select all on keyboard focus
    kVScroll = 1u << 4,     // Memo: vertical scroll bar
};

// One row of a form definition. The rows stand in creation order, which is
// also the tab order within each parent.
template <class Form>
struct ControlDef {
    ControlKind kind;
    const char16_t* name;
    const char16_t* parent;  // nullptr: the form itself
    Bounds bounds;
    const char16_t* caption;
    unsigned options;
    void (Form::*onClick)(TControl* sender);
    int itemHeight;  // ListBox
};

struct FormParams {
    const wchar_t* className;
    std::u16string caption;
    int clientWidth;
    int clientHeight;
    const wchar_t* fontName;
    int fontHeight;
};

// Where a window of `size` goes when centred on the primary screen: half of
// the room that the work area leaves beside and below it, counted from the
// screen's top-left corner, but never left of or above the desktop's corner.
POINT CentredOrigin(const RECT& workArea, SIZE size, POINT desktopTopLeft);

class TForm {
  public:
    // Fixed single frame, system menu and minimise button only; centred on
    // the primary screen's work area. The window stays hidden until Show.
    explicit TForm(const FormParams& params);
    virtual ~TForm();
    TForm(const TForm&) = delete;
    TForm& operator=(const TForm&) = delete;

    HWND Handle() const { return hwnd_; }
    HFONT Font() const { return font_; }
    void Show();

    // Tab while the form itself has the focus: the first control of the tab
    // order takes it, or with `backwards` (Shift+Tab) the last one.
    void SelectFirst(bool backwards);

    // The control of that name, or nullptr.
    TControl* FindComponent(std::u16string_view name) const;

    // Called when the window has been destroyed.
    std::function<void()> OnDestroyed;

  protected:
    template <class Form, size_t N>
    void CreateControls(const ControlDef<Form> (&table)[N]) {
        Form& self = static_cast<Form&>(*this);
        for (const ControlDef<Form>& def : table) {
            TControl& control = CreateControl(def.kind, def.name, def.parent, def.bounds,
                                              def.caption, def.options, def.itemHeight);
            if (def.onClick) {
                static_cast<TButton&>(control).OnClick =
                    [&self, handler = def.onClick](TControl* sender) { (self.*handler)(sender); };
            }
        }
    }

    template <class Control>
    Control* Find(std::u16string_view name) const {
        return static_cast<Control*>(FindComponent(name));
    }

    virtual LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam);
    void OnActivate(WPARAM wParam);
    void OnSetFocus();
    void OnSize(WPARAM wParam);
    void OnControlFocused(HWND control);
    void OnControlDefocusing(HWND control);
    void OnDestroy();

  private:
    // Remembers the focused control (nullptr: the form itself) and tells
    // every control.
    void SetFocusedControl(HWND control);
    // Gives the focus back to the remembered control, or to the form when
    // there is none or it can no longer take it.
    void RestoreFocus();

    TControl& CreateControl(ControlKind kind, std::u16string_view name, const char16_t* parent,
                            Bounds bounds, const char16_t* caption, unsigned options,
                            int itemHeight);
    static LRESULT CALLBACK StaticWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

    HWND hwnd_ = nullptr;
    HFONT font_ = nullptr;
    // The control that has the focus, or had it when the form was last
    // active; nullptr: the form itself.
    HWND focusedControl_ = nullptr;
    int nextId_ = 100;
    std::vector<std::pair<std::u16string, std::unique_ptr<TControl>>> components_;
};

}  // namespace wksbind::ui
