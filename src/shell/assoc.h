#pragma once
// The file associations dialog (TAssocForm): the file type (extension and the
// content type it stands for) and the program to open it with.

#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace zx {

class TAssocForm : public QDialog {
    Q_OBJECT
public:
    TAssocForm(QWidget* parent, const QString& fileType, const QString& program);

    QLabel* typeLabel = nullptr;
    QLineEdit* Edit1 = nullptr;
    QPushButton* browseButton = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;

    // The chosen program; empty when the dialog was cancelled.
    QString result() const { return result_; }
    // Asks for a program file; the default is a file dialog offering
    // executables and .desktop files.
    std::function<QString()> browse;

private:
    QString result_;
};

}  // namespace zx
