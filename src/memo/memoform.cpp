// The editor window "Quick Memo": its construction, menus, status line, the
// editor's own keys in the text, and the window's events. The toolbar and
// ruler, find and replace, and loading and saving each have a file of their
// own (memotoolbar.cpp, memofindreplace.cpp, memoloadsave.cpp).
#include "memo/memoform.h"

#include "memo/memoedit.h"
#include "ui/userinterface.h"
#include "memo/form_symbol.h"
#include "memo/memoruler.h"
#include "memo/rtfcommon.h"

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFontDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <utility>

namespace zx {

namespace {

// A function-local static holds the list, created on first use, so extensions can register before
// any window exists.
QList<std::function<void(Tmemoform&)>>& extensions()
{
    static QList<std::function<void(Tmemoform&)>> list;
    return list;
}

}  // namespace


// Each registered function runs at the end of every later Tmemoform constructor, once menus,
// toolbar and signals exist, so it can look up actions by name or override them with setCommand;
// windows already built are not affected.
void Tmemoform::addExtension(std::function<void(Tmemoform&)> fn)
{
    extensions() << std::move(fn);
}

Tmemoform::Tmemoform(MemoHost& host, UserInterface& ui, MemoSettings& settings, QWidget* parent)
    : QMainWindow(parent, Qt::Window), host_(host), ui_(ui), settings_(settings)
{
    // The window deletes itself when it closes.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Quick Memo"));
    redit_ = new MemoEdit(this);
    redit_->setObjectName(QStringLiteral("redit"));
    ruler_ = new MemoRuler(this);
    auto* central = new QWidget(this);
    auto* lay = new QVBoxLayout(central);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(ruler_);
    // Stretch factor 1 gives the editor all the height the ruler does not take.
    lay->addWidget(redit_, 1);
    setCentralWidget(central);

    // sb0_ holds the line and column text from dostatus; sb1_ takes the rest of the status bar's
    // width.
    sb0_ = new QLabel(this);
    sb0_->setMinimumWidth(140);
    sb1_ = new QLabel(this);
    sb1_->setMinimumWidth(50);
    progress_ = new QProgressBar(this);
    progress_->setRange(0, 100);
    progress_->setMaximumWidth(160);
    // The progress bar starts hidden, with a range of 0 to 100.
    progress_->hide();
    statusBar()->addWidget(sb0_);
    statusBar()->addWidget(sb1_, 1);
    statusBar()->addPermanentWidget(progress_);

    // enableEditActions, called later here, dereferences actions looked up by name, including
    // cutbutton and copybutton, which buildMenus does not add, so both builders run before it.
    buildMenus();
    buildToolbar();

    // FormCreate
    if (settings_.hasFont) {
        redit_->setFont(settings_.font);
    } else {
        QFont f = redit_->font();
        f.setPointSize(11);
        redit_->setFont(f);
    }
    QPalette pal = redit_->palette();
    pal.setColor(QPalette::Base, QColor(250, 250, 250));
    // An invalid stored colour falls back to black.
    pal.setColor(QPalette::Text, settings_.color.isValid() ? settings_.color : QColor(Qt::black));
    redit_->setPalette(pal);
    basecaption_ = windowTitle();
    // The default document is UNTITLED.RTF in the program directory.
    docname_ = host_.programDir() + QStringLiteral("/UNTITLED.RTF");
    connectDocument();
    // settooriginalfont merges the editor's point size and text colour into the current character
    // format, so the first typed text uses them.
    settooriginalfont();
    redit_->clear();
    setModifiedFlag(false);
    dostatus();
    // Every caret move goes through onSelectionChanged, which keeps the caret off marker lines and
    // refreshes the toolbar and status line.
    connect(redit_, &QTextEdit::cursorPositionChanged, this, &Tmemoform::onSelectionChanged);
    connect(redit_, &QTextEdit::selectionChanged, this, &Tmemoform::enableEditActions);
    connect(redit_, &QTextEdit::currentCharFormatChanged, this, [this] { syncToolbar(); });
    connect(redit_, &QTextEdit::undoAvailable, this, [this] { enableEditActions(); });
    connect(redit_, &QTextEdit::redoAvailable, this, [this] { enableEditActions(); });
    // The ruler reports the first-line indent as an absolute position, while QTextBlockFormat's
    // text indent is relative to the left margin: first 20 and left 50 give an indent of -30, a
    // hanging indent. The format is merged into every block the cursor or selection touches.
    connect(ruler_, &MemoRuler::indentsChanged, this, [this](qreal first, qreal left, qreal right) {
        QTextCursor c = redit_->textCursor();
        QTextBlockFormat bf;
        bf.setLeftMargin(left);
        bf.setTextIndent(first - left);
        bf.setRightMargin(right);
        c.mergeBlockFormat(bf);
        redit_->setFocus();
    });
    redit_->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu is built on each request; Cut and Copy need a selection and Paste needs text on the
    // clipboard.
    connect(redit_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QMenu menu(this);
        const bool sel = redit_->textCursor().hasSelection();
        menu.addAction(QStringLiteral("Cut"), redit_, &QTextEdit::cut)->setEnabled(sel);
        menu.addAction(QStringLiteral("Copy"), redit_, &QTextEdit::copy)->setEnabled(sel);
        const QMimeData* m = QApplication::clipboard()->mimeData();
        menu.addAction(QStringLiteral("Paste"), redit_, &QTextEdit::paste)->setEnabled(m && m->hasText());
        menu.exec(redit_->viewport()->mapToGlobal(pos));
    });
    enableEditActions();
    resize(720, 520);
    // Extensions run last, after the whole window is set up.
    for (const auto& ext : extensions())
        ext(*this);
}

