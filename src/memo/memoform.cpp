// The Quick Memo window: menus, toolbar, ruler, status line, keys, find and
// replace, and the load and save commands (see memoform.h).
#include "memo/memoform.h"

#include "ui/offthread.h"
#include "ui/userinterface.h"
#include "memo/form_symbol.h"
#include "memo/memofile.h"
#include "memo/memofind.h"
#include "memo/memoruler.h"
#include "memo/rtfcommon.h"
#include "memo/utf8.h"

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QDate>
#include <QEventLoop>
#include <QDir>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFontDialog>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QAbstractTextDocumentLayout>
#include <QTextLayout>
#include <QTextBlock>
#include <QTextList>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace zx {

namespace {

QList<std::function<void(Tmemoform&)>>& extensions()
{
    static QList<std::function<void(Tmemoform&)>> list;
    return list;
}

// The desktop's icon where its theme has one, else a drawn symbol.
QIcon themed(const char* name, const QString& glyph)
{
    const QIcon i = QIcon::fromTheme(QString::fromLatin1(name));
    if (!i.isNull())
        return i;
    QPixmap pm(20, 20);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(16);
    p.setFont(f);
    p.setPen(QColor(40, 40, 40));
    p.drawText(pm.rect(), Qt::AlignCenter, glyph);
    return QIcon(pm);
}

// Copy: two sheets; paste: a clipboard with a sheet.
QIcon sheetsIcon(bool clipboard)
{
    const QIcon i = QIcon::fromTheme(clipboard ? QStringLiteral("edit-paste") : QStringLiteral("edit-copy"));
    if (!i.isNull())
        return i;
    QPixmap pm(20, 20);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QPen(QColor(40, 40, 40), 1));
    if (clipboard) {
        p.setBrush(QColor(200, 160, 100));
        p.drawRect(3, 3, 12, 15);
        p.setBrush(QColor(120, 120, 120));
        p.drawRect(6, 1, 6, 3);
        p.setBrush(Qt::white);
        p.drawRect(8, 7, 9, 11);
    } else {
        p.setBrush(Qt::white);
        p.drawRect(3, 2, 9, 12);
        p.drawRect(8, 6, 9, 12);
    }
    return QIcon(pm);
}

QIcon standard(QStyle::StandardPixmap sp, const char* name, QWidget* w)
{
    const QIcon i = QIcon::fromTheme(QString::fromLatin1(name));
    return i.isNull() ? w->style()->standardIcon(sp) : i;
}

// A toolbar icon that is a letter (B, I, U) in its own style.
QIcon letterIcon(const QString& letter, bool bold, bool italic, bool underline)
{
    QPixmap pm(20, 20);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    QFont f(QStringLiteral("Serif"));
    f.setPixelSize(15);
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    p.setFont(f);
    p.setPen(Qt::black);
    p.drawText(pm.rect(), Qt::AlignCenter, letter);
    return QIcon(pm);
}

QIcon alignIcon(int kind)  // 0 left, 1 centre, 2 right
{
    QPixmap pm(20, 20);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QPen(Qt::black, 1.5));
    const int widths[] = {14, 9, 14, 9};
    for (int i = 0; i < 4; ++i) {
        const int w = widths[i];
        const int x = kind == 0 ? 3 : kind == 1 ? (20 - w) / 2 : 17 - w;
        p.drawLine(x, 4 + i * 4, x + w, 4 + i * 4);
    }
    return QIcon(pm);
}

QIcon bulletIcon()
{
    QPixmap pm(20, 20);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::black);
    for (int i = 0; i < 3; ++i) {
        p.drawEllipse(QPointF(4, 5 + i * 5), 1.6, 1.6);
        p.drawLine(8, 5 + i * 5, 17, 5 + i * 5);
    }
    return QIcon(pm);
}

QIcon swatch(const QColor& c)
{
    QPixmap pm(14, 14);
    pm.fill(c);
    QPainter p(&pm);
    p.setPen(Qt::gray);
    p.drawRect(0, 0, 13, 13);
    return QIcon(pm);
}

}  // namespace

// ---- the text control

MemoEdit::MemoEdit(Tmemoform* form) : QTextEdit(form), form_(form)
{
    setTabChangesFocus(false);
}

void MemoEdit::keyPressEvent(QKeyEvent* e)
{
    if (form_->reditKeyDown(e))
        return;
    QTextEdit::keyPressEvent(e);
}

QMimeData* MemoEdit::createMimeDataFromSelection() const
{
    return selectionMimeData(textCursor());
}

void MemoEdit::insertFromMimeData(const QMimeData* source)
{
    const int before = textCursor().selectionStart();
    QTextEdit::insertFromMimeData(source);
    form_->afterPaste(before);
}

void MemoEdit::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && e->modifiers() == Qt::NoModifier) {
        const QTextCursor c = cursorForPosition(e->position().toPoint());
        LinkRange r;
        if (linkAt(*document(), c.position(), &r, nullptr)) {
            // Only a press on the link's own glyphs opens it.
            const QRect caret = cursorRect(c);
            if (std::abs(caret.center().y() - e->position().y()) <= caret.height()) {
                form_->openLinkAt(c.position());
                e->accept();
                return;
            }
        }
    }
    QTextEdit::mousePressEvent(e);
}

