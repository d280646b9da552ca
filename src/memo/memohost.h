#pragma once
// What the editor windows need from the main window and the desktop. The
// program implements it once (src/app/wiring.cpp); tests give a fake.

#include <QColor>
#include <QFont>
#include <QString>

namespace zx {

class MemoHost {
public:
    virtual ~MemoHost() = default;

    // Full path of the active panel's selected entry (note mode); empty when none.
    virtual QString selectedEntryPath() const = 0;
    // The active panel's directory (the save directory of a new document).
    virtual QString activePanelDir() const = 0;
    // Where "UNTITLED.RTF" stands for a document never saved.
    virtual QString programDir() const = 0;
    // An editor window closed: the main window gives its active panel the focus.
    virtual void editorClosed() = 0;
    // Opens a link with the desktop's handler; false and *error when it cannot.
    virtual bool openLink(const QString& url, QString* error) = 0;
};

// Shared by all editor windows: the last closed window's size ("MemoWidth",
// "MemoHeight") and the editor font ("EditorFont").
struct MemoSettings {
    int width = 0;
    int height = 0;
    QFont font = QFont(QStringLiteral("Courier New"), 11);
    QColor color = Qt::black;
    bool hasFont = true;
};

}  // namespace zx