Tmemoform::~Tmemoform() = default;

QAction* Tmemoform::addAction(QMenu* menu, const QString& name, const QString& text, const QKeySequence& key,
                              std::function<void()> fn)
{
    auto* a = new QAction(text, this);
    a->setObjectName(name);
    if (!key.isEmpty()) {
        a->setShortcut(key);
        // WindowShortcut scopes the key to this window.
        a->setShortcutContext(Qt::WindowShortcut);
    }
    // Without a menu the action is added to the window itself so its shortcut still works.
    if (menu)
        menu->addAction(a);
    else
        QWidget::addAction(a);
    connect(a, &QAction::triggered, this, [this, name, fn] {
        // Printing and spelling work on the whole text.
        static const QStringList whole = {QStringLiteral("print"), QStringLiteral("printpreview"),
                                          QStringLiteral("spelling")};
        // Print, print preview and spelling first call waitForWholeText and do nothing if it
        // returns false.
        if (whole.contains(name) && !waitForWholeText())
            return;
        // A command registered with setCommand under the same name takes precedence over the
        // built-in fn; a null fn, as for the view entries, makes triggering do nothing.
        auto it = commands_.constFind(name);
        if (it != commands_.constEnd())
            (*it)();
        else if (fn)
            fn();
    });
    // A repeated name replaces the map entry, while the older QAction stays in its menu.
    actions_.insert(name, a);
    return a;
}

QAction* Tmemoform::action(const QString& name) const
{
    // An unknown name yields a null pointer.
    return actions_.value(name);
}

void Tmemoform::setCommand(const QString& name, std::function<void()> fn)
{
    commands_.insert(name, std::move(fn));
}

void Tmemoform::notAvailable(const QString& what)
{
    ui_.message(what + QStringLiteral(" is not available yet."), MsgKind::Information);
}

