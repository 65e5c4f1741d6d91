// The signals of a --watch run, held from its first line: SIGHUP, SIGTERM
// and SIGINT blocked, so that none ends the run or is lost while it starts
// (waiting for the interface's lock, reading the file) before the keeper
// takes them through a descriptor (Watch.h); SIGPIPE ignored.
#pragma once

#include <signal.h>

namespace wksbind::gateway {

// Blocks SIGHUP, SIGTERM and SIGINT and ignores SIGPIPE; the set blocked.
sigset_t HoldSignals();

// Whether a SIGTERM or SIGINT came and waits to be taken.
bool StopWaits();

}  // namespace wksbind::gateway
