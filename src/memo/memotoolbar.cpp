// The editor window's toolbar and ruler: the buttons and their icons, the
// font, size and colour boxes, and keeping them and the ruler in step with
// the text at the caret.
#include "memo/memoform.h"

#include "memo/memoedit.h"
#include "memo/memoruler.h"

#include <QAction>
#include <QActionGroup>
#include <QColorDialog>
#include <QComboBox>
#include <QFontComboBox>
#include <QGuiApplication>
#include <QIntValidator>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QTextList>
#include <QToolBar>

namespace zx {

namespace {

// The desktop's icon where its theme has one, else a drawn symbol.
QIcon themed(const char* name, const QString& glyph)
{
    // A non-null theme icon is used as is; the drawn glyph is only the fallback when the theme has
    // none.
    const QIcon i = QIcon::fromTheme(QString::fromLatin1(name));
    if (!i.isNull())
        return i;
    // The fallback pixmap matches the toolbars' 20×20 icon size and starts transparent, so only
    // the glyph shows.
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
    // The same theme lookup as themed(); without a theme icon, a clipboard board with a clip and
    // sheet, or two offset sheets, is drawn instead.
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
    // Falls back to the widget style's built-in pixmap when the theme has no icon of that name.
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
        // Left alignment starts each line at x 3, centred lines start at (20 - w) / 2, and
        // right-aligned lines end at x 17. For example, a 9 px line centred starts at 5.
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

// A 14×14 colour patch with a grey border, used for every entry of the colour box.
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

void Tmemoform::buildToolbar()
{
    QToolBar* tb = addToolBar(QStringLiteral("Toolbar"));
    tb->setObjectName(QStringLiteral("toolbar"));
    tb->setMovable(false);
    tb->setIconSize(QSize(20, 20));
    // Each toolbar button is a new action that triggers the action already registered under name.
    // It is stored as name + "button", so toolbar and menu share one handler.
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
    // section keeps only the text before '|', so the tooltip reads "Font Name" while the status
    // tip carries the longer text.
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
    // Together with the 1–999 validator, only sizes of up to three digits can be typed into the
    // box.
    sizeBox_->lineEdit()->setMaxLength(3);
    sizeBox_->setValidator(new QIntValidator(1, 999, sizeBox_));
    // 11 is shown until syncToolbar fills in the size at the caret.
    sizeBox_->setCurrentText(QStringLiteral("11"));
    sizeBox_->setMinimumContentsLength(3);
    tb->addWidget(sizeBox_);
    // syncingtoolbar_ is set while syncToolbar writes the caret's format into these controls. The
    // guard keeps those programmatic changes from being applied back to the text.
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
        // Fires on every keystroke in the editable box; partial entries such as "1" while typing
        // "12" are dropped by the check below.
        bool ok = false;
        const int n = t.toInt(&ok);
        if (!ok || n <= 3)
            return;  // an empty box, a size of 3 or less or no number changes nothing
        QTextCharFormat fmt;
        fmt.setFontPointSize(n);
        applyCharFormat(fmt);
    });

