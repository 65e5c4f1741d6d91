/*
 * Blocks the ending signals so that they stay pending, where a later check sees them without
 * taking them.
 */
#include "gateway/Signals.h"

#include <initializer_list>

namespace wksbind::gateway {

sigset_t HoldSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    for (int signal : {SIGHUP, SIGTERM, SIGINT}) sigaddset(&signals, signal);
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    signal(SIGPIPE, SIG_IGN);
    return signals;
}

// A pending SIGHUP does not count, and a failed sigpending reads as no stop.
bool StopWaits() {
    sigset_t waiting;
    if (sigpending(&waiting) != 0) return false;
    return sigismember(&waiting, SIGTERM) == 1 || sigismember(&waiting, SIGINT) == 1;
}

}  // namespace wksbind::gateway
