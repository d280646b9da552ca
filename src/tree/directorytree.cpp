// The directory tree in memory and its cache file (see directorytree.h).
#include "tree/directorytree.h"

#include <QCollator>
#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <cstring>

namespace zx {

namespace {
// A line made of only this byte ends loadFromBytes early, and anything after it is ignored.
constexpr char kEofMark = 26;
}

// ---------------------------------------------------------------------------
// Names in the file

bool DirectoryTree::isStorableName(const char* name, size_t len)
{
    // An empty name is refused. A name of spaces only is accepted, because encodeName turns those
    // spaces into '*'. A name whose first non-space character is '*' or a tab is refused: a
    // leading '*' would read back as a space, and a leading tab would read back as indentation. A
    // line break anywhere would split the line.
    if (len == 0)
        return false;
    size_t i = 0;
    while (i < len && name[i] == ' ')
        ++i;
    if (i == len)
        return true;   // spaces only: all become "*"
    if (name[i] == '*' || name[i] == '\t')
        return false;
    for (size_t k = i; k < len; ++k)
        if (name[k] == '\n' || name[k] == '\r')
            return false;
    return true;
}

bool DirectoryTree::isStorableName(const QString& name)
{
    // The UTF-8 bytes are checked because that is how the file stores names.
    const QByteArray b = name.toUtf8();
    return isStorableName(b.constData(), size_t(b.size()));
}

bool DirectoryTree::isLetterRoot(const char* text, size_t len)
{
    // Only exactly three bytes qualify: an uppercase ASCII letter, a colon and a slash, as in
    // "C:/". A lowercase letter is refused.
    return len == 3 && text[0] >= 'A' && text[0] <= 'Z' && text[1] == ':' && text[2] == '/';
}

bool DirectoryTree::isLetterRoot(const QString& text)
{
    const QByteArray b = text.toUtf8();
    return isLetterRoot(b.constData(), size_t(b.size()));
}

// Checks a line read from the file after its indentation has been removed. A top-level line must
// be a letter root or an absolute path of at most 4096 bytes. A nested line must be one component
// of at most 255 bytes with no '/'.
bool DirectoryTree::isNameLine(const char* text, size_t len, bool root)
{
    if (len == 0)
        return false;   // a blank or whitespace-only line holds no name
    if (root) {
        if (isLetterRoot(text, len))
            return true;
        if (len > 4096 || text[0] != '/')
            return false;
    } else if (len > 255 || std::memchr(text, '/', len)) {
        return false;
    }
    // Valid UTF-8 (the scan writes no other names), no line breaks.
    if (std::memchr(text, '\n', len) || std::memchr(text, '\r', len) || std::memchr(text, 0, len))
        return false;
    return isValidUtf8(text, len);
}

// Decodes each multi-byte sequence from its lead byte (two, three or four bytes in all). It
// refuses stray continuation bytes, truncated sequences, overlong forms (a value below the minimum
// for its length, such as C0 80), values above U+10FFFF and surrogates D800 to DFFF.
bool DirectoryTree::isValidUtf8(const char* text, size_t len)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    for (size_t i = 0; i < len;) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra;
        unsigned min, cp;
        if ((c & 0xE0) == 0xC0) { extra = 1; min = 0x80; cp = c & 0x1F; }
        else if ((c & 0xF0) == 0xE0) { extra = 2; min = 0x800; cp = c & 0x0F; }
        else if ((c & 0xF8) == 0xF0) { extra = 3; min = 0x10000; cp = c & 0x07; }
        else return false;
        // The sequence's last byte must lie before len. For example, with a two-byte lead at the
        // last position, i + 1 == len, so the sequence is truncated.
        if (i + size_t(extra) >= len)
            return false;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char cc = s[i + size_t(k)];
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += size_t(extra) + 1;
    }
    return true;
}

// Only leading spaces become '*', so "  a b" is written "**a b"; loadFromBytes turns leading '*'
// back into spaces.
QByteArray DirectoryTree::encodeName(const QString& name)
{
    QByteArray b = name.toUtf8();
    for (int i = 0; i < b.size() && b[i] == ' '; ++i)
        b[i] = '*';
    return b;
}

