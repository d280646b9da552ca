#pragma once
// The archive window (Tzipview): the entries of a Zip or RAR archive in a
// sortable grid with a totals row, a summary line, View, Open, Select All,
// Extract and Cancel, and "Re-create directory structure".
//
// The window only shows and selects; what View, Open and Extract do is the
// commands' business (archivecommands.h), reached through the callbacks.

#include "archives/ziplistmodel.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QTableView;

namespace zx {
class UserInterface;
}

namespace zx::archives {

class Tzipview : public QDialog {
    Q_OBJECT
public:
    Tzipview(QWidget* parent, UserInterface& ui, ArchiveKind kind, const QList<ArchiveEntry>& entries,
             bool recreateDirs);

    // Called for View (Enter, the View button) and Open (v, double click,
    // the Open button) with the entry of the top selected row.
    std::function<void(const ArchiveEntry&)> onView, onOpen;

    // After exec(): 1 when closed with Extract, else 0.
    int dialogResult() const { return result_; }
    QList<ArchiveEntry> selectedEntries() const;
    bool recreateDirs() const;

    QTableView* sg = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton *Viewbutton = nullptr, *Openbutton = nullptr, *selectallbutton = nullptr, *extractbutton = nullptr,
                *Button2 = nullptr;
    QCheckBox* dirscheckbox = nullptr;
    ZipListModel* model() const { return model_; }

    // The summary line for the current selection.
    QString summaryText() const;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void updateSummary();
    void selectAll();
    void toggleCurrent();
    void extractClicked();
    void act(bool open);
    QList<int> selectedRows() const;

    UserInterface& ui_;
    ZipListModel* model_;
    int result_ = 0;
};

}  // namespace zx::archives
