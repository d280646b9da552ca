// The right-click menu of a panel (see contextmenu.h).
#include "mainform/contextmenu.h"

#include "mainform/mainwindow.h"
#include "platform/associations.h"
#include "platform/desktop.h"
#include "platform/openwith.h"

#include <QFileInfo>

#include <QMenu>

namespace zx {

namespace {

// One entry of a menu description. A null caption makes a separator. A caption with a null command
// makes a submenu built from children. A caption with a command makes an action.
struct Item {
    const char* caption;   // nullptr: separator
    const char* command;   // nullptr with children: submenu
    std::initializer_list<Item> children = {};
};

// Builds the items in their listed order, calling itself for each submenu's children. A command
// item is enabled or disabled once, from hasCommand at build time; it is not checked again when
// the menu is shown. Example: {"Sort   (S)", "sort"} becomes an action with data "sort" that calls
// runCommand("sort") when triggered.
void addItems(MainWindow& w, QMenu* menu, std::initializer_list<Item> items)
{
    for (const Item& it : items) {
        if (!it.caption) {
            menu->addSeparator();
            continue;
        }
        // Captions are decoded as UTF-8, while command ids are read as Latin-1.
        const QString caption = QString::fromUtf8(it.caption);
        if (!it.command) {
            QMenu* sub = menu->addMenu(caption);
            addItems(w, sub, it.children);
            continue;
        }
        const QString cmd = QString::fromLatin1(it.command);
        QAction* a = menu->addAction(caption);
        a->setData(cmd);
        a->setEnabled(w.hasCommand(cmd));
        // w is captured by reference and used after addItems returns. Passing &w as the context
        // drops the connection if the window is destroyed first.
        QObject::connect(a, &QAction::triggered, &w, [&w, cmd] { w.runCommand(cmd); });
    }
}

}  // namespace

// The sections are added in this order: Open/Execute (left out of the directory's own menu), then
// "Open with" and "System context menu" when there are paths, then a separator. Next come either
// the directory items or the entry items, and finally the shared items ending with Properties.
QMenu* buildContextMenu(MainWindow& w, const MenuTarget& t, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("PopupMenu1"));
    if (!t.panelDirectory)
        addItems(w, menu, {{"Open/Execute", "open"}});

    if (!t.paths.isEmpty()) {
        // The entries' content types, guessed from their names: nothing is
        // read, so the menu opens at once even on a hung volume.
        QStringList types;
        // pathIsDir may be shorter than paths, and any path without a flag takes t.isDirectory.
        // Example: with two paths and pathIsDir {true}, the second path's type is guessed with
        // t.isDirectory.
        for (qsizetype i = 0; i < t.paths.size(); ++i)
            types << platform::contentTypeForName(QFileInfo(t.paths.at(i)).fileName(),
                                                  i < t.pathIsDir.size() ? t.pathIsDir.at(i) : t.isDirectory);

        // Open with: the applications for the first entry's content type.
        QMenu* with = menu->addMenu(QStringLiteral("Open with"));
        // types is non-empty here because paths is. Only the first entry's type chooses the
        // applications, but a launch is passed every path.
        const auto apps = platform::applicationsForType(types.first());
        for (const platform::AppChoice& app : apps) {
            QAction* a = with->addAction(app.isDefault ? app.name + QStringLiteral(" (default)") : app.name);
            const QString id = app.id;
            const QStringList paths = t.paths;
            // id and paths are copied into the lambda, so the action does not depend on t after
            // this function returns. A launch failure is shown to the user as the returned error
            // text.
            QObject::connect(a, &QAction::triggered, &w, [&w, id, paths] {
                QString error;
                if (!platform::launchApplication(id, paths, &error))
                    w.amsg(error);
            });
        }
        // Then every other application, or a typed command.
        with->addSeparator();
        addItems(w, with, {{"Other application...", "openwith"}});

        // The file managers' service menus for the entries' types; left out
        // when none applies.
        const auto actions = platform::serviceActionsFor(types);
        // The submenu is left out when no service action applies.
        if (!actions.isEmpty()) {
            QMenu* system = menu->addMenu(QStringLiteral("System context menu"));
            for (const platform::ServiceAction& sa : actions) {
                QAction* a = system->addAction(sa.name);
                const QStringList paths = t.paths;
                QObject::connect(a, &QAction::triggered, &w, [&w, sa, paths] {
                    QString error;
                    if (!platform::runServiceAction(sa, paths, &error))
                        w.amsg(error);
                });
            }
        }
    }
    // This separator is added even when there are no paths, so it then directly follows
    // Open/Execute, or opens the directory's own menu.
    menu->addSeparator();