// ---------------------------------------------------------------------------
// Shape

void DirectoryTree::clear()
{
    nodes_.clear();
    top_.clear();
    index_.clear();
    byName_.clear();
    deadIndexEntries_ = 0;
    alive_ = 0;
    // revision_ changes with every change to the shape, so a holder of an earlier revision knows
    // its node ids may be stale.
    ++revision_;
}

DirectoryTree::NodeId DirectoryTree::appendNode(NodeId parent, const QString& text)
{
    // Node ids are indices into nodes_ and are handed out in order. Removed nodes stay in the
    // vector marked dead, so an id is never reused.
    const NodeId id = NodeId(nodes_.size());
    Node n;
    n.text = text;
    n.parent = parent;
    nodes_.push_back(std::move(n));
    if (parent == kNone)
        top_.push_back(id);
    else
        nodes_[size_t(parent)].children.push_back(id);
    ++alive_;
    indexAdd(id);
    ++revision_;
    return id;
}

int DirectoryTree::row(NodeId n) const
{
    // Finds the position among siblings by linear search. It gives -1 when n is not in its
    // parent's list, for example once it has been detached.
    const std::vector<NodeId>& sib = parent(n) == kNone ? top_ : children(parent(n));
    auto it = std::find(sib.begin(), sib.end(), n);
    return it == sib.end() ? -1 : int(it - sib.begin());
}

int DirectoryTree::depth(NodeId n) const
{
    // A top-level node has depth 0.
    int d = 0;
    while ((n = parent(n)) != kNone)
        ++d;
    return d;
}

QString DirectoryTree::joinPath(const QString& dir, const QString& name)
{
    // Avoids a double slash under a root: joinPath("/", "usr") gives "/usr", and joinPath("/usr",
    // "lib") gives "/usr/lib".
    if (dir.endsWith(QLatin1Char('/')))
        return dir + name;
    return dir + QLatin1Char('/') + name;
}

QString DirectoryTree::tvexpandname(NodeId n) const
{
    if (!isValid(n))
        return QString();
    // Collects n and its ancestors up to the top-level node, then joins their texts from the top
    // down. The top-level text is a whole path, so "b" under "a" under "/" yields "/a/b".
    std::vector<NodeId> chain;
    for (NodeId p = n; p != kNone; p = parent(p))
        chain.push_back(p);
    QString path = text(chain.back());
    for (auto it = chain.rbegin() + 1; it != chain.rend(); ++it)
        path = joinPath(path, text(*it));
    return path;
}

void DirectoryTree::sortAll()
{
    // Orders the top-level list and each live node's children by locale collation, computing every
    // sort key once. stable_sort keeps names that collate equal in their earlier order. Ids and
    // the search index are left untouched.
    QCollator collator;
    auto sortGroup = [&collator, this](std::vector<NodeId>& group) {
        if (group.size() < 2)
            return;
        std::vector<std::pair<QCollatorSortKey, NodeId>> keys;
        keys.reserve(group.size());
        for (NodeId id : group)
            keys.emplace_back(collator.sortKey(nodes_[size_t(id)].text), id);
        std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
            return a.first.compare(b.first) < 0;
        });
        for (size_t i = 0; i < group.size(); ++i)
            group[i] = keys[i].second;
    };
    sortGroup(top_);
    for (Node& n : nodes_)
        if (n.alive)
            sortGroup(n.children);
    ++revision_;
}

// ---------------------------------------------------------------------------
// The search index

void DirectoryTree::indexAdd(NodeId n)
{
    // Each entry holds the upper-cased name. byName_ lists each name's positions in ascending
    // order, because positions only grow as entries are appended.
    const int pos = int(index_.size());
    IndexEntry e;
    e.upper = nodes_[size_t(n)].text.toUpper();
    e.node = n;
    byName_[e.upper].push_back(pos);
    index_.push_back(std::move(e));
    nodes_[size_t(n)].indexPos = pos;
}

