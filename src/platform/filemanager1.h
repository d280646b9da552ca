#pragma once
// The desktop's file manager over D-Bus (org.freedesktop.FileManager1 on the
// session bus): its properties window for files and folders, and its own
// window on folders.

#include <QStringList>
#include <functional>

class QObject;

namespace zx::platform {

// The file URL of a local path, made from the name's bytes on disk.
QString fileUri(const QString& path);

// Asks the file manager to show the properties of paths (ShowItemProperties)
// or to open windows on them (ShowFolders). Returns at once; answered(true)
// runs on context's thread when a file manager took the request,
// answered(false) when none answered (no session bus, no file manager on
// it, an error or no reply within timeoutMs). Nothing runs once context is
// gone.
void showItemProperties(const QStringList& paths, QObject* context, std::function<void(bool)> answered,
                        int timeoutMs = 5000);
void showFolders(const QStringList& paths, QObject* context, std::function<void(bool)> answered,
                 int timeoutMs = 5000);

}  // namespace zx::platform
