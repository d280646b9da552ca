// The texts and the attribute change of the properties window (see properties.h).
#include "fileops/properties.h"

#include "fileops/fileio.h"
#include "fileops/fileops.h"
#include "fileops/propshost.h"
#include "mainform/format.h"
#include "platform/paths.h"

#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QPair>
#include <QThread>
#include <cerrno>
#include <cmath>
#include <sys/stat.h>

namespace zx {

namespace {

// Rounds a non-negative quotient a / b to the nearest whole number, halves
// to the even neighbour.
qint64 roundedDiv(qint64 a, qint64 b)
{
    qint64 q = a / b;
    const qint64 r = a % b;
    if (2 * r > b || (2 * r == b && (q & 1)))
        ++q;
    return q;
}

// "#,#,#.#": separators, one decimal at most, "0" before a leading point.
QString megabytes(qint64 bytes)
{
    const qint64 tenths = roundedDiv(bytes * 10, 1048576);
    const qint64 whole = tenths / 10;
    const int dec = int(tenths % 10);
    QString out = commas(whole);
    if (dec != 0)
        out += displayLocale().decimalPoint() + QString::number(dec);
    return out;
}

}  // namespace

QString dirsizeText(qint64 bytes)
{
    QString s = bytes > 1048576000 ? QString::number(roundedDiv(bytes, 1024)) + QStringLiteral(" kb")
                                   : commas(bytes) + QStringLiteral(" bytes");
    if (roundedDiv(bytes, 1048576) >= 1)
        s += QStringLiteral("  (") + megabytes(bytes) + QStringLiteral(" Mb)");
    return s;
}

QString countsText(qint64 files, qint64 folders)
{
    return QStringLiteral("(Contains ") + commas(files) + QStringLiteral(" files, ") + commas(folders) +
           QStringLiteral(" folders)");
}

QString unreadableText(qint64 unreadable)
{
    if (unreadable <= 0)
        return QString();
    return unreadable == 1 ? QStringLiteral("1 folder could not be read and is not counted")
                           : commas(unreadable) + QStringLiteral(" folders could not be read and are not counted");
}

AttrBoxes boxesFromAttr(quint32 attr)
{
    AttrBoxes b;
    b.readOnly = attr & AttrReadOnly;
    b.archive = attr & kAttrArchive;
    b.system = attr & AttrSystem;
    b.hidden = attr & AttrHidden;
    return b;
}

quint32 attributesFromBoxes(quint32 attr, const AttrBoxes& b)
{
    attr &= ~quint32(AttrReadOnly | kAttrArchive | AttrSystem | AttrHidden);
    if (b.readOnly)
        attr |= AttrReadOnly;
    if (b.archive)
        attr |= kAttrArchive;
    if (b.system)
        attr |= AttrSystem;
    if (b.hidden)
        attr |= AttrHidden;
    return attr;
}

namespace {

// The write bits each file had before this program made it read-only, with
// the mode it was given then: clearing Read Only gives them back while the
// file still has that mode.
struct RemovedWriteBits {
    mode_t readOnlyMode;
    mode_t writeBits;
};
QMutex removedMutex;
QHash<QPair<quint64, quint64>, RemovedWriteBits>& removedBits()
{
    static QHash<QPair<quint64, quint64>, RemovedWriteBits> map;
    return map;
}

}  // namespace

mode_t processUmask()
{
    // Read without changing it (umask(2) would set it for every thread).
    QFile f(QStringLiteral("/proc/self/status"));
    if (f.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint v = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(v & 0777);
            }
        }
    }
    return 022;
}

mode_t writableMode(mode_t mode, mode_t umask)
{
    // Whoever may read it may write it, as far as the umask allows; the
    // owner always.
    const mode_t readers = mode & (S_IRUSR | S_IRGRP | S_IROTH);
    return mode | ((readers >> 1) & ~umask & 0222) | S_IWUSR;
}

int setReadOnly(const QString& path, bool readOnly)
{
    const QByteArray p = fsPath(path);
    struct stat st;
    if (::stat(p.constData(), &st) != 0)
        return errno;
    const mode_t old = st.st_mode & 07777;
    const auto key = qMakePair(quint64(st.st_dev), quint64(st.st_ino));
    mode_t mode;
    if (readOnly) {
        mode = old & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH);
    } else {
        mode = writableMode(old, processUmask());
        QMutexLocker l(&removedMutex);
        const auto it = removedBits().constFind(key);
        if (it != removedBits().constEnd() && it->readOnlyMode == old)
            mode = old | it->writeBits | S_IWUSR;
    }
    if (mode == old)
        return 0;
    if (::chmod(p.constData(), mode) != 0)
        return errno;
    QMutexLocker l(&removedMutex);
    if (readOnly)
        removedBits().insert(key, {mode, mode_t(old & (S_IWUSR | S_IWGRP | S_IWOTH))});
    else
        removedBits().remove(key);
    return 0;
}