void DirectoryTree::indexRemove(NodeId n)
{
    // The entry stays in index_ as a tombstone (node kNone) so that other nodes' positions remain
    // valid; compactIndex drops tombstones later.
    const int pos = nodes_[size_t(n)].indexPos;
    if (pos < 0)
        return;
    IndexEntry& e = index_[size_t(pos)];
    auto it = byName_.find(e.upper);
    if (it != byName_.end()) {
        auto& v = it.value();
        v.erase(std::remove(v.begin(), v.end(), pos), v.end());
        if (v.empty())
            byName_.erase(it);
    }
    e.node = kNone;
    e.upper.clear();
    nodes_[size_t(n)].indexPos = -1;
    ++deadIndexEntries_;
}

void DirectoryTree::indexRename(NodeId n, const QString& newText)
{
    // The entry keeps its position, so search still returns it in insertion order; only its
    // byName_ bucket changes.
    const int pos = nodes_[size_t(n)].indexPos;
    if (pos < 0)
        return;
    IndexEntry& e = index_[size_t(pos)];
    auto it = byName_.find(e.upper);
    if (it != byName_.end()) {
        auto& v = it.value();
        v.erase(std::remove(v.begin(), v.end(), pos), v.end());
        if (v.empty())
            byName_.erase(it);
    }
    e.upper = newText.toUpper();
    auto& v = byName_[e.upper];
    v.insert(std::lower_bound(v.begin(), v.end(), pos), pos);   // keeps index order
}

void DirectoryTree::compactIndex()
{
    // Rebuilds only when at least 1024 entries are dead and they are at least half the index. For
    // example, 1500 dead of 2800 rebuilds, but 1500 of 3100 does not. Live entries keep their
    // relative order, and each node's indexPos is rewritten.
    if (deadIndexEntries_ < 1024 || deadIndexEntries_ * 2 < int(index_.size()))
        return;
    std::vector<IndexEntry> old;
    old.swap(index_);
    byName_.clear();
    for (IndexEntry& e : old) {
        if (e.node == kNone)
            continue;
        const int pos = int(index_.size());
        byName_[e.upper].push_back(pos);
        nodes_[size_t(e.node)].indexPos = pos;
        index_.push_back(std::move(e));
    }
    deadIndexEntries_ = 0;
}

QString DirectoryTree::normalize(const QString& path)
{
    QString p = path;
    // Strips trailing slashes but keeps a lone "/". Note that "C:/" becomes "C:".
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p;
}

// Whether the full path of n is exactly path, compared from the end upwards
// without building the path.
bool DirectoryTree::pathIs(NodeId n, QStringView path) const
{
    qsizetype end = path.size();
    for (NodeId c = n; c != kNone; c = parent(c)) {
        const QString& t = text(c);
        const NodeId p = parent(c);
        // At the top-level node, everything left of path must equal its whole text, such as "/" or
        // "C:/".
        if (p == kNone)
            return end == t.size() && path.left(end) == t;
        if (end < t.size() || path.mid(end - t.size(), t.size()) != t)
            return false;
        end -= t.size();
        // A separator is expected before a child's name only when the parent's text does not
        // already end in '/'. For "/usr", matching "usr" leaves "/", which the root then matches
        // whole.
        if (!text(p).endsWith(QLatin1Char('/'))) {
            if (end < 1 || path[end - 1] != QLatin1Char('/'))
                return false;
            --end;
        }
    }
    // Reached only when n is kNone.
    return false;
}