void MemoEdit::paintEvent(QPaintEvent* e)
{
    QTextEdit::paintEvent(e);
    // Detected links are underlined in blue; only the lines on screen are
    // looked at, so a large document costs nothing here.
    QPainter p(viewport());
    p.setPen(QPen(QColor(0, 0, 238), 1));
    const QPoint offset(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    QTextBlock b = cursorForPosition(QPoint(0, 0)).block();
    const int bottom = viewport()->height();
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    for (; b.isValid(); b = b.next()) {
        const QRectF br = layout->blockBoundingRect(b).translated(offset);
        if (br.top() > bottom)
            break;
        const QList<LinkRange> links = findLinks(b.text());
        if (links.isEmpty() || !b.layout())
            continue;
        for (const LinkRange& r : links) {
            for (int i = 0; i < b.layout()->lineCount(); ++i) {
                const QTextLine line = b.layout()->lineAt(i);
                const int from = std::max(r.start, line.textStart());
                const int to = std::min(r.start + r.length, line.textStart() + line.textLength());
                if (from >= to)
                    continue;
                const qreal y = br.top() + line.y() + line.ascent() + 2;
                p.drawLine(QPointF(br.left() + line.cursorToX(from), y), QPointF(br.left() + line.cursorToX(to), y));
            }
        }
    }
}

void MemoEdit::mouseMoveEvent(QMouseEvent* e)
{
    const QTextCursor c = cursorForPosition(e->position().toPoint());
    viewport()->setCursor(linkAt(*document(), c.position(), nullptr, nullptr) ? Qt::PointingHandCursor
                                                                                : Qt::IBeamCursor);
    QTextEdit::mouseMoveEvent(e);
}

// ---- the window

void Tmemoform::addExtension(std::function<void(Tmemoform&)> fn)
{
    extensions() << std::move(fn);
}

Tmemoform::Tmemoform(MemoHost& host, UserInterface& ui, MemoSettings& settings, QWidget* parent)
    : QMainWindow(parent, Qt::Window), host_(host), ui_(ui), settings_(settings)
{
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
    lay->addWidget(redit_, 1);
    setCentralWidget(central);

    sb0_ = new QLabel(this);
    sb0_->setMinimumWidth(140);
    sb1_ = new QLabel(this);
    sb1_->setMinimumWidth(50);
    progress_ = new QProgressBar(this);
    progress_->setRange(0, 100);
    progress_->setMaximumWidth(160);
    progress_->hide();
    statusBar()->addWidget(sb0_);
    statusBar()->addWidget(sb1_, 1);
    statusBar()->addPermanentWidget(progress_);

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
    pal.setColor(QPalette::Text, settings_.color.isValid() ? settings_.color : QColor(Qt::black));
    redit_->setPalette(pal);
    basecaption_ = windowTitle();
    docname_ = host_.programDir() + QStringLiteral("/UNTITLED.RTF");
    connectDocument();
    settooriginalfont();
    redit_->clear();
    setModifiedFlag(false);
    dostatus();
    connect(redit_, &QTextEdit::cursorPositionChanged, this, &Tmemoform::onSelectionChanged);
    connect(redit_, &QTextEdit::selectionChanged, this, &Tmemoform::enableEditActions);
    connect(redit_, &QTextEdit::currentCharFormatChanged, this, [this] { syncToolbar(); });
    connect(redit_, &QTextEdit::undoAvailable, this, [this] { enableEditActions(); });
    connect(redit_, &QTextEdit::redoAvailable, this, [this] { enableEditActions(); });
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
        a->setShortcutContext(Qt::WindowShortcut);
    }
    if (menu)
        menu->addAction(a);
    else
        QWidget::addAction(a);
    connect(a, &QAction::triggered, this, [this, name, fn] {
        auto it = commands_.constFind(name);
        if (it != commands_.constEnd())
            (*it)();
        else if (fn)
            fn();
    });
    actions_.insert(name, a);
    return a;
}

QAction* Tmemoform::action(const QString& name) const
{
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
    addAction(edit, QStringLiteral("italics"), QStringLiteral("&Italics"), QKeySequence(Qt::CTRL | Qt::Key_I),
              [this] { toggleStyle("[i]"); });
    addAction(edit, QStringLiteral("underline"), QStringLiteral("&Underline"), QKeySequence(Qt::CTRL | Qt::Key_U),
              [this] { toggleStyle("[u]"); });
    addAction(edit, QStringLiteral("bold"), QStringLiteral("&Bold"), QKeySequence(Qt::CTRL | Qt::Key_B),
              [this] { toggleStyle("[b]"); });
    addAction(edit, QStringLiteral("codepre"), QStringLiteral("Co&de/Pre"), {}, [this] {
        QTextCursor c = redit_->textCursor();
        addcode(c, viewMode() == ViewMode::Html ? QStringLiteral("<pre>") : QStringLiteral("[code]"), viewMode(),
                redit_->font().pointSizeF());
        redit_->setTextCursor(c);
        redit_->setFocus();
    });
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
    pu->setToolTip(QStringLiteral("Ctrl-Alt-V"));
    addAction(edit, QStringLiteral("selectall"), QStringLiteral("&Select all"), {}, [this] { redit_->selectAll(); });
    edit->addSeparator();
    edit->addSeparator();
    edit->addAction(actions_.value(QStringLiteral("find")));
    edit->addAction(actions_.value(QStringLiteral("findagain")));
    addAction(edit, QStringLiteral("replace"), QStringLiteral("&Replace"), QKeySequence(Qt::CTRL | Qt::Key_H),
              [this] { showFindDialog(true); });
    edit->addSeparator();
    shown(addAction(edit, QStringLiteral("undo"), QStringLiteral("&Undo"), {}, [this] { redit_->undo(); }), "Ctrl+Z");
    addAction(edit, QStringLiteral("redo"), QStringLiteral("R&edo"), QKeySequence(Qt::CTRL | Qt::Key_Y),
              [this] { redit_->redo(); });

    QMenu* view = mb->addMenu(QStringLiteral("&View"));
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
        addAction(symbol, QStringLiteral("symbol%1").arg(i), caption, {},
                  [this, caption] { redit_->textCursor().insertText(caption.left(1)); });
    }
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

