#pragma once
// The built-in editor as the main window sees it: runmemo opens an editor
// window (on a file, a new document or a note file), and before the program
// quits every modified window is asked about its text.

#include "memo/memohost.h"

#include <QList>
#include <QObject>
#include <QPointer>

namespace zx {

class Tmemoform;
class UserInterface;

class MemoEditors : public QObject {
    Q_OBJECT
public:
    MemoEditors(MemoHost& host, UserInterface& ui, MemoSettings& settings, QWidget* mainWindow);
    ~MemoEditors() override;

    // Opens a new editor window on `filename` (empty: a new document). With
    // `noteMode` (Shift and Ctrl held) the window works on the note file of
    // the active panel's selected entry instead. Returns the window, or null
    // when note mode refused.
    Tmemoform* runmemo(const QString& filename, bool noteMode = false);

    // The open windows, oldest first.
    QList<Tmemoform*> windows() const;

    // Before the program quits: each window, newest first; a modified one is
    // shown and asked (oktoquit). False when the user cancelled.
    bool closeAll();

    // The note file of `path`: its extension replaced by ".desc.txt";
    // empty when the file is a .txt file already.
    static QString notefileFor(const QString& path);

private:
    MemoHost& host_;
    UserInterface& ui_;
    MemoSettings& settings_;
    QPointer<QWidget> main_;
    QList<QPointer<Tmemoform>> windows_;
};

// The Qt dialogs of the editor's questions (Open, Save As with its encoding
// list). The program registers them once at start.
void registerMemoDialogs();

}  // namespace zx
