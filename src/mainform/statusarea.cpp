// The main window's bottom band (see statusarea.h).
#include "mainform/statusarea.h"

#include "mainform/entry.h"
#include "mainform/format.h"

#include <QLabel>
#include <QPushButton>

namespace zx {

namespace {

// Builds the main window's bottom band from labels and push buttons made as children of the
// window, the buttons taken from kButtons in order. Each button starts disabled until
// enableButtons asks the caller's predicate per command, and a click passes the button's command
// to onButton. showEntry fills the name, attribute and time lines, and setStatusText fills the
// tagged-total line. setLineFonts should come before bandHeight and place, since both measure the
// labels' fonts. place sets every geometry from the window size: the labels relative to the counts
// and the bottom edge, and the buttons right to left, shrunk together when they do not fit.
struct ButtonDef {
    const char* name;
    const char* caption;
    const char* hint;
    const char* command;
};

// The status-bar buttons, left to right.
const ButtonDef kButtons[] = {
    {"mainhelpbutton", "&Help", "Valuable tips on how to get the most from this program", "helpbutton"},
    {"copybutton", "&Copy", "Copy files and directories", "copy"},
    {"deletebutton", "&Delete", "Delete a file or directory", "delete"},
    {"renamebutton", "&Rename", "Rename a file or directory", "rename"},
    {"movebutton", "M&ove", "Move files and directories", "move"},
    {"makedirbutton", "&Make", "Make a new directory", "makedir"},
    {"backbutton", "&Back", "Go back a level towards the root directory", "back"},
    {"sortbutton", "&Sort", "Sort the current file list by different criteria", "sort"},
    {"editbutton", "&Edit", "Edit file (Ctrl-E to create a new file)", "edit"},
    {"dosbutton", "Dos (&n)", "DOS operations", "dosbox"},
    {"treebutton", "&Tree", "Directory tree for selecting which directory to change to", "tree"},
    {"growbutton", "<Size>", "Expand and contract the main window", "sizebutton"},
    {"configbutton", "Conf&ig", "Configuration options", "config"},
    {"aboutbutton", "&?", "About this software", "about"},
};

// The "hint" property is set only for a non-null hint, so DirInfoLabel has none.
QLabel* makeLabel(QWidget* parent, const char* name, const char* hint)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    if (hint)
        l->setProperty("hint", QString::fromLatin1(hint));
    return l;
}

// '&' mnemonic markers are not measured, so "&Help" is measured as "Help"; 16 pixels of padding
// are added.
int naturalWidth(QPushButton* b)
{
    return QFontMetrics(b->font()).horizontalAdvance(b->text().remove(QLatin1Char('&'))) + 16;
}

}  // namespace

StatusArea::StatusArea(QWidget* window, std::function<void(const QString&)> onButton, QObject* sizeFilter)
    : QObject(window), window_(window)
{
    infoLabel_ = makeLabel(window, "Infolabel", "Full file name");
    fileAttr_ = makeLabel(window, "Fileattr", "File attributes");
    fileTime_ = makeLabel(window, "Filetime", "Time last modified");
    fileTime_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    dirInfoLabel_ = makeLabel(window, "DirInfoLabel", nullptr);

    // Buttons never take focus, so keys stay with the lists.
    for (const ButtonDef& d : kButtons) {
        auto* b = new QPushButton(QString::fromUtf8(d.caption), window);
        b->setObjectName(QString::fromLatin1(d.name));
        b->setProperty("hint", QString::fromUtf8(d.hint));
        b->setFocusPolicy(Qt::NoFocus);
        b->setEnabled(false);
        const QString cmd = QString::fromLatin1(d.command);
        // "sizebutton" gets no click connection; its mouse events go to sizeFilter instead.
        if (cmd == QLatin1String("sizebutton"))
            b->installEventFilter(sizeFilter);   // left half shrinks, right half grows
        else
            connect(b, &QPushButton::clicked, this, [onButton, cmd] { onButton(cmd); });
        buttons_ << b;
        // Commands in kButtons are distinct, so each key maps to exactly one button.
        byCommand_.insert(cmd, b);
    }
}

void StatusArea::enableButtons(const std::function<bool(const QString&)>& available)
{
    // Every button is set on each call, enabled or disabled by the predicate.
    for (auto it = byCommand_.constBegin(); it != byCommand_.constEnd(); ++it)
        it.value()->setEnabled(available(it.key()));
}

