// The archive window.
#include "archives/zipview.h"

#include "ui/userinterface.h"
#include "mainform/format.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace zx::archives {

// Builds the grid over a fresh ZipListModel, the summary label, the directory check box and the
// buttons, then sorts by name and leaves row 0 current without selecting it.
Tzipview::Tzipview(QWidget* parent, UserInterface& ui, ArchiveKind kind, const QList<ArchiveEntry>& entries,
                   bool recreateDirs)
    : QDialog(parent), ui_(ui), model_(new ZipListModel(this))
{
    setWindowTitle(QStringLiteral("Zip file contents"));
    model_->setListing(kind, entries);

    auto* lay = new QVBoxLayout(this);
    sg = new QTableView(this);
    sg->setModel(model_);
    sg->setSelectionBehavior(QAbstractItemView::SelectRows);
    sg->setSelectionMode(QAbstractItemView::ExtendedSelection);
    sg->verticalHeader()->hide();
    sg->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    sg->verticalHeader()->setDefaultSectionSize(20);
    sg->setWordWrap(false);
    // The view's own sorting stays off; the header's sortIndicatorChanged signal calls
    // model_->sort directly, and the model keeps the totals row last.
    sg->setSortingEnabled(false);
    const int widths[ColumnCount] = {188, 136, 102, 92, 46, 320};
    for (int c = 0; c < ColumnCount; ++c)
        sg->setColumnWidth(c, widths[c]);
    sg->horizontalHeader()->setSectionsClickable(true);
    sg->horizontalHeader()->setSortIndicatorShown(true);
    sg->horizontalHeader()->setSortIndicator(ColName, Qt::AscendingOrder);
    // A click on a header moves the indicator there (or flips it): sort by it.
    connect(sg->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this, [this](int c, Qt::SortOrder order) {
        // The selection is cleared first because sort moves entries under the row numbers without
        // remapping selected indexes, so a kept selection would point at other entries.
        sg->clearSelection();
        model_->sort(c, order);
        updateSummary();
    });
    sg->installEventFilter(this);
    lay->addWidget(sg, 1);
    // The summary counts the selected rows, so it is rebuilt on every selection change.
    connect(sg->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { updateSummary(); });
    // With no data rows the totals row is row 0 and stays current, since there is no row above it
    // to move to.
    connect(sg->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& cur) {
        // The totals row is never current: the row above it is.
        if (cur.isValid() && model_->isFooter(cur.row()) && cur.row() > 0)
            sg->setCurrentIndex(model_->index(cur.row() - 1, cur.column()));
    });
    // A double-click opens the entry, as the Open button does.
    connect(sg, &QTableView::doubleClicked, this, [this] { act(true); });

    Label1 = new QLabel(this);
    lay->addWidget(Label1);
    dirscheckbox = new QCheckBox(QStringLiteral("Re-create directory structure"), this);
    dirscheckbox->setChecked(recreateDirs);
    lay->addWidget(dirscheckbox);

    auto* row = new QHBoxLayout;
    Viewbutton = new QPushButton(QStringLiteral("&View"), this);
    Viewbutton->setToolTip(QStringLiteral("View the currently selected file"));
    Openbutton = new QPushButton(QStringLiteral("&Open"), this);
    Openbutton->setToolTip(QStringLiteral("Open file (either execute, or open with associated application)"));
    selectallbutton = new QPushButton(QStringLiteral("Select &All"), this);
    selectallbutton->setToolTip(QStringLiteral("Select the entire contents of this ZIP file"));
    extractbutton = new QPushButton(QStringLiteral("&Extract"), this);
    extractbutton->setToolTip(QStringLiteral("Extract selected files to an on-screen destination"));
    Button2 = new QPushButton(QStringLiteral("&Cancel"), this);
    for (QPushButton* b : {Viewbutton, Openbutton, selectallbutton, extractbutton, Button2})
        row->addWidget(b);
    Viewbutton->setDefault(true);
    lay->addLayout(row);
    connect(Viewbutton, &QPushButton::clicked, this, [this] { act(false); });
    connect(Openbutton, &QPushButton::clicked, this, [this] { act(true); });
    connect(selectallbutton, &QPushButton::clicked, this, [this] { selectAll(); });
    connect(extractbutton, &QPushButton::clicked, this, [this] { extractClicked(); });
    connect(Button2, &QPushButton::clicked, this, [this] {
        // result_ is 0 for Cancel and Escape and 1 for Extract.
        result_ = 0;
        reject();
    });

    // The date column as wide as this locale's dates (the grid is too big to measure every row).
    if (model_->dataRows() > 0) {
        const QString sample = model_->cell(0, ColDate);
        // Only the first row's date is measured, plus 16 pixels of margin, and the width never
        // drops below 136; an entry with no date gives an empty sample and keeps 136.
        sg->setColumnWidth(ColDate, std::max(widths[ColDate], sg->fontMetrics().horizontalAdvance(sample) + 16));
    }
    // Sorting by name matches the ascending indicator already set on the header.
    model_->sort(ColName);
    if (model_->dataRows() > 0)
        sg->selectionModel()->setCurrentIndex(model_->index(0, 0), QItemSelectionModel::NoUpdate);
    resize(920, 520);
    updateSummary();
}