void Tmemoform::buildMenus()
{
    QMenuBar* mb = menuBar();
    QMenu* file = mb->addMenu(QStringLiteral("&File"));
    // Each entry's name is the key under which actions_, action() and setCommand find it.
    addAction(file, QStringLiteral("new"), QStringLiteral("&New"), {}, [this] { New1Click(); });
    addAction(file, QStringLiteral("open"), QStringLiteral("&Open"), QKeySequence(Qt::CTRL | Qt::Key_O),
              [this] { Open1Click(); });
    addAction(file, QStringLiteral("save"), QStringLiteral("&Save"), QKeySequence(Qt::CTRL | Qt::Key_S),
              [this] { dosave(); });
    addAction(file, QStringLiteral("saveas"), QStringLiteral("Save &as"), {}, [this] { dosaveas(); });
    file->addSeparator();
    // Printing is its own component; until it is attached these entries say so.
    addAction(file, QStringLiteral("pagesetup"), QStringLiteral("Page setup"), {},
              [this] { notAvailable(QStringLiteral("Printing")); });
    addAction(file, QStringLiteral("printoptions"), QStringLiteral("Print options"), {},
              [this] { notAvailable(QStringLiteral("Printing")); });
    addAction(file, QStringLiteral("printpreview"), QStringLiteral("P&rint preview"), {},
              [this] { notAvailable(QStringLiteral("Print preview")); });
    addAction(file, QStringLiteral("print"), QStringLiteral("&Print"), {},
              [this] { notAvailable(QStringLiteral("Printing")); });
    file->addSeparator();
    addAction(file, QStringLiteral("exit"), QStringLiteral("E&xit"), {}, [this] { close(); });

    QMenu* edit = mb->addMenu(QStringLiteral("&Edit"));
    // The style entries pass tag strings to toggleStyle.
    addAction(edit, QStringLiteral("italics"), QStringLiteral("&Italics"), QKeySequence(Qt::CTRL | Qt::Key_I),
              [this] { toggleStyle("[i]"); });
    addAction(edit, QStringLiteral("underline"), QStringLiteral("&Underline"), QKeySequence(Qt::CTRL | Qt::Key_U),
              [this] { toggleStyle("[u]"); });
    addAction(edit, QStringLiteral("bold"), QStringLiteral("&Bold"), QKeySequence(Qt::CTRL | Qt::Key_B),
              [this] { toggleStyle("[b]"); });
    // Code/Pre inserts <pre> in HTML view and [code] in every other view.
    addAction(edit, QStringLiteral("codepre"), QStringLiteral("Co&de/Pre"), {}, [this] {
        QTextCursor c = redit_->textCursor();
        addcode(c, viewMode() == ViewMode::Html ? QStringLiteral("<pre>") : QStringLiteral("[code]"), viewMode(),
                redit_->font().pointSizeF());
        redit_->setTextCursor(c);
        redit_->setFocus();
    });
    // The link entry inserts [url] in BB Codes view and [link] in every other view.
    addAction(edit, QStringLiteral("link"), QStringLiteral("&Link/URL"), {}, [this] {
        QTextCursor c = redit_->textCursor();
        addcode(c, viewMode() == ViewMode::BBCodes ? QStringLiteral("[url]") : QStringLiteral("[link]"), viewMode(),
                redit_->font().pointSizeF());
        redit_->setTextCursor(c);
        redit_->setFocus();
    });
    edit->addSeparator();
    addAction(edit, QStringLiteral("find"), QStringLiteral("&Find"), QKeySequence(Qt::CTRL | Qt::Key_F),
              [this] { showFindDialog(false); });
    addAction(edit, QStringLiteral("findagain"), QStringLiteral("Find &again"), QKeySequence(Qt::Key_F3),
              [this] { findAgain(); });
    edit->addSeparator();
    // The text control handles its own Ctrl+X, Ctrl+C, Ctrl+V, Ctrl+Z; the
    // entries show the keys without binding them a second time.
    auto shown = [](QAction* a, const char* key) { a->setText(a->text() + QStringLiteral("\t") + QLatin1String(key)); };
    shown(addAction(edit, QStringLiteral("cut"), QStringLiteral("&Cut"), {}, [this] { redit_->cut(); }), "Ctrl+X");
    shown(addAction(edit, QStringLiteral("copy"), QStringLiteral("C&opy"), {}, [this] { redit_->copy(); }), "Ctrl+C");
    shown(addAction(edit, QStringLiteral("paste"), QStringLiteral("&Paste"), {}, [this] { redit_->paste(); }),
          "Ctrl+V");
    QAction* pu = addAction(edit, QStringLiteral("pasteunformatted"), QStringLiteral("Paste &unformatted"), {}, [this] {
        const QString t = QApplication::clipboard()->text();
        if (!t.isEmpty())
            redit_->textCursor().insertText(t);
    });
    // The Ctrl+Alt+V key itself is handled in reditKeyDown, which also clears bold, italic and
    // underline before inserting; the tooltip only names it.
    pu->setToolTip(QStringLiteral("Ctrl-Alt-V"));
    addAction(edit, QStringLiteral("selectall"), QStringLiteral("&Select all"), {}, [this] { redit_->selectAll(); });
    edit->addSeparator();
    edit->addSeparator();
    // The find and findagain actions already in this menu are added again here next to Replace;
    // the same QAction objects appear in both places.
    edit->addAction(actions_.value(QStringLiteral("find")));
    edit->addAction(actions_.value(QStringLiteral("findagain")));
    addAction(edit, QStringLiteral("replace"), QStringLiteral("&Replace"), QKeySequence(Qt::CTRL | Qt::Key_H),
              [this] { showFindDialog(true); });
    edit->addSeparator();
    shown(addAction(edit, QStringLiteral("undo"), QStringLiteral("&Undo"), {}, [this] { redit_->undo(); }), "Ctrl+Z");
    addAction(edit, QStringLiteral("redo"), QStringLiteral("R&edo"), QKeySequence(Qt::CTRL | Qt::Key_Y),
              [this] { redit_->redo(); });

    QMenu* view = mb->addMenu(QStringLiteral("&View"));
    // The exclusive group keeps exactly one view checked; entry i is named view i and maps to
    // ViewMode(i), with Normal checked at start. The entries have no fn, so checking one only
    // changes what viewMode() returns.
    viewGroup_ = new QActionGroup(this);
    viewGroup_->setExclusive(true);
    const char* views[] = {"Normal", "HTML", "BB Codes", "Ezboard Codes"};
    for (int i = 0; i < 4; ++i) {
        QAction* a = addAction(view, QStringLiteral("view%1").arg(i), QString::fromLatin1(views[i]), {}, nullptr);
        a->setCheckable(true);
        a->setChecked(i == 0);
        viewGroup_->addAction(a);
    }

    QMenu* insert = mb->addMenu(QStringLiteral("&Insert"));
    // The date follows the system locale's short format.
    addAction(insert, QStringLiteral("date"), QStringLiteral("Date"), QKeySequence(Qt::CTRL | Qt::Key_D), [this] {
        redit_->textCursor().insertText(QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat));
    });
    addAction(insert, QStringLiteral("datelong"), QStringLiteral("Date (long)"), QKeySequence(Qt::CTRL | Qt::Key_L),
              [this] {
                  redit_->textCursor().insertText(
                      QLocale::system().toString(QDate::currentDate(), QLocale::LongFormat));
              });
    insert->addSeparator();
    QMenu* symbol = insert->addMenu(QStringLiteral("Symbol"));
    // Each caption begins with its symbol; the rest is a label, and the keys named in it are
    // handled in reditKeyDown.
    const QString symbols[] = {
        QStringLiteral("\u00A9     (Copyright)"),
        QStringLiteral("\u00AE     (Registered)"),
        QStringLiteral("\u2122      (Trademark)"),
        QStringLiteral("\u2026      (Ellipsis)      Ctrl+Alt+."),
        QStringLiteral("\u2014     (Em dash)   Alt+Ctrl+Num-"),
        QStringLiteral("\u2013       (En dash)    Ctrl+Num-"),
    };
    for (int i = 0; i < 6; ++i) {
        const QString caption = symbols[i];
        // caption.left(1) inserts only the symbol, not the label.
        addAction(symbol, QStringLiteral("symbol%1").arg(i), caption, {},
                  [this, caption] { redit_->textCursor().insertText(caption.left(1)); });
    }
    // The picker is modal and centred on the window; every insertSymbol it emits goes to
    // SymbolEvent.
    addAction(symbol, QStringLiteral("othersymbols"), QStringLiteral("Other symbols . . ."), {}, [this] {
        Tfrm_Symbols picker(redit_->currentFont(), this);
        connect(&picker, &Tfrm_Symbols::insertSymbol, this, &Tmemoform::SymbolEvent);
        picker.adjustSize();
        picker.move(geometry().center() - picker.rect().center());
        picker.exec();
    });
    insert->addSeparator();
    QAction* pb = addAction(insert, QStringLiteral("pagebreak"), QStringLiteral("&Page Break"),
                            QKeySequence(Qt::CTRL | Qt::Key_Return), [this] { InsertPageBreak(); });
    // setShortcuts replaces the single shortcut with two: Ctrl+Return and Ctrl with the keypad
    // Enter.
    pb->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::ControlModifier | Qt::KeypadModifier | Qt::Key_Enter)});
    insert->addSeparator();
    QMenu* html = insert->addMenu(QStringLiteral("HTML"));
    addAction(html, QStringLiteral("comment"), QStringLiteral("Comment"), {}, [this] {
        QTextCursor c = redit_->textCursor();
        addcode(c, QStringLiteral("<!--"), viewMode(), redit_->font().pointSizeF());
        redit_->setTextCursor(c);
        redit_->setFocus();
    });

    QMenu* format = mb->addMenu(QStringLiteral("F&ormat"));
    addAction(format, QStringLiteral("editorfont"), QStringLiteral("Editor &font"), {}, [this] {
        QFontDialog dlg(redit_->font(), this);
        if (dlg.exec() != QDialog::Accepted)
            return;
        QFont f = dlg.selectedFont();
        // The size is clamped to 6 through 70 points, so a choice of 72 becomes 70; the font goes
        // to the widget, the document default and the settings.
        f.setPointSizeF(std::clamp<qreal>(f.pointSizeF(), 6, 70));
        redit_->setFont(f);
        redit_->document()->setDefaultFont(f);
        settings_.font = f;
        settings_.hasFont = true;
        settooriginalfont();
    });

    QMenu* tools = mb->addMenu(QStringLiteral("&Tools"));
    // Spelling is its own component; until it is attached the entry says so.
    addAction(tools, QStringLiteral("spelling"), QStringLiteral("&Check Spelling"), QKeySequence(Qt::CTRL | Qt::Key_G),
              [this] { notAvailable(QStringLiteral("Spelling")); });
    addAction(tools, QStringLiteral("calculate"), QStringLiteral("Calculate &expression"),
              QKeySequence(Qt::CTRL | Qt::Key_K), [this] { calculate(); });
}

