// zxview: the companion viewer of Zarvex. Usage: zxview FILE
#include "viewer/viewerwindow.h"

#include <QApplication>
#include <QDir>
#include <QUrl>
#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("HathelSoftware"));
    QCoreApplication::setApplicationName(QStringLiteral("zxview"));
    QString file;
    // Options are read until a lone "--"; after it every argument is taken as a file name, so a
    // file named "-h" can still be opened.
    bool options = true;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString a = args.at(i);
        if (options && a == QLatin1String("--")) {
            options = false;
            continue;
        }
        if (options && (a == QLatin1String("-h") || a == QLatin1String("--help"))) {
            std::fputs("Usage: zxview FILE\nShows a file of any size as text, hex or a picture.\n", stdout);
            return 0;
        }
        // A second file name ends the program with exit status 2, since only one file is viewed.
        if (!file.isEmpty()) {
            std::fputs("zxview: give one file\n", stderr);
            return 2;
        }
        // An argument starting with "file:" is read as a URL and turned into its local path.
        file = a.startsWith(QLatin1String("file:")) ? QUrl(a).toLocalFile() : a;
    }
    if (file.isEmpty()) {
        std::fputs("Usage: zxview FILE\n", stderr);
        return 2;
    }
    // A relative path is made absolute against the working directory.
    zx::viewer::ViewerWindow w(QDir::current().absoluteFilePath(file));
    w.show();
    // Started by a key in the file manager: the keys that follow are the viewer's.
    w.activateWindow();
    return app.exec();
}
