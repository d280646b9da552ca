// The one directory walk: order, links, volumes, loops, deep trees, stops
// and what it reports, on trees made in a temporary directory.
#include "platform/treewalk.h"

#include "../fileops/dacoverride.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace zx::platform;

namespace {

struct Recorder : WalkVisitor {
    std::vector<std::string> events;   // "e:path", "leave:path", "skip-volume:path", ...
    QByteArray base;
    bool descendLinks = false;
    int stopAfter = -1;
    int entries = 0;

    std::string rel(const QByteArray& p) const
    {
        return p.startsWith(base) ? p.mid(base.size()).toStdString() : p.toStdString();
    }
    WalkStep entry(const WalkEntry& e) override
    {
        ++entries;
        if (stopAfter >= 0 && entries > stopAfter)
            return WalkStep::Stop;
        const char kinds[] = {'f', 'd', 'l', 'o'};
        events.push_back(std::string(1, kinds[int(e.type)]) + ":" + rel(e.path()));
        if (e.type == EntryType::Directory || (descendLinks && e.type == EntryType::Link))
            return WalkStep::Descend;
        return WalkStep::Continue;
    }
    void leave(int dirfd, const QByteArray& p, int) override
    {
        EXPECT_GE(dirfd, 0);
        events.push_back("leave:" + rel(p));
    }
    void unreadable(const QByteArray& p, int) override { events.push_back("unreadable:" + rel(p)); }
    void skipped(const QByteArray& p, SkipReason why) override
    {
        events.push_back((why == SkipReason::Loop ? "loop:" : "volume:") + rel(p));
    }
};

class TreeWalk : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QByteArray root;

    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        root = QFile::encodeName(tmp.path()) + "/t";
        ASSERT_EQ(::mkdir(root.constData(), 0755), 0);
    }
    void mkdir(const char* rel) { ASSERT_EQ(::mkdir(QByteArray(root + '/' + rel).constData(), 0755), 0) << rel; }
    void file(const char* rel)
    {
        const int fd = ::open(QByteArray(root + '/' + rel).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << rel;
        ::close(fd);
    }
    void link(const char* target, const char* rel) { ASSERT_EQ(::symlink(target, QByteArray(root + '/' + rel).constData()), 0); }

    std::vector<std::string> walk(WalkOptions o, Recorder& r)
    {
        r.base = root;
        walkTree(root, o, r);
        return r.events;
    }
};

bool contains(const std::vector<std::string>& v, const std::string& s)
{
    return std::find(v.begin(), v.end(), s) != v.end();
}

