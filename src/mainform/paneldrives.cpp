// A panel's drive tabs: choosing a tab lists its drive in the panel, the
// row follows the listed directory across mount points, and the volumes
// coming and going leave a listing alone unless its own volume changed
// (see panel.h).
#include "mainform/panel.h"

#include "mainform/drivetabrow.h"
#include "platform/volumes.h"

#include <utility>

namespace zx {

int Panel::tabOfLetter(QChar letter) const
{
    const QChar up = letter.toUpper();
    const QStringList& t = tabs_->tabs();
    for (int i = 0; !up.isNull() && i < t.size(); ++i)
        if (!t[i].isEmpty() && t[i].at(0) == up)
            return i;
    return -1;
}

void Panel::selectDriveTab()
{
    if (!listed())
        return;
    const int i = tabOfLetter(host_.driveLetterOf(model_.st.dir));
    if (i < 0)
        return;
    tabs_->setCurrentIndex(i);
    lastGoodTab_ = i;
}

void Panel::TabControl1Change()
{
    const int index = tabs_->currentIndex();
    if (index < 0)
        return;
    if (pendingpath_.isEmpty()) {
        // The panel opens where its left neighbour is on the same drive.
        const QString n = host_.leftNeighbourDir(*this);
        const QChar letter = tabs_->tabs().at(index).at(0);
        if (!n.isEmpty() && host_.driveLetterOf(n) == letter)
            pendingpath_ = n;
    }
    newdrive(index);
    pendingpath_.clear();
    rememberedTab_ = tabs_->currentIndex();
}

void Panel::newdrive(int index)
{
    const QString tab = tabs_->tabs().value(index);
    if (tab.isEmpty())
        return;
    const QChar letter = tab.at(0).toUpper();
    if (host_.driveexists(letter) != 0) {
        const QString path = pendingpath_.isEmpty() ? host_.bareDriveDirectory(letter) : pendingpath_;
        // A volume busy with earlier work of its own answers later: the
        // listing waits its turn rather than the drive being "not ready".
        if (host_.driveLetterOf(path) == letter && host_.directoryThere(path)) {
            lastGoodTab_ = index;
            fillb(path, false, std::exchange(pendingselect_, QString()));
            return;
        }
        host_.panelMessage(QStringLiteral("Drive is not ready"));
        if (listed()) {
            selectDriveTab();   // the listing stands, and its tab with it
        } else if (lastGoodTab_ != index && lastGoodTab_ >= 0 && lastGoodTab_ < tabs_->count()) {
            tabs_->setCurrentIndex(lastGoodTab_);
            pendingpath_.clear();
            newdrive(lastGoodTab_);
        }
        return;
    }
    // The user gave up on the drive: the row goes back.
    if (listed()) {
        selectDriveTab();
        return;
    }
    if (rememberedTab_ < 0 || rememberedTab_ >= tabs_->count() || lastGoodTab_ < 0 ||
        lastGoodTab_ >= tabs_->count())
        return;
    tabs_->setCurrentIndex(lastGoodTab_);
    const QChar back = tabs_->tabs().value(lastGoodTab_).left(1).at(0);
    if (lastGoodTab_ != index && host_.driveexists(back) != 0)
        newdrive(lastGoodTab_);
}

void Panel::tabPressed(int index, Qt::MouseButton button)
{
    host_.panelChanging(*this);
    pendingpath_.clear();
    if (index < 0)
        return;
    const QChar letter = tabs_->tabs().at(index).at(0);
    if (button == Qt::RightButton) {
        host_.panelDriveInfo(letter);
        return;
    }
    if (button != Qt::LeftButton)
        return;
    if (index == tabs_->currentIndex()) {
        if (listed())
            return;   // the tab of the listed directory: nothing to do
        // The selected tab of an empty panel lists the drive's root, not the
        // neighbour's directory or the start directory.
        pendingpath_ = host_.driveRoot(letter);
        TabControl1Change();
        return;
    }
    tabs_->setCurrentIndex(index);
    TabControl1Change();
}

void Panel::opendrive(QChar letter, const QString& path, const QString& selectName)
{
    const int tab = tabOfLetter(letter);
    if (tab < 0)
        return;
    pendingpath_ = path;
    pendingselect_ = selectName;
    tabs_->setCurrentIndex(tab);
    TabControl1Change();
    pendingselect_.clear();
}

void Panel::listOnDrive(const QString& path)
{
    const int tab = tabOfLetter(host_.driveLetterOf(path));
    if (tab < 0)
        return;
    tabs_->setCurrentIndex(tab);
    pendingpath_ = path;
    newdrive(tab);
    pendingpath_.clear();
}

bool Panel::volumesChanged(const QList<platform::Volume>& before, const QList<platform::Volume>& after,
                           const QStringList& tabs, const QStringList& hints)
{
    tabs_->setTabs(tabs);
    tabs_->setHints(hints);
    if (!listed())
        return true;
    const QString dir = model_.st.dir;
    const platform::Volume* was = platform::volumeOfPath(before, dir);
    const platform::Volume* now = platform::volumeOfPath(after, dir);
    const auto same = [](const platform::Volume* a, const platform::Volume* b) {
        return a && b && a->root == b->root && a->device == b->device && a->fsType == b->fsType;
    };
    if (same(was, now)) {
        selectDriveTab();   // a mount elsewhere: the listing stands
        return true;
    }
    bool stillMounted = !was;
    for (const platform::Volume& v : after)
        if (was && v.root == was->root)
            stillMounted = true;
    if (stillMounted) {
        // Another medium at its mount point, or a file system mounted over
        // the directory: what the panel shows is read again.
        selectDriveTab();
        relistInPlace();
        return true;
    }
    clearListing();
    return false;
}

}  // namespace zx
