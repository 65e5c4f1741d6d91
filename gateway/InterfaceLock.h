// One keeper per interface: a lock on /run/wksbind/IFACE.lock that the
// kernel drops when its holder ends, however it ends. The file names the
// holder's file, so that a run that is refused can say who holds it.
#pragma once

#include <functional>
#include <string>

#include "gateway/Descriptor.h"

namespace wksbind::gateway {

constexpr char kLockFolder[] = "/run/wksbind";

// What the holder does with the interface's table.
enum class Holding {
    Keeping,  // --watch: until it ends
    Once,     // --apply or --remove: for a moment
};

class InterfaceLock {
  public:
    // Takes the lock of `interfaceName` in `folder` (made with mode 0755 when
    // missing) for `path`, the file of the bindings (empty for --remove).
    // Waits while a run Once holds it, unless `giveUp` says to stop waiting
    // (the lock is then not Held); raises GatewayFailure naming the process
    // and its file at once when a keeper holds it, or when the lock cannot be
    // taken.
    InterfaceLock(const std::string& folder, const std::string& interfaceName, Holding holding,
                  const std::string& path, const std::function<bool()>& giveUp = nullptr);
    InterfaceLock(const InterfaceLock&) = delete;
    InterfaceLock& operator=(const InterfaceLock&) = delete;

    bool Held() const { return held_; }

  private:
    Descriptor fd_;  // its closing drops the lock
    bool held_ = false;
};

}  // namespace wksbind::gateway
