#include "gateway/Rights.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "gateway/Apply.h"

namespace wksbind::gateway {
namespace {

// False only when the kernel says the effective set lacks CAP_NET_ADMIN; a
// kernel that would not tell is left to refuse the change itself.
bool MayAdministerTheNetwork() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0) return true;
    return (data[CAP_TO_INDEX(CAP_NET_ADMIN)].effective & CAP_TO_MASK(CAP_NET_ADMIN)) != 0;
}

}  // namespace

void RequireTheRightToChange(const std::string& interfaceName) {
    if (MayAdministerTheNetwork()) return;
    throw NotPermitted(
        {N_("%s: changing the neighbour table needs root or CAP_NET_ADMIN"), {interfaceName}});
}

}  // namespace wksbind::gateway
