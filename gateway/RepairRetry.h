// A repair the kernel refuses for a while (EBUSY, ENOBUFS, ENODEV while an
// interface is made again) is tried again after a pause that doubles up to a
// few seconds, until one holds. The journal hears of the first failure of a
// run and of the repair that ends it, not of every try.
#pragma once

#include <chrono>

namespace wksbind::gateway {

class RepairRetry {
  public:
    static constexpr std::chrono::milliseconds kFirstPause{100};
    static constexpr std::chrono::milliseconds kLongestPause{5000};

    // A repair failed: the pause before the next try.
    std::chrono::milliseconds Failed();
    // The failure just counted began a run of them: it is to be said.
    bool FirstOfARun() const { return failures_ == 1; }
    // A repair held; true when it ended a run of failures (to be said).
    bool Held();

  private:
    int failures_ = 0;
};

}  // namespace wksbind::gateway
