// --apply, --watch and --remove (Linux): the workstation file's bindings kept
// in a gateway's neighbour table.
#pragma once

#include <functional>
#include <vector>

#include "cli/BindingChecks.h"
#include "cli/Cli.h"
#include "cli/CommandLine.h"
#include "gateway/Phrase.h"

namespace wksbind::cli {

// Reads the workstation file's bindings (raises Failure when it cannot).
using BindingReader = std::function<BindingTable()>;

// --apply IFACE [--watch]: the exit status.
int ApplyToGateway(const Options& options, const BindingReader& read, Console& console);

// A line of the gateway's in the chosen language.
std::u16string Shown(const gateway::Phrase& phrase);

// --remove IFACE: the exit status.
int RemoveFromGateway(const Options& options, Console& console);

}  // namespace wksbind::cli