// The first checked view entry decides; this relies on ViewMode values 0 to 3 following the order
// of the views array. If none is checked the result is Normal.
ViewMode Tmemoform::viewMode() const
{
    for (int i = 0; i < 4; ++i)
        if (actions_.value(QStringLiteral("view%1").arg(i))->isChecked())
            return ViewMode(i);
    return ViewMode::Normal;
}

void Tmemoform::setViewMode(ViewMode m)
{
    // Checking one entry of the exclusive group unchecks the others.
    actions_.value(QStringLiteral("view%1").arg(int(m)))->setChecked(true);
}

// ---- status, toolbar and caret

QString Tmemoform::statusText(int panel) const
{
    // Panel 0 reads sb0_; any other value reads sb1_.
    return panel == 0 ? sb0_->text() : sb1_->text();
}

void Tmemoform::dostatus()
{
    const QTextCursor c = redit_->textCursor();
    // Line and column are 1-based and padded to three places, so the start of the third block
    // shows "Line:   3  Col:   1".
    sb0_->setText(QString::asprintf("Line: %3d  Col: %3d", c.blockNumber() + 1, c.positionInBlock() + 1));
    sb1_->clear();
}

void Tmemoform::settooriginalfont()
{
    QTextCharFormat f;
    f.setFontPointSize(redit_->font().pointSizeF());
    f.setForeground(redit_->palette().color(QPalette::Text));
    redit_->mergeCurrentCharFormat(f);
    syncToolbar();
}

