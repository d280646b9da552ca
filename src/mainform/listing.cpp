// Reading a directory into panel entries (see listing.h).
#include "mainform/listing.h"

#include "mainform/panelmodel.h"
#include "platform/dirlist.h"
#include "platform/filenames.h"

#include <QHash>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <numeric>
#include <string>
#include <dirent.h>
#include <sys/stat.h>

namespace zx {

QString displayName(const QString& real, bool showCase)
{
    const QString shown = platform::displayFileName(real);
    return showCase ? shown : shown.toLower();
}

QString Entry::name() const
{
    if (!real.onHeap())   // Latin-1 text holds no escaped bytes
        return lowerCase ? real.toString().toLower() : real.toString();
    return displayName(real.toString(), !lowerCase);
}

bool Entry::nameIs(const QString& n, bool exact) const
{
    if (!real.onHeap()) {
        // Lower-casing Latin-1 keeps its length.
        if (real.size() != n.size())
            return false;
        if (!exact)
            return QAnyStringView::compare(real.view(), n, Qt::CaseInsensitive) == 0;
        if (!lowerCase)
            return real == n;
    }
    const QString shown = name();
    return exact ? shown == n : shown.compare(n, Qt::CaseInsensitive) == 0;
}

QString nameOrderKey(const QString& displayName, bool showCase)
{
    return showCase ? displayName.toUpper() : displayName;
}

int compareNameOrder(const Entry& a, const Entry& b, bool showCase)
{
    const QLatin1StringView x = a.real.latin1(), y = b.real.latin1();
    if (x.size() == a.real.size() && y.size() == b.real.size()) {
        const qsizetype n = std::min(x.size(), y.size());
        bool ascii = true;
        for (qsizetype i = 0; i < n && ascii; ++i) {
            auto cx = static_cast<unsigned char>(x.data()[i]), cy = static_cast<unsigned char>(y.data()[i]);
            if (cx >= 0x80 || cy >= 0x80) {
                ascii = false;
                break;
            }
            if (showCase) {
                cx = cx >= 'a' && cx <= 'z' ? cx - 32 : cx;
                cy = cy >= 'a' && cy <= 'z' ? cy - 32 : cy;
            } else {
                cx = cx >= 'A' && cx <= 'Z' ? cx + 32 : cx;
                cy = cy >= 'A' && cy <= 'Z' ? cy + 32 : cy;
            }
            if (cx != cy)
                return cx < cy ? -1 : 1;
        }
        if (ascii)
            return x.size() == y.size() ? 0 : (x.size() < y.size() ? -1 : 1);
    }
    return QStringView(nameOrderKey(a.name(), showCase)).compare(nameOrderKey(b.name(), showCase));
}

namespace {

// The type picture by the three characters after each dot of the name; the
// first rule that matches wins, wherever its dot is.
template <class Text>
TypePicture pictureOf(const Text& name)
{
    enum : unsigned { Exe = 1, Bat = 2, Txt = 4, Doc = 8, Bmp = 16, Rtf = 32, Hlp = 64, Chm = 128, Dll = 256 };
    static const struct {
        const char* ext;
        unsigned bit;
    } known[] = {{"EXE", Exe}, {"BAT", Bat}, {"TXT", Txt}, {"DOC", Doc}, {"BMP", Bmp},
                 {"RTF", Rtf}, {"HLP", Hlp}, {"CHM", Chm}, {"DLL", Dll}};
    unsigned found = 0;
    const qsizetype n = name.size();
    for (qsizetype i = 0; i + 3 < n; ++i) {
        if (name.at(i).unicode() != '.')
            continue;
        char c[3];
        bool ascii = true;
        for (int k = 0; k < 3; ++k) {
            const char16_t u = name.at(i + 1 + k).unicode();
            ascii = ascii && u < 0x80;
            c[k] = u >= 'a' && u <= 'z' ? char(u - 32) : char(u);
        }
        if (!ascii)
            continue;
        for (const auto& k : known)
            if (c[0] == k.ext[0] && c[1] == k.ext[1] && c[2] == k.ext[2])
                found |= k.bit;
    }
    if (found & Exe)
        return TypePicture::Exe;
    if (found & Bat)
        return TypePicture::Bat;
    if (found & (Txt | Doc))
        return TypePicture::Txt;
    if (found & Bmp)
        return TypePicture::Bmp;
    if (found & Rtf)
        return TypePicture::Rtf;
    if (found & (Hlp | Chm))
        return TypePicture::Hlp;
    if (found & Dll)
        return TypePicture::Dll;
    return TypePicture::Other;
}

}  // namespace

TypePicture typePictureFor(const QString& name)
{
    return pictureOf(name);
}

namespace {

// Sorts one group in place into name order. Entries whose keys are equal
// end up with the one found later in front, as inserting each new name in
// front of an equal one does.
// Puts v[begin, end) into the order idx gives (position i takes the entry
// at begin + idx[i]), in place: one entry is held aside per cycle, never a
// second copy of the group. idx is used up.
void permute(QVector<Entry>& v, qsizetype begin, std::vector<qsizetype>& idx)
{
    Entry* d = v.data() + begin;
    const qsizetype n = qsizetype(idx.size());
    for (qsizetype i = 0; i < n; ++i) {
        if (idx[size_t(i)] == i)
            continue;
        Entry held = std::move(d[i]);
        qsizetype j = i;
        for (;;) {
            const qsizetype k = idx[size_t(j)];
            idx[size_t(j)] = j;
            if (k == i) {
                d[j] = std::move(held);
                break;
            }
            d[j] = std::move(d[k]);
            j = k;
        }
    }
}

// sortGroup for names that are all ASCII: compared as bytes (the same order
// as comparing UTF-16 units). False when some name is not ASCII.
bool sortAsciiGroup(QVector<Entry>& v, qsizetype begin, qsizetype end, bool showCase)
{
    const qsizetype n = end - begin;
    for (qsizetype i = begin; i < end; ++i) {
        const QLatin1StringView s = v.at(i).real.latin1();
        if (s.size() != v.at(i).real.size())
            return false;
        for (char c : s)
            if (static_cast<unsigned char>(c) >= 0x80)
                return false;
    }
    // The first 16 bytes of the folded name, big-endian, decide most
    // comparisons (names hold no NUL, so a shorter name padded with zeros
    // sorts first); longer names that agree there are compared from the
    // entries themselves. The keys are sorted, each carrying its entry's
    // index: 20 bytes an entry while sorting.
    const auto fold = [showCase](char c) {
        if (showCase && c >= 'a' && c <= 'z')
            return char(c - 32);
        if (!showCase && c >= 'A' && c <= 'Z')
            return char(c + 32);
        return c;
    };
#pragma pack(push, 4)
    struct Key {
        quint64 p0, p1;
        quint32 index;
    };
#pragma pack(pop)
    const Entry* base = v.constData() + begin;
    std::vector<Key> keys(static_cast<size_t>(n));
    auto cmp = [&](const Key& a, const Key& b) {
        if (a.p0 != b.p0)
            return a.p0 < b.p0 ? -1 : 1;
        if (a.p1 != b.p1)
            return a.p1 < b.p1 ? -1 : 1;
        const QLatin1StringView x = base[a.index].real.latin1(), y = base[b.index].real.latin1();
        const qsizetype m = std::min(x.size(), y.size());
        for (qsizetype k = 16; k < m; ++k) {
            const auto cx = static_cast<unsigned char>(fold(x.data()[k]));
            const auto cy = static_cast<unsigned char>(fold(y.data()[k]));
            if (cx != cy)
                return cx < cy ? -1 : 1;
        }
        return x.size() == y.size() ? 0 : (x.size() < y.size() ? -1 : 1);
    };
    bool sorted = true;
    for (qsizetype i = 0; i < n; ++i) {
        const QLatin1StringView s = base[i].real.latin1();
        quint64 p[2] = {0, 0};
        for (qsizetype k = 0; k < s.size() && k < 16; ++k)
            p[k / 8] |= quint64(static_cast<unsigned char>(fold(s.data()[k]))) << (56 - 8 * (k % 8));
        keys[size_t(i)] = {p[0], p[1], quint32(i)};
        if (i > 0 && cmp(keys[size_t(i - 1)], keys[size_t(i)]) >= 0)
            sorted = false;
    }
    if (sorted)
        return true;
    std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
        const int c = cmp(a, b);
        return c != 0 ? c < 0 : a.index > b.index;   // equal names: the later one first
    });
    std::vector<qsizetype> idx(static_cast<size_t>(n));
    for (qsizetype i = 0; i < n; ++i)
        idx[size_t(i)] = keys[size_t(i)].index;
    std::vector<Key>().swap(keys);   // gone before the entries move
    permute(v, begin, idx);
    return true;
}

