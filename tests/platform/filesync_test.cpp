// Renaming without replacing, on file systems that can refuse to replace and
// on those that cannot (renameat2 answering EINVAL).
#include "platform/filesync.h"

#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

using namespace zx::platform;

namespace {

// ASSERT in a void helper returns from the helper only; the test continues.
void write(int dir, const char* name, const char* text)
{
    const int fd = ::openat(dir, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, text, strlen(text)), ssize_t(strlen(text)));
    ::close(fd);
}

// Missing files read as "(none)" so absence is comparable as a string. At most 64 bytes are read,
// and a failed read is clamped to an empty string.
std::string read(int dir, const char* name)
{
    const int fd = ::openat(dir, name, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "(none)";
    char buf[64];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    return std::string(buf, size_t(std::max<ssize_t>(n, 0)));
}

}  // namespace

TEST(RenameNoReplace, NeverReplacesWhetherOrNotTheFileSystemCanRefuse)
{
    for (const bool canRefuse : {true, false}) {
        SCOPED_TRACE(canRefuse ? "renameat2 refuses" : "renameat2 answers EINVAL");
        QTemporaryDir tmp;
        const int dir = ::open(QFile::encodeName(tmp.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(dir, 0);
        write(dir, "a", "A");
        write(dir, "b", "B");
        int renames = 0;
        // Counts every rename attempt. With canRefuse false, any call with flags fails with
        // EINVAL, so renameNoReplaceWith has to manage without a refusing rename.
        auto rename = [&](int fd, const char* f, int td, const char* t, unsigned flags) {
            ++renames;
            if (!canRefuse && flags != 0) {
                errno = EINVAL;
                return -1;
            }
            return ::renameat2(fd, f, td, t, flags);
        };
        // Links are not followed, so a link at the target counts as taken.
        auto lstat = [](int d, const char* n, struct stat* st) { return ::fstatat(d, n, st, AT_SYMLINK_NOFOLLOW); };

        errno = 0;
        EXPECT_EQ(renameNoReplaceWith(rename, lstat, dir, "a", dir, "b"), -1);
        EXPECT_EQ(errno, EEXIST);
        EXPECT_EQ(read(dir, "a"), "A");
        EXPECT_EQ(read(dir, "b"), "B");

        EXPECT_EQ(renameNoReplaceWith(rename, lstat, dir, "a", dir, "c"), 0);
        EXPECT_EQ(read(dir, "a"), "(none)");
        EXPECT_EQ(read(dir, "c"), "A");
        // Expected is two when each call renames once, and three when the flagged attempts fail
        // with EINVAL. An unflagged rename onto b would replace it, so only one unflagged rename
        // can be in that three: the one that moves a to c.
        EXPECT_EQ(renames, canRefuse ? 2 : 3);
        ::close(dir);
    }
}