    // Checkable actions for the format row. fn runs only for user changes, never while syncToolbar
    // is updating the controls.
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
    // The three alignment actions go in one group, so checking one unchecks the others.
    alignGroup_ = new QActionGroup(this);
    const char* alignNames[] = {"Align Left", "Center", "Align Right"};
    const Qt::Alignment aligns[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
    for (int i = 0; i < 3; ++i) {
        const Qt::Alignment al = aligns[i];
        // The actions are named align0, align1 and align2; syncToolbar looks them up by these
        // names.
        QAction* a = toggle(QStringLiteral("align%1").arg(i), alignIcon(i), QString::fromLatin1(alignNames[i]),
                            [this, al](bool) {
                                redit_->setAlignment(al);
                                redit_->setFocus();
                            });
        alignGroup_->addAction(a);
    }
    // Both branches sit in one edit block, so switching bullets on or off is a single undo step.
    toggle(QStringLiteral("bullets"), bulletIcon(), QStringLiteral("Bullets"), [this](bool on) {
        QTextCursor c = redit_->textCursor();
        c.beginEditBlock();
        if (on) {
            QTextListFormat lf;
            lf.setStyle(QTextListFormat::ListDisc);
            c.createList(lf);
        } else if (QTextList* l = c.currentList()) {
            // Turning bullets off walks every block from the selection start through the block
            // holding the selection end. Each block is removed from the list and its indent reset
            // to 0, so the text does not keep the list's indentation.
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
    // 16 standard colours, then 6 extra ones, each with its QColor as item data.
    for (Qt::GlobalColor g : standard)
        colorBox_->addItem(swatch(QColor(g)), QColor(g).name(), QColor(g));
    // Extended colours.
    for (const QColor& c : {QColor(0xC0, 0xDC, 0xC0), QColor(0xA6, 0xCA, 0xF0), QColor(0xFF, 0xFB, 0xF0),
                            QColor(0xA0, 0xA0, 0xA4), QColor(0xFF, 0x80, 0x00), QColor(0x80, 0x40, 0x00)})
        colorBox_->addItem(swatch(c), c.name(), c);
    // The last entry has no colour data; choosing it opens the colour dialog, and custom colours
    // are inserted just before it.
    colorBox_->addItem(QStringLiteral("Custom..."));
    tb->addWidget(colorBox_);
    // activated fires only for a choice made by the user, including choosing the current entry
    // again.
    connect(colorBox_, &QComboBox::activated, this, [this](int i) {
        if (syncingtoolbar_)
            return;
        QColor c = colorBox_->itemData(i).value<QColor>();
        // Only the "Custom..." entry lacks a valid colour. A cancelled dialog returns an invalid
        // colour and changes nothing.
        if (!c.isValid()) {
            c = QColorDialog::getColor(redit_->textColor(), this);
            if (!c.isValid())
                return;
            syncingtoolbar_ = true;
            // The new colour goes in just before "Custom...". With count 24, it lands at 23 and
            // Custom moves to 24, so count - 2 selects it.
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
    // Merging into the cursor formats the selected text. Merging into the current char format
    // makes text typed next at the caret take the format when nothing is selected.
    QTextCursor c = redit_->textCursor();
    c.mergeCharFormat(f);
    redit_->mergeCurrentCharFormat(f);
}

void Tmemoform::toggleStyle(const char* code)
{
    // Outside the normal view, the style becomes a code such as "[b]" that is passed to addcode
    // with the view mode and the editor's point size, instead of a character format.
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
    // code[1] picks the style from codes such as "[b]": 'b' bold, 'i' italic, and anything else
    // underline.
    switch (code[1]) {
    // Any weight of DemiBold or more counts as bold and toggles to Normal; a lighter weight
    // becomes Bold.
    case 'b': f.setFontWeight(cur.fontWeight() >= QFont::DemiBold ? QFont::Normal : QFont::Bold); break;
    case 'i': f.setFontItalic(!cur.fontItalic()); break;
    default: f.setFontUnderline(!cur.fontUnderline()); break;
    }
    applyCharFormat(f);
    syncToolbar();
}

void Tmemoform::setrichmargins()
{
    redit_->document()->setDocumentMargin(ConvertUnToPx(0.3));
    // The ruler's zero sits at the text's left edge: the editor's x, plus its frame, plus the same
    // document margin set above. Its width is the viewport less that margin on both sides.
    ruler_->setGeometryInfo(redit_->x() + redit_->frameWidth() + ConvertUnToPx(0.3),
                            redit_->viewport()->width() - 2 * ConvertUnToPx(0.3));
}

void Tmemoform::syncToolbar()
{
    syncingtoolbar_ = true;
    const QTextCharFormat f = redit_->currentCharFormat();
    // Bold is shown checked from DemiBold upward, matching the test toggleStyle uses.
    actions_.value(QStringLiteral("boldbutton"))->setChecked(f.fontWeight() >= QFont::DemiBold);
    actions_.value(QStringLiteral("italicbutton"))->setChecked(f.fontItalic());
    actions_.value(QStringLiteral("underlinebutton"))->setChecked(f.fontUnderline());
    const QTextCursor c = redit_->textCursor();
    actions_.value(QStringLiteral("bullets"))->setChecked(c.currentList() != nullptr);
    // A point size of 0 means the format sets none, so the editor's font size is shown. The value
    // is rounded, so 10.5 is shown as 11 under lround.
    const qreal pt = f.fontPointSize() > 0 ? f.fontPointSize() : redit_->font().pointSizeF();
    sizeBox_->setCurrentText(QString::number(std::lround(pt)));
    const QStringList fams = f.fontFamilies().toStringList();
    fontBox_->setCurrentFont(QFont(fams.isEmpty() ? redit_->font().family() : fams.first()));
    // Centre wins when its bit is set, and right needs the right bit without centre. Everything
    // else, justified text included, checks the left button.
    const Qt::Alignment a = c.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
    actions_.value(QStringLiteral("align1"))->setChecked(a & Qt::AlignHCenter);
    actions_.value(QStringLiteral("align2"))->setChecked((a & Qt::AlignRight) && !(a & Qt::AlignHCenter));
    actions_.value(QStringLiteral("align0"))->setChecked(!(a & (Qt::AlignHCenter | Qt::AlignRight)));
    const QColor color = f.hasProperty(QTextFormat::ForegroundBrush) ? f.foreground().color()
                                                                     : redit_->palette().color(QPalette::Text);
    // A colour not in the list, such as one from a loaded file, is added before "Custom..." so the
    // box can show it.
    int ci = colorBox_->findData(color);
    if (ci < 0) {
        colorBox_->insertItem(colorBox_->count() - 1, swatch(color), color.name(), color);
        ci = colorBox_->count() - 2;
    }
    colorBox_->setCurrentIndex(ci);
    const QTextBlockFormat bf = c.blockFormat();
    qreal listIndent = 0;
    // A list item's indent is its list level times the document's indent width. For example, level
    // 1 with width 40 adds 40 px to the margin.
    if (QTextList* l = c.currentList())
        listIndent = l->format().indent() * redit_->document()->indentWidth();
    // The first-line marker is the left indent plus textIndent. For example, margin 10, list
    // indent 40 and textIndent 20 give first 70, left 50 and the block's right margin.
    ruler_->setIndents(bf.leftMargin() + listIndent + bf.textIndent(), bf.leftMargin() + listIndent,
                       bf.rightMargin());
    syncingtoolbar_ = false;
}

}  // namespace zx
