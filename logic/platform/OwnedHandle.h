// A host's open file (a POSIX descriptor, a Windows handle), closed when it
// goes unless closed or handed on before. `Kind` says what stands for none
// and how one is closed.
#pragma once

namespace wksbind::platform {

template <typename Kind>
class OwnedHandle {
  public:
    using Handle = typename Kind::Handle;

    explicit OwnedHandle(Handle handle) : handle_(handle) {}
    ~OwnedHandle() { Close(); }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;

    Handle get() const { return handle_; }
    bool IsOpen() const { return handle_ != Kind::None(); }
    // Holds `handle` from now on, in place of none.
    void Take(Handle handle) {
        Close();
        handle_ = handle;
    }
    // Hands the handle on: it is no longer closed here.
    Handle Release() {
        const Handle handle = handle_;
        handle_ = Kind::None();
        return handle;
    }
    // False when closing reports a failure (a write that did not reach the disk).
    bool Close() {
        if (handle_ == Kind::None()) return true;
        const bool closed = Kind::Close(handle_);
        handle_ = Kind::None();
        return closed;
    }

  private:
    Handle handle_;
};

}  // namespace wksbind::platform
