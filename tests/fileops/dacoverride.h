#pragma once
// Root reads every directory whatever its permissions say. Switching the two
// capabilities that allow it off (for the calling thread and the threads it
// starts afterwards) lets a test running as root meet an unreadable
// directory; switching them on again restores the thread.

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zx::test {

inline bool setDacOverride(bool on)
{
    if (geteuid() != 0)
        return true;
    __user_cap_header_struct h{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct d[2] = {};
    if (syscall(SYS_capget, &h, d) != 0)
        return false;
    const unsigned mask = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
    if (on)
        d[0].effective |= mask & d[0].permitted;
    else
        d[0].effective &= ~mask;
    return syscall(SYS_capset, &h, d) == 0;
}

}  // namespace zx::test
