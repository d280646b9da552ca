#pragma once
// Commands that reach places: the special folders of the "Go to" menu, the
// trash.

#include <QString>

namespace zx {

class MainWindow;

void registerPlaceCommands(MainWindow& w);

// The folder a "Go to" item opens on this desktop (empty when it has none).
QString specialFolder(const QString& which);

}  // namespace zx
