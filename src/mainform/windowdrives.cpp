// The main window's drives: the volumes and their letters, the drive tabs
// of the three panels (choosing a tab lists that drive in its panel), opening
// a drive or a path on it in a panel, the drive facts of a right click, and
// the tabs rebuilt when a volume is mounted or unmounted.
#include "mainform/mainwindow.h"

#include "mainform/drives.h"
#include "mainform/drivetabrow.h"
#include "mainform/format.h"
#include "mainform/panelview.h"
#include "platform/dirlist.h"
#include "platform/volumethreads.h"
#include "ui/dialogs.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <memory>
#include <thread>

namespace zx {

QChar MainWindow::driveLetterOf(const QString& path) const
{
    const platform::Volume* v = platform::volumeOfPath(volumes_, path);
    return v ? v->letter : QChar();
}

QString MainWindow::driveRoot(QChar letter) const
{
    const platform::Volume* v = platform::volumeOfLetter(volumes_, letter);
    return v ? v->root : QStringLiteral("/");
}

QString MainWindow::bareDriveDirectory(QChar letter) const
{
    // The drive of the start directory opens at the start directory, as a
    // drive's current directory would; other drives at their root.
    const QString root = driveRoot(letter);
    if (driveLetterOf(opt_.startdir) == letter.toUpper() && nameisadirectory(opt_.startdir))
        return normaliseDir(opt_.startdir);
    return root;
}

int MainWindow::nextfreePanel() const
{
    return nextfree(activepanel_, middle_->listed(), right_->listed());
}

void MainWindow::inittabs()
{
    volumes_ = opt_.volumes();
    const QStringList tabs = tabStrings(volumes_);
    for (Panel* p : panels())
        p->tabs()->setTabs(tabs);
    for (Panel* p : panels())
        p->tabs()->setHints(tabHintsOf(volumes_));
    const PanelModel& m1 = left_->model();
    const bool usableDefault = !m1.st.defaultdir.isEmpty() && nameisadirectory(m1.st.defaultdir);
    if (!usableDefault) {
        const QChar l = driveLetterOf(m1.st.dir);
        for (int i = 0; i < tabs.size(); ++i)
            if (tabs[i].at(0) == l)
                left_->tabs()->setCurrentIndex(i);
    }
}

namespace {

// True when path lies on the same mounted volume in both lists: nothing was
// mounted over it or taken from under it.
bool sameVolume(const QList<platform::Volume>& before, const QList<platform::Volume>& after, const QString& path)
{
    const platform::Volume* a = platform::volumeOfPath(before, path);
    const platform::Volume* b = platform::volumeOfPath(after, path);
    return a && b && a->root == b->root && a->device == b->device && a->fsType == b->fsType;
}

}  // namespace

void MainWindow::rereadtabs()
{
    const int wasActive = activepanel_;
    for (int p = 1; p <= 3; ++p) {
        PanelModel& m = model(p);
        m.st.savedindex = m.current;
        m.st.savedtab = gettabcontrol(p)->currentIndex();
        m.st.savedtop = m.top;
    }
    const QList<platform::Volume> before = volumes_;
    volumes_ = opt_.volumes();
    const QStringList tabs = tabStrings(volumes_);
    for (Panel* p : panels())
        p->tabs()->setTabs(tabs);
    for (Panel* p : panels())
        p->tabs()->setHints(tabHintsOf(volumes_));
    for (int p = 1; p <= 3; ++p) {
        PanelModel& m = model(p);
        DriveTabRow* row = gettabcontrol(p);
        const QChar dirLetter = driveLetterOf(m.st.dir);
        // The panel's drive is still there when its directory still exists
        // on a volume that is still mounted.
        int tabIndex = -1;
        for (int i = 0; i < tabs.size(); ++i)
            if (!dirLetter.isNull() && tabs[i].at(0) == dirLetter)
                tabIndex = i;
        const bool stillThere = !m.st.dir.isEmpty() && tabIndex >= 0 && nameisadirectory(m.st.dir);
        if (!m.st.dir.isEmpty() && stillThere && sameVolume(before, volumes_, m.st.dir)) {
            row->setCurrentIndex(tabIndex);   // a mount elsewhere: the listing stands
        } else if (!m.st.dir.isEmpty() && stillThere) {
            row->setCurrentIndex(tabIndex);
            const int top = m.st.savedtop, idx = m.st.savedindex;
            fillb(p, m.st.dir, true, QString(), [this, p, top, idx, wasActive] {
                PanelModel& m = model(p);
                if (idx < m.count())
                    m.current = idx;
                if (top < m.count())
                    m.setTop(top);
                if (p == wasActive) {
                    activepanel_ = p;
                    getlistbox(p)->setActive(true);
                    getlistbox(p)->setFocus();
                }
                getlistbox(p)->refreshView();
            });
        } else if (!m.st.dir.isEmpty()) {
            if (p == activepanel_ && p != 1) {
                getlistbox(p)->setActive(false);
                activepanel_ = p - 1;
                getlistbox(activepanel_)->setActive(true);
            }
            settings_.defDir[p - 1].clear();
            panel(p).clearListing();
        }
    }
    drawhighlightbar(activepanel_);
    Q_EMIT volumesChanged();
}

int MainWindow::driveexists(QChar letter)
{
    for (;;) {
        const platform::Volume* v = platform::volumeOfLetter(volumes_, letter);
        if (!v)
            return 0;
        // 1: ready, 2: ready and empty; asked on the volume's thread, with a
        // bounded wait: a dead mount is "not ready".
        const QString root = v->root;
        auto state = std::make_shared<int>(0);
        const auto answered = waitForDisk(root, [root, state] {
            platform::diskCallGate(root);
            if (!platform::isDirectory(root))
                return false;
            const QDir d(root);
            *state = d.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot) ? 2 : 1;
            return true;
        });
        if (answered.value_or(false))
            return *state;
        Question q = driveNotReadyQuestion(letter);
        if (ui_.ask(q) != 0)
            return 0;
        volumes_ = opt_.volumes();
    }
}