// 2.54 cm make an inch: 2 cm at 96 dpi give 96 * 2 / 2.54 = 75.6, rounded to 76 pixels. Without a
// primary screen 96 dpi is assumed.
int Tmemoform::ConvertUnToPx(double cm)
{
    const QScreen* s = QGuiApplication::primaryScreen();
    const double dpi = s ? s->logicalDotsPerInchX() : 96.0;
    return int(std::lround(dpi * cm / 2.54));
}

void Tmemoform::onSelectionChanged()
{
    // markerupdate_ is set while this window moves the caret or edits markers itself, so those
    // moves are not redirected.
    if (!markerupdate_) {
        QTextCursor c = redit_->textCursor();
        const QTextBlock b = c.block();
        if (isMarkerBlock(b)) {
            // The caret never rests on a marker line: it goes on in the
            // direction it came from.
            const int line = b.blockNumber();
            const int col = c.positionInBlock();
            const QTextBlock target = line < prevcaretline_ && line != 0 ? b.previous() : b.next();
            if (target.isValid()) {
                const auto mode = c.hasSelection() ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor;
                // A block's length counts its separator, so length minus 1 is the last column the
                // caret can take in the target block.
                c.setPosition(target.position() + std::min(col, target.length() - 1), mode);
                // The flag stops the cursorPositionChanged caused by this setTextCursor from
                // running the redirect again.
                markerupdate_ = true;
                redit_->setTextCursor(c);
                markerupdate_ = false;
            }
        }
        // The line is recorded so the next call can tell which way the caret moved.
        prevcaretline_ = redit_->textCursor().blockNumber();
    }
    syncToolbar();
    dostatus();
}

void Tmemoform::enableEditActions()
{
    // Cut and copy in both the menus and on the toolbar follow the selection.
    const bool sel = redit_->textCursor().hasSelection();
    actions_.value(QStringLiteral("cut"))->setEnabled(sel);
    actions_.value(QStringLiteral("copy"))->setEnabled(sel);
    actions_.value(QStringLiteral("cutbutton"))->setEnabled(sel);
    actions_.value(QStringLiteral("copybutton"))->setEnabled(sel);
    actions_.value(QStringLiteral("undo"))->setEnabled(redit_->document()->isUndoAvailable());
    actions_.value(QStringLiteral("redo"))->setEnabled(redit_->document()->isRedoAvailable());
}