void Tmemoform::buildToolbar()
{
    QToolBar* tb = addToolBar(QStringLiteral("Toolbar"));
    tb->setObjectName(QStringLiteral("toolbar"));
    tb->setMovable(false);
    tb->setIconSize(QSize(20, 20));
    auto button = [&](const QString& name, const QIcon& icon, const QString& hint) {
        QAction* a = actions_.value(name);
        auto* b = new QAction(icon, hint, this);
        b->setObjectName(name + QStringLiteral("button"));
        b->setToolTip(hint);
        connect(b, &QAction::triggered, a, &QAction::trigger);
        tb->addAction(b);
        actions_.insert(name + QStringLiteral("button"), b);
        return b;
    };
    button(QStringLiteral("new"), standard(QStyle::SP_FileIcon, "document-new", this), QStringLiteral("New/Clear all"));
    button(QStringLiteral("open"), standard(QStyle::SP_DialogOpenButton, "document-open", this),
           QStringLiteral("Open file"));
    button(QStringLiteral("save"), standard(QStyle::SP_DialogSaveButton, "document-save", this), QStringLiteral("Save"));
    tb->addSeparator();
    button(QStringLiteral("cut"), themed("edit-cut", QStringLiteral("\u2702")), QStringLiteral("Cut to clipboard"));
    button(QStringLiteral("copy"), sheetsIcon(false), QStringLiteral("Copy to clipboard"));
    button(QStringLiteral("paste"), sheetsIcon(true),
           QStringLiteral("Paste from clipboard"));
    button(QStringLiteral("undo"), themed("edit-undo", QStringLiteral("\u21B6")), QStringLiteral("Undo"));
    // The formatting controls on a row of their own.
    addToolBarBreak();
    tb = addToolBar(QStringLiteral("Format"));
    tb->setObjectName(QStringLiteral("formatbar"));
    tb->setMovable(false);
    tb->setIconSize(QSize(20, 20));

    fontBox_ = new QFontComboBox(tb);
    fontBox_->setToolTip(QStringLiteral("Font Name|Select font name").section(u'|', 0, 0));
    fontBox_->setStatusTip(QStringLiteral("Select font name"));
    fontBox_->setMaximumWidth(170);
    tb->addWidget(fontBox_);
    sizeBox_ = new QComboBox(tb);
    sizeBox_->setObjectName(QStringLiteral("sizebox"));
    sizeBox_->setEditable(true);
    sizeBox_->setToolTip(QStringLiteral("Font Size"));
    sizeBox_->setStatusTip(QStringLiteral("Select font size"));
    for (int s : {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72})
        sizeBox_->addItem(QString::number(s));
    sizeBox_->lineEdit()->setMaxLength(3);
    sizeBox_->setValidator(new QIntValidator(1, 999, sizeBox_));
    sizeBox_->setCurrentText(QStringLiteral("11"));
    sizeBox_->setMinimumContentsLength(3);
    tb->addWidget(sizeBox_);
    connect(fontBox_, &QFontComboBox::currentFontChanged, this, [this](const QFont& f) {
        if (syncingtoolbar_)
            return;
        QTextCharFormat fmt;
        fmt.setFontFamilies({f.family()});
        applyCharFormat(fmt);
    });
    connect(sizeBox_, &QComboBox::currentTextChanged, this, [this](const QString& t) {
        if (syncingtoolbar_)
            return;
        bool ok = false;
        const int n = t.toInt(&ok);
        if (!ok || n <= 3)
            return;  // an empty box, a size of 3 or less or no number changes nothing
        QTextCharFormat fmt;
        fmt.setFontPointSize(n);
        applyCharFormat(fmt);
    });

    auto toggle = [&](const QString& name, const QIcon& icon, const QString& hint, std::function<void(bool)> fn) {
        auto* a = new QAction(icon, hint, this);
        a->setObjectName(name);
        a->setCheckable(true);
        a->setToolTip(hint);
        connect(a, &QAction::triggered, this, [this, fn](bool on) {
            if (!syncingtoolbar_)
                fn(on);
        });
        tb->addAction(a);
        actions_.insert(name, a);
        return a;
    };
    toggle(QStringLiteral("boldbutton"), letterIcon(QStringLiteral("B"), true, false, false), QStringLiteral("Bold"),
           [this](bool) { toggleStyle("[b]"); });
    toggle(QStringLiteral("italicbutton"), letterIcon(QStringLiteral("I"), false, true, false),
           QStringLiteral("Italic"), [this](bool) { toggleStyle("[i]"); });
    toggle(QStringLiteral("underlinebutton"), letterIcon(QStringLiteral("U"), false, false, true),
           QStringLiteral("Underline"), [this](bool) { toggleStyle("[u]"); });
    tb->addSeparator();
    alignGroup_ = new QActionGroup(this);
    const char* alignNames[] = {"Align Left", "Center", "Align Right"};
    const Qt::Alignment aligns[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
    for (int i = 0; i < 3; ++i) {
        const Qt::Alignment al = aligns[i];
        QAction* a = toggle(QStringLiteral("align%1").arg(i), alignIcon(i), QString::fromLatin1(alignNames[i]),
                            [this, al](bool) {
                                redit_->setAlignment(al);
                                redit_->setFocus();
                            });
        alignGroup_->addAction(a);
    }
    toggle(QStringLiteral("bullets"), bulletIcon(), QStringLiteral("Bullets"), [this](bool on) {
        QTextCursor c = redit_->textCursor();
        c.beginEditBlock();
        if (on) {
            QTextListFormat lf;
            lf.setStyle(QTextListFormat::ListDisc);
            c.createList(lf);
        } else if (QTextList* l = c.currentList()) {
            for (QTextBlock b = redit_->document()->findBlock(c.selectionStart());
                 b.isValid() && b.position() <= c.selectionEnd(); b = b.next()) {
                l->remove(b);
                QTextBlockFormat bf = b.blockFormat();
                bf.setIndent(0);
                QTextCursor(b).setBlockFormat(bf);
            }
        }
        c.endEditBlock();
        redit_->setFocus();
    })->setStatusTip(QStringLiteral("Enter bullet mode"));
    tb->addSeparator();
    colorBox_ = new QComboBox(tb);
    colorBox_->setToolTip(QStringLiteral("Font colour"));
    const Qt::GlobalColor standard[] = {Qt::black, Qt::darkRed, Qt::darkGreen, Qt::darkYellow, Qt::darkBlue,
                                        Qt::darkMagenta, Qt::darkCyan, Qt::gray, Qt::darkGray, Qt::red, Qt::green,
                                        Qt::yellow, Qt::blue, Qt::magenta, Qt::cyan, Qt::white};
    for (Qt::GlobalColor g : standard)
        colorBox_->addItem(swatch(QColor(g)), QColor(g).name(), QColor(g));
    // Extended colours.
    for (const QColor& c : {QColor(0xC0, 0xDC, 0xC0), QColor(0xA6, 0xCA, 0xF0), QColor(0xFF, 0xFB, 0xF0),
                            QColor(0xA0, 0xA0, 0xA4), QColor(0xFF, 0x80, 0x00), QColor(0x80, 0x40, 0x00)})
        colorBox_->addItem(swatch(c), c.name(), c);
    colorBox_->addItem(QStringLiteral("Custom..."));
    tb->addWidget(colorBox_);
    connect(colorBox_, &QComboBox::activated, this, [this](int i) {
        if (syncingtoolbar_)
            return;
        QColor c = colorBox_->itemData(i).value<QColor>();
        if (!c.isValid()) {
            c = QColorDialog::getColor(redit_->textColor(), this);
            if (!c.isValid())
                return;
            syncingtoolbar_ = true;
            colorBox_->insertItem(colorBox_->count() - 1, swatch(c), c.name(), c);
            colorBox_->setCurrentIndex(colorBox_->count() - 2);
            syncingtoolbar_ = false;
        }
        QTextCharFormat fmt;
        fmt.setForeground(c);
        applyCharFormat(fmt);
        redit_->setFocus();
    });
}

void Tmemoform::applyCharFormat(const QTextCharFormat& f)
{
    QTextCursor c = redit_->textCursor();
    c.mergeCharFormat(f);
    redit_->mergeCurrentCharFormat(f);
}

void Tmemoform::toggleStyle(const char* code)
{
    if (viewMode() != ViewMode::Normal) {
        QTextCursor c = redit_->textCursor();
        addcode(c, QString::fromLatin1(code), viewMode(), redit_->font().pointSizeF());
        redit_->setTextCursor(c);
        redit_->setFocus();
        syncToolbar();
        return;
    }
    const QTextCharFormat cur = redit_->currentCharFormat();
    QTextCharFormat f;
    switch (code[1]) {
    case 'b': f.setFontWeight(cur.fontWeight() >= QFont::DemiBold ? QFont::Normal : QFont::Bold); break;
    case 'i': f.setFontItalic(!cur.fontItalic()); break;
    default: f.setFontUnderline(!cur.fontUnderline()); break;
    }
    applyCharFormat(f);
    syncToolbar();
}

ViewMode Tmemoform::viewMode() const
{
    for (int i = 0; i < 4; ++i)
        if (actions_.value(QStringLiteral("view%1").arg(i))->isChecked())
            return ViewMode(i);
    return ViewMode::Normal;
}

void Tmemoform::setViewMode(ViewMode m)
{
    actions_.value(QStringLiteral("view%1").arg(int(m)))->setChecked(true);
}

// ---- status, toolbar and caret

QString Tmemoform::statusText(int panel) const
{
    return panel == 0 ? sb0_->text() : sb1_->text();
}

void Tmemoform::dostatus()
{
    const QTextCursor c = redit_->textCursor();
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

int Tmemoform::ConvertUnToPx(double cm)
{
    const QScreen* s = QGuiApplication::primaryScreen();
    const double dpi = s ? s->logicalDotsPerInchX() : 96.0;
    return int(std::lround(dpi * cm / 2.54));
}

void Tmemoform::setrichmargins()
{
    redit_->document()->setDocumentMargin(ConvertUnToPx(0.3));
    ruler_->setGeometryInfo(redit_->x() + redit_->frameWidth() + ConvertUnToPx(0.3),
                            redit_->viewport()->width() - 2 * ConvertUnToPx(0.3));
}

void Tmemoform::onSelectionChanged()
{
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
                c.setPosition(target.position() + std::min(col, target.length() - 1), mode);
                markerupdate_ = true;
                redit_->setTextCursor(c);
                markerupdate_ = false;
            }
        }
        prevcaretline_ = redit_->textCursor().blockNumber();
    }
    syncToolbar();
    dostatus();
}

