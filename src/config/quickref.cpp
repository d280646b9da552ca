// The Quick Reference window: the main window's keys and mouse actions on one page.
#include "config/quickref.h"

#include "config/help.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace zx::config {

// Builds the Quick Reference dialog. Two fixed tables of key and description pairs are laid out as
// two separate grids inside one framed panel, with a row of buttons below. Three rows get extra
// widgets while the grids are built. Two labels, More and the Ctrl-M key, are made clickable
// through an event filter on the dialog, which answers a left-button release with one of the two
// message texts defined here. Every table row is also recorded in rows_ in display order, so
// rows() can report the page's content.
const char* const kMoreText =
    "Once you have found a file you can drag it to Zarvex,\r"
    "then select \"Change to directory\" to locate the file\r"
    "directly. (You can also copy or move the file if you wish)";
const char* const kCtrlMText =
    "In the directory tree window (T) you can type the first\r"
    "letters of a directory's name to go straight to it,\r"
    "without scrolling through the tree.";

namespace {

// One line of the page: the bold key caption and its description. A description may contain
// newline characters, which QLabel shows as extra lines.
struct Row {
    const char* key;
    const char* text;
};

// Left column, top to bottom. The keys F: and Ctrl-M: are matched literally in the constructor, so
// renaming them loses the More link or the clickable Ctrl-M label.
const Row kLeft[] = {
    {"Right click:", "on a file name for a list of options. "},
    {"Enter or Left click:", "to open or execute a file."},
    {"Alt-Enter or Alt-Left click:", "execute with parameters."},
    {"Spacebar or Ctrl-left button:", "tag/untag entries."},
    {"Backspace:", "to go directly to the root directory."},
    {"F1 . . F8:", "to list files from drives A: through to H:"},
    {"Arrow keys:", "to move between fhe file lists."},
    {"B:", "to go \"b\"ack one level towards the root directory."},
    {"C:", "to \"c\"opy files and directories."},
    {"D or Del:", "to \"d\"elete files and directories/folders."},
    {"Ctrl-D or Ctrl-Del:", "delete to the recycle bin."},
    {"E:", "to \"e\"dit a file with an editor of your choice."},
    {"Ctrl-E:", "edit a new (empty) file.  Shift-Ctrl-E: Edit note for file"},
    {"F:",
     "to \"f\"ind a file or directory/folder, or to find a file containing\n"
     "text of your choice. This option will prompt you to search \n"
     "in the current directory/folder."},
    {"Ctrl-F:", "to be prompted to search the entire drive."},
    {"H:", "to display this \"h\"elp window."},
    {"M:", "to \"m\"ake a directory/folder."},
    {"Ctrl-M:", "go to \"M\"y Documents folder"},
    {"N:", "Dos command dialog."},
};

// Right column. V: and Ctrl-Z: are matched literally in the constructor. The Alt-Z entry in rows_
// is placed by counting up to Ctrl-Z here, so adding or removing a row above Ctrl-Z moves where
// Alt-Z lands.
const Row kRight[] = {
    {"Ctrl-N:", "open directory in a \"n\"ew list."},
    {"O:", "to m\"o\"ve files and directories."},
    {"P:", "to view/edit a file's \"p\"roperties/attributes."},
    {"R:", "to \"r\"ename a file or directory/folder."},
    {"Ctrl-R:", "to \"r\"efresh the file lists."},
    {"S:", "to \"s\"ort the active list by name, time, size, etc."},
    {"T:", "bring up a directory \"t\"ree listing, for moving\nquickly between directories/folders."},
    {"Ctrl-T or Ctrl-A:", "to \"t\"ag \"a\"ll the files in a list."},
    {"U:", "to \"u\"ntag all tagged files in the active list."},
    {"V:", "to \"v\"iew file with a viewer program."},
    {"Z:", "unzip ZIP file into a directory of same name."},
    {"Ctrl-Z:", "Choose unzip destination"},
    {"F9:", "to access your favorite directory/folder."},
    {"Shift-letter (A . . Z):", "locate a file in the list."},
    {"Left click:", "on drive letter tabs to list their files."},
    {"Right click:", "on drive letter tabs for drive info."},
    {"Esc or Alt-F4:", "to quit."},
};

// Copies the label's inherited font and makes it bold. The top-left alignment keeps a key level
// with the first line of a description that runs over several lines.
QLabel* keyLabel(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return l;
}

}  // namespace