// ---- keys in the text

bool Tmemoform::reditKeyDown(QKeyEvent* e)
{
    // Pending orphan-marker checks run before the key is handled, so it acts on an up-to-date
    // document.
    removeOrphanMarkers();
    // The keypad flag is split off so the modifier comparisons ignore it, and tested on its own
    // for the dash keys.
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    const bool keypad = e->modifiers() & Qt::KeypadModifier;
    QTextCursor c = redit_->textCursor();
    // Each handled key returns true after its edit; false at the end leaves the key to the editor.
    if (mods == (Qt::ControlModifier | Qt::AltModifier) && e->key() == Qt::Key_Period) {
        c.insertText(QStringLiteral("\u2026"));
        return true;
    }
    if (keypad && e->key() == Qt::Key_Minus && mods == (Qt::ControlModifier | Qt::AltModifier)) {
        c.insertText(QStringLiteral("\u2014"));
        return true;
    }
    if (keypad && e->key() == Qt::Key_Minus && mods == Qt::ControlModifier) {
        c.insertText(QStringLiteral("\u2013"));
        return true;
    }
    // Ctrl+Alt+V clears bold, italic and underline in the current format and then inserts the
    // clipboard as plain text.
    if (mods == (Qt::ControlModifier | Qt::AltModifier) && e->key() == Qt::Key_V) {
        QTextCharFormat f;
        f.setFontWeight(QFont::Normal);
        f.setFontItalic(false);
        f.setFontUnderline(false);
        redit_->mergeCurrentCharFormat(f);
        const QString t = QApplication::clipboard()->text();
        if (!t.isEmpty())
            redit_->textCursor().insertText(t);
        return true;
    }
    if (mods == Qt::ShiftModifier && e->key() == Qt::Key_Insert) {
        redit_->paste();
        return true;
    }
    // Escape stops a load in progress when loadingRest_ is set; otherwise it closes the window.
    if (mods == Qt::NoModifier && e->key() == Qt::Key_Escape) {
        if (loadingRest_) {
            stopLoading(true);
            return true;
        }
        close();
        return true;
    }
    // Backspace at the start of a line that follows a marker line removes the marker and joins
    // this line with the one holding the form feed.
    if (mods == Qt::NoModifier && e->key() == Qt::Key_Backspace && !c.hasSelection() && c.atBlockStart()) {
        const QTextBlock prev = c.block().previous();
        if (isMarkerBlock(prev)) {
            // The marker goes first, then the line joins the one with the form feed.
            c.beginEditBlock();
            // m starts in the marker block, moves to the end of the block above it, then extends
            // to the end of the marker's text, so the selection spans the marker line and the
            // separator before it.
            QTextCursor m(prev);
            m.movePosition(QTextCursor::PreviousBlock);
            m.movePosition(QTextCursor::EndOfBlock);
            m.setPosition(prev.position() + prev.length() - 1, QTextCursor::KeepAnchor);
            markerupdate_ = true;
            m.removeSelectedText();
            // Once the marker is gone, the character before c is the separator after the form-feed
            // line, and deleting it joins the two lines; the edit block makes both removals one
            // undo step.
            c.deletePreviousChar();
            markerupdate_ = false;
            c.endEditBlock();
            redit_->setTextCursor(c);
            // It is called directly because markerupdate_ suppressed the caret handling during the
            // edit; this refreshes prevcaretline_, toolbar and status.
            onSelectionChanged();
            return true;
        }
    }
    // Delete with no selection or a one-character selection, when the character at p is the page
    // break as the last character of its block (length minus 2, since length counts the separator)
    // and the next block is a marker.
    if (mods == Qt::NoModifier && e->key() == Qt::Key_Delete
        && c.selectionEnd() - c.selectionStart() < 2) {
        const int p = c.selectionStart();
        const QTextBlock b = redit_->document()->findBlock(p);
        if (redit_->document()->characterAt(p) == QChar(kPageBreak) && p == b.position() + b.length() - 2
            && isMarkerBlock(b.next())) {
            const QTextBlock marker = b.next();
            c.beginEditBlock();
            QTextCursor m(redit_->document());
            // The selection runs from the separator before the marker to the marker's end; then
            // the page-break character itself is deleted, all in one edit block.
            m.setPosition(marker.position() - 1);
            m.setPosition(marker.position() + marker.length() - 1, QTextCursor::KeepAnchor);
            markerupdate_ = true;
            m.removeSelectedText();
            c.setPosition(p);
            c.deleteChar();
            markerupdate_ = false;
            c.endEditBlock();
            redit_->setTextCursor(c);
            onSelectionChanged();
            return true;
        }
    }
    // singleShot with 0 defers the cleanup until the editor has applied the key, which this method
    // lets through by returning false.
    if ((mods == Qt::NoModifier || mods == Qt::ShiftModifier)
        && (e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Delete || !e->text().isEmpty())
        && c.hasSelection()) {
        // Typing over a selection that held a form feed must not leave its
        // marker line behind as text.
        QTimer::singleShot(0, this, [this] { cleanOrphanMarker(); });
    }
    return false;
}

