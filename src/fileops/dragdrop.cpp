// Drag and drop logic and the clipboard texts (see dragdrop.h).
#include "fileops/dragdrop.h"

#include "fileops/fileops.h"
#include "fileops/propshost.h"
#include "platform/filemanager1.h"
#include "platform/filenames.h"
#include "platform/paths.h"

#include <QMimeData>
#include <QUrl>

namespace zx {

namespace {

// Trailing slashes are chopped, except for a lone "/", before taking the text after the last
// slash. "/a/b/" gives "b"; "/" gives an empty string, because mid(1) of "/" is empty; "name" with
// no slash gives "name".
QString lastComponent(const QString& path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
}

// The URI text is parsed as already encoded, so the percent escapes produced by fileUri reach the
// URL unchanged, and the name's bytes are not encoded a second time.
QUrl fileUrl(const QString& path)
{
    return QUrl::fromEncoded(platform::fileUri(path).toLatin1(), QUrl::StrictMode);
}

// The local path of a file URL, back to the name's bytes; empty for others.
QString localPath(const QUrl& url)
{
    if (!url.isLocalFile())
        return QString();
    // Takes the fully encoded path and undoes the percent escapes itself, which yields the raw
    // name bytes rather than Qt's Unicode reading of them. Only a result starting with "/" is
    // accepted.
    const QByteArray encoded = url.path(QUrl::FullyEncoded).toLatin1();
    const QByteArray bytes = QByteArray::fromPercentEncoding(encoded);
    if (bytes.isEmpty() || bytes[0] != '/')
        return QString();
    return platform::decodeFileName(bytes);
}

}  // namespace

// Any tagged entry makes the current entry irrelevant. Navigational entries are skipped in both
// cases, and an empty dir offers nothing.
QStringList dragPaths(const QString& dir, const QList<PanelEntry>& entries, int current)
{
    QStringList out;
    if (dir.isEmpty())
        return out;
    for (const PanelEntry& e : entries)
        if (e.tagged && !backdir(e.name))
            out << platform::makefullname(dir, e.name);
    if (out.isEmpty() && current >= 0 && current < entries.size() && !backdir(entries[current].name))
        out << platform::makefullname(dir, entries[current].name);
    return out;
}

// The QMimeData is created with new and handed to the caller. Its text lines use displayFileName,
// while the URLs keep the exact bytes.
QMimeData* mimeDataForPaths(const QStringList& paths)
{
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& p : paths)
        urls << fileUrl(p);
    data->setUrls(urls);
    QStringList shown;
    for (const QString& p : paths)
        shown << platform::displayFileName(p);
    data->setText(shown.join(QLatin1Char('\n')));
    return data;
}

// Null data, data without URLs, URLs that are not local files, and paths that are not absolute are
// all dropped without a message.
QStringList pathsFromMimeData(const QMimeData* data)
{
    QStringList out;
    if (!data || !data->hasUrls())
        return out;
    for (const QUrl& u : data->urls()) {
        const QString p = localPath(u);
        if (!p.isEmpty())
            out << p;
    }
    return out;
}

QString filePathText(const QString& path, bool quoted)
{
    return quoted ? QLatin1Char('"') + path + QLatin1Char('"') : path;
}

// Tagged names each end in a newline. The fallback current name has no newline and is not checked
// with backdir.
QString fileNamesText(const QList<PanelEntry>& entries, int current)
{
    QString out;
    for (const PanelEntry& e : entries)
        if (e.tagged && !backdir(e.name))
            out += e.name + QLatin1Char('\n');
    if (out.isEmpty() && current >= 0 && current < entries.size())
        out = entries[current].name;
    return out;
}

// The checks run in this order: no listed directory, then a directory row that is navigational,
// then a single navigational dragged path. A row that is a file, or is out of range, leaves the
// panel's directory as the target. For example, row 3 holding directory "src" in "/home/u" gives
// "/home/u/src".
DropTarget droptarget(const QString& panelDir, const QList<PanelEntry>& entries, int row, const QStringList& paths)
{
    DropTarget t;
    if (panelDir.isEmpty()) {
        t.refusal = QStringLiteral("Cannot drop here.\r\rList a directory here first.");
        return t;
    }
    QString dest = panelDir;
    if (row >= 0 && row < entries.size() && entries[row].isdir) {
        if (backdir(entries[row].name)) {
            t.refusal = QStringLiteral("Cannot drop here");
            return t;
        }
        dest = platform::makefullname(panelDir, entries[row].name);
    }
    // Only a drag of exactly one path is checked here; with two or more paths, a navigational one
    // passes through.
    if (paths.size() == 1 && backdir(lastComponent(paths.first()))) {
        t.refusal = QStringLiteral("Cannot copy or move this (navigational) entry");
        return t;
    }
    t.destDir = dest;
    return t;
}

DropController::DropController(PropsHost& host, UserInterface& ui) : host_(host), ui_(ui) {}

// Only panels 1 to 3 are handled. Panel 0, any other number, or an empty list does nothing,
// without a message.
void DropController::DropFileTarget1Drop(int panel, int row, const QStringList& paths)
{
    if (panel < 1 || panel > 3 || paths.isEmpty())
        return;
    const DropTarget t = droptarget(host_.panelDir(panel), host_.entries(panel), row, paths);
    if (t.destDir.isEmpty()) {
        ui_.message(t.refusal, MsgKind::Information);
        return;
    }
    // The panel and the paths are kept in members because Changetodirectory1Click reads them from
    // there. transferList_ is cleared after every answer, so a later call finds it empty.
    locatepanel_ = panel;
    transferList_ = paths;

    Question q;
    q.id = kAskDropMenu;
    q.title = QStringLiteral("Drop");
    q.text = QStringLiteral("List the files in the directory of the dragged file");   // hint of the Locate item
    q.buttons = {QStringLiteral("Copy"), QStringLiteral("Move"), QStringLiteral("Change to directory (Locate)"),
                 QStringLiteral("Cancel")};
    q.defaultButton = DropCopy;
    q.cancelButton = DropCancel;
    // The buttons are listed in DropChoice order, so the answer's index is the choice. Cancel, or
    // any other value, falls to default and does nothing.
    const int choice = ui_.ask(q);
    switch (choice) {
    case DropCopy:
    case DropMove:
        host_.dropfiles(transferList_, panel, t.destDir, choice == DropMove);
        break;
    case DropLocate:
        Changetodirectory1Click();
        break;
    default:
        break;
    }
    transferList_.clear();
    // Except after Locate, the active panel is activated again and its highlight bar redrawn.
    if (choice != DropLocate) {
        const int active = host_.activePanel();
        host_.activate(active);
        host_.drawhighlightbar(active);
    }
}

// Splits the first dropped path at its last slash and locates the name in the folder before it, on
// the drop panel. "/home/u/a.txt" locates "a.txt" in "/home/u", "/a.txt" uses "/", and a path with
// no slash does nothing.
void DropController::Changetodirectory1Click()
{
    if (transferList_.isEmpty())
        return;
    const QString first = transferList_.first();
    const int slash = int(first.lastIndexOf(QLatin1Char('/')));
    if (slash < 0)
        return;
    const QString dir = slash == 0 ? QStringLiteral("/") : first.left(slash);
    host_.locate(locatepanel_, dir, first.mid(slash + 1));
}

}  // namespace zx