THelpForm::THelpForm(UserInterface& ui, QWidget* parent) : QDialog(parent), ui_(ui)
{
    setObjectName(QStringLiteral("HelpForm"));
    setWindowTitle(QStringLiteral("Quick Reference"));
    // Children inherit this font, so every label on the page is drawn at 8 points, including the
    // key labels and More, which start from it.
    QFont small = font();
    small.setPointSize(8);
    setFont(small);
    // Default action of the Main Help File button. Callers may replace it, and an empty function
    // makes the button do nothing.
    openHelpContents = [] { showHelp(kHelpContents); };

    auto* panel = new QFrame(this);
    panel->setFrameShape(QFrame::StyledPanel);
    auto* columns = new QHBoxLayout(panel);
    columns->setSpacing(16);

    // Each column keeps its own rows: a tall line on one side leaves no gap on the other.
    auto addColumn = [&](const Row* rows, int n, int col) {
        // rows points at n entries of one table. col only tells the tables apart in the key tests
        // below: 0 for the left table, 2 for the right.
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(8);
        grid->setVerticalSpacing(2);
        // A stretch factor of 1 for both grids splits the panel's spare width evenly between the
        // columns.
        columns->addLayout(grid, 1);
        int r = 0;
        for (int i = 0; i < n; ++i, ++r) {
            const QString key = QString::fromUtf8(rows[i].key);
            QLabel* k = keyLabel(key, panel);
            grid->addWidget(k, r, 0);
            auto* text = new QLabel(QString::fromUtf8(rows[i].text), panel);
            text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            // Only the left column's F: row gets the More link. Its description and More are
            // stacked in one widget that fills the description cell.
            if (col == 0 && key == QLatin1String("F:")) {
                // The bold underlined "More" under the find lines.
                auto* box = new QWidget(panel);
                auto* bv = new QVBoxLayout(box);
                bv->setContentsMargins(0, 0, 0, 0);
                bv->setSpacing(0);
                bv->addWidget(text);
                // MoreLabel is only assigned here, so without an F: row it stays null.
                MoreLabel = new QLabel(QStringLiteral("More"), box);
                MoreLabel->setObjectName(QStringLiteral("MoreLabel"));
                QFont mf = MoreLabel->font();
                mf.setBold(true);
                mf.setUnderline(true);
                MoreLabel->setFont(mf);
                MoreLabel->setCursor(Qt::PointingHandCursor);
                MoreLabel->installEventFilter(this);
                bv->addWidget(MoreLabel);
                grid->addWidget(box, r, 1);
            } else if (col == 2 && key == QLatin1String("V:")) {
                auto* box = new QWidget(panel);
                auto* bv = new QVBoxLayout(box);
                bv->setContentsMargins(0, 0, 0, 0);
                bv->setSpacing(0);
                bv->addWidget(text);
                // Two extra underlined lines under the V: description. They are plain labels with
                // no click handling.
                for (const char* line : {"You can view the contents of .ZIP files and", "selectively unzip the contents."}) {
                    auto* u = new QLabel(QString::fromUtf8(line), box);
                    QFont uf = u->font();
                    uf.setUnderline(true);
                    u->setFont(uf);
                    bv->addWidget(u);
                }
                grid->addWidget(box, r, 1);
            } else if (col == 2 && key == QLatin1String("Ctrl-Z:")) {
                // The Ctrl-Z cell shows both Ctrl-Z and Alt-Z. QLabel's automatic rich-text
                // detection renders the b tags, so Alt-Z: appears bold inside the line.
                auto* line = new QLabel(QStringLiteral("Choose unzip destination    <b>Alt-Z:</b> Zip"), panel);
                line->setAlignment(Qt::AlignLeft | Qt::AlignTop);
                // The plain label built above is discarded before it joins any layout. Deleting it
                // also removes it from the panel's children.
                delete text;
                text = line;
                grid->addWidget(text, r, 1);
            } else {
                grid->addWidget(text, r, 1);
            }
            // Tested in both columns, but only the left table has this key.
            if (key == QLatin1String("Ctrl-M:")) {
                CtrlMLabel = k;
                k->setObjectName(QStringLiteral("CtrlMLabel"));
                k->setCursor(Qt::PointingHandCursor);
                k->installEventFilter(this);
            }
            // rows_ keeps the table's own text: the Ctrl-Z entry has no Alt-Z, and the V: entry
            // lacks the two extra lines.
            rows_.append({key, QString::fromUtf8(rows[i].text)});
        }
        grid->setColumnStretch(1, 1);
        // An empty row after the last one takes the spare height, so rows stay packed at the top
        // when the other column is taller.
        grid->setRowStretch(r, 1);
    };
    addColumn(kLeft, int(std::size(kLeft)), 0);
    addColumn(kRight, int(std::size(kRight)), 2);
    // Alt-Z has no table row of its own. kLeft has 19 entries, so 19 + 11 = 30, the index of
    // Ctrl-Z in rows_; Alt-Z is inserted there, just before Ctrl-Z.
    rows_.insert(int(std::size(kLeft)) + 11, {QStringLiteral("Alt-Z:"), QStringLiteral("Zip")});

    OkButton = new QPushButton(QStringLiteral("Ok"), this);
    OkButton->setObjectName(QStringLiteral("OkButton"));
    // Ok is the default button and the help button is not auto-default, so Enter accepts the
    // dialog rather than opening the help file.
    OkButton->setDefault(true);
    MainHelpButton = new QPushButton(QStringLiteral("Main Help File"), this);
    MainHelpButton->setObjectName(QStringLiteral("MainHelpButton"));
    MainHelpButton->setAutoDefault(false);
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    // Checked on each click because openHelpContents is public and may have been emptied.
    connect(MainHelpButton, &QPushButton::clicked, this, [this] {
        if (openHelpContents)
            openHelpContents();
    });
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Ctrl-H or Ctrl-F1:"), this));
    row->addWidget(MainHelpButton);
    row->addStretch(1);
    row->addWidget(OkButton);
    auto* v = new QVBoxLayout(this);
    v->addWidget(panel, 1);
    v->addLayout(row);
}

QList<QPair<QString, QString>> THelpForm::rows() const
{
    return rows_;
}

bool THelpForm::eventFilter(QObject* o, QEvent* e)
{
    // Only a left-button release counts; presses and other buttons fall through to QDialog.
    if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
        if (o == MoreLabel) {
            ui_.message(QString::fromUtf8(kMoreText), MsgKind::Information);
            // Returning true consumes the release, so the label gets no further handling.
            return true;
        }
        if (o == CtrlMLabel) {
            ui_.message(QString::fromUtf8(kCtrlMText), MsgKind::Information);
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

}  // namespace zx::config
