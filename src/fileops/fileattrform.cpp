// The "File properties" window and the Properties commands (see fileattrform.h).
#include "fileops/fileattrform.h"

#include "ui/userinterface.h"
#include "fileops/properties.h"
#include "fileops/fileio.h"
#include "fileops/fileops.h"
#include "fileops/propshost.h"
#include "platform/dirlist.h"
#include "platform/filemanager1.h"
#include "platform/paths.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMimeDatabase>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <sys/stat.h>
#include <system_error>
#include <thread>

namespace zx {

namespace {

// The desktop theme's icon for the entry, found from its name alone (no
// file-system access on this thread).
QIcon entryIcon(const PanelEntry& e)
{
    // Directories always get the theme's "folder" icon. Other entries get an icon from the MIME
    // type matched on the name's extension alone, then the type's generic icon; the result may
    // still be null.
    if (e.isdir)
        return QIcon::fromTheme(QStringLiteral("folder"));
    // The static database is built on first use and shared by every window opened afterwards.
    static QMimeDatabase db;
    const QMimeType t = db.mimeTypeForFile(e.name, QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(t.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(t.genericIconName());
    return icon;
}

}  // namespace

// Builds every widget with the permission boxes disabled, then for a directory prepares a walk and
// a timer without starting them (start() does that). Last, it asks for the entry's facts off this
// thread. offUiThread starts as runWithEventsRunning and is passed on to the AttributeChange made
// by OK.
TFileAttrForm::TFileAttrForm(PropsHost& host, UserInterface& ui, int panel, const QString& dir,
                             const PanelEntry& entry, QWidget* parent)
    : QDialog(parent), offUiThread(runWithEventsRunning), host_(host), ui_(ui), panel_(panel), dir_(dir),
      entry_(entry)
{
    // The window is not modal, so the panels stay usable while it is open, and Qt deletes it once
    // it closes.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    // propertiesText supplies the caption and the name, short name, path and date lines, with name
    // case following the host's setting.
    const PropertiesText t = propertiesText(entry, dir, host.showCaseOfFilenames());
    setWindowTitle(t.caption);

    iconLabel = new QLabel(this);
    const QIcon icon = entryIcon(entry);
    if (icon.isNull())
        iconLabel->hide();
    else
        iconLabel->setPixmap(icon.pixmap(32, 32));
    nameLabel = new QLabel(t.fileName, this);
    dosNameLabel = new QLabel(t.dosName, this);
    pathLabel = new QLabel(t.path, this);
    dateLabel = new QLabel(t.date, this);
    for (QLabel* l : {nameLabel, dosNameLabel, pathLabel, dateLabel}) {
        l->setTextFormat(Qt::PlainText);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }

    // boxesFromAttr maps entry.attr to the four boxes. Of these, only Read Only stays enabled.
    const AttrBoxes b = boxesFromAttr(entry.attr);
    readOnlyBox = new QCheckBox(QStringLiteral("&Read Only"), this);
    archiveBox = new QCheckBox(QStringLiteral("&Archive"), this);
    systemBox = new QCheckBox(QStringLiteral("&System"), this);
    hiddenBox = new QCheckBox(QStringLiteral("&Hidden"), this);
    readOnlyBox->setChecked(b.readOnly);
    archiveBox->setChecked(b.archive);
    systemBox->setChecked(b.system);
    hiddenBox->setChecked(b.hidden);
    readOnlyBox->setToolTip(QStringLiteral("Checked: nobody may write to it. Unchecked: its owner may."));
    // These follow from the entry itself on Linux.
    archiveBox->setEnabled(false);
    systemBox->setEnabled(false);
    hiddenBox->setEnabled(false);
    archiveBox->setToolTip(QStringLiteral("Linux keeps no archive flag."));
    systemBox->setToolTip(QStringLiteral("Set for device files; it cannot be changed."));
    hiddenBox->setToolTip(QStringLiteral("Set when the name starts with \".\"; rename it to change this."));
    noteLabel = new QLabel(QStringLiteral("Of these four only Read Only can be changed: Hidden means the name starts with \".\", "
                                          "System marks a device, and Linux keeps no archive flag."),
                           this);
    noteLabel->setWordWrap(true);

    // Permissions: the boxes wait for the entry's facts.
    permissionsGroup = new QGroupBox(QStringLiteral("Permissions"), this);
    auto* grid = new QGridLayout(permissionsGroup);
    const char* const who[3] = {"Owner", "Group", "Others"};
    const char* const what[3] = {"Read", "Write", "Execute"};
    for (int c = 0; c < 3; ++c)
        grid->addWidget(new QLabel(QString::fromLatin1(what[c]), permissionsGroup), 0, c + 1);
    for (int r = 0; r < 3; ++r) {
        grid->addWidget(new QLabel(QString::fromLatin1(who[r]), permissionsGroup), r + 1, 0);
        for (int c = 0; c < 3; ++c) {
            permBoxes[r][c] = new QCheckBox(permissionsGroup);
            permBoxes[r][c]->setAccessibleName(QString::fromLatin1(who[r]) + QLatin1Char(' ') + QString::fromLatin1(what[c]));
            // Every box stays disabled until showFacts learns whether the mode may be changed.
            permBoxes[r][c]->setEnabled(false);
            grid->addWidget(permBoxes[r][c], r + 1, c + 1);
            QCheckBox* box = permBoxes[r][c];
            // Each toggle goes through boxesChanged. That method ignores toggles made while
            // syncing_ is set or before the facts have been shown.
            connect(box, &QCheckBox::toggled, this, [this, box] { boxesChanged(box); });
        }
    }
    modeLabel = new QLabel(QStringLiteral("Reading..."), permissionsGroup);
    modeLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The mode text fills row 4 and the recursive box row 5, both across four columns. The stretch
    // in column 4 keeps the boxes to the left.
    grid->addWidget(modeLabel, 4, 0, 1, 4);
    recursiveBox = new QCheckBox(QStringLiteral("Apply the changes to the folder's contents too"), permissionsGroup);
    // The recursive box is shown only for a directory and is enabled only once the facts allow a
    // change.
    recursiveBox->setVisible(entry.isdir);
    recursiveBox->setEnabled(false);
    grid->addWidget(recursiveBox, 5, 0, 1, 4);
    grid->setColumnStretch(4, 1);
    ownerLabel = new QLabel(this);
    linkLabel = new QLabel(this);
    typeLabel = new QLabel(this);
    linkLabel->hide();
    for (QLabel* l : {ownerLabel, linkLabel, typeLabel}) {
        l->setTextFormat(Qt::PlainText);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    // The Read Only box and the owner's write permission are one bit.
    connect(readOnlyBox, &QCheckBox::toggled, this, [this](bool on) {
        if (syncing_ || !factsShown_)
            return;
        syncing_ = true;
        if (on) {
            for (auto& row : permBoxes)
                row[1]->setChecked(false);
        } else {
            permBoxes[0][1]->setChecked(true);
        }
        syncing_ = false;
        boxesChanged(nullptr);
    });

    // A directory shows size 0 until the first refresh of the walk. A file's own size replaces
    // this in the constructor.
    dirsizelabel = new QLabel(dirsizeText(0), this);
    fdLabel = new QLabel(this);
    unreadableLabel = new QLabel(this);
    unreadableLabel->hide();
    for (QLabel* l : {dirsizelabel, fdLabel, unreadableLabel})
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);

    okButton = new QPushButton(QStringLiteral("OK"), this);
    cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    okButton->setDefault(true);
    connect(okButton, &QPushButton::clicked, this, [this] { okClicked(); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { reject(); });
    // finished is emitted for OK, Cancel and closing alike, so every way out reaches finish().
    connect(this, &QDialog::finished, this, [this] { finish(); });

    auto* top = new QHBoxLayout;
    top->addWidget(iconLabel, 0, Qt::AlignTop);
    auto* names = new QVBoxLayout;
    for (QLabel* l : {nameLabel, dosNameLabel, pathLabel, dateLabel})
        names->addWidget(l);
    top->addLayout(names, 1);
    auto* boxes = new QHBoxLayout;
    for (QCheckBox* c : {readOnlyBox, archiveBox, systemBox, hiddenBox})
        boxes->addWidget(c);
    boxes->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    auto* main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addLayout(boxes);
    main->addWidget(noteLabel);
    main->addWidget(permissionsGroup);
    main->addWidget(ownerLabel);
    main->addWidget(linkLabel);
    main->addWidget(typeLabel);
    main->addWidget(dirsizelabel);
    main->addWidget(fdLabel);
    main->addWidget(unreadableLabel);
    main->addStretch(1);
    main->addLayout(buttons);
    setMinimumWidth(420);

    // The root's entry is named "/" and is walked as it stands, not joined to dir. The totals are
    // refreshed every kRefreshMs once start() runs.
    if (entry.isdir) {
        // The root directory has no name of its own.
        const QString path = entry.name == QLatin1String("/") ? entry.name : platform::makefullname(dir, entry.name);
        walk_ = std::make_unique<DirectoryWalk>(path);
        refresh_.setInterval(kRefreshMs);
        connect(&refresh_, &QTimer::timeout, this, [this] { showTotals(); });
    } else {
        dirsizelabel->setText(dirsizeText(entry.size));
    }
    // The facts are requested only after every widget exists, because showFacts writes into them.
    readFacts();
}

void TFileAttrForm::readFacts()
{
    const QString path = entry_.name == QLatin1String("/") ? entry_.name : platform::makefullname(dir_, entry_.name);
    // On a thread of its own: the entry may sit on a volume that does not
    // answer; the window shows the facts when they come.
    QPointer<TFileAttrForm> self(this);
    try {
        std::thread([self, path] {
            const EntryFacts f = readEntryFacts(path);
            QCoreApplication* app = QCoreApplication::instance();
            // Without an application object the facts are simply dropped.
            if (!app)
                return;
            QMetaObject::invokeMethod(app, [self, f] {
                if (self)
                    self->showFacts(f);
            }, Qt::QueuedConnection);
        }).detach();
    } catch (const std::system_error&) {
        // If no thread can be created, the boxes stay disabled and only this message explains why.
        modeLabel->setText(QStringLiteral("The permissions could not be read."));
    }
}

void TFileAttrForm::showFacts(const EntryFacts& f)
{
    // When the entry is not found, the boxes stay disabled and factsShown_ stays false.
    // permissionChange then returns a change with nothing set.
    if (!f.found) {
        modeLabel->setText(QStringLiteral("The permissions could not be read: ") + systemReason(f.error));
        return;
    }
    // initialMode_ keeps the permission bits and the setuid, setgid and sticky bits (07777),
    // dropping the file-type bits of st_mode.
    initialMode_ = f.mode & 07777;
    // syncing_ is held while the boxes are filled, so none of these toggles reaches boxesChanged
    // or the Read Only link.
    syncing_ = true;
    const quint32 bits[3][3] = {{S_IRUSR, S_IWUSR, S_IXUSR}, {S_IRGRP, S_IWGRP, S_IXGRP}, {S_IROTH, S_IWOTH, S_IXOTH}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            permBoxes[r][c]->setChecked(f.mode & bits[r][c]);
            permBoxes[r][c]->setEnabled(f.mayChange);
        }
    syncing_ = false;
    factsShown_ = true;
    recursiveBox->setEnabled(f.mayChange && f.isDir);
    if (!f.mayChange) {
        const QString why = f.targetMissing ? QStringLiteral("The link's target does not exist.")
                                            : QStringLiteral("Only its owner (") + f.owner +
                                                  QStringLiteral(") can change the permissions.");
        permissionsGroup->setToolTip(why);
    }
    // Called now that factsShown_ is true, so the mode text replaces "Reading...".
    boxesChanged(nullptr);
    ownerLabel->setText(QStringLiteral("Owner: ") + f.owner + QStringLiteral("    Group: ") + f.group);
    if (f.isLink) {
        linkLabel->setText(QStringLiteral("Link to: ") + f.linkTarget +
                           (f.targetMissing ? QStringLiteral("  (missing)") : QString()));
        linkLabel->show();
    }
    // The description is appended in parentheses only when one is known.
    typeLabel->setText(QStringLiteral("Type: ") + f.contentType +
                       (f.typeDescription.isEmpty() ? QString() : QStringLiteral(" (") + f.typeDescription + QLatin1Char(')')));
}

quint32 TFileAttrForm::boxedMode() const
{
    const quint32 bits[3][3] = {{S_IRUSR, S_IWUSR, S_IXUSR}, {S_IRGRP, S_IWGRP, S_IXGRP}, {S_IROTH, S_IWOTH, S_IXOTH}};
    // The setuid, setgid and sticky bits come from the entry as read, since no box holds them; the
    // checked boxes are ORed in. For example, initial 04755 with group write checked gives 04775.
    quint32 m = initialMode_ & 07000;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (permBoxes[r][c]->isChecked())
                m |= bits[r][c];
    return m;
}

void TFileAttrForm::boxesChanged(QCheckBox* changed)
{
    if (syncing_ || !factsShown_)
        return;
    // The owner's write bit is the Read Only box.
    if (changed == permBoxes[0][1]) {
        syncing_ = true;
        readOnlyBox->setChecked(!permBoxes[0][1]->isChecked());
        syncing_ = false;
    }
    const quint32 m = boxedMode();
    modeLabel->setText(rwxText(m) + QStringLiteral("  (") + octalText(m) + QLatin1Char(')'));
}

PermissionChange TFileAttrForm::permissionChange() const
{
    PermissionChange c;
    if (!factsShown_)
        return c;
    const quint32 m = boxedMode();
    // Only the differences within 0777 are reported. For example, initial 0644 and boxes showing
    // 0755 give set 0111 and clear 0.
    c.set = m & ~initialMode_ & 0777;
    c.clear = initialMode_ & ~m & 0777;
    // The recursive flag is set only for a directory with the box checked.
    c.recursive = entry_.isdir && recursiveBox->isChecked();
    return c;
}

TFileAttrForm::~TFileAttrForm()
{
    // Only asks the walk to stop. Its thread keeps its own copy of the counters, so nothing here
    // waits for it.
    if (walk_)
        walk_->stop();
}

TFileAttrForm* TFileAttrForm::showProperties(PropsHost& host, UserInterface& ui, int panel, const QString& dir,
                                             const PanelEntry& entry, QWidget* parent)
{
    // The window is sized, centred on the available area of the parent's screen (or the primary
    // screen), shown and raised before start() launches the walk.
    auto* f = new TFileAttrForm(host, ui, panel, dir, entry, parent);
    f->adjustSize();
    if (QScreen* s = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
        QRect r = f->frameGeometry();
        r.moveCenter(s->availableGeometry().center());
        f->move(r.topLeft());
    }
    f->show();
    f->raise();
    f->activateWindow();
    f->start();
    return f;
}

void TFileAttrForm::start()
{
    // A file has no walk, so its size, already shown, is final.
    if (!walk_)
        return;
    walk_->start();
    refresh_.start();
}

void TFileAttrForm::showTotals()
{
    if (!walk_)
        return;
    // ended is read before the totals. When it is true, its acquire load makes every count added
    // by the walking thread visible, so the refresh that stops the timer shows the final numbers.
    const bool ended = walk_->ended();
    const WalkTotals t = walk_->totals();
    const QString size = dirsizeText(t.bytes);
    // Each label is set only when its text has changed.
    if (dirsizelabel->text() != size)
        dirsizelabel->setText(size);
    const QString counts = countsText(t.files, t.folders);
    if (fdLabel->text() != counts)
        fdLabel->setText(counts);
    // The unreadable line appears once the count exceeds zero and is never hidden again.
    if (t.unreadable > 0) {
        unreadableLabel->setText(unreadableText(t.unreadable));
        unreadableLabel->show();
    }
    if (ended)
        refresh_.stop();
}

void TFileAttrForm::okClicked()
{
    // applying_ guards the time change.apply runs. Through offUiThread, events keep flowing then,
    // so the buttons are disabled, and reject and closeEvent refuse until it ends.
    if (applying_ || finished_)
        return;
    applying_ = true;
    okButton->setEnabled(false);
    cancelButton->setEnabled(false);
    AttrBoxes b;
    b.readOnly = readOnlyBox->isChecked();
    b.archive = archiveBox->isChecked();
    b.system = systemBox->isChecked();
    b.hidden = hiddenBox->isChecked();
    AttributeChange change(host_, ui_, panel_, dir_, entry_);
    change.offUiThread = offUiThread;
    change.apply(b, permissionChange());
    applying_ = false;
    // accept() emits finished, which runs finish().
    accept();
}

void TFileAttrForm::reject()
{
    // While the change is applying, Escape and Cancel are ignored.
    if (applying_)
        return;
    QDialog::reject();
}

void TFileAttrForm::closeEvent(QCloseEvent* e)
{
    if (applying_) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

void TFileAttrForm::finish()
{
    // finished_ makes the cleanup run once. It stops the walk and timer and redraws the highlight
    // bar of this window's panel, or of the active panel when panel_ is 0.
    if (finished_)
        return;
    finished_ = true;
    if (walk_)
        walk_->stop();
    refresh_.stop();
    host_.drawhighlightbar(panel_ >= 1 ? panel_ : host_.activePanel());
    deleteLater();
}

namespace {

void ownWindow(PropsHost& host, UserInterface& ui, int panel, const QString& dir, const PanelEntry& e,
               QWidget* parent)
{
    // Navigational entries get no window.
    if (backdir(e.name))
        return;
    TFileAttrForm::showProperties(host, ui, panel, dir, e, parent);
}

// Asks the desktop's file manager; our window when none answers.
void viaFileManager(PropsHost& host, UserInterface& ui, int panel, const QString& path, const QString& dir,
                    const PanelEntry& e, QWidget* parent)
{
    // The callback runs in the context of the parent, or of the application without one. If the
    // file manager answered, nothing more is done. If it did not but the parent has since been
    // destroyed, no window opens either; otherwise the program's own window opens.
    QObject* context = parent ? static_cast<QObject*>(parent) : QCoreApplication::instance();
    QPointer<QWidget> guard(parent);
    const bool hadParent = parent != nullptr;
    PropsHost* h = &host;
    UserInterface* u = &ui;
    platform::showItemProperties({path}, context, [=](bool answered) {
        if (answered || (hadParent && !guard))
            return;
        ownWindow(*h, *u, panel, dir, e, guard);
    });
}

}  // namespace

void Properties(PropsHost& host, UserInterface& ui, QWidget* parent)
{
    // Acts on the current entry of the active panel. It does nothing without a listed directory or
    // a valid current index, and the path handed to the file manager is cleaned first.
    const int p = host.activePanel();
    const QString dir = host.panelDir(p);
    const QList<PanelEntry> entries = host.entries(p);
    const int cur = host.currentIndex(p);
    if (dir.isEmpty() || cur < 0 || cur >= entries.size())
        return;
    const PanelEntry e = entries[cur];
    if (host.winPropertiesDlg())
        viaFileManager(host, ui, p, QDir::cleanPath(platform::makefullname(dir, e.name)), dir, e, parent);
    else
        ownWindow(host, ui, p, dir, e, parent);
}

void DirectoryProperties(PropsHost& host, UserInterface& ui, QWidget* parent)
{
    const int p = host.activePanel();
    const QString path = host.panelDir(p);
    if (path.isEmpty())
        return;
    // The directory's own facts, read off this thread.
    platform::RawEntry raw;
    bool found = false;
    // The directory is stat'ed with events running. If it cannot be read, no window opens.
    runWithEventsRunning([&] { found = platform::statPath(path, &raw); });
    if (!found)
        return;
    PanelEntry e;
    QString parentDir = QStringLiteral("/");
    // The name and the parent are split after trailing slashes are dropped. "/home/u/" gives name
    // "u" in "/home", "/usr" gives "usr" in "/", and "/" keeps "/" as both.
    if (path == QLatin1String("/")) {
        e.name = path;
    } else {
        QString clean = path;
        while (clean.size() > 1 && clean.endsWith(QLatin1Char('/')))
            clean.chop(1);
        const int slash = int(clean.lastIndexOf(QLatin1Char('/')));
        e.name = clean.mid(slash + 1);
        parentDir = slash > 0 ? clean.left(slash) : QStringLiteral("/");
    }
    // The entry is built from the stat alone, with no size set. Panel 0 makes finish() redraw the
    // active panel's bar.
    e.isdir = true;
    e.attr = raw.attr;
    e.lastwrite = raw.mtimeMs;
    // Not an entry of the panel: OK changes the directory alone.
    if (host.winPropertiesDlg())
        viaFileManager(host, ui, 0, path, parentDir, e, parent);
    else
        ownWindow(host, ui, 0, parentDir, e, parent);
}

}  // namespace zx
