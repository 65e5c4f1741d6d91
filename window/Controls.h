// Our thin layer over the system's standard controls. Each wrapper owns one
// child window, is not copyable, and turns one method into (mostly) one
// message. The parent routes WM_COMMAND and WM_CTLCOLOR* to the wrapper of the
// control that sent them (RouteToControl).
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>

#include "logic/WorkstationReader.h"

namespace wksbind::ui {

inline const wchar_t* Wide(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

// Messages that a control sends the top-level window it stands on, with its
// own handle as wParam, so that the window can keep track of the focus.
// Sent after the control got the keyboard focus.
constexpr UINT kControlFocused = WM_APP + 0x100;
// Sent before the control, or a control inside it, is disabled while it
// holds the focus: the window takes the focus itself.
constexpr UINT kControlDefocusing = WM_APP + 0x101;

// Position and size in pixels, relative to the parent's client area.
struct Bounds {
    int left;
    int top;
    int width;
    int height;
};

// What CreateWindowExW needs for one child control.
struct CreateParams {
    const wchar_t* className = nullptr;
    std::u16string text;
    DWORD style = 0;
    DWORD exStyle = 0;
    Bounds bounds{};
    HWND parent = nullptr;
    int id = 0;
    HFONT font = nullptr;
};

// A child window of ours, subclassed so that its messages pass through
// WndProc. The window goes when the wrapper goes (or with its parent).
class TControl {
  public:
    TControl(const TControl&) = delete;
    TControl& operator=(const TControl&) = delete;
    virtual ~TControl();

    HWND Handle() const { return hwnd_; }
    std::u16string Text() const;
    void SetText(const std::u16string& text);
    bool Enabled() const { return IsWindowEnabled(hwnd_) != FALSE; }
    // Disabling a control that holds the focus hands the focus to its window.
    void SetEnabled(bool enabled);

    // The wrapper of a window of ours, or nullptr.
    static TControl* FromHandle(HWND hwnd);

    // A WM_COMMAND notification that this control sent its parent.
    virtual void Notify(WORD /*code*/) {}
    // The brush for WM_CTLCOLOR*, or nullptr for the system's default.
    virtual HBRUSH CtlColor(HDC /*dc*/) { return nullptr; }
    // The window's focused control is now `focused` (nullptr: the window
    // itself).
    virtual void FocusChanged(HWND /*focused*/) {}

  protected:
    explicit TControl(CreateParams params);
    virtual LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT Default(UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT Send(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return SendMessageW(hwnd_, msg, wParam, lParam);
    }
    // Past WndProc, for messages sent once per row: the way through
    // SubclassProc finds the wrapper by a window property, which Wine looks
    // up in its server (10 to 60 us a message, seconds for 50,000 rows). The
    // message goes to the control's own procedure, or to whatever procedure
    // has since been put in front of ours.
    LRESULT SendDirect(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const;
    // Destroys the window and creates it again with `style`, at the same
    // place in its parent's tab order.
    void Recreate(DWORD style);
    const CreateParams& Params() const { return params_; }

  private:
    void Create(HWND insertAfter);
    static LRESULT CALLBACK SubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

    CreateParams params_;
    HWND hwnd_ = nullptr;
    WNDPROC original_ = nullptr;
};

// Lets a parent window hand WM_COMMAND and WM_CTLCOLOR* to the wrapper of the
// control that sent them. True when the message was one of those.
bool RouteToControl(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);

// Static text that sizes itself to its caption.
class TLabel : public TControl {
  public:
    explicit TLabel(CreateParams params);
    void AutoSize();
};

// A single-line box. With AutoSelect, the whole text is selected whenever the
// box gets the focus other than by a mouse click.
class TEdit : public TControl {
  public:
    explicit TEdit(CreateParams params, bool autoSelect);
    HBRUSH CtlColor(HDC dc) override;

  protected:
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

  private:
    bool autoSelect_;
    bool clicking_ = false;
};

// A push button. None is the window's default button: the one that has the
// focus shows the default frame, and no other, whoever sets the style.
class TButton : public TControl {
  public:
    explicit TButton(CreateParams params);
    std::function<void(TControl* sender)> OnClick;
    void Notify(WORD code) override;
    void FocusChanged(HWND focused) override;

  protected:
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

  private:
    // The low word of the style with the push button type that goes with
    // the focus.
    WPARAM FramedStyle() const;

    bool focused_ = false;
};

// A group box that is a real container: its children are its child windows,
// and it passes their notifications on to their wrappers.
class TGroupBox : public TControl {
  public:
    explicit TGroupBox(CreateParams params);

  protected:
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
};

// Gathers typed characters into one search prefix, which starts afresh when
// `kDelay` milliseconds or more pass between two keys.
class TypeAheadPrefix {
  public:
    static constexpr DWORD kDelay = 500;
    const std::u16string& Key(char16_t ch, DWORD now);

  private:
    std::u16string prefix_;
    DWORD last_ = 0;
};

class TListBox : public TControl {
  public:
    explicit TListBox(CreateParams params, int itemHeight);

    int Count() const;
    std::u16string Item(int index) const;
    Lines Items() const;
    // Appends the line, or puts it in its sorted place while Sorted is on.
    // Raises Failure "Unable to insert a line" when the control refuses it.
    void Add(const std::u16string& line);
    // Adds every line as Add does, drawing the list once at the end instead
    // of after each line (which takes minutes for thousands of rows). Into an
    // empty sorted list the lines go straight to the places that the list's
    // own sorting would give them.
    void AddAll(const Lines& lines);
    void Clear() { Send(LB_RESETCONTENT); }
    int ItemIndex() const { return static_cast<int>(Send(LB_GETCURSEL)); }
    void SetItemIndex(int index) { Send(LB_SETCURSEL, static_cast<WPARAM>(index)); }
    int TopIndex() const { return static_cast<int>(Send(LB_GETTOPINDEX)); }
    void SetTopIndex(int index) { Send(LB_SETTOPINDEX, static_cast<WPARAM>(index)); }

    bool Sorted() const { return sorted_; }
    // Switching rebuilds the control with or without LBS_SORT and carries
    // over the rows in their present order, the selected and the first
    // visible position, and the focus. The present value changes nothing.
    void SetSorted(bool sorted);

  protected:
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

  private:
    void ApplyItemHeight() { Send(LB_SETITEMHEIGHT, 0, itemHeight_); }
    // Raises the failure of a refused row for the result of an add.
    static void Check(LRESULT index);
    // Room for the lines in an empty list, ahead of adding them.
    void Reserve(const Lines& lines);
    // Puts the lines into the empty sorted list at the places that its own
    // sorting would give them; false (nothing added) when that order cannot
    // be worked out here.
    bool InsertInOrder(const Lines& lines);
    void SelectByPrefix(char16_t ch);

    int itemHeight_;
    bool sorted_ = false;
    TypeAheadPrefix typeAhead_;
};

// A multi-line, read-only text area whose lines stay as added: the wrapping
// on screen is not part of them.
class TMemo : public TControl {
  public:
    explicit TMemo(CreateParams params);

    Lines GetLines() const;
    void SetLines(const Lines& lines);
    void Add(const std::u16string& line);
    void Clear() { SetText(u""); }
    HBRUSH CtlColor(HDC dc) override;

  protected:
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
};

}  // namespace wksbind::ui