DirectoryTree::NodeId DirectoryTree::findintree(const QString& pathIn) const
{
    if (pathIn.isEmpty())
        return kNone;
    // A root is stored with its trailing "/": try the path as given first.
    auto lookup = [this](const QString& path) -> NodeId {
        // A path ending in '/' is looked up whole, which is how roots are keyed. Any other path is
        // looked up by its last component. The bucket match ignores case, but pathIs then requires
        // the exact path, and the earliest indexed node that passes wins.
        QString key;
        if (path.endsWith(QLatin1Char('/'))) {
            key = path.toUpper();
        } else {
            const int slash = path.lastIndexOf(QLatin1Char('/'));
            key = path.mid(slash + 1).toUpper();
        }
        auto it = byName_.constFind(key);
        if (it == byName_.constEnd())
            return kNone;
        for (int pos : it.value()) {
            const NodeId n = index_[size_t(pos)].node;
            if (n != kNone && pathIs(n, path))
                return n;
        }
        return kNone;
    };
    // A path with a trailing slash is tried as a root first, then without its slashes. A lone "/"
    // can only be a root.
    if (pathIn.endsWith(QLatin1Char('/'))) {
        NodeId n = lookup(pathIn);
        if (n != kNone)
            return n;
        return pathIn.size() > 1 ? lookup(normalize(pathIn)) : kNone;
    }
    NodeId n = lookup(pathIn);
    if (n != kNone)
        return n;
    return lookup(pathIn + QLatin1Char('/'));   // the root of a volume mounted there
}

std::vector<DirectoryTree::NodeId> DirectoryTree::search(const QString& prefix, int cap) const
{
    std::vector<NodeId> found;
    // Matches the prefix against upper-cased names in index order, skipping tombstones and
    // stopping after cap hits.
    if (prefix.isEmpty() || cap <= 0)
        return found;
    const QString up = prefix.toUpper();
    for (const IndexEntry& e : index_) {
        if (e.node == kNone || !e.upper.startsWith(up))
            continue;
        found.push_back(e.node);
        if (int(found.size()) >= cap)
            break;
    }
    return found;
}

// ---------------------------------------------------------------------------
// Maintenance

void DirectoryTree::beginLoading()
{
    clear();
    // While loading_ is set, adddir, removedir and changename only record the change in kept_ and
    // return false.
    loading_ = true;
    kept_.clear();
}

void DirectoryTree::finishLoading(DirectoryTree&& loaded)
{
    // kept_ is moved out first because assigning loaded overwrites it. loaded's loading_ is
    // cleared so the replayed calls below apply to the new tree instead of being recorded again,
    // in the order they arrived.
    std::vector<Kept> kept = std::move(kept_);
    const quint64 revision = revision_;
    loaded.loading_ = false;
    loaded.kept_.clear();
    *this = std::move(loaded);
    revision_ = std::max(revision, revision_) + 1;   // a view over the empty tree resets
    for (const Kept& k : kept) {
        switch (k.kind) {
        case Kept::Add:
            adddir(k.a);
            break;
        case Kept::AddUnder:
            adddir(k.a, k.b);
            break;
        case Kept::Remove:
            removedir(k.a);
            break;
        case Kept::Rename:
            changename(k.a, k.b);
            break;
        }
    }
}

bool DirectoryTree::adddir(const QString& pathIn)
{
    if (loading_) {
        kept_.push_back({Kept::Add, pathIn, QString()});
        return false;
    }
    const QString path = normalize(pathIn);
    // Splits the normalized path at its last slash. "/usr/lib" adds "lib" under "/usr", and "/tmp"
    // adds "tmp" under "/". A path without a slash, or a root, returns false.
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0 || slash == path.size() - 1)
        return false;   // a root or no parent
    const QString parentPath = slash == 0 ? QStringLiteral("/") : path.left(slash);
    return adddir(parentPath, path.mid(slash + 1));
}

bool DirectoryTree::adddir(const QString& parentPath, const QString& name)
{
    if (loading_) {
        kept_.push_back({Kept::AddUnder, parentPath, name});
        return false;
    }
    // Refuses a name the file cannot store, an unknown parent, a sibling with the same name
    // (compared case-sensitively), or a full path another node already holds, such as a top-level
    // entry with that path.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || !isStorableName(name))
        return false;
    const NodeId p = findintree(parentPath);
    if (p == kNone)
        return false;
    const QString full = joinPath(tvexpandname(p), name);
    for (NodeId c : children(p))
        if (text(c) == name)
            return false;
    if (findintree(full) != kNone)
        return false;
    appendNode(p, name);
    // dirty_ makes writeBackIfDirty save the change.
    dirty_ = true;
    return true;
}

