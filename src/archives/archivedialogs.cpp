// The archive commands' dialogs.
#include "archives/archivedialogs.h"

#include "ui/dialogs.h"
#include "archives/archivecommands.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace zx::archives {

namespace {

// Centres a dialog in the usable area of the screen it is on, after its layout has been measured.
void centreOnScreen(QDialog& d)
{
    // Without this the width and height used below would be the size before the layout was
    // applied, so the dialog would be placed off centre.
    d.adjustSize();
    // screen() can be null, and then the dialog keeps the position Qt gives it.
    if (QScreen* s = d.screen())
        d.move(s->availableGeometry().center() - QPoint(d.width() / 2, d.height() / 2));
}

// The string is taken by value so that replace() changes only this copy: a carriage return becomes
// a line break for the label, so "a\rb" shows as two lines.
QString dialogText(QString s)
{
    return s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

// "Unzip password".
int unzipPassword(QWidget* parent, Question& q)
{
    // A dialog on the stack: every widget below is parented to it and goes with it when the
    // function returns.
    QDialog d(parent);
    d.setWindowTitle(q.title);
    auto* lay = new QVBoxLayout(&d);
    lay->addWidget(new QLabel(QStringLiteral("Password:"), &d));
    auto* Edit1 = new QLineEdit(&d);
    Edit1->setMaxLength(80);
    Edit1->setEchoMode(QLineEdit::Password);
    lay->addWidget(Edit1);
    auto* mask = new QCheckBox(QStringLiteral("Mask password"), &d);
    mask->setChecked(true);
    // The edit pointer is captured by copy. Focus goes back to the edit so typing can go on after
    // the box is clicked.
    QObject::connect(mask, &QCheckBox::toggled, &d, [=](bool on) {
        Edit1->setEchoMode(on ? QLineEdit::Password : QLineEdit::Normal);
        Edit1->setFocus();
    });
    lay->addWidget(mask);
    lay->addWidget(new QLabel(dialogText(q.text), &d));
    auto* box = new QDialogButtonBox(&d);
    auto* ok = box->addButton(QStringLiteral("&Ok"), QDialogButtonBox::AcceptRole);
    box->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    QObject::connect(box, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    lay->addWidget(box);
    centreOnScreen(d);
    Edit1->setFocus();
    // On cancel, 1 is returned and fields[0] is left as it was; 0 means the typed password was
    // stored.
    if (d.exec() != QDialog::Accepted)
        return 1;
    // This needs q.fields to hold at least one entry.
    q.fields[0].value = Edit1->text();
    return 0;
}

// "Enter Zip Password": stays open until the two fields are acceptable.
class TPasswordDlg : public QDialog {
public:
    // OK closes the dialog only once checkZipPassword returns an empty message. Otherwise the
    // message is shown and both edits keep their text for another try.
    TPasswordDlg(QWidget* parent) : QDialog(parent)
    {
        setWindowTitle(QStringLiteral("Enter Zip Password"));
        auto* g = new QGridLayout(this);
        g->addWidget(new QLabel(QStringLiteral("Enter password:"), this), 0, 0);
        Password = new QLineEdit(this);
        g->addWidget(Password, 0, 1);
        g->addWidget(new QLabel(QStringLiteral("Confirm password:"), this), 1, 0);
        confirm = new QLineEdit(this);
        g->addWidget(confirm, 1, 1);
        for (QLineEdit* e : {Password, confirm})
            e->setEchoMode(QLineEdit::Password);
        // textEdited fires only on typing, not on setText, so any change to the first password
        // clears the confirmation and it must be typed again.
        connect(Password, &QLineEdit::textEdited, confirm, &QLineEdit::clear);
        auto* mask = new QCheckBox(QStringLiteral("Mask password"), this);
        mask->setChecked(true);
        connect(mask, &QCheckBox::toggled, this, [this](bool on) {
            for (QLineEdit* e : {Password, confirm})
                e->setEchoMode(on ? QLineEdit::Password : QLineEdit::Normal);
            Password->setFocus();
        });
        g->addWidget(mask, 2, 0, 1, 2);
        auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        box->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
        connect(box, &QDialogButtonBox::accepted, this, [this] {
            const QString msg = checkZipPassword(Password->text(), confirm->text());
            if (msg.isEmpty())
                accept();
            else
                QMessageBox::information(this, windowTitle(), dialogText(msg));
        });
        connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
        g->addWidget(box, 3, 0, 1, 2);
        centreOnScreen(*this);
    }
    // Read by the registered handler after exec() returns; they live as long as the dialog does.
    QLineEdit *Password, *confirm;
};

// "Zip options".
class Tzipoptionsform : public QDialog {
public:
    // Field 0 is the proposed archive name and field 1 the folder the Browse dialog starts in.
    // checks[0..3] fill the four boxes in the order of the hints below.
    Tzipoptionsform(QWidget* parent, Question& q) : QDialog(parent)
    {
        setWindowTitle(QStringLiteral("Zip options"));
        auto* lay = new QVBoxLayout(this);
        lay->addWidget(new QLabel(QStringLiteral("Zip file name to add to:"), this));
        auto* row = new QHBoxLayout;
        Edit1 = new QLineEdit(q.fields.value(0).value, this);
        auto* browse = new QPushButton(QStringLiteral("&Browse"), this);
        row->addWidget(Edit1, 1);
        row->addWidget(browse);
        lay->addLayout(row);
        const QString dir = q.fields.value(1).value;
        connect(browse, &QPushButton::clicked, this, [this, dir] {
            // The current text is joined to the start folder: "/home/a" with "x.zip" gives
            // "/home/a/x.zip", and an absolute text is used as it stands.
            const QString f = QFileDialog::getSaveFileName(this, QString(), QDir(dir).filePath(Edit1->text()),
                                                           QStringLiteral("Zip files (*.zip *.ZIP)"));
            if (!f.isEmpty())
                Edit1->setText(f.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive) ? f : f + QStringLiteral(".zip"));
        });
        const char* hints[4] = {"Save pathname with each file", "Only adds files that are newer",
                                "Include subdirectories",
                                "Encrypt the Zip file, so its contents will needing a password to extract"};
        for (int i = 0; i < 4; ++i) {
            boxes[i] = new QCheckBox(q.checks[i].label, this);
            boxes[i]->setChecked(q.checks[i].checked);
            boxes[i]->setToolTip(QString::fromLatin1(hints[i]));
            lay->addWidget(boxes[i]);
        }
        absoluterb = new QRadioButton(QStringLiteral("Absolute paths"), this);
        absoluterb->setToolTip(QStringLiteral("Records the entire file path, all the way from the root directory."));
        relativerb = new QRadioButton(QStringLiteral("Relative paths"), this);
        relativerb->setToolTip(QStringLiteral("Records only the local file path from the current directory."));
        (q.checks[OptAbsolute].checked ? absoluterb : relativerb)->setChecked(true);
        lay->addWidget(absoluterb);
        lay->addWidget(relativerb);
        // Path style matters only when pathnames are saved, so both radios follow that box. The
        // lambda is called once so the starting state matches too.
        auto enable = [this] {
            absoluterb->setEnabled(boxes[OptPathnames]->isChecked());
            relativerb->setEnabled(boxes[OptPathnames]->isChecked());
        };
        connect(boxes[OptPathnames], &QCheckBox::toggled, this, enable);
        enable();
        auto* box = new QDialogButtonBox(this);
        auto* ok = box->addButton(QStringLiteral("&Ok"), QDialogButtonBox::AcceptRole);
        box->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
        ok->setDefault(true);
        connect(box, &QDialogButtonBox::accepted, this, [this] {
            // A name of spaces only counts as empty, and the dialog stays open.
            if (Edit1->text().trimmed().isEmpty())
                QMessageBox::information(this, windowTitle(), QStringLiteral("No file name specified"));
            else
                accept();
        });
        connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
        lay->addWidget(box);
        centreOnScreen(*this);
        Edit1->setFocus();
    }
    QLineEdit* Edit1;
    QCheckBox* boxes[4];
    QRadioButton *absoluterb, *relativerb;
};

// The panel picker for extraction: "&Left" always, the others when their panel shows a directory.
class TUnzipDestination : public QDialog {
public:
    // enabled holds panel letters: each button is enabled when its letter is in the string, so
    // "LR" enables Left and Right and leaves Middle greyed.
    TUnzipDestination(QWidget* parent, const QString& prompt, const QString& enabled) : QDialog(parent)
    {
        setWindowTitle(prompt);
        auto* row = new QHBoxLayout(this);
        const QString letters = QStringLiteral("LMR");
        const char* captions[3] = {"&Left", "&Middle", "&Right"};
        for (int i = 0; i < 3; ++i) {
            auto* b = new QPushButton(QString::fromLatin1(captions[i]), this);
            b->setEnabled(enabled.contains(letters[i]));
            connect(b, &QPushButton::clicked, this, [this, i] {
                // The index of the button, 0 for Left to 2 for Right, is what the handler returns.
                chosen = i;
                accept();
            });
            row->addWidget(b);
        }
    }
    // Stays -1 when the dialog is closed without a button, for example with Escape.
    int chosen = -1;
};

// "Make Self Extracting Archive".
int makeSfxDialog(QWidget* parent, Question& q)
{
    QDialog d(parent);
    d.setWindowTitle(q.title);
    auto* lay = new QVBoxLayout(&d);
    // Five check entries are read from q.checks and written back in the same order, so the
    // question must carry at least five.
    QCheckBox* checks[5];
    for (int i = 0; i < 5; ++i) {
        checks[i] = new QCheckBox(q.checks[i].label, &d);
        checks[i]->setChecked(q.checks[i].checked);
        lay->addWidget(checks[i]);
    }
    checks[3]->setToolTip(QStringLiteral("Extracts at once, without the start dialog"));
    auto* group = new QGroupBox(QStringLiteral("Default Overwrite Action"), &d);
    auto* gl = new QVBoxLayout(group);
    QRadioButton* modes[3] = {new QRadioButton(QStringLiteral("Ask User"), group),
                              new QRadioButton(QStringLiteral("Always Overwrite"), group),
                              new QRadioButton(QStringLiteral("Skip extraction"), group)};
    for (QRadioButton* m : modes)
        gl->addWidget(m);
    // Field 0 holds the overwrite mode as a number. Text that is not a number reads as 0 ("Ask
    // User"), and "7" is clamped to 2.
    modes[std::clamp(q.fields[0].value.toInt(), 0, 2)]->setChecked(true);
    lay->addWidget(group);

    auto* tabs = new QTabWidget(&d);
    // Startup message with its type.
    QString msg = q.fields[4].value;
    int type = 2;
    // A leading character 1 or 2 in field 4 stores the message type and is not part of the text.
    // Char 1 means Information, char 2 means Confirmation, and any other start means Standard,
    // with the text kept whole.
    if (!msg.isEmpty() && (msg[0] == QChar(1) || msg[0] == QChar(2))) {
        type = msg[0] == QChar(1) ? 0 : 1;
        msg = msg.mid(1);
    }
    // Created without a parent; addTab reparents the page into the tab widget.
    auto* msgPage = new QWidget;
    auto* ml = new QVBoxLayout(msgPage);
    auto* MsgEdit = new QPlainTextEdit(msg, msgPage);
    ml->addWidget(new QLabel(QStringLiteral("A message shown before anything is extracted (at most 255 characters):"), msgPage));
    ml->addWidget(MsgEdit);
    QRadioButton* types[3] = {new QRadioButton(QStringLiteral("Information, Ok, Cancel buttons"), msgPage),
                              new QRadioButton(QStringLiteral("Confirmation, Yes, No buttons"), msgPage),
                              new QRadioButton(QStringLiteral("Standard, Ok button"), msgPage)};
    for (QRadioButton* t : types)
        ml->addWidget(t);
    types[type]->setChecked(true);
    tabs->addTab(msgPage, QStringLiteral("Startup Message"));
    // Each field is made without a parent and is given this page as its parent here, so the tab
    // widget owns it once the page is added.
    auto page = [&](const QString& title, const QString& label, QWidget* field) {
        auto* w = new QWidget;
        auto* l = new QVBoxLayout(w);
        l->addWidget(new QLabel(label, w));
        field->setParent(w);
        l->addWidget(field);
        l->addStretch();
        tabs->addTab(w, title);
    };
    auto* CaptionEdit = new QLineEdit(q.fields[1].value);
    page(QStringLiteral("Caption"), QStringLiteral("Caption of the Self Extracting Archive Program"), CaptionEdit);
    auto* iconNote = new QLabel(QStringLiteral("Programs on Linux carry no icon of their own."));
    page(QStringLiteral("Custom Icon"), QStringLiteral("Custom Icon"), iconNote);
    // count() - 1 is the icon page just added, so that tab is disabled and its note moves to the
    // tooltip.
    tabs->setTabEnabled(tabs->count() - 1, false);
    tabs->setTabToolTip(tabs->count() - 1, iconNote->text());
    auto* CommandEdit = new QLineEdit(q.fields[3].value);
    page(QStringLiteral("Command line to Execute after Extraction"),
         QStringLiteral("Run with /bin/sh in the extraction directory; \"><\" stands for that directory."),
         CommandEdit);
    auto* DirectoryEdit = new QComboBox;
    DirectoryEdit->setEditable(true);
    DirectoryEdit->addItems({QString(), QStringLiteral("~"), QStringLiteral("~/Downloads"), QStringLiteral("/tmp")});
    // The combo box is editable, so a saved path that is not in the list still shows as its text.
    DirectoryEdit->setCurrentText(q.fields[2].value);
    page(QStringLiteral("Default Extract Path"),
         QStringLiteral("Empty: the directory of the self-extractor; relative paths start there; ~ is the home directory."),
         DirectoryEdit);
    lay->addWidget(tabs);

    auto* box = new QDialogButtonBox(&d);
    auto* go = box->addButton(QStringLiteral("Do It Now"), QDialogButtonBox::AcceptRole);
    box->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    go->setDefault(true);
    QObject::connect(box, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    lay->addWidget(box);
    if (d.exec() != QDialog::Accepted)
        return 1;
    for (int i = 0; i < 5; ++i)
        q.checks[i].checked = checks[i]->isChecked();
    for (int i = 0; i < 3; ++i)
        if (modes[i]->isChecked())
            q.fields[0].value = QString::number(i);
    q.fields[1].value = CaptionEdit->text();
    q.fields[2].value = DirectoryEdit->currentText();
    q.fields[3].value = CommandEdit->text();
    // The text is cut to 255 characters before the type marker goes in front. The marker reverses
    // the decoding above: Confirmation with "Hi" stores char 2 followed by "Hi".
    QString text = MsgEdit->toPlainText().left(255);
    if (types[0]->isChecked())
        text = QChar(1) + text;
    else if (types[1]->isChecked())
        text = QChar(2) + text;
    // A marker with no text after it becomes empty, the same as an empty Standard message, so an
    // empty message keeps no type.
    q.fields[4].value = text.size() == 1 ? QString() : text;
    return 0;
}

}  // namespace

void registerArchiveDialogs()
{
    // Each handler returns 0 after it has written its answers into q, and 1 when the dialog was
    // cancelled.
    registerDialog(kAskUnzipPassword, unzipPassword);
    registerDialog(kAskZipPassword, [](QWidget* parent, Question& q) {
        TPasswordDlg d(parent);
        if (d.exec() != QDialog::Accepted)
            return 1;
        // Both entries go back in fields 0 and 1, and the caller receives the confirmation too.
        q.fields[0].value = d.Password->text();
        q.fields[1].value = d.confirm->text();
        return 0;
    });
    registerDialog(kAskZipOptions, [](QWidget* parent, Question& q) {
        Tzipoptionsform d(parent, q);
        if (d.exec() != QDialog::Accepted)
            return 1;
        q.fields[0].value = d.Edit1->text();
        for (int i = 0; i < 4; ++i)
            q.checks[i].checked = d.boxes[i]->isChecked();
        // The radio choice is written after the four boxes, so OptAbsolute ends up holding the
        // radio state.
        q.checks[OptAbsolute].checked = d.absoluterb->isChecked();
        return 0;
    });
    registerDialog(kAskUnzipDestination, [](QWidget* parent, Question& q) {
        TUnzipDestination d(parent, q.title, q.fields.value(0).value);
        d.adjustSize();
        // With no parent there is no window to place against, and the dialog keeps Qt's default
        // position.
        if (QWidget* main = parent ? parent->window() : nullptr) {
            const QRect m = main->frameGeometry();
            // The left edge goes 55% across the main window, and the bottom sits 8% of its height
            // above the window's bottom. For a window at (100, 50) of 1000×800 and a dialog 60
            // high, that gives x 650 and y 50+800−60−64 = 726.
            d.move(m.left() + int(std::nearbyint(m.width() * 55 / 100.0)),
                   m.top() + m.height() - d.frameGeometry().height() - int(std::nearbyint(m.height() * 8 / 100.0)));
        }
        d.exec();
        // exec()'s result is ignored: the answer is the button index, or -1 when none was pressed.
        return d.chosen;
    });
    registerDialog(kAskMakeSfx, makeSfxDialog);
}

}  // namespace zx::archives