void Tmemoform::syncToolbar()
{
    syncingtoolbar_ = true;
    const QTextCharFormat f = redit_->currentCharFormat();
    actions_.value(QStringLiteral("boldbutton"))->setChecked(f.fontWeight() >= QFont::DemiBold);
    actions_.value(QStringLiteral("italicbutton"))->setChecked(f.fontItalic());
    actions_.value(QStringLiteral("underlinebutton"))->setChecked(f.fontUnderline());
    const QTextCursor c = redit_->textCursor();
    actions_.value(QStringLiteral("bullets"))->setChecked(c.currentList() != nullptr);
    const qreal pt = f.fontPointSize() > 0 ? f.fontPointSize() : redit_->font().pointSizeF();
    sizeBox_->setCurrentText(QString::number(std::lround(pt)));
    const QStringList fams = f.fontFamilies().toStringList();
    fontBox_->setCurrentFont(QFont(fams.isEmpty() ? redit_->font().family() : fams.first()));
    const Qt::Alignment a = c.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
    actions_.value(QStringLiteral("align1"))->setChecked(a & Qt::AlignHCenter);
    actions_.value(QStringLiteral("align2"))->setChecked((a & Qt::AlignRight) && !(a & Qt::AlignHCenter));
    actions_.value(QStringLiteral("align0"))->setChecked(!(a & (Qt::AlignHCenter | Qt::AlignRight)));
    const QColor color = f.hasProperty(QTextFormat::ForegroundBrush) ? f.foreground().color()
                                                                     : redit_->palette().color(QPalette::Text);
    int ci = colorBox_->findData(color);
    if (ci < 0) {
        colorBox_->insertItem(colorBox_->count() - 1, swatch(color), color.name(), color);
        ci = colorBox_->count() - 2;
    }
    colorBox_->setCurrentIndex(ci);
    const QTextBlockFormat bf = c.blockFormat();
    qreal listIndent = 0;
    if (QTextList* l = c.currentList())
        listIndent = l->format().indent() * redit_->document()->indentWidth();
    ruler_->setIndents(bf.leftMargin() + listIndent + bf.textIndent(), bf.leftMargin() + listIndent,
                       bf.rightMargin());
    syncingtoolbar_ = false;
}