// Returns view row numbers in ascending order without the totals row; the selection model's
// selectedRows lists rows whose every column is selected, which SelectRows behaviour provides.
QList<int> Tzipview::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex& i : sg->selectionModel()->selectedRows())
        if (!model_->isFooter(i.row()))
            rows << i.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

QList<ArchiveEntry> Tzipview::selectedEntries() const
{
    QList<ArchiveEntry> out;
    // entryAt maps each view row through the current sort order, so entries come out in the order
    // shown.
    for (int r : selectedRows())
        out << model_->entryAt(r);
    return out;
}

bool Tzipview::recreateDirs() const
{
    return dirscheckbox->isChecked();
}

QString Tzipview::summaryText() const
{
    const QList<int> rows = selectedRows();
    qint64 sum = 0;
    // Entries of unknown size are negative and add 0 to the sum.
    for (int r : rows)
        sum += std::max<qint64>(model_->entryAt(r).size, 0);
    QString s = commas(model_->dataRows()) + QStringLiteral(" files in archive (") + commas(rows.size()) +
                QStringLiteral(" selected");
    // The byte count is appended only when something is selected.
    if (!rows.isEmpty())
        s += QStringLiteral(", expanding to ") + commas(sum) + QStringLiteral(" bytes");
    return s + QLatin1Char(')');
}

void Tzipview::updateSummary()
{
    Label1->setText(summaryText());
}

void Tzipview::selectAll()
{
    if (model_->dataRows() == 0)
        return;
    // The range stops at the last data row, so the totals row is never selected.
    const QItemSelection all(model_->index(0, 0), model_->index(model_->dataRows() - 1, ColumnCount - 1));
    sg->selectionModel()->select(all, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    updateSummary();
}

void Tzipview::toggleCurrent()
{
    const int row = sg->currentIndex().row();
    if (row < 0 || model_->isFooter(row))
        return;
    sg->selectionModel()->select(model_->index(row, 0), QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
    // After a toggle the current row moves down one, so repeated Space presses mark consecutive
    // rows; on the last data row it stays put.
    if (row + 1 < model_->dataRows())
        sg->selectionModel()->setCurrentIndex(model_->index(row + 1, 0), QItemSelectionModel::NoUpdate);
    sg->scrollTo(sg->currentIndex());
}

void Tzipview::extractClicked()
{
    if (selectedRows().isEmpty()) {
        ui_.message(QStringLiteral("No files are selected"), MsgKind::Information);
        return;
    }
    // With nothing selected the dialog stays open and only a message shows; otherwise result_ 1
    // with accept marks Extract.
    result_ = 1;
    accept();
}

void Tzipview::act(bool open)
{
    QList<int> rows = selectedRows();
    // The first selected row in view order wins; with no selection the current row is used.
    int row = rows.isEmpty() ? sg->currentIndex().row() : rows.first();
    if (row < 0 || model_->isFooter(row))
        return;
    const ArchiveEntry e = model_->entryAt(row);
    // If the matching callback is not set, the action does nothing.
    if (open && onOpen)
        onOpen(e);
    else if (!open && onView)
        onView(e);
    // Focus returns to the grid so its key shortcuts keep working.
    sg->setFocus();
}

bool Tzipview::eventFilter(QObject* o, QEvent* e)
{
    // The filter sees the grid's key presses before QTableView does; returning true keeps the grid
    // from also acting on the key, such as moving on Space or Return.
    if (o == sg && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        const QString t = k->text();
        const bool ctrl = k->modifiers() & Qt::ControlModifier;
        // Ctrl+A or a plain lowercase a selects every data row.
        if ((ctrl && k->key() == Qt::Key_A) || (!ctrl && t == QLatin1String("a"))) {
            selectAll();
            return true;
        }
        if (k->key() == Qt::Key_Space && !ctrl) {
            toggleCurrent();
            return true;
        }
        // Either case of u clears the selection.
        if (!ctrl && (t == QLatin1String("u") || t == QLatin1String("U"))) {
            sg->clearSelection();
            return true;
        }
        if (!ctrl && t == QLatin1String("e")) {
            extractClicked();
            return true;
        }
        // The v key calls act(true) and opens the entry, while Return and Enter below call
        // act(false) and view it.
        if (!ctrl && t == QLatin1String("v")) {
            act(true);
            return true;
        }
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            act(false);
            return true;
        }
    }
    // Other keys and other watched objects go on to QDialog's handling.
    return QDialog::eventFilter(o, e);
}

void Tzipview::keyPressEvent(QKeyEvent* e)
{
    // Escape sets result_ to 0 before rejecting, as the Cancel button does.
    if (e->key() == Qt::Key_Escape) {
        result_ = 0;
        reject();
        return;
    }
    QDialog::keyPressEvent(e);
}

}  // namespace zx::archives
