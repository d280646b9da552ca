// The system's name, memory and swap from the kernel (sysinfo(2)).
#include "platform/sysinfo.h"

#include <malloc.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QSysInfo>
#include <sys/resource.h>
#include <sys/sysinfo.h>

namespace zx::platform {

QString systemName()
{
    const QString pretty = QSysInfo::prettyProductName();
    if (!pretty.isEmpty() && pretty != QLatin1String("unknown"))
        return pretty;
    return QSysInfo::kernelType() + QLatin1Char(' ') + QSysInfo::kernelVersion();
}

MemoryFacts readMemoryFacts()
{
    MemoryFacts m;
    struct sysinfo si {};
    if (::sysinfo(&si) != 0)
        return m;
    const qint64 unit = si.mem_unit ? qint64(si.mem_unit) : 1;
    m.physicalBytes = qint64(si.totalram) * unit;
    m.swapTotalBytes = qint64(si.totalswap) * unit;
    m.swapFreeBytes = qint64(si.freeswap) * unit;
    m.known = true;
    return m;
}

void raiseOpenFileLimit()
{
    struct rlimit l;
    if (::getrlimit(RLIMIT_NOFILE, &l) == 0 && l.rlim_cur < l.rlim_max) {
        l.rlim_cur = l.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &l);
    }
}

}  // namespace zx::platform

namespace zx::platform {

void releaseFreedMemory()
{
    malloc_trim(0);
}

void returnLargeBlocksAtOnce()
{
    static const bool done = [] {
        // Fixed values stop the allocator's own raising of both limits
        // after a large block is freed (which keeps later large blocks in
        // the heaps of the listing threads, resident after they are freed).
        mallopt(M_MMAP_THRESHOLD, 128 * 1024);
        mallopt(M_TRIM_THRESHOLD, 512 * 1024);
        return true;
    }();
    (void)done;
}

namespace {
qint64 statusField(const char* field)
{
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return 0;
    char line[256];
    qint64 kb = 0;
    const size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, n) == 0) {
            kb = std::atoll(line + n);
            break;
        }
    std::fclose(f);
    return kb * 1024;
}
}  // namespace

qint64 residentBytes()
{
    return statusField("VmRSS:");
}

qint64 peakResidentBytes()
{
    return statusField("VmHWM:");
}

}  // namespace zx::platform