void MainWindow::opendrive(QChar letter, const QString& path, int panel, const QString& selectName)
{
    pendingpath_.clear();
    pendingselect_ = selectName;
    const QChar up = letter.toUpper();
    const QStringList& tabs = left_->tabs()->tabs();
    int tab = -1;
    for (int i = 0; i < tabs.size(); ++i)
        if (tabs[i].at(0) == up) {
            tab = i;
            break;
        }
    if (panel < 1)
        panel = nextfreePanel();
    if (tab < 0)
        return;
    model(panel).st.historycount = 0;
    if (!path.isEmpty()) {
        pendingpath_ = path;
    } else {
        const PanelModel& a = model(activepanel_);
        if (!a.st.dir.isEmpty() && driveLetterOf(a.st.dir) == up) {
            if (!nameisadirectory(a.st.dir)) {
                amsg(QStringLiteral("Directory does not exist"));
                return;
            }
            pendingpath_ = a.st.dir;
        }
    }
    gettabcontrol(panel)->setCurrentIndex(tab);
    TabControl1Change(panel);
}

void MainWindow::TabControl1Change(int panel)
{
    const int p = this->panel(panel).number();
    DriveTabRow* row = gettabcontrol(p);
    const int index = row->currentIndex();
    if (index < 0)
        return;
    if (pendingpath_.isEmpty()) {
        const int left = p == 1 ? 3 : p - 1;
        const PanelModel& n = model(left);
        const QChar letter = row->tabs().at(index).at(0);
        if (!n.st.dir.isEmpty() && driveLetterOf(n.st.dir) == letter)
            pendingpath_ = n.st.dir;
    }
    newdrive(p, index);
    pendingpath_.clear();
    rememberedTab_ = row->currentIndex();
}

void MainWindow::newdrive(int p, int index)
{
    DriveTabRow* row = gettabcontrol(p);
    const QChar letter = row->tabs().value(index).left(1).toUpper().at(0);
    const int de = driveexists(letter);
    if (de != 0) {
        const QString path = pendingpath_.isEmpty() ? bareDriveDirectory(letter) : pendingpath_;
        if (driveLetterOf(path) == letter && nameisadirectory(path)) {
            fillb(p, path, false, std::exchange(pendingselect_, QString()));
            lastGoodTab_ = index;
        } else {
            amsg(QStringLiteral("Drive is not ready"));
            if (lastGoodTab_ != index && lastGoodTab_ < row->count()) {
                row->setCurrentIndex(lastGoodTab_);
                pendingpath_.clear();
                newdrive(p, lastGoodTab_);
            }
        }
        return;
    }
    if (rememberedTab_ < 0 || rememberedTab_ >= row->count())
        return;
    row->setCurrentIndex(lastGoodTab_);
    const QChar back = row->tabs().value(lastGoodTab_).left(1).at(0);
    if (lastGoodTab_ != index && driveexists(back) != 0)
        newdrive(p, lastGoodTab_);
}

void MainWindow::tabPressed(DriveTabRow* row, int index, Qt::MouseButton button)
{
    if (beforeUserAction)
        beforeUserAction();
    pendingpath_.clear();
    if (index < 0)
        return;
    int p = 1;
    for (Panel* q : panels())
        if (q->tabs() == row)
            p = q->number();
    if (button == Qt::RightButton) {
        const QChar letter = row->tabs().at(index).at(0);
        if (onDriveInfo)
            onDriveInfo(letter);
        else
            DriveInfo(letter);
        return;
    }
    if (button != Qt::LeftButton)
        return;
    if (index == row->currentIndex()) {
        if (!model(p).st.dir.isEmpty())
            return;   // the selected tab of a listed panel: nothing to do
        // The selected tab of an empty panel lists the drive's root, not the
        // neighbour's directory or the start directory.
        pendingpath_ = driveRoot(row->tabs().at(index).at(0));
        TabControl1Change(p);
        return;
    }
    row->setCurrentIndex(index);
    TabControl1Change(p);
}

void MainWindow::DriveInfo(QChar letter)
{
    const platform::Volume* v = platform::volumeOfLetter(volumes_, letter);
    if (!v)
        return;
    const platform::Volume vol = *v;
    QString text = QStringLiteral("Drive %1:  %2").arg(vol.letter).arg(vol.root);
    text += QStringLiteral("\r") + (vol.label.isEmpty() ? QString() : vol.label + QLatin1Char(' ')) +
            platform::driveTypeHintWord(vol.type);
    text += QStringLiteral("\rFile system: ") + vol.fsType + QStringLiteral("   Device: ") + vol.device;
    auto space = std::make_shared<std::pair<qint64, qint64>>(0, 0);
    const auto known = waitForDisk(vol.root, [root = vol.root, space] {
        platform::diskCallGate(root);
        return platform::diskSpace(root, &space->first, &space->second);
    });
    if (known.value_or(false))
        text += QStringLiteral("\r") + freeSpaceText(space->first) + QStringLiteral(" free of ") +
                freeSpaceText(space->second);
    else if (!known)
        text += QStringLiteral("\rThe drive does not answer.");
    amsg(text);
}

}  // namespace zx