void DirectoryTree::detach(NodeId n)
{
    // Only unlinks n from its parent's list or the top-level list; the node and its parent field
    // stay as they are.
    std::vector<NodeId>& sib = parent(n) == kNone ? top_ : nodes_[size_t(parent(n))].children;
    sib.erase(std::remove(sib.begin(), sib.end(), n), sib.end());
}

void DirectoryTree::removeSubtree(NodeId n)
{
    // Uses an explicit stack, so deep trees do not recurse. Each node is removed from the index,
    // marked dead, and has its text and children freed. It stays in nodes_ so that ids remain
    // stable. The caller must detach the subtree's root first.
    std::vector<NodeId> stack{n};
    while (!stack.empty()) {
        const NodeId c = stack.back();
        stack.pop_back();
        Node& node = nodes_[size_t(c)];
        for (NodeId k : node.children)
            stack.push_back(k);
        indexRemove(c);
        node.alive = false;
        node.children.clear();
        node.children.shrink_to_fit();
        node.text.clear();
        --alive_;
    }
}

bool DirectoryTree::removedir(const QString& path)
{
    if (loading_) {
        kept_.push_back({Kept::Remove, path, QString()});
        return false;
    }
    const NodeId n = findintree(path);
    if (n == kNone)
        return false;
    // Detaches before removing, because removeSubtree frees the children lists but never edits the
    // parent's list.
    detach(n);
    removeSubtree(n);
    compactIndex();
    dirty_ = true;
    ++revision_;
    return true;
}

bool DirectoryTree::changename(const QString& oldPath, const QString& newPathIn)
{
    if (loading_) {
        kept_.push_back({Kept::Rename, oldPath, newPathIn});
        return false;
    }
    // Renames or moves the node in place, keeping its id and subtree. A bare new name without a
    // slash stays under the same parent; otherwise the new parent is looked up only when its path
    // differs from the current parent's.
    const NodeId n = findintree(oldPath);
    if (n == kNone)
        return false;
    const QString newPath = normalize(newPathIn);
    const int slash = newPath.lastIndexOf(QLatin1Char('/'));
    const QString newName = slash >= 0 ? newPath.mid(slash + 1) : newPath;
    const QString newParentPath = slash > 0 ? newPath.left(slash) : QStringLiteral("/");
    if (parent(n) == kNone || newName.isEmpty() || !isStorableName(newName)) {
        // A root cannot be renamed; a name the file cannot hold is dropped.
        return removedir(oldPath);
    }
    const NodeId oldParent = parent(n);
    NodeId newParent = oldParent;
    if (slash >= 0 && tvexpandname(oldParent) != newParentPath)
        newParent = findintree(newParentPath);
    if (newParent == kNone)
        return removedir(oldPath);
    // Moving a directory into its own subtree cannot happen on disk; refuse.
    for (NodeId p = newParent; p != kNone; p = parent(p))
        if (p == n)
            return false;
    // Another node already holds the new path (e.g. it was added before the
    // rename was reported): keep that one.
    const NodeId existing = findintree(joinPath(tvexpandname(newParent), newName));
    if (existing != kNone && existing != n)
        return removedir(oldPath);
    // A moved node is appended at the end of its new parent's children and is not re-sorted here.
    if (newParent != oldParent) {
        detach(n);
        nodes_[size_t(n)].parent = newParent;
        nodes_[size_t(newParent)].children.push_back(n);
    }
    nodes_[size_t(n)].text = newName;
    // The index entry is updated along with the text, so findintree finds the new name.
    indexRename(n, newName);
    dirty_ = true;
    ++revision_;
    return true;
}

// ---------------------------------------------------------------------------
// Reading and writing

DirectoryTree::LoadResult DirectoryTree::load_dat_file(const QString& datPath)
{
    // A missing file gives an empty tree with missing set. A file that cannot be opened gives an
    // empty tree with ok false and the error text.
    LoadResult r;
    QFile f(datPath);
    if (!f.exists()) {
        clear();
        r.missing = true;
        return r;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        clear();
        r.ok = false;
        r.error = f.errorString();
        return r;
    }
    return loadFromBytes(f.readAll());
}

