#pragma once
// The "File properties" window (TFileAttrForm): name, path, time, the four
// attribute boxes, and the size of a file or the growing totals of a
// directory while its walk runs on a thread of its own.
//
// The window does not block the main window. It is freed when it closes;
// closing it stops its walk without waiting for it.

#include "fileops/dirwalk.h"
#include "fileops/fileopshost.h"
#include "fileops/permissions.h"

#include <QDialog>
#include <QTimer>
#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;

namespace zx {

class PropsHost;
class UserInterface;

class TFileAttrForm : public QDialog {
    Q_OBJECT
public:
    // The window for `entry` of `panel`, which lists dir. Call start() to
    // begin a directory's walk (showProperties does all of it).
    TFileAttrForm(PropsHost& host, UserInterface& ui, int panel, const QString& dir, const PanelEntry& entry,
                  QWidget* parent = nullptr);
    ~TFileAttrForm() override;

    // Creates, fills, shows and starts the window centred on the screen.
    static TFileAttrForm* showProperties(PropsHost& host, UserInterface& ui, int panel, const QString& dir,
                                         const PanelEntry& entry, QWidget* parent);

    void start();
    // The directory walk; null for a file.
    DirectoryWalk* walk() { return walk_.get(); }
    // How often the totals are shown while a walk runs.
    static constexpr int kRefreshMs = 100;

    QLabel* iconLabel;
    QLabel* nameLabel;
    QLabel* dosNameLabel;
    QLabel* pathLabel;
    QLabel* dateLabel;
    QCheckBox* readOnlyBox;
    QCheckBox* archiveBox;
    QCheckBox* systemBox;
    QCheckBox* hiddenBox;
    QLabel* noteLabel;
    QLabel* dirsizelabel;
    QLabel* fdLabel;
    QLabel* unreadableLabel;
    // Permissions and owners, filled once the entry's facts are read (off
    // this thread): read, write and execute for owner, group and others,
    // the rwx and octal form, owner and group, link target, content type.
    QGroupBox* permissionsGroup;
    QCheckBox* permBoxes[3][3];   // [owner, group, others][read, write, execute]
    QLabel* modeLabel;
    QCheckBox* recursiveBox;      // folders: their contents too
    QLabel* ownerLabel;
    QLabel* linkLabel;
    QLabel* typeLabel;
    QPushButton* okButton;
    QPushButton* cancelButton;

    // True once the facts were read and shown.
    bool factsShown() const { return factsShown_; }
    // The change of permissions the boxes make now.
    PermissionChange permissionChange() const;

    // Runs the permission changes of "OK" (tests run them directly).
    std::function<void(const std::function<void()>&)> offUiThread;

    void reject() override;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void showTotals();
    void okClicked();
    void finish();
    void readFacts();
    void showFacts(const EntryFacts& f);
    quint32 boxedMode() const;
    void boxesChanged(QCheckBox* changed);

    PropsHost& host_;
    UserInterface& ui_;
    int panel_;
    QString dir_;
    PanelEntry entry_;
    std::unique_ptr<DirectoryWalk> walk_;
    QTimer refresh_;
    bool applying_ = false;
    bool finished_ = false;
    bool factsShown_ = false;
    bool syncing_ = false;
    quint32 initialMode_ = 0;
};

// The command behind p and "Properties": the properties of the active
// panel's current entry. With "WinPropertiesDlg" on, the desktop's file
// manager shows them when one answers on the session bus; otherwise, or when
// none answers, our window does ("." and ".." have none).
void Properties(PropsHost& host, UserInterface& ui, QWidget* parent);

// "Properties" of the right-click menu on a panel's free area: the
// properties of the directory the panel lists.
void DirectoryProperties(PropsHost& host, UserInterface& ui, QWidget* parent);

}  // namespace zx
