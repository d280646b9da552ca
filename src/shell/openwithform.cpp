// The "Open with" window (see openwithform.h).
#include "shell/openwithform.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>
#include <algorithm>

namespace zx {

namespace {
// kIdRole holds an application's desktop id. kOtherRole marks the "Other application..." item,
// which has no id.
constexpr int kIdRole = Qt::UserRole;
constexpr int kOtherRole = Qt::UserRole + 1;
}  // namespace

TOpenWithForm::TOpenWithForm(QWidget* parent, const QString& heading, const QList<platform::AppChoice>& forType,
                             const QList<platform::AppChoice>& others)
    : QDialog(parent), forType_(forType), others_(others)
{
    setWindowTitle(QStringLiteral("Open with"));
    headingLabel = new QLabel(heading, this);
    headingLabel->setTextFormat(Qt::PlainText);
    headingLabel->setWordWrap(true);
    filterEdit = new QLineEdit(this);
    filterEdit->setPlaceholderText(QStringLiteral("Type to filter the applications"));
    filterEdit->setClearButtonEnabled(true);
    // The filter box stays hidden until showAll() turns the list into every application.
    filterEdit->hide();
    appList = new QListWidget(this);
    appList->setMinimumSize(360, 220);
    commandEdit = new QLineEdit(this);
    commandEdit->setPlaceholderText(QStringLiteral("or type a command, such as: gimp -n"));
    defaultBox = new QCheckBox(QStringLiteral("&Use as default for this type"), this);
    openButton = new QPushButton(QStringLiteral("&Open"), this);
    cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    openButton->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(openButton);
    buttons->addWidget(cancelButton);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(headingLabel);
    lay->addWidget(filterEdit);
    lay->addWidget(appList, 1);
    lay->addWidget(new QLabel(QStringLiteral("Command:"), this));
    lay->addWidget(commandEdit);
    lay->addWidget(defaultBox);
    lay->addLayout(buttons);

    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // A typed command takes precedence: Open accepts at once, and chosenApp() then returns empty.
    connect(openButton, &QPushButton::clicked, this, [this] {
        if (!command().isEmpty()) {
            accept();
            return;
        }
        // Otherwise the current item decides. The "Other application..." item switches the list
        // and does not close the dialog.
        itemChosen(appList->currentItem());
    });
    // Enter anywhere is the default button ("Open"); a double click too.
    connect(appList, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* it) { itemChosen(it); });
    connect(appList, &QListWidget::currentItemChanged, this, [this] { updateOpen(); });
    // Each change to the filter refills the list. fill() reads the filter only while every
    // application is shown.
    connect(filterEdit, &QLineEdit::textChanged, this, [this] { fill(); });
    connect(commandEdit, &QLineEdit::textChanged, this, [this] { updateOpen(); });
    // The filter box's keys pass through eventFilter() first, so arrows and Enter can act on the
    // list.
    filterEdit->installEventFilter(this);

    // A type without applications: every application at once.
    if (forType_.isEmpty())
        showAll();
    else
        fill();
    appList->setFocus();
}

void TOpenWithForm::fill()
{
    appList->clear();
    if (!showingAll_) {
        for (const platform::AppChoice& a : forType_) {
            // In type mode the type's default is marked with " (default)". The id is kept in the
            // data and shown as the tooltip.
            auto* it = new QListWidgetItem(a.isDefault ? a.name + QStringLiteral(" (default)") : a.name, appList);
            it->setData(kIdRole, a.id);
            it->setToolTip(a.id);
        }
        // The "Other application..." item is always last in type mode.
        auto* other = new QListWidgetItem(otherApplicationText(), appList);
        other->setData(kOtherRole, true);
    } else {
        const QString f = filterEdit->text().trimmed();
        QSet<QString> seen;
        // Both lists are merged and sorted by name, ignoring case. The sort is stable, so entries
        // with equal names keep the type's applications first.
        QList<platform::AppChoice> all = forType_;
        all += others_;
        std::stable_sort(all.begin(), all.end(), [](const platform::AppChoice& a, const platform::AppChoice& b) {
            return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
        });
        for (const platform::AppChoice& a : all) {
            // Duplicates are dropped by id, before filtering: an application in both lists appears
            // once, at the first place the sort puts it.
            if (seen.contains(a.id))
                continue;
            seen.insert(a.id);
            // The filter is a case-insensitive substring match on name or id: "gim" matches both
            // "GIMP" and "org.gimp.GIMP".
            if (!f.isEmpty() && !a.name.contains(f, Qt::CaseInsensitive) && !a.id.contains(f, Qt::CaseInsensitive))
                continue;
            auto* it = new QListWidgetItem(a.name, appList);
            it->setData(kIdRole, a.id);
            it->setToolTip(a.id);
        }
    }
    // The first row is selected after each refill so Open and Enter have a target. An empty list
    // selects nothing.
    if (appList->count() > 0)
        appList->setCurrentRow(0);
    updateOpen();
}

void TOpenWithForm::showAll()
{
    showingAll_ = true;
    filterEdit->show();
    fill();
    filterEdit->setFocus();
}

void TOpenWithForm::itemChosen(QListWidgetItem* item)
{
    if (!item)
        return;
    // The "Other application..." item switches to the full list and keeps the dialog open.
    if (item->data(kOtherRole).toBool()) {
        showAll();
        return;
    }
    accept();
}

void TOpenWithForm::updateOpen()
{
    QListWidgetItem* it = appList->currentItem();
    // Open is enabled when a command is typed, or when the current item is "Other application..."
    // or carries a desktop id.
    openButton->setEnabled(!command().isEmpty() || (it && (it->data(kOtherRole).toBool() ||
                                                           !it->data(kIdRole).toString().isEmpty())));
}

QString TOpenWithForm::chosenApp() const
{
    // A typed command overrides any selected item.
    if (!command().isEmpty())
        return QString();
    QListWidgetItem* it = appList->currentItem();
    return it ? it->data(kIdRole).toString() : QString();
}

QString TOpenWithForm::command() const
{
    return commandEdit->text().trimmed();
}

bool TOpenWithForm::makeDefault() const
{
    return defaultBox->isChecked();
}

bool TOpenWithForm::eventFilter(QObject* o, QEvent* e)
{
    // In the filter box the arrow keys move in the list and Enter opens
    // the selected application; every other key edits the filter.
    if (o == filterEdit && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        const int n = appList->count();
        if ((k->key() == Qt::Key_Down || k->key() == Qt::Key_Up) && n > 0) {
            // The row is clamped: Up on row 0 stays on 0, and Down on the last row stays there.
            // With no current row (-1), Down selects row 0.
            const int row = qBound(0, appList->currentRow() + (k->key() == Qt::Key_Down ? 1 : -1), n - 1);
            appList->setCurrentRow(row);
            return true;
        }
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            // Enter in the filter box acts like a double click on the current item.
            itemChosen(appList->currentItem());
            return true;
        }
    }
    // All other events, including every other key, reach the filter box as usual.
    return QDialog::eventFilter(o, e);
}

}  // namespace zx