// Removes a chain of `depth` directories called `name` below dir (and the
// file at its end) through descriptors.
void removeChain(const QByteArray& dir, const std::string& name, int depth)
{
    std::vector<int> fds{::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    for (int i = 0; i < depth && fds.back() >= 0; ++i)
        fds.push_back(::openat(fds.back(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fds.back() >= 0)
        ::unlinkat(fds.back(), "leaf", 0);
    for (size_t i = fds.size() - 1; i > 0; --i) {
        ::close(fds[i]);
        ::unlinkat(fds[i - 1], name.c_str(), AT_REMOVEDIR);
    }
    ::close(fds[0]);
}

size_t indexOf(const std::vector<std::string>& v, const std::string& s)
{
    return size_t(std::find(v.begin(), v.end(), s) - v.begin());
}

}  // namespace

TEST_F(TreeWalk, OrderPreOrderOrEntriesFirst)
{
    mkdir("a");
    file("a/inner");
    file("z");
    Recorder pre;
    const auto p = walk({}, pre);
    // Pre-order: a's subtree comes right after its own entry.
    EXPECT_EQ(indexOf(p, "f:/a/inner"), indexOf(p, "d:/a") + 1);
    EXPECT_LT(indexOf(p, "leave:/a"), indexOf(p, "leave:"));
    EXPECT_EQ(p.back(), "leave:");

    Recorder first;
    WalkOptions o;
    o.entriesBeforeSubdirectories = true;
    const auto f = walk(o, first);
    // Both entries of the start before anything below a.
    EXPECT_LT(indexOf(f, "f:/z"), indexOf(f, "f:/a/inner"));
    EXPECT_LT(indexOf(f, "d:/a"), indexOf(f, "f:/a/inner"));
    EXPECT_EQ(f.size(), p.size());
}

TEST_F(TreeWalk, LinksAreEnteredOnlyWhenAskedAndLoopsEnd)
{
    mkdir("d");
    file("d/x");
    link("d", "tod");
    link("..", "d/up");   // leads back to the start
    link("nowhere", "dangling");

    Recorder plain;
    plain.descendLinks = true;   // asks, but the option is off
    const auto p = walk({}, plain);
    EXPECT_TRUE(contains(p, "l:/tod"));
    EXPECT_FALSE(contains(p, "f:/tod/x"));
    EXPECT_TRUE(contains(p, "f:/d/x"));

    Recorder follow;
    follow.descendLinks = true;
    WalkOptions o;
    o.followLinks = true;
    const auto f = walk(o, follow);
    // d is walked once: through whichever of d and tod comes first; the other
    // and the link back to the start are loops. The dangling link is no error.
    const bool viaD = contains(f, "f:/d/x");
    const bool viaLink = contains(f, "f:/tod/x");
    EXPECT_NE(viaD, viaLink);
    EXPECT_TRUE(contains(f, viaD ? "loop:/tod" : "loop:/d"));
    EXPECT_TRUE(contains(f, viaD ? "loop:/d/up" : "loop:/tod/up"));
    for (const std::string& e : f)
        EXPECT_EQ(e.rfind("unreadable:", 0), std::string::npos) << e;
}

TEST_F(TreeWalk, NamesThatAreNotUtf8ArePassedAsTheirBytes)
{
    mkdir("caf\xe9");
    file("caf\xe9/\xff\xfe");
    Recorder r;
    const auto e = walk({}, r);
    EXPECT_TRUE(contains(e, "d:/caf\xe9"));
    EXPECT_TRUE(contains(e, "f:/caf\xe9/\xff\xfe"));
}

TEST_F(TreeWalk, StopsAtOnceWhenTheVisitorOrTheFlagSaysSo)
{
    for (const char* d : {"a", "b", "c"}) {
        mkdir(d);
        for (const char* f : {"1", "2", "3"})
            file((std::string(d) + "/" + f).c_str());
    }
    Recorder r;
    r.stopAfter = 4;
    r.base = root;
    const WalkResult res = walkTree(root, {}, r);
    EXPECT_FALSE(res.completed);
    EXPECT_EQ(r.entries, 5);
    // The directory being read when the walk stopped is not reported done.
    EXPECT_FALSE(contains(r.events, "leave:"));

    std::atomic<bool> stop{true};
    WalkOptions o;
    o.stop = &stop;
    Recorder none;
    EXPECT_FALSE(walkTree(root, o, none).completed);
    EXPECT_EQ(none.entries, 0);
}

TEST_F(TreeWalk, UnreadableDirectoriesAreReportedAndTheRestWalked)
{
    mkdir("closed");
    file("closed/secret");
    mkdir("open");
    file("open/f");
    ASSERT_EQ(::chmod(QByteArray(root + "/closed").constData(), 0), 0);
    ASSERT_TRUE(zx::test::setDacOverride(false));
    Recorder r;
    const auto e = walk({}, r);
    ASSERT_TRUE(zx::test::setDacOverride(true));
    ::chmod(QByteArray(root + "/closed").constData(), 0755);
    EXPECT_TRUE(contains(e, "unreadable:/closed"));
    EXPECT_FALSE(contains(e, "f:/closed/secret"));
    EXPECT_TRUE(contains(e, "f:/open/f"));

    Recorder missing;
    missing.base = root;
    const WalkResult res = walkTree(root + "/none", {}, missing);
    EXPECT_FALSE(res.startOpened);
    EXPECT_TRUE(contains(missing.events, "unreadable:/none"));
}

// Deeper than PATH_MAX, under an open-file limit below the depth: every
// directory is reached, and the number of open descriptors stays bounded.
TEST_F(TreeWalk, DeepTreesPastPathMaxUnderALowDescriptorLimit)
{
    const int depth = 400;
    const std::string name(40, 'n');
    int fd = ::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < depth; ++i) {
        ASSERT_EQ(::mkdirat(fd, name.c_str(), 0755), 0);
        const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        ASSERT_GE(next, 0);
        fd = next;
    }
    const int leaf = ::openat(fd, "leaf", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(leaf, 0);
    ::close(leaf);
    ::close(fd);

    struct Deep : WalkVisitor {
        int dirs = 0, files = 0, leaves = 0, maxDepth = 0;
        size_t longest = 0;
        std::vector<std::string> problems;
        WalkStep entry(const WalkEntry& e) override
        {
            maxDepth = std::max(maxDepth, e.depth);
            longest = std::max(longest, size_t(e.dirPath->size()));
            if (e.type == EntryType::Directory) {
                ++dirs;
                return WalkStep::Descend;
            }
            ++files;
            return WalkStep::Continue;
        }
        void leave(int dirfd, const QByteArray&, int) override { leaves += dirfd >= 0; }
        void unreadable(const QByteArray& p, int err) override
        {
            problems.push_back(p.right(30).toStdString() + ": " + strerror(err));
        }
    } v;
    struct rlimit old;
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
    struct rlimit low = old;
    low.rlim_cur = walkHeldDescriptors() + 20;   // the test's own files and the walk's bound
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    const WalkResult r = walkTree(root, {}, v);
    ::setrlimit(RLIMIT_NOFILE, &old);
    EXPECT_TRUE(r.completed);
    EXPECT_TRUE(v.problems.empty()) << v.problems.front();
    EXPECT_EQ(v.dirs, depth);
    EXPECT_EQ(v.files, 1);
    EXPECT_EQ(v.maxDepth, depth + 1);
    EXPECT_EQ(v.leaves, depth + 1);
    EXPECT_GT(v.longest, size_t(PATH_MAX));

    // QTemporaryDir removes by path, which cannot reach this far down.
    removeChain(root, name, depth);
}

// Mounts (as root only): a file system mounted below is not entered with
// sameVolume, and a bind mount of the start inside itself ends as a loop.
TEST_F(TreeWalk, OtherVolumesAndBindLoopsAreSkippedAndTold)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting needs root";
    mkdir("mnt");
    mkdir("bind");
    file("plain");
    if (::mount("zxtest", QByteArray(root + "/mnt").constData(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount tmpfs here";
    const int fd = ::open(QByteArray(root + "/mnt/onmount").constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ::close(fd);
    const bool bound = ::mount(root.constData(), QByteArray(root + "/bind").constData(), nullptr, MS_BIND, nullptr) == 0;

    Recorder same;
    const auto s = walk({}, same);
    Recorder any;
    WalkOptions o;
    o.sameVolume = false;
    const auto a = walk(o, any);
    ::umount2(QByteArray(root + "/mnt").constData(), MNT_DETACH);
    if (bound)
        ::umount2(QByteArray(root + "/bind").constData(), MNT_DETACH);

    EXPECT_TRUE(contains(s, "volume:/mnt"));
    EXPECT_FALSE(contains(s, "f:/mnt/onmount"));
    EXPECT_TRUE(contains(a, "f:/mnt/onmount"));
    if (bound) {
        EXPECT_TRUE(contains(s, "loop:/bind"));
        EXPECT_FALSE(contains(s, "f:/bind/plain"));
    }
}

// A walk can start at a directory inside an open one (never through a link
// there), and can give each directory's entries in the byte order of their
// names, the order a sequential copy asks its questions in.
TEST_F(TreeWalk, StartsInsideAnOpenDirectoryAndSortsWhenAsked)
{
    mkdir("top");
    for (const char* n : {"top/b", "top/a", "top/C", "top/\xc3\xa9", "top/a0"})
        file(n);
    mkdir("top/m");
    file("top/m/z");
    file("top/m/y");
    link("top", "via");
    const int fd = ::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    Recorder r;
    r.base = root;
    WalkOptions o;
    o.sortNames = true;
    const WalkResult res = walkTree(fd, "top", root + "/top", o, r);
    EXPECT_TRUE(res.startOpened);
    EXPECT_EQ(r.events, std::vector<std::string>({"f:/top/C", "f:/top/a", "f:/top/a0", "f:/top/b", "d:/top/m",
                                                  "f:/top/m/y", "f:/top/m/z", "leave:/top/m", "f:/top/\xc3\xa9",
                                                  "leave:/top"}));
    // The start is not reached through a link.
    Recorder viaLink;
    viaLink.base = root;
    EXPECT_FALSE(walkTree(fd, "via", root + "/via", o, viaLink).startOpened);
    EXPECT_EQ(viaLink.events, std::vector<std::string>({"unreadable:/via"}));
    ::close(fd);
}
