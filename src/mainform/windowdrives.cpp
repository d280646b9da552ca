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
    if (driveLetterOf(opt_.startdir) == letter.toUpper() &&
        const_cast<MainWindow*>(this)->directoryThere(opt_.startdir))
        return normaliseDir(opt_.startdir);
    return root;
}

QString MainWindow::leftNeighbourDir(const Panel& p) const
{
    return model(p.number() == 1 ? 3 : p.number() - 1).st.dir;
}

bool MainWindow::unwatchableVolume(const QString& path) const
{
    const platform::Volume* v = platform::volumeOfPath(volumes_, path);
    return v && (v->type == platform::DriveType::Remote || platform::mayHang(v->fsType));
}

Panel* MainWindow::panelListing(const Panel& asking, const QString& dir)
{
    Panel* reading = nullptr;
    for (Panel* p : panels()) {
        if (!p || p == &asking)
            continue;
        if (p->listingSettled(dir))
            return p;
        if (!reading && p->readingDirectory(dir))
            reading = p;
    }
    return reading;
}

void MainWindow::panelDriveInfo(QChar letter)
{
    if (onDriveInfo)
        onDriveInfo(letter);
    else
        DriveInfo(letter);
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

void MainWindow::rereadtabs()
{
    // Which volumes came or went is read from the mount table alone: nothing
    // here waits for a volume, and a slow one is not taken for gone.
    const QList<platform::Volume> before = volumes_;
    volumes_ = opt_.volumes();
    const QStringList tabs = tabStrings(volumes_);
    const QStringList hints = tabHintsOf(volumes_);
    for (Panel* p : panels()) {
        if (p->volumesChanged(before, volumes_, tabs, hints))
            continue;
        // Its volume went away: the panel is empty and its default directory
        // is forgotten for the rest of the run.
        settings_.defDir[p->number() - 1].clear();
        if (p->number() == activepanel_ && activepanel_ != 1) {
            getlistbox(activepanel_)->setActive(false);
            activepanel_ = activepanel_ - 1;
            getlistbox(activepanel_)->setActive(true);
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
        bool busy = false;
        const auto answered = waitForDisk(root, [root, state] {
            platform::diskCallGate(root);
            if (!platform::isDirectory(root))
                return false;
            const QDir d(root);
            *state = d.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot) ? 2 : 1;
            return true;
        }, &busy);
        if (answered.value_or(false))
            return *state;
        // Still busy with earlier work of its own (a long listing): usable;
        // what is asked of it next waits its turn.
        if (!answered && busy)
            return 1;
        Question q = driveNotReadyQuestion(letter);
        if (ui_.ask(q) != 0)
            return 0;
        volumes_ = opt_.volumes();
    }
}

void MainWindow::opendrive(QChar letter, const QString& path, int panel, const QString& selectName)
{
    const QChar up = letter.toUpper();
    if (panel < 1)
        panel = nextfreePanel();
    Panel& target = this->panel(panel);
    if (target.tabOfLetter(up) < 0)
        return;
    target.model().st.historycount = 0;
    QString where = path;
    if (where.isEmpty()) {
        // The active panel's drive: the chosen panel shows the same directory.
        const PanelModel& a = model(activepanel_);
        if (!a.st.dir.isEmpty() && driveLetterOf(a.st.dir) == up) {
            if (!directoryThere(a.st.dir)) {
                amsg(QStringLiteral("Directory does not exist"));
                return;
            }
            where = a.st.dir;
        }
    }
    target.opendrive(up, where, selectName);
}

void MainWindow::TabControl1Change(int p)
{
    panel(p).TabControl1Change();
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