void Tmemoform::enableEditActions()
{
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
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    const bool keypad = e->modifiers() & Qt::KeypadModifier;
    QTextCursor c = redit_->textCursor();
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
    if (mods == Qt::NoModifier && e->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    if (mods == Qt::NoModifier && e->key() == Qt::Key_Backspace && !c.hasSelection() && c.atBlockStart()) {
        const QTextBlock prev = c.block().previous();
        if (isMarkerBlock(prev)) {
            // The marker goes first, then the line joins the one with the form feed.
            c.beginEditBlock();
            QTextCursor m(prev);
            m.movePosition(QTextCursor::PreviousBlock);
            m.movePosition(QTextCursor::EndOfBlock);
            m.setPosition(prev.position() + prev.length() - 1, QTextCursor::KeepAnchor);
            markerupdate_ = true;
            m.removeSelectedText();
            c.deletePreviousChar();
            markerupdate_ = false;
            c.endEditBlock();
            redit_->setTextCursor(c);
            onSelectionChanged();
            return true;
        }
    }
    if (mods == Qt::NoModifier && e->key() == Qt::Key_Delete
        && c.selectionEnd() - c.selectionStart() < 2) {
        const int p = c.selectionStart();
        const QTextBlock b = redit_->document()->findBlock(p);
        if (redit_->document()->characterAt(p) == QChar(kPageBreak) && p == b.position() + b.length() - 2
            && isMarkerBlock(b.next())) {
            const QTextBlock marker = b.next();
            c.beginEditBlock();
            QTextCursor m(redit_->document());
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
    if ((mods == Qt::NoModifier || mods == Qt::ShiftModifier)
        && (e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Delete || !e->text().isEmpty())
        && c.hasSelection()) {
        // Typing over a selection that held a form feed must not leave its
        // marker line behind as text.
        QTimer::singleShot(0, this, [this] { cleanOrphanMarker(); });
    }
    return false;
}

void Tmemoform::cleanOrphanMarker()
{
    QTextCursor c = redit_->textCursor();
    QTextBlock b = c.block();
    for (int i = 0; i < 2 && b.isValid(); ++i, b = b.next()) {
        if (b.text() == pagebreakline() && !isMarkerBlock(b)) {
            QTextCursor m(redit_->document());
            m.joinPreviousEditBlock();
            if (b.previous().isValid()) {
                m.setPosition(b.position() - 1);
                m.setPosition(b.position() + b.length() - 1, QTextCursor::KeepAnchor);
            } else {
                m.setPosition(b.position());
                m.setPosition(b.next().isValid() ? b.next().position() : b.position() + b.length() - 1,
                              QTextCursor::KeepAnchor);
            }
            markerupdate_ = true;
            m.removeSelectedText();
            markerupdate_ = false;
            m.endEditBlock();
            return;
        }
    }
}

void Tmemoform::afterPaste(int before)
{
    const QTextCursor c = redit_->textCursor();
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
    markerupdate_ = true;
    insertPageBreak(c);
    markerupdate_ = false;
    redit_->setTextCursor(c);
    prevcaretline_ = c.blockNumber();
    dostatus();
}

// ---- find and replace

void Tmemoform::showFindDialog(bool replace)
{
    if (findDialog_ && findDialog_->isReplace() != replace) {
        findDialog_->close();
        findDialog_->deleteLater();
        findDialog_ = nullptr;
    }
    if (!findDialog_) {
        findDialog_ = new MemoFindDialog(replace, this);
        findDialog_->setAttribute(Qt::WA_DeleteOnClose);
        findDialog_->findEdit()->setText(findText_);
        findDialog_->matchCase()->setChecked(findOptions_.matchCase);
        findDialog_->wholeWord()->setChecked(findOptions_.wholeWord);
        if (replace)
            findDialog_->replaceEdit()->setText(replaceText_);
        auto take = [this] {
            findText_ = findDialog_->findEdit()->text();
            findOptions_.matchCase = findDialog_->matchCase()->isChecked();
            findOptions_.wholeWord = findDialog_->wholeWord()->isChecked();
            if (findDialog_->replaceEdit())
                replaceText_ = findDialog_->replaceEdit()->text();
        };
        connect(findDialog_, &MemoFindDialog::findNext, this, [this, take] {
            take();
            QTextCursor c = redit_->textCursor();
            const int from = c.hasSelection() ? c.selectionEnd() : 0;
            if (findInDocument(c, findText_, from, findOptions_)) {
                redit_->setTextCursor(c);
                if (findDialog_->isReplace())
                    redit_->setFocus();
                return;
            }
            findDialog_->close();
            redit_->setFocus();
            ui_.message(QStringLiteral("Nothing found"), MsgKind::Information);
        });
        connect(findDialog_, &MemoFindDialog::replaceOne, this, [this, take] {
            take();
            replaceOne();
        });
        connect(findDialog_, &MemoFindDialog::replaceAll, this, [this, take] {
            take();
            replaceAll();
        });
        findDialog_->move(geometry().left() + 50, geometry().top() + 70);
    }
    findDialog_->show();
    findDialog_->raise();
    findDialog_->activateWindow();
    findDialog_->findEdit()->setFocus();
}

void Tmemoform::findAgain()
{
    if (findText_.isEmpty())
        return;
    QTextCursor c = redit_->textCursor();
    const int from = c.hasSelection() ? c.selectionEnd() : 0;
    if (findInDocument(c, findText_, from, findOptions_)) {
        redit_->setTextCursor(c);
        activateWindow();
        redit_->setFocus();
    }
}

void Tmemoform::replaceOne()
{
    QTextCursor c = redit_->textCursor();
    if (c.hasSelection() && c.selectedText().compare(findText_, Qt::CaseInsensitive) == 0) {
        c.insertText(replaceText_);
        redit_->setTextCursor(c);
    }
    // The next match after the caret.
    const int from = c.hasSelection() ? c.selectionEnd() : c.position();
    if (findInDocument(c, findText_, from, findOptions_)) {
        redit_->setTextCursor(c);
        return;
    }
    if (findDialog_)
        findDialog_->close();
    redit_->setFocus();
    ui_.message(QStringLiteral("Nothing found"), MsgKind::Information);
}

void Tmemoform::replaceAll()
{
    if (findDialog_)
        findDialog_->close();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    redit_->setUpdatesEnabled(false);
    markerupdate_ = true;
    const int count = SearchAndReplace(redit_->document(), findText_, findOptions_, replaceText_);
    markerupdate_ = false;
    redit_->setUpdatesEnabled(true);
    QApplication::restoreOverrideCursor();
    if (count > 0)
        redit_->setFocus();
    ui_.message(replaceAllMessage(count), MsgKind::Information);
}

void Tmemoform::calculate()
{
    QTextCursor c = redit_->textCursor();
    const QString msg = calculateLine(c);
    if (!msg.isEmpty()) {
        ui_.message(msg, MsgKind::Information);
        return;
    }
    redit_->setTextCursor(c);
}

void Tmemoform::SymbolEvent(const QString& fontFamily, QChar ch)
{
    QTextCursor c = redit_->textCursor();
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
    QTextCursor c = redit_->textCursor();
    c.setPosition(r.start);
    c.setPosition(r.start + r.length, QTextCursor::KeepAnchor);
    redit_->setTextCursor(c);
    QString error;
    if (!host_.openLink(url, &error))
        ui_.message(error, MsgKind::Warning);
}

// ---- documents

void Tmemoform::setNotefile(const QString& f)
{
    notefile_ = f;
    if (!f.isEmpty()) {
        docname_ = f;
        // A note is a text file: one not made yet is written as plain text,
        // not as RTF under a .txt name.
        rich_ = false;
        redit_->setAcceptRichText(false);
        setTitle();
    }
}

bool Tmemoform::isModified() const
{
    return redit_->document()->isModified();
}

void Tmemoform::setModifiedFlag(bool m)
{
    redit_->document()->setModified(m);
}

void Tmemoform::setTitle()
{
    setWindowTitle(basecaption_ + QStringLiteral(" - ") + docname_);
}

void Tmemoform::connectDocument()
{
    QTextDocument* d = redit_->document();
    d->setDefaultFont(redit_->font());
    redit_->setUndoRedoEnabled(true);
    setrichmargins();
}

void Tmemoform::takeDocument(QTextDocument* doc)
{
    // The control deletes a document it made itself; one of ours goes here.
    QPointer<QTextDocument> old = redit_->document();
    doc->setParent(redit_);
    markerupdate_ = true;
    redit_->setDocument(doc);
    markerupdate_ = false;
    if (old && old->parent() == redit_ && old != doc)
        old->deleteLater();
    connectDocument();
    prevcaretline_ = 0;
    enableEditActions();
}

// Runs `work` on a thread of its own and waits for it in a local event loop:
// the window keeps painting and the busy cursor shows. A disk that does not
// answer is named in the status line after a while, and Escape stops the
// wait (no value then; the work finishes alone, unseen).
template <typename T>
static std::optional<T> waitForWorker(std::function<T()> work, QLabel* status)
{
    WaitOptions wait;
    QPointer<QLabel> sb = status;
    const QString before = status ? status->text() : QString();
    wait.onStall = [sb] {
        if (sb)
            sb->setText(QLatin1Char(' ') + waitingForDiskText());
    };
    std::optional<T> result = waitOffThread<T>(std::move(work), wait);
    if (sb)
        sb->setText(before);
    return result;
}

struct DiskStamp {
    bool exists = false;
    QDateTime time;
    qint64 size = -1;
};

static DiskStamp stampOf(const QString& fileName)
{
    DiskStamp s;
    const QFileInfo fi(fileName);
    s.exists = fi.exists();
    if (s.exists) {
        s.time = fi.lastModified();
        s.size = fi.size();
    }
    return s;
}

bool Tmemoform::loadfile(const QString& filename, const QString& dir)
{
    savedir_ = dir;
    if (filename.isEmpty()) {
        rich_ = true;
        redit_->setAcceptRichText(true);
        docname_ = QStringLiteral("UNTITLED.RTF");
        return false;
    }
    if (loading_)
        return false;
    loading_ = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    redit_->setReadOnly(true);
    progress_->setValue(0);
    progress_->show();
    sb1_->setText(QStringLiteral(" Loading..."));
    QPointer<QProgressBar> bar = progress_;
    QThread* ui = QThread::currentThread();
    struct Result {
        LoadedDocument doc;
        DiskStamp stamp;
    };
    const std::optional<Result> waited = waitForWorker<Result>([filename, bar, ui] {
        Result out;
        out.stamp = stampOf(filename);
        if (!out.stamp.exists)
            return out;
        out.doc = readDocumentFile(filename, [bar](int v) {
            QMetaObject::invokeMethod(bar, [bar, v] { if (bar) bar->setValue(v); }, Qt::QueuedConnection);
        });
        if (out.doc.doc)
            out.doc.doc->moveToThread(ui);
        return out;
    }, sb1_);
    progress_->hide();
    sb1_->clear();
    redit_->setReadOnly(false);
    QApplication::restoreOverrideCursor();
    loading_ = false;
    if (!waited || !waited->doc.doc)
        return false;  // missing, unreadable or stopped: nothing changes, no message
    const Result& r = *waited;
    rich_ = r.doc.rich;
    redit_->setAcceptRichText(rich_);
    takeDocument(r.doc.doc);
    lost_ = r.doc.lost;
    loadedFrom_ = filename;
    loadedForm_ = r.doc.form;
    stampTime_ = r.stamp.time;
    stampSize_ = r.stamp.size;
    docname_ = filename;
    setTitle();
    setModifiedFlag(false);
    redit_->moveCursor(QTextCursor::Start);
    dostatus();
    return true;
}

void Tmemoform::recordStamp(const QString& fileName)
{
    const std::optional<DiskStamp> waited = waitForWorker<DiskStamp>([fileName] { return stampOf(fileName); }, sb1_);
    if (!waited)
        return;
    const DiskStamp& s = *waited;
    stampTime_ = s.time;
    stampSize_ = s.exists ? s.size : -1;
}

bool Tmemoform::writeOffUi(const QByteArray& bytes, const QString& fileName)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    saving_ = true;
    struct Out {
        bool ok = false;
        QString error;
    };
    const Out out = waitForWorker<Out>([bytes, fileName] {
        Out o;
        o.ok = writeFileBytes(bytes, fileName, &o.error);
        return o;
    }, sb1_).value_or(Out{false, QStringLiteral("Saving %1 did not finish: the disk does not answer. "
                                                 "The text is still in this window.").arg(fileName)});
    if (out.ok)
        recordStamp(fileName);
    saving_ = false;
    QApplication::restoreOverrideCursor();
    if (!out.ok) {
        ui_.message(out.error, MsgKind::Error);
        return false;
    }
    return true;
}

static bool isUntitled(const QString& docname)
{
    return QFileInfo(docname).fileName().toUpper() == QLatin1String("UNTITLED.RTF");
}

bool Tmemoform::confirmLosses(const QString& target, bool* saveAs)
{
    *saveAs = false;
    if (lost_.isEmpty() || target != loadedFrom_)
        return true;
    Question q;
    q.id = QString::fromLatin1(kAskLosses);
    q.title = QStringLiteral("Quick Memo");
    q.text = QStringLiteral("\"%1\" holds things this editor cannot keep: %2.\n"
                            "Saving over the file will lose them.")
                 .arg(QFileInfo(target).fileName(), lost_.join(QStringLiteral(", ")));
    q.buttons = {QStringLiteral("&Save anyway"), QStringLiteral("Save &as..."), QStringLiteral("Cancel")};
    q.defaultButton = 1;
    q.cancelButton = 2;
    const int b = ui_.ask(q);
    if (b == 0)
        return true;
    if (b == 1)
        *saveAs = true;
    return false;
}

bool Tmemoform::dosave()
{
    if (isUntitled(docname_)) {
        const bool r = dosaveas();
        redit_->setFocus();
        return r;
    }
    if (rich_) {
        bool saveAs = false;
        if (!confirmLosses(docname_, &saveAs)) {
            const bool r = saveAs && dosaveas();
            redit_->setFocus();
            return r;
        }
    }
    const QByteArray bytes = rich_                      ? rtfBytes(*redit_->document())
                             : docname_ == loadedFrom_ ? plainBytesKeepingForm(*redit_->document(), loadedForm_, &ui_)
                                                       : plainBytesAuto(*redit_->document(), &ui_);
    if (!writeOffUi(bytes, docname_)) {
        redit_->setFocus();
        return false;
    }
    if (rich_ && docname_ == loadedFrom_)
        lost_.clear();  // the file no longer holds them
    setModifiedFlag(false);
    sb1_->setText(QStringLiteral(" - Saved -"));
    redit_->setFocus();
    return true;
}

bool Tmemoform::dosaveas()
{
    Question q;
    q.id = QString::fromLatin1(kAskSaveAs);
    q.title = QStringLiteral("Save text as . . .");
    QString folder, name;
    if (savedir_.isEmpty() || docname_ != QLatin1String("UNTITLED.RTF")) {
        const QFileInfo fi(docname_);
        folder = fi.path();
        name = fi.fileName();
    } else {
        folder = savedir_;
        name = docname_;
    }
    const QString text = rich_ ? QString() : plainTextForSaving(*redit_->document());
    q.fields = {{QStringLiteral("File name"), QDir(folder).filePath(name), false},
                {QStringLiteral("Format"), rich_ ? QStringLiteral("0") : QStringLiteral("1"), false},
                {QStringLiteral("Encoding"),
                 QString::number(int(preselectedSaveAsEncoding(rich_ ? redit_->toPlainText() : text))), false}};
    q.buttons = {QStringLiteral("&Save"), QStringLiteral("Cancel")};
    q.cancelButton = 1;
    if (ui_.ask(q) != 0 || q.fields[0].value.isEmpty()) {
        redit_->setFocus();
        return false;
    }
    QString target = q.fields[0].value;
    if (!target.contains(u'.'))
        target += QStringLiteral(".txt");
    const bool asRtf = q.fields[1].value == QLatin1String("0");
    const int encoding = std::clamp(q.fields[2].value.toInt(), 0, 6);
    if (asRtf) {
        bool saveAs = false;
        if (!confirmLosses(target, &saveAs)) {
            const bool r = saveAs && dosaveas();
            redit_->setFocus();
            return r;
        }
    }
    rich_ = asRtf;
    redit_->setAcceptRichText(rich_);
    const QByteArray bytes = asRtf ? rtfBytes(*redit_->document())
                                   : plainBytesForSaveAs(*redit_->document(), encoding, &ui_);
    if (!writeOffUi(bytes, target)) {
        redit_->setFocus();
        return false;
    }
    if (target == loadedFrom_)
        lost_.clear();
    docname_ = target;
    notefile_.clear();
    setTitle();
    sb1_->setText(QStringLiteral(" - Saved -"));
    setModifiedFlag(false);
    redit_->setFocus();
    return true;
}

int Tmemoform::askSaveChanges()
{
    Question q;
    q.id = QString::fromLatin1(kAskSave);
    q.title = QStringLiteral("Quick Memo");
    q.text = QStringLiteral("Text has been changed.  Save changes?");
    q.buttons = {QStringLiteral("&Yes"), QStringLiteral("&No"), QStringLiteral("Cancel")};
    q.defaultButton = 0;
    q.cancelButton = 2;
    return ui_.ask(q);
}

bool Tmemoform::oktoquit()
{
    if (!isModified())
        return true;
    switch (askSaveChanges()) {
    case 0: return dosave();
    case 1: return true;
    default: return false;
    }
}

void Tmemoform::New1Click()
{
    if (isModified() && !redit_->document()->isEmpty()) {
        const int b = askSaveChanges();
        if (b == 2 || b < 0)
            return;
        if (b == 0 && !dosave())
            return;
    }
    auto* doc = new QTextDocument;
    takeDocument(doc);
    prevcaretline_ = 0;
    settooriginalfont();
    rich_ = true;
    redit_->setAcceptRichText(true);
    dostatus();
    setModifiedFlag(false);
    lost_.clear();
    loadedFrom_.clear();
    loadedForm_ = PlainForm();
    stampSize_ = -1;
    stampTime_ = QDateTime();
    docname_ = host_.programDir() + QStringLiteral("/UNTITLED.RTF");
    setTitle();
    redit_->setFocus();
}

void Tmemoform::Open1Click()
{
    if (isModified()) {
        const int b = askSaveChanges();
        if (b == 2 || b < 0)
            return;
        if (b == 0 && !dosave())
            return;
    }
    Question q;
    q.id = QString::fromLatin1(kAskOpen);
    q.title = QStringLiteral("Open text file");
    const QString start = isUntitled(docname_) ? host_.programDir() : QFileInfo(docname_).path();
    q.fields = {{QStringLiteral("File name"), start, false}};
    q.buttons = {QStringLiteral("&Open"), QStringLiteral("Cancel")};
    q.cancelButton = 1;
    if (ui_.ask(q) != 0 || q.fields[0].value.isEmpty())
        return;
    loadfile(q.fields[0].value, QString());
    redit_->setFocus();
}

void Tmemoform::checkDiskChange()
{
    if (checkingDisk_ || loading_ || saving_ || isUntitled(docname_) || stampSize_ < 0)
        return;
    checkingDisk_ = true;
    const QString name = docname_;
    const std::optional<DiskStamp> waited = waitForWorker<DiskStamp>([name] { return stampOf(name); }, sb1_);
    const DiskStamp s = waited.value_or(DiskStamp{});
    if (name == docname_ && s.exists && (s.time != stampTime_ || s.size != stampSize_)) {
        stampTime_ = s.time;
        stampSize_ = s.size;  // asked once per change
        Question q;
        q.id = QString::fromLatin1(kAskReload);
        q.title = QStringLiteral("Quick Memo");
        q.text = QStringLiteral("\"%1\" has been changed by another program.\nReload it?").arg(name);
        if (isModified())
            q.text += QStringLiteral("\nYour changes in this window will be lost.");
        q.buttons = {QStringLiteral("&Reload"), QStringLiteral("&Keep this text")};
        q.defaultButton = isModified() ? 1 : 0;
        q.cancelButton = 1;
        if (ui_.ask(q) == 0)
            loadfile(name, savedir_);
    }
    checkingDisk_ = false;
}

// ---- window events

void Tmemoform::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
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
    if (e->type() == QEvent::ActivationChange && isActiveWindow()) {
        if (!notefile_.isEmpty())
            docname_ = notefile_;
        QTimer::singleShot(0, this, [this] { checkDiskChange(); });
    }
}

void Tmemoform::resizeEvent(QResizeEvent* e)
{
    QMainWindow::resizeEvent(e);
    QTimer::singleShot(0, this, [this] { setrichmargins(); });
}

void Tmemoform::closeEvent(QCloseEvent* e)
{
    if (loading_ || closing_) {
        e->ignore();
        return;
    }
    closing_ = true;
    const bool ok = oktoquit();
    closing_ = false;
    if (!ok) {
        e->ignore();
        return;
    }
    if (findDialog_)
        findDialog_->close();
    settings_.width = width();
    settings_.height = height();
    e->accept();
    Q_EMIT closed(this);
    host_.editorClosed();
}

}  // namespace zx
