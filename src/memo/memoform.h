#pragma once
// The editor window "Quick Memo" (Tmemoform): its text control, menus,
// toolbar, ruler and status line, and the commands that load and save its
// document and edit inside it. The work on the document itself lives in
// memodoc.h and memofile.h; this window binds it to keys, menus and dialogs.
//
// The window is one class in four rooms: memoform.cpp (the window, its menus,
// keys and status line), memotoolbar.cpp (the toolbar and ruler),
// memofindreplace.cpp (find and replace) and memoloadsave.cpp (loading,
// saving and the file's stamp on disk). The text control is memoedit.h.
//
// Files are read and written on worker threads; the window waits for them in
// a local event loop with a busy cursor and progress, so it never freezes.
// Questions go through the UserInterface (ids "memosave", "memoopen",
// "memosaveas", "memolosses", "memoreload").

#include "memo/memodoc.h"
#include "memo/memoedit.h"
#include "memo/memofile.h"
#include "memo/memofind.h"
#include "memo/memohost.h"

#include <QDateTime>
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QTextEdit>
#include <functional>

class QAction;
class QActionGroup;
class QComboBox;
class QFontComboBox;
class QLabel;
class QProgressBar;

namespace zx {

class UserInterface;
class Tmemoform;
class MemoRuler;

class Tmemoform : public QMainWindow {
    Q_OBJECT
public:
    static constexpr const char* kAskSave = "memosave";
    static constexpr const char* kAskOpen = "memoopen";      // fields: file name
    static constexpr const char* kAskSaveAs = "memosaveas";  // fields: file name, filter (0 RTF, 1 TXT), encoding
    static constexpr const char* kAskLosses = "memolosses";  // buttons: save anyway, save as, cancel
    static constexpr const char* kAskReload = "memoreload";  // buttons: reload, keep
    static constexpr const char* kAskChanged = "memochanged";  // buttons: overwrite, save as, cancel

    Tmemoform(MemoHost& host, UserInterface& ui, MemoSettings& settings, QWidget* parent = nullptr);
    ~Tmemoform() override;

    // ---- documents
    bool loadfile(const QString& filename, const QString& dir);
    bool dosave();
    bool dosaveas();
    bool oktoquit();
    void New1Click();
    void Open1Click();
    void dostatus();
    void settooriginalfont();
    void setrichmargins();
    static int ConvertUnToPx(double cm);

    QString docname() const { return docname_; }
    QString savedir() const { return savedir_; }
    QString notefile() const { return notefile_; }
    // Note mode: the window works on `f` (activation points docname back at it).
    void setNotefile(const QString& f);
    bool isRich() const { return rich_; }
    bool isModified() const;
    void setModifiedFlag(bool m);
    bool isLoading() const { return loading_; }
    // A large plain text shows at once and the rest of it arrives in slices
    // from the event loop; the window takes keys meanwhile.
    bool isLoadingRest() const { return loadingRest_; }
    // Commands that need the whole text wait for the rest, with progress;
    // false when the user stopped the wait with Escape.
    bool waitForWholeText();
    // Escape while the rest loads: the text read so far stays, under a new
    // name, so that a save never replaces the file with part of it.
    void stopLoading(bool keepPart);
    QTextEdit* redit() const { return redit_; }
    QString statusText(int panel) const;
    ViewMode viewMode() const;
    void setViewMode(ViewMode m);

    // ---- commands (menu entries by object name: "new", "open", "save",
    // "saveas", "exit", "find", "findagain", "replace", "pagebreak", ...)
    QAction* action(const QString& name) const;
    // Puts a command behind an entry that has none yet (spelling, printing).
    void setCommand(const QString& name, std::function<void()> fn);
    // Runs for every editor window made from now on (components that add
    // commands to the window, such as spelling and printing).
    static void addExtension(std::function<void(Tmemoform&)> fn);

    void InsertPageBreak();
    void showFindDialog(bool replace);
    void findAgain();
    void replaceOne();
    void replaceAll();
    MemoFindDialog* findDialog() const { return findDialog_; }
    void calculate();
    void SymbolEvent(const QString& fontFamily, QChar ch);
    void openLinkAt(int position);

    // Part of the key handling of MemoEdit: true when the key was consumed.
    bool reditKeyDown(QKeyEvent* e);
    void afterPaste(int before);
    bool markerupdate() const { return markerupdate_; }

Q_SIGNALS:
    void closed(Tmemoform* form);

protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    MemoHost& host_;
    UserInterface& ui_;
    MemoSettings& settings_;
    MemoEdit* redit_ = nullptr;
    MemoRuler* ruler_ = nullptr;
    QLabel* sb0_ = nullptr;
    QLabel* sb1_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QFontComboBox* fontBox_ = nullptr;
    QComboBox* sizeBox_ = nullptr;
    QComboBox* colorBox_ = nullptr;
    QActionGroup* viewGroup_ = nullptr;
    QActionGroup* alignGroup_ = nullptr;
    QHash<QString, QAction*> actions_;
    QHash<QString, std::function<void()>> commands_;
    QPointer<MemoFindDialog> findDialog_;

    QString docname_;
    QString savedir_;
    QString basecaption_;
    QString notefile_;
    bool rich_ = true;
    bool syncingtoolbar_ = false;
    bool markerupdate_ = false;
    int prevcaretline_ = 0;
    bool loading_ = false;
    bool loadingRest_ = false;
    std::shared_ptr<PlainTextSlicer> rest_;   // the text being taken in slices
    QString restFile_;
    void loadSlice();
    void finishLoading();
    bool closing_ = false;
    bool shownOnce_ = false;
    bool checkingDisk_ = false;
    bool saving_ = false;
    // What the loaded RTF held that could not be kept, and from which file.
    QStringList lost_;
    QString loadedFrom_;
    PlainForm loadedForm_;   // how the plain file loaded from loadedFrom_ was written
    // The file as it was when loaded or last saved (to notice other writers).
    QDateTime stampTime_;
    qint64 stampSize_ = -1;
    // Find and replace state, shared by the dialog and "Find again".
    QString findText_;
    QString replaceText_;
    FindOptions findOptions_;

    void buildMenus();
    void buildToolbar();
    QAction* addAction(QMenu* menu, const QString& name, const QString& text, const QKeySequence& key,
                       std::function<void()> fn);
    void setTitle();
    void takeDocument(QTextDocument* doc);
    void connectDocument();
    void onSelectionChanged();
    void syncToolbar();
    void enableEditActions();
    bool writeOffUi(const QByteArray& bytes, const QString& fileName);
    void recordStamp(const QString& fileName);
    void checkDiskChange();
    int askSaveChanges();
    bool confirmLosses(const QString& target, bool* saveAs);
    void toggleStyle(const char* code);
    void applyCharFormat(const QTextCharFormat& f);
    void cleanOrphanMarker();
    // Marker lines whose page break went away with a removal (a Cut, the
    // source of a drag) are removed too, joined to the removal's undo step.
    void noteRemoval(int from, int removed, int added);
    void removeOrphanMarkers();
    QList<std::pair<int, int>> orphanChecks_;   // changed ranges: start, length after
    void notAvailable(const QString& what);
};

}  // namespace zx