DirectoryTree::LoadResult DirectoryTree::loadFromBytes(const QByteArray& data)
{
    // Each line is one node, and its number of leading spaces or tabs is its depth. chain holds
    // the last node at each depth, so a line at depth k attaches under chain[k-1]. For example,
    // "/", " usr", "  lib", " home" make usr and home children of "/" and lib a child of usr.
    clear();
    LoadResult r;
    std::vector<NodeId> chain;   // chain[k]: the last node read at level k
    int lineNo = 0;
    const char* p = data.constData();
    const char* end = p + data.size();
    while (p < end) {
        const char* nl = static_cast<const char*>(memchr(p, '\n', size_t(end - p)));
        const char* lineEnd = nl ? nl : end;
        const char* next = nl ? nl + 1 : end;
        // Accepts both CRLF and LF line ends.
        if (lineEnd > p && lineEnd[-1] == '\r')
            --lineEnd;
        ++lineNo;
        if (lineEnd - p == 1 && *p == kEofMark)
            break;
        int level = 0;
        const char* t = p;
        while (t < lineEnd && (*t == ' ' || *t == '\t')) {
            ++level;
            ++t;
        }
        // A line may be at most one level deeper than the line before. After a top-level line
        // chain holds one node, so depth 2 stops the load, keeping the nodes read so far.
        if (level > int(chain.size())) {
            r.ok = false;
            r.error = QStringLiteral("Invalid TreeNode Level");
            r.line = lineNo;
            break;
        }
        // Only names are ever shown: a line that the scan could not have
        // written (a damaged file) stops the load there.
        if (!isNameLine(t, size_t(lineEnd - t), level == 0)) {
            r.ok = false;
            r.error = QStringLiteral("Not a folder name");
            r.line = lineNo;
            break;
        }
        QByteArray raw(t, int(lineEnd - t));
        // Restores the leading spaces that encodeName wrote as '*'.
        for (int i = 0; i < raw.size() && raw[i] == '*'; ++i)
            raw[i] = ' ';
        // Truncating chain to the line's depth drops deeper levels, so a shallower line attaches
        // to the right parent.
        chain.resize(size_t(level));
        const NodeId parentNode = level == 0 ? kNone : chain.back();
        chain.push_back(appendNode(parentNode, QString::fromUtf8(raw)));
        p = next;
    }
    // Sorting happens after loading, so the file's order does not matter. dirty_ is cleared
    // because memory now matches the file.
    sortAll();
    dirty_ = false;
    return r;
}

void DirectoryTree::serializeNode(NodeId n, int level, QByteArray& out) const
{
    const Node& node = nodes_[size_t(n)];
    // Writes one line per node, indented by one space per level and ended with CRLF, followed by
    // its children in their current order. A nested node whose name cannot be stored is skipped
    // together with its whole subtree. Top-level text is written without encoding.
    if (level > 0 && !isStorableName(node.text))
        return;
    out.append(QByteArray(level, ' '));
    out.append(level == 0 ? node.text.toUtf8() : encodeName(node.text));
    out.append("\r\n");
    for (NodeId c : node.children)
        serializeNode(c, level + 1, out);
}

QByteArray DirectoryTree::serialize() const
{
    QByteArray out;
    // Reserves an estimate of 24 bytes per live node.
    out.reserve(alive_ * 24);
    for (NodeId t : top_)
        serializeNode(t, 0, out);
    return out;
}

bool DirectoryTree::writeTo(const QString& datPath, QString* error) const
{
    // QSaveFile replaces the file only on commit, so a failed or short write leaves the earlier
    // file as it was.
    QSaveFile f(datPath);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    const QByteArray bytes = serialize();
    if (f.write(bytes) != bytes.size() || !f.commit()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return true;
}

bool DirectoryTree::writeBackIfDirty(const QString& datPath, QString* error)
{
    // Nothing is written when the tree is clean. If writing fails, dirty_ stays set, so a later
    // call tries again.
    if (!dirty_)
        return true;
    if (!writeTo(datPath, error))
        return false;
    dirty_ = false;
    return true;
}

}  // namespace zx
