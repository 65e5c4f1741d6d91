// --apply, --watch and --remove (Linux): the workstation file's bindings kept
// in a gateway's neighbour table.
#pragma once

#include <functional>
#include <vector>

#include "cli/BindingChecks.h"
#include "cli/Cli.h"
#include "cli/CommandLine.h"

namespace wksbind::cli {

// Reads the workstation file's bindings (raises Failure when it cannot).
using BindingReader = std::function<std::vector<Binding>()>;

// --apply IFACE [--watch]: the exit status.
int ApplyToGateway(const Options& options, const BindingReader& read, Console& console);

// --remove IFACE: the exit status.
int RemoveFromGateway(const Options& options, Console& console);

}  // namespace wksbind::cli
