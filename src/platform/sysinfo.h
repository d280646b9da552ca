#pragma once
// Facts about the computer for the About window: the system's name, its
// physical memory and its swap space.

#include <QString>

namespace zx::platform {

struct MemoryFacts {
    qint64 physicalBytes = 0;   // installed physical memory
    qint64 swapTotalBytes = 0;  // 0: no swap space
    qint64 swapFreeBytes = 0;
    bool known = false;         // false when the kernel did not answer
};

// The distribution's pretty name ("Debian GNU/Linux 13 (trixie)"), else the
// kernel's name and release.
QString systemName();

MemoryFacts readMemoryFacts();

// Raises this process's soft limit of open files to its hard limit (called
// once at start; code that opens many files still holds a bounded number).
void raiseOpenFileLimit();

// Gives the memory freed since back to the system (every thread's heap),
// after a large listing or its facts were let go.
void releaseFreedMemory();
// Large blocks (a listing's entries and the buffers of its reading) get
// mappings of their own and go back to the system when freed, on every
// thread; the allocator does not raise that limit as it goes (once per
// process).
void returnLargeBlocksAtOnce();
// This process's resident memory now and at its peak, in bytes (0 when the
// kernel does not say).
qint64 residentBytes();
qint64 peakResidentBytes();

}  // namespace zx::platform
