#pragma once
// The right-click menu of a panel: the program's commands (with their key
// letters in the captions), "Open with" the applications the desktop offers
// and, as "System context menu", the actions the desktop's file managers
// publish for the entries' types (service menus). Items whose command is not
// available are disabled.

#include <QList>
#include <QStringList>

class QMenu;
class QWidget;

namespace zx {

class MainWindow;

struct MenuTarget {
    QStringList paths;        // the clicked entries, or the directory itself
    QList<bool> pathIsDir;    // for each path, whether it is a directory
    bool isDirectory = false;
    bool panelDirectory = false;   // right click below the entries
};

// Builds the menu; each command item carries its command id in its data().
QMenu* buildContextMenu(MainWindow& w, const MenuTarget& target, QWidget* parent);

}  // namespace zx