    const bool dir = t.isDirectory;
    // A click below the entries offers only Make Directory/Folder and a separator, before the
    // shared items.
    if (t.panelDirectory) {
        // The directory's own menu: what applies to the place itself.
        addItems(w, menu, {{"Make Directory/Folder   (M)", "makedir"}, {nullptr, nullptr}});
    } else {
        // View and the ZX Edit submenu are offered only for entries that are not directories.
        if (!dir) {
            addItems(w, menu, {{"View    (V)", "view"},
                               {"ZX Edit", nullptr, {{"Edit file  (E)", "edit"}, {"New file (Ctrl+E)", "newfile"}}}});
        }
        addItems(w, menu,
                 {{"ZX Zip/Rar functions", nullptr,
                   {{"Extract to a directory of the same name   (Z)", "extractsame"},
                    {"Extract to an on-screen destination   (Ctrl+Z)", "extractother"},
                    {"Add files to a Zip file  (Alt-Z)", "zipadd"},
                    {"Make a Zip/Rar file into a self-extracting executable", "makesfx"},
                    {"Test Zip/Rar file integrity", "testarchive"}}},
                  {"ZX File encryption", nullptr,
                   {{"Encrypt", "encrypt"},
                    {"Encrypt (file names too)", "encryptnames"},
                    {nullptr, nullptr},
                    {"Decrypt", "decrypt"},
                    {nullptr, nullptr},
                    {"Change password", "changepassword"},
                    {nullptr, nullptr},
                    {"Logout", "logout"}}},
                  {nullptr, nullptr},
                  {"Rename   (R)", "rename"},
                  {"Delete   (D)", "delete"},
                  {"Make Directory/Folder   (M)", "makedir"}});
        // Files get an extra separator before File associations; directories do not.
        if (!dir)
            menu->addSeparator();
        addItems(w, menu,
                 {{"File associations", nullptr,
                   {{"Create association", "createassoc"}, {"Delete association", "deleteassoc"}}},
                  {nullptr, nullptr}});
    }
    // This tail is the same for entries and for the directory itself. Only the Properties command
    // differs: "dirproperties" or "properties", chosen by panelDirectory.
    addItems(w, menu,
             {{"Sort   (S)", "sort"},
              {"Browse Directory Tree   (T)", "tree"},
              {"ZX Utilites", nullptr,
               {{"Find files   (F)", "findfiles"},
                {"Recycle bin", "recyclebin"},
                {"Add/Remove programs", "addremove"},
                {"System properties", "systemproperties"},
                {"Explorer", "explorer"},
                {"Create desktop shortcut", "desktopshortcut"},
                {"Copy file path to clipboard   (Ctrl-C)", "copypath"},
                {"Copy file names to clipboard", "copynames"},
                {"Look-up file name in Google", "lookup"},
                {"Open with elevated privileges", "elevated"}}},
              {"ZX Go to . . .", nullptr,
               {{"Go to \"My Documents\" (Ctrl-M)", "goto:documents"},
                {"Go to \"My pictures\"", "goto:pictures"},
                {"Go to \"Desktop\"", "goto:desktop"},
                {"Go to \"Favorites\"", "goto:favorites"},
                {"Go to \"Program Files\"", "goto:programs"},
                {"Go to \"Application data\"", "goto:appdata"},
                {"Go to \"Application data - local\"", "goto:localappdata"},
                {"Go to \"System\"", "goto:system"},
                {"Go to \"Temporary  Internet Files\"", "goto:cache"},
                {"Go to \"Fonts\"", "goto:fonts"},
                {"Go to \"Temp\" (local)", "goto:temp"},
                {"Go to \"Send to\"", "goto:sendto"},
                {nullptr, nullptr},
                {"Connect to server...", "connectserver"}}},
              {nullptr, nullptr},
              {"Properties", t.panelDirectory ? "dirproperties" : "properties"}});
    return menu;
}

}  // namespace zx
