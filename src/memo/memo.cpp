// runmemo, note files and asking every editor before the program quits.
#include "memo/memo.h"

#include "ui/userinterface.h"
#include "memo/memoform.h"

#include <QFileInfo>

namespace zx {

// main_ is a guarded pointer, so it reads null once the main window is deleted.
MemoEditors::MemoEditors(MemoHost& host, UserInterface& ui, MemoSettings& settings, QWidget* mainWindow)
    : host_(host), ui_(ui), settings_(settings), main_(mainWindow)
{
}

MemoEditors::~MemoEditors()
{
    // Windows already destroyed appear here as null pointers, and deleting null does nothing.
    for (const QPointer<Tmemoform>& w : std::as_const(windows_))
        delete w.data();
}

// The extension is the text after the last dot of the file name; a leading dot doesn't count.
// "/d/readme.md" gives "/d/readme.desc.txt", ".bashrc" gives ".bashrc.desc.txt", and "notes.TXT"
// or "a.desc.txt" give an empty string, since the extension is upper-cased before comparing.
QString MemoEditors::notefileFor(const QString& path)
{
    const QFileInfo fi(path);
    const QString name = fi.fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot > 0 && name.mid(dot).toUpper() == QLatin1String(".TXT"))
        return QString();
    const QString base = dot > 0 ? name.left(dot) : name;
    // Slicing the path keeps the directory together with its trailing separator.
    const QString dir = path.left(path.size() - name.size());
    return dir + base + QStringLiteral(".desc.txt");
}

Tmemoform* MemoEditors::runmemo(const QString& filenameIn, bool noteMode)
{
    QString filename = filenameIn;
    QString savedir;
    QString notefile;
    if (noteMode) {
        const QString selected = host_.selectedEntryPath();
        // With no selected entry, note mode just opens filename as usual.
        if (!selected.isEmpty()) {
            notefile = notefileFor(selected);
            if (notefile.isEmpty()) {
                ui_.message(QStringLiteral("  Cannot create a note file for this file, as it is already a .TXT file."),
                            MsgKind::Information);
                return nullptr;
            }
            // A given filename only decides the save directory; the window opens the note file.
            savedir = QFileInfo(filename.isEmpty() ? selected : filename).path();
            filename = notefile;
        }
    }
    if (!filename.isEmpty()) {
        const QString last = QFileInfo(filename).fileName();
        // A name that points to a directory (".", ".." or a trailing "/") opens a new document
        // whose save directory is that directory.
        if (last == QLatin1String(".") || last == QLatin1String("..") || filename.endsWith(u'/')) {
            savedir = QFileInfo(filename).path();
            filename.clear();
        }
    }
    // A plain new document saves by default into the active panel's directory.
    if (filename.isEmpty() && notefile.isEmpty() && savedir.isEmpty())
        savedir = host_.activePanelDir();

    auto* w = new Tmemoform(host_, ui_, settings_, main_);
    if (settings_.width > 0 && settings_.height > 0)
        w->resize(settings_.width, settings_.height);
    windows_ << w;
    // Deleted windows leave null pointers behind; this prunes them so windows_ keeps only live
    // editors.
    connect(w, &QObject::destroyed, this, [this] {
        windows_.removeIf([](const QPointer<Tmemoform>& p) { return p.isNull(); });
    });
    w->show();
    w->raise();
    w->activateWindow();
    // The note file is set before loading, so the window already knows it while the file is read.
    if (!notefile.isEmpty())
        w->setNotefile(notefile);
    if (!filename.isEmpty())
        w->loadfile(filename, savedir);  // a note file not made yet just leaves the window empty
    else
        w->loadfile(QString(), savedir);
    return w;
}

QList<Tmemoform*> MemoEditors::windows() const
{
    QList<Tmemoform*> out;
    for (const QPointer<Tmemoform>& w : windows_)
        if (w)
            out << w.data();
    return out;
}

bool MemoEditors::closeAll()
{
    const QList<Tmemoform*> all = windows();
    // Newest first; the guarded pointer shows whether the question closed or deleted the window
    // meanwhile.
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        QPointer<Tmemoform> w = *it;
        if (!w)
            continue;
        if (w->isModified()) {
            w->showNormal();
            w->raise();
            w->activateWindow();
            w->redit()->setFocus();
        }
        // The first refusal stops the loop, leaving that window and all older ones open.
        if (!w->oktoquit())
            return false;
        if (w) {
            // The user has already answered for this text, so its modified flag is cleared before
            // closing.
            w->setModifiedFlag(false);
            w->close();
        }
    }
    return true;
}

}  // namespace zx
