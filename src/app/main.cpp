// Zarvex: a three-panel keyboard-driven file manager.
#include "app/qtuserinterface.h"
#include "config/configlogic.h"
#include "mainform/mainwindow.h"
#include "mainform/settings.h"
#include "platform/paths.h"
#include "platform/volumes.h"
#include "app/wiring.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QScreen>
#include <QSettings>
#include <QUrl>
#include <cstdio>
#include <cstring>
#include <memory>

int main(int argc, char** argv)
{
    // Answered before any window exists, so that they work without a display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("zarvex %s\n", ZX_VERSION);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0) {
            std::printf("Usage: zarvex [-MIN] [FOLDER]\n"
                        "A three-panel keyboard-driven file manager.\n\n"
                        "  -MIN       start minimised\n"
                        "  FOLDER     list FOLDER (or a file's folder) in the left panel\n"
                        "  --version  print the version and exit\n"
                        "  --help     print this help and exit\n");
            return 0;
        }
    }
    // An unset TZ makes glibc re-read the zone file on every local-time
    // conversion (one per entry of an archive's listing); this is the same zone.
    if (!qEnvironmentVariableIsSet("TZ"))
        qputenv("TZ", ":/etc/localtime");
    QApplication app(argc, argv);
    zx::setApplicationIdentity();
    zx::platform::dataDir();

    zx::MainWindowOptions opt;
    opt.startdir = QDir::currentPath();
    const QStringList args = app.arguments();
    opt.startMinimized = args.size() > 1 && args.at(1).toUpper() == QLatin1String("-MIN");
    // A folder handed over by the desktop ("Open with Zarvex") is where panel 1 starts.
    for (int i = 1; i < args.size(); ++i) {
        const QString a = args.at(i);
        if (a.startsWith(QLatin1Char('-')))
            continue;
        const QString local = a.startsWith(QLatin1String("file:")) ? QUrl(a).toLocalFile() : a;
        if (local.isEmpty())
            continue;
        // A file starts in its folder; a volume that does not answer is not waited for.
        const QString path = QDir::cleanPath(QDir::current().absoluteFilePath(local));
        const QString parent = QFileInfo(path).absolutePath();
        if (zx::config::isDirectoryWithin(path, 2000))
            opt.startdir = path;
        else if (zx::config::isDirectoryWithin(parent, 2000))
            opt.startdir = parent;
        break;
    }
    // Run from a removable volume: settings are read but never written.
    const auto vols = zx::platform::readVolumes();
    if (const auto* v = zx::platform::volumeOfPath(vols, QCoreApplication::applicationDirPath()))
        opt.portablemode = v->type == zx::platform::DriveType::Removable;

    zx::Settings settings;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        settings.screenDefaults(screen->geometry().width());
    {
        std::unique_ptr<QSettings> store(zx::openUserSettings());
        settings.read(*store);
    }
    zx::QtUserInterface ui;
    zx::MainWindow w(settings, ui, opt);
    ui.setParentWindow(&w);
    ui.afterDialog = [&w] { w.focusactivepanel(); };
    zx::ProgramCommands commands(w, settings, ui);
    w.show();
    return app.exec();
}