PropertiesText propertiesText(const PanelEntry& e, const QString& dir, bool showCase)
{
    PropertiesText t;
    t.caption = QStringLiteral("File properties");
    t.fileName = QStringLiteral("File name: ") + (showCase ? e.name : upperFirst(e.name));
    // No short names here: the long name, as it is on disk.
    t.dosName = QStringLiteral("DOS name: ") + e.name;
    t.path = QStringLiteral("Path: ") + (showCase ? dir : upperFirst(dir.toLower()));
    t.date = QStringLiteral("Modified: ") + getdatetimestring(e.lastwrite);
    return t;
}

AttributeChange::AttributeChange(PropsHost& host, UserInterface& ui, int panel, QString dir, PanelEntry entry)
    : offUiThread(runWithEventsRunning), host_(host), ui_(ui), panel_(panel), dir_(std::move(dir)),
      entry_(std::move(entry))
{
}

void AttributeChange::apply(const AttrBoxes& boxes, const PermissionChange& perms)
{
    const quint32 oldAttr = entry_.attr;
    const quint32 newAttr = attributesFromBoxes(oldAttr, boxes);
    const bool readOnly = newAttr & AttrReadOnly;

    // What changes on disk: the window's permission bits; without them, the
    // Read Only box as write bits (set: nobody may write; cleared: the
    // owner may).
    PermissionChange change = perms;
    const bool byReadOnlyBox = change.empty() && (newAttr & AttrReadOnly) != (oldAttr & AttrReadOnly);
    if (byReadOnlyBox) {
        if (readOnly)
            change.clear = S_IWUSR | S_IWGRP | S_IWOTH;
        else
            change.set = S_IWUSR;
    }
    // The Read Only box alone goes through setReadOnly, which gives back the
    // write bits a file had when it is cleared.
    const auto applyOne = [byReadOnlyBox, readOnly](const QString& path, const PermissionChange& c) {
        if (!byReadOnlyBox)
            return applyPermissions(path, c);
        PermissionResult r;
        const int err = setReadOnly(path, readOnly);
        struct stat st;
        if (::stat(fsPath(path).constData(), &st) == 0)
            r.newMode = st.st_mode;
        if (err != 0)
            r.failures << PermissionFailure{path, err};
        else
            ++r.changed;
        return r;
    };
    const auto attrOf = [](quint32 attr, quint32 mode) {
        return (mode & S_IWUSR) ? attr & ~quint32(AttrReadOnly) : attr | AttrReadOnly;
    };

    // The panel's entries count only while it still lists the directory the
    // window was opened for.
    const bool sameDir = panel_ >= 1 && host_.panelDir(panel_) == dir_;
    const QList<PanelEntry> entries = sameDir ? host_.entries(panel_) : QList<PanelEntry>();
    QList<int> tagged;
    for (int i = 0; i < entries.size(); ++i)
        if (entries[i].tagged && !backdir(entries[i].name))
            tagged << i;

    bool allTagged = false;
    if (tagged.size() > 1)
        allTagged = ui_.confirm(QStringLiteral("File properties"), QStringLiteral("Apply changes to all tagged files?"));
    if (change.empty())
        return;

    if (allTagged) {
        QList<PermissionResult> results(tagged.size());
        offUiThread([&] {
            for (int k = 0; k < tagged.size(); ++k)
                results[k] = applyOne(platform::makefullname(dir_, entries[tagged[k]].name), change);
        });
        QList<PermissionFailure> failures;
        // The list may have been re-read meanwhile: entries are found again by name.
        const QList<PanelEntry> now = host_.panelDir(panel_) == dir_ ? host_.entries(panel_) : QList<PanelEntry>();
        for (int k = 0; k < tagged.size(); ++k) {
            failures << results[k].failures;
            const PanelEntry& e = entries[tagged[k]];
            const int at = myindexof(now, e.name, true);
            if (at >= 0 && results[k].newMode != 0)
                host_.setEntryAttr(panel_, at, attrOf(now[at].attr, results[k].newMode));
        }
        if (!failures.isEmpty())
            ui_.message(QStringLiteral("Could not change attribute for ") + QString::number(failures.size()) +
                            QStringLiteral(" files") + QLatin1Char('\r') + failureLines(failures),
                        MsgKind::Error);
        return;
    }

    const QString path = entry_.name == QLatin1String("/") ? entry_.name : platform::makefullname(dir_, entry_.name);
    PermissionResult result;
    offUiThread([&] { result = applyOne(path, change); });
    if (result.newMode != 0) {
        entry_.attr = attrOf(newAttr, result.newMode);
        if (panel_ >= 1 && host_.panelDir(panel_) == dir_) {
            const int at = myindexof(host_.entries(panel_), entry_.name, true);
            if (at >= 0)
                host_.setEntryAttr(panel_, at, entry_.attr);
        }
    }
    if (result.failures.size() == 1 && result.failures[0].path == path) {
        ui_.message(QStringLiteral("Cannot change file attribute") + QLatin1Char('\r') + failureLines(result.failures),
                    MsgKind::Error);
    } else if (!result.failures.isEmpty()) {
        ui_.message(QStringLiteral("Could not change attribute for ") + QString::number(result.failures.size()) +
                        QStringLiteral(" files") + QLatin1Char('\r') + failureLines(result.failures),
                    MsgKind::Error);
    }
}

}  // namespace zx