void sortGroup(QVector<Entry>& v, qsizetype begin, qsizetype end, bool showCase)
{
    const qsizetype n = end - begin;
    if (n < 2)
        return;
    if (sortAsciiGroup(v, begin, end, showCase))
        return;
    std::vector<QString> keys;
    keys.reserve(size_t(n));
    bool sorted = true;
    for (qsizetype i = begin; i < end; ++i) {
        keys.push_back(nameOrderKey(v[i].name(), showCase));
        if (i > begin && !(keys[size_t(i - begin - 1)] < keys.back()))
            sorted = false;
    }
    if (sorted)
        return;
    std::vector<qsizetype> idx(static_cast<size_t>(n));
    std::iota(idx.begin(), idx.end(), 0);
    std::sort(idx.begin(), idx.end(), [&keys](qsizetype a, qsizetype b) {
        const int c = QStringView(keys[size_t(a)]).compare(QStringView(keys[size_t(b)]));
        if (c != 0)
            return c < 0;
        return a > b;   // equal names: the later one first
    });
    std::vector<QString>().swap(keys);
    permute(v, begin, idx);
}

}  // namespace

namespace {

template <class Facts>
void takeDetails(Entry& e, const Facts& r)
{
    e.size = r.size;
    e.lastwrite = r.mtimeMs;
    e.attr = r.attr;
    e.detailsKnown = true;
}

}  // namespace