// Removes the line of block `b` with the line end that joins it to its
// neighbours (the one before it, or for the first line the one after it).
static void removeLineOf(QTextCursor& m, const QTextBlock& b)
{
    // With a block before b the separator before b is removed with it; for the first block the
    // removal runs up to the next block's start, or covers only its text when it is the only
    // block.
    if (b.previous().isValid()) {
        m.setPosition(b.position() - 1);
        m.setPosition(b.position() + b.length() - 1, QTextCursor::KeepAnchor);
    } else {
        m.setPosition(b.position());
        m.setPosition(b.next().isValid() ? b.next().position() : b.position() + b.length() - 1,
                      QTextCursor::KeepAnchor);
    }
    m.removeSelectedText();
}

void Tmemoform::cleanOrphanMarker()
{
    removeOrphanMarkers();
    QTextCursor c = redit_->textCursor();
    QTextBlock b = c.block();
    // The caret's block and the one after it are checked; at most one block whose text equals
    // pagebreakline but is not a marker is removed. joinPreviousEditBlock merges the removal into
    // the last undo step.
    for (int i = 0; i < 2 && b.isValid(); ++i, b = b.next()) {
        if (b.text() == pagebreakline() && !isMarkerBlock(b)) {
            QTextCursor m(redit_->document());
            m.joinPreviousEditBlock();
            markerupdate_ = true;
            removeLineOf(m, b);
            markerupdate_ = false;
            m.endEditBlock();
            return;
        }
    }
}

void Tmemoform::noteRemoval(int from, int removed, int added)
{
    // Changes this window makes itself, changes during loading and pure insertions are ignored.
    if (markerupdate_ || loading_ || removed <= 0)
        return;
    // Only a removal that took a form feed can leave a marker without its
    // page break; the check runs once the removal's edit has ended.
    if (orphanChecks_.isEmpty())
        QMetaObject::invokeMethod(this, [this] { removeOrphanMarkers(); }, Qt::QueuedConnection);
    orphanChecks_ << std::pair<int, int>(from, added);
}

void Tmemoform::removeOrphanMarkers()
{
    if (orphanChecks_.isEmpty())
        return;
    // std::exchange empties the list before the scan, so entries added during it start a new list.
    const auto at = std::exchange(orphanChecks_, {});
    QTextDocument* d = redit_->document();
    // A marker block's length is its text plus the separator.
    const int markerLength = int(pagebreakline().size()) + 1;
    for (const auto& [from, added] : at) {
        // The last touched position is from plus added, clamped into the document: from 10 with 3
        // added gives 13.
        const int last = std::clamp(from + added, 0, std::max(0, d->characterCount() - 1));
        QTextBlock b = d->findBlock(std::clamp(from, 0, last));
        // The lines the change touched and the two after them (an edit
        // block reports one range for a removal and an insertion).
        const int end = d->findBlock(last).blockNumber() + 2;
        // After a removal the scan resumes at the block that now follows the one before it, or at
        // the first block, so the block that moved up is also checked.
        while (b.isValid() && b.blockNumber() <= end) {
            if (b.length() == markerLength && b.text() == pagebreakline() && !isMarkerBlock(b)) {
                const QTextBlock before = b.previous();
                QTextCursor m(d);
                m.joinPreviousEditBlock();
                markerupdate_ = true;
                removeLineOf(m, b);
                markerupdate_ = false;
                m.endEditBlock();
                b = before.isValid() ? before.next() : d->begin();
                continue;
            }
            b = b.next();
        }
    }
}

