/*
 * Counts failures in a row and derives the next pause from that count.
 */
#include "gateway/RepairRetry.h"

#include <algorithm>

namespace wksbind::gateway {

std::chrono::milliseconds RepairRetry::Failed() {
    std::chrono::milliseconds pause = kFirstPause;
    // The sixth failure gives 3200 ms; the seventh reaches 6400, cut to 5000 below.
    for (int i = 0; i < failures_ && pause < kLongestPause; ++i) pause *= 2;
    ++failures_;
    return std::min(pause, kLongestPause);
}

bool RepairRetry::Held() {
    const bool ended = failures_ > 0;
    failures_ = 0;
    return ended;
}

}  // namespace wksbind::gateway