void sortByName(QVector<Entry>& entries, qsizetype begin, qsizetype end, bool showCase)
{
    sortGroup(entries, begin, end, showCase);
}

Entry entryFromRaw(const platform::RawEntry& r, bool showCase)
{
    Entry e;
    e.setName(r.name, showCase);
    e.size = r.size;
    e.lastwrite = r.mtimeMs;
    e.attr = r.attr;
    e.isdir = r.isdir;
    e.detailsKnown = r.detailed;
    if (r.isdir)
        e.typebitmap = r.name == QLatin1String("..") ? TypePicture::UpDir : TypePicture::Dir;
    else
        e.typebitmap = typePictureFor(r.name);
    return e;
}

namespace {
std::atomic<quint64> readCount{0};
}  // namespace

quint64 directoriesRead()
{
    return readCount.load(std::memory_order_relaxed);
}

Listing listDirectory(const QString& dir, const ListOptions& opt)
{
    readCount.fetch_add(1, std::memory_order_relaxed);
    Listing out;
    std::vector<platform::RawEntry> raw;
    const bool namesFirst = opt.namesFirstFrom >= 0;
    if (namesFirst) {
        // Entries made straight from the names' bytes: ASCII names need no
        // string of their own. Directories, then files, in the file
        // system's order.
        // Files go straight into the listing's block; the directories
        // (mostly few) are put in front of them at the end.
        QVector<Entry> dirs;
        QVector<Entry>& files = out.entries;
        dirs.reserve(64);
        files.reserve(1024);
        out.error = platform::readNames(dir, [&](platform::ListedName& n) {
            if (n.looked) {
                platform::RawEntry& r = *n.looked;
                if (r.name == QLatin1String(".") || ((r.attr & platform::AttrHidden) && !opt.showHidden))
                    return;
                (r.isdir ? dirs : files).append(entryFromRaw(r, opt.showCase));
                return;
            }
            const QLatin1StringView bytes(n.bytes, n.size);
            if (bytes == QLatin1StringView("."))
                return;
            const bool up = bytes == QLatin1StringView("..");
            const bool hidden = n.size > 1 && n.bytes[0] == '.' && !up;
            if (hidden && !opt.showHidden)
                return;
            bool ascii = true;
            for (qsizetype i = 0; i < n.size && ascii; ++i)
                ascii = static_cast<unsigned char>(n.bytes[i]) < 0x80;
            Entry e;
            if (ascii)
                e.real = EntryName(bytes);
            else
                e.real = platform::decodeFileName(QByteArray::fromRawData(n.bytes, n.size));
            e.lowerCase = !opt.showCase;
            e.isdir = n.isdir;
            e.detailsKnown = false;
            e.attr = (n.isdir ? quint32(platform::AttrDirectory) : 0) | (hidden ? quint32(platform::AttrHidden) : 0);
            if (n.isdir)
                e.typebitmap = up ? TypePicture::UpDir : TypePicture::Dir;
            else
                e.typebitmap = ascii ? pictureOf(bytes) : typePictureFor(e.realName());
            (n.isdir ? dirs : files).append(std::move(e));
        });
        if (out.error != 0)
            return out;
        // The directories go at the end and are rotated to the front: the
        // block only ever grows in place (a large one is remapped, not
        // copied), and its unused tail is never touched, so it takes no
        // memory. Reserving or squeezing would copy the whole block.
        out.dircount = int(dirs.size());
        const qsizetype nfiles = files.size();
        for (Entry& e : dirs)
            files.append(std::move(e));
        dirs = QVector<Entry>();
        std::rotate(files.begin(), files.begin() + nfiles, files.end());
    } else {
        out.error = platform::readDirectory(dir, raw);
        if (out.error != 0)
            return out;
    }

    out.entries.reserve(out.entries.size() + qsizetype(raw.size()));
    // Directory pass, then file pass, in the file system's order.
    for (int pass = 0; pass < 2 && !namesFirst; ++pass) {
        for (platform::RawEntry& r : raw) {
            if (r.isdir != (pass == 0))
                continue;
            if (r.name == QLatin1String("."))
                continue;
            if ((r.attr & platform::AttrHidden) && !opt.showHidden)
                continue;
            out.entries.append(entryFromRaw(r, opt.showCase));
        }
        if (pass == 0)
            out.dircount = int(out.entries.size());
    }
    if (opt.nameOrder) {
        sortGroup(out.entries, 0, out.dircount, opt.showCase);
        sortGroup(out.entries, out.dircount, out.entries.size(), opt.showCase);
    }
    if (!namesFirst)
        return out;

    // The rows shown first get their facts now, the rest later; a small
    // directory gets every fact now.
    const qsizetype n = out.entries.size();
    const bool small = n < opt.namesFirstFrom;
    const qsizetype first = small ? 0 : std::clamp<qsizetype>(opt.firstRow, 0, n);
    const qsizetype last = small ? n : std::clamp<qsizetype>(qsizetype(opt.firstRow) + opt.rows, first, n);
    // The names whose facts are still to be read, as their bytes on disk.
    const auto addMissing = [](platform::FactsToRead& to, const Entry& e) {
        const QLatin1StringView inside = e.real.latin1();
        bool ascii = inside.size() == e.real.size();
        for (qsizetype i = 0; ascii && i < inside.size(); ++i)
            ascii = static_cast<unsigned char>(inside.data()[i]) < 0x80;
        if (ascii) {
            to.add(inside.data(), inside.size(), e.isdir);
        } else {
            const QByteArray bytes = platform::encodeFileName(e.realName());
            to.add(bytes.constData(), bytes.size(), e.isdir);
        }
    };
    platform::FactsToRead seen;
    for (qsizetype i = first; i < last; ++i)
        if (!out.entries[i].detailsKnown)
            addMissing(seen, out.entries[i]);
    if (!seen.empty() && platform::readDetails(dir, seen, 0, seen.size()) == 0) {
        size_t j = 0;
        for (qsizetype i = first; i < last && j < seen.size(); ++i) {
            Entry& e = out.entries[i];
            if (e.detailsKnown)
                continue;
            if (seen.items[j].detailed)
                takeDetails(e, seen.items[j]);
            ++j;
        }
    }
    qsizetype missing = 0, bytes = 0;
    for (const Entry& e : std::as_const(out.entries))
        if (!e.detailsKnown) {
            ++missing;
            bytes += e.real.size() + 1;
        }
    out.missingDetails.items.reserve(size_t(missing));
    out.missingDetails.names.reserve(bytes + bytes / 8);
    for (const Entry& e : std::as_const(out.entries))
        if (!e.detailsKnown)
            addMissing(out.missingDetails, e);
    return out;
}