void Tmemoform::afterPaste(int before)
{
    const QTextCursor c = redit_->textCursor();
    // before is the position the paste started at; a selection start past it means text was
    // inserted, and page-break texts are added for the blocks from there to the caret.
    if (c.selectionStart() > before) {
        QTextDocument* d = redit_->document();
        markerupdate_ = true;
        InsertPagebreakTexts(d, d->findBlock(before).blockNumber(), d->findBlock(c.selectionStart()).blockNumber(),
                             true);
        markerupdate_ = false;
    }
    cleanOrphanMarker();
}

void Tmemoform::InsertPageBreak()
{
    QTextCursor c = redit_->textCursor();
    // markerupdate_ keeps the caret handling out of the insertion; prevcaretline_ is set so the
    // next caret move is judged from the new line.
    markerupdate_ = true;
    insertPageBreak(c);
    markerupdate_ = false;
    redit_->setTextCursor(c);
    prevcaretline_ = c.blockNumber();
    dostatus();
}

void Tmemoform::calculate()
{
    QTextCursor c = redit_->textCursor();
    const QString msg = calculateLine(c);
    // A non-empty message from calculateLine is shown and the editor's cursor is left as it was;
    // otherwise the changed cursor is applied.
    if (!msg.isEmpty()) {
        ui_.message(msg, MsgKind::Information);
        return;
    }
    redit_->setTextCursor(c);
}

void Tmemoform::SymbolEvent(const QString& fontFamily, QChar ch)
{
    QTextCursor c = redit_->textCursor();
    // The symbol takes the picked family while keeping the rest of the current character format.
    QTextCharFormat f = c.charFormat();
    f.setFontFamilies({fontFamily});
    c.insertText(QString(ch), f);
    redit_->setTextCursor(c);
}

void Tmemoform::openLinkAt(int position)
{
    LinkRange r;
    QString url;
    if (!linkAt(*redit_->document(), position, &r, &url))
        return;
    // The link's range is selected before the host is asked to open it; on failure the host's
    // error text is shown as a warning.
    QTextCursor c = redit_->textCursor();
    c.setPosition(r.start);
    c.setPosition(r.start + r.length, QTextCursor::KeepAnchor);
    redit_->setTextCursor(c);
    QString error;
    if (!host_.openLink(url, &error))
        ui_.message(error, MsgKind::Warning);
}

// ---- window events

void Tmemoform::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    // The setup runs only on the first show. Centring uses the frame size: an available area of
    // 1920 by 1040 at the origin and a 720 by 550 frame give (600, 245).
    if (shownOnce_)
        return;
    shownOnce_ = true;
    setrichmargins();
    redit_->setFocus();
    setTitle();
    if (const QScreen* s = screen()) {
        const QRect g = s->availableGeometry();
        move(g.x() + (g.width() - frameGeometry().width()) / 2, g.y() + (g.height() - frameGeometry().height()) / 2);
    }
}

void Tmemoform::changeEvent(QEvent* e)
{
    QMainWindow::changeEvent(e);
    // On activation a set notefile_ becomes docname_, and the disk check waits until the event has
    // been handled.
    if (e->type() == QEvent::ActivationChange && isActiveWindow()) {
        if (!notefile_.isEmpty())
            docname_ = notefile_;
        QTimer::singleShot(0, this, [this] { checkDiskChange(); });
    }
}

void Tmemoform::resizeEvent(QResizeEvent* e)
{
    QMainWindow::resizeEvent(e);
    // The margins are set after the resize has been handled, once the widgets have their new
    // sizes.
    QTimer::singleShot(0, this, [this] { setrichmargins(); });
}

void Tmemoform::closeEvent(QCloseEvent* e)
{
    // Closing is refused while a load runs and while oktoquit is running for a close already under
    // way.
    if (loading_ || closing_) {
        e->ignore();
        return;
    }
    // A load still running with nothing typed is stopped before the quit check.
    if (loadingRest_ && !isModified())
        stopLoading(false);   // nothing typed: the window just goes
    closing_ = true;
    const bool ok = oktoquit();
    closing_ = false;
    if (!ok) {
        e->ignore();
        return;
    }
    if (findDialog_)
        findDialog_->close();
    // The window size is saved to the settings before closed is emitted and the host is told.
    settings_.width = width();
    settings_.height = height();
    e->accept();
    Q_EMIT closed(this);
    host_.editorClosed();
}

}  // namespace zx
