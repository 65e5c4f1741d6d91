// A file descriptor that its owner closes when it goes.
#pragma once

#include <unistd.h>

namespace wksbind::gateway {

class Descriptor {
  public:
    // `fd`: an open descriptor, or -1 for none.
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { Reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int Get() const { return fd_; }

    // Closes the descriptor held, if any, and holds `fd` instead.
    void Reset(int fd = -1) {
        if (fd_ >= 0) close(fd_);
        fd_ = fd;
    }

  private:
    int fd_;
};

}  // namespace wksbind::gateway