void StatusArea::showEntry(const QString& dir, const Entry* e, bool showCase)
{
    if (!e) {
        infoLabel_->clear();
        fileAttr_->clear();
        fileTime_->clear();
        return;
    }
    // Only the directory is lower-cased; the entry name is shown as stored. With a slash added,
    // "/home" and "a.txt" give "/home/a.txt", and "/" stays "/".
    QString d = showCase ? dir : dir.toLower();
    if (!d.endsWith(QLatin1Char('/')))
        d += QLatin1Char('/');
    infoLabel_->setText(d + e->name());
    fileAttr_->setText(attributeLetters(e->attr));
    fileTime_->setText(getdatetimestring(e->lastwrite));
}

void StatusArea::setStatusText(const QString& text) { dirInfoLabel_->setText(text); }
void StatusArea::repaintNow() { dirInfoLabel_->repaint(); }
QString StatusArea::statusText() const { return dirInfoLabel_->text(); }
QString StatusArea::infoText() const { return infoLabel_->text(); }
QString StatusArea::attrText() const { return fileAttr_->text(); }
QString StatusArea::timeText() const { return fileTime_->text(); }

void StatusArea::setLineFonts(const QFont& fullName, const QFont& taggedTotal)
{
    infoLabel_->setFont(fullName);
    dirInfoLabel_->setFont(taggedTotal);
}

namespace {
// Height of a line of the band: the taller of its font and the window's.
int lineHeight(const QLabel* l, const QWidget* window)
{
    // 4 pixels of padding are added.
    return qMax(QFontMetrics(l->font()).height(), QFontMetrics(window->font()).height()) + 4;
}
}  // namespace

int StatusArea::bandHeight(int countHeight) const
{
    const QFontMetrics fm(window_->font());
    // Band height is the counts, plus the status and full-name lines, plus a button row of font
    // height + 12, plus 10.
    const int btnH = fm.height() + 12;
    return countHeight + lineHeight(infoLabel_, window_) + lineHeight(dirInfoLabel_, window_) + btnH + 10;
}

void StatusArea::place(int w, int h, int layout, int countTop, int countHeight, int firstX, int rightEdge)
{
    const QFontMetrics fm(window_->font());
    const int btnH = fm.height() + 12;
    const int infoH = lineHeight(infoLabel_, window_);
    const int btnTop = h - btnH - 4;
    const int infoTop = btnTop - infoH - 2;
    dirInfoLabel_->setGeometry(firstX, countTop + countHeight + 1, w - firstX - 10, lineHeight(dirInfoLabel_, window_));
    // The time is 170 wide and ends 4 pixels left of rightEdge. The attributes are 30 wide, 4
    // pixels left of the time. The full name fills from firstX to 4 pixels left of the attributes.
    fileTime_->setGeometry(rightEdge - 4 - 170, infoTop, 170, infoH);
    fileAttr_->setGeometry(fileTime_->x() - 34, infoTop, 30, infoH);
    infoLabel_->setGeometry(firstX, infoTop, fileAttr_->x() - firstX - 4, infoH);

    // Buttons from right to left, starting with "&?"; they share the row
    // when their natural widths do not fit.
    const bool small = layout == 0;
    // Layout 0 hides Dos, Edit, Sort and Back; layout 2 puts 5 pixels between buttons.
    const int gap = layout == 2 ? 5 : 0;
    QList<QPushButton*> shown;
    int natural = 0;
    for (QPushButton* b : buttons_) {
        const QString name = b->objectName();
        const bool hideInSmall = name == QLatin1String("dosbutton") || name == QLatin1String("editbutton") ||
                                 name == QLatin1String("sortbutton") || name == QLatin1String("backbutton");
        b->setVisible(!(small && hideInSmall));
        if (small && hideInSmall)
            continue;
        shown << b;
        natural += naturalWidth(b);
    }
    // The space runs from 10 to w - 40, minus the gaps. If natural is 800 and avail is 600, scale
    // is 0.75, so a 100-pixel button is drawn 75 wide.
    const int avail = w - 40 - 10 - gap * int(shown.size());
    const double scale = natural > avail ? double(avail) / natural : 1.0;
    // Placement starts at w - 40 with the last shown button, "&?", and steps left.
    int x = w - 40;
    for (int i = int(shown.size()) - 1; i >= 0; --i) {
        QPushButton* b = shown[i];
        const int bw = int(naturalWidth(b) * scale);
        x -= bw;
        b->setGeometry(x, btnTop, bw, btnH);
        x -= gap;
    }
}

}  // namespace zx