int readMissingDetails(const QString& dir, platform::FactsToRead& missing)
{
    return platform::readDetails(dir, missing, 0, missing.size());
}

namespace {

// Whether an entry is the one of a name read from disk (its bytes).
bool sameName(const Entry& e, const char* bytes)
{
    const qsizetype n = qsizetype(std::strlen(bytes));
    bool ascii = true;
    for (qsizetype i = 0; ascii && i < n; ++i)
        ascii = static_cast<unsigned char>(bytes[i]) < 0x80;
    if (ascii)
        return e.real == QLatin1StringView(bytes, n);
    return e.real == platform::decodeFileName(QByteArray::fromRawData(bytes, n));
}

}  // namespace

int applyDetails(PanelModel& m, const platform::FactsToRead& facts)
{
    int filled = 0;
    // Mostly the entries are as the listing left them: the facts come in the
    // same order as the entries that lack them.
    size_t j = 0;
    int i = 0;
    for (; i < m.count() && j < facts.size(); ++i) {
        if (m.entries.at(i).detailsKnown)
            continue;
        const platform::FactsToRead::Item& f = facts.items[j];
        if (m.entries.at(i).isdir != f.isdir || !sameName(m.entries.at(i), facts.name(j)))
            break;   // changed meanwhile: look the rest up by name
        if (f.detailed) {
            takeDetails(m.entries[i], f);
            ++filled;
        }
        ++j;
    }
    if (i >= m.count() || j >= facts.size())
        return filled;
    QHash<QString, size_t> byName;
    byName.reserve(qsizetype(facts.size() - j));
    for (size_t k = j; k < facts.size(); ++k)
        if (facts.items[k].detailed)
            byName.insert(facts.decodedName(k), k);
    for (; i < m.count(); ++i) {
        if (m.entries.at(i).detailsKnown)
            continue;
        const auto it = byName.constFind(m.entries.at(i).realName());
        if (it == byName.cend() || facts.items[*it].isdir != m.entries.at(i).isdir)
            continue;
        takeDetails(m.entries[i], facts.items[*it]);
        ++filled;
    }
    return filled;
}

Entry placeholderEntry()
{
    Entry dot;
    dot.setName(QStringLiteral("."), true);
    dot.isdir = true;
    dot.attr = platform::AttrDirectory;
    dot.typebitmap = TypePicture::Dir;
    return dot;
}

DirStamp dirStamp(const QString& dir)
{
    DirStamp out;
    const QByteArray path = platform::encodeFileName(dir);
    struct stat st {};
    if (::stat(path.constData(), &st) != 0)
        return out;
    DIR* d = ::opendir(path.constData());
    if (!d)
        return out;
    while (const dirent* e = ::readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            ++out.entries;
    ::closedir(d);
    out.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    out.ctimeNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    out.ok = true;
    return out;
}

}  // namespace zx
