#pragma once
// "Open with": choosing the application a file opens with. The list shows
// the applications the desktop offers for the file's type, then "Other
// application...", which turns it into every installed application with a
// filter box above; a command line may be typed instead. "Use as default
// for this type" makes the choice the type's default (the user's
// associations). When the type has no application at all the window opens
// with every application listed.

#include "platform/openwith.h"

#include <QDialog>
#include <QList>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace zx {

class TOpenWithForm : public QDialog {
    Q_OBJECT
public:
    TOpenWithForm(QWidget* parent, const QString& heading, const QList<platform::AppChoice>& forType,
                  const QList<platform::AppChoice>& others);

    // The chosen application's desktop id (empty when a command was typed).
    QString chosenApp() const;
    // The typed command line, trimmed (empty when an application was chosen).
    QString command() const;
    bool makeDefault() const;
    // Whether the list shows every application now.
    bool showingAll() const { return showingAll_; }

    QLabel* headingLabel;
    QLineEdit* filterEdit;
    QListWidget* appList;
    QLineEdit* commandEdit;
    QCheckBox* defaultBox;
    QPushButton* openButton;
    QPushButton* cancelButton;

    // The text of the item that shows every application.
    static QString otherApplicationText() { return QStringLiteral("Other application..."); }

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void showAll();
    void fill();
    void itemChosen(QListWidgetItem* item);
    void updateOpen();

    QList<platform::AppChoice> forType_, others_;
    bool showingAll_ = false;
};

}  // namespace zx
