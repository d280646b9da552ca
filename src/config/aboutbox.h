#pragma once
// The About window (TAboutBox): the program's picture, name and version, the
// maker's e-mail address and web page (opened with the desktop's handlers),
// and the system's name, physical memory and swap space.

#include <QDialog>
#include <QUrl>
#include <functional>

class QLabel;
class QPushButton;

namespace zx::config {

struct AboutFacts {
    QString systemName;
    qint64 physicalBytes = 0;
    qint64 swapTotalBytes = 0;
    qint64 swapFreeBytes = 0;
    bool memoryKnown = false;
};
// The running machine's facts.
AboutFacts readAboutFacts();

// The maker's address and page, set when the program is built
// (ZX_MAKER_EMAIL, ZX_MAKER_WEBPAGE); a link without one is not shown.
QString makerEmail();
QString makerWebPage();

// "mailto:" + address + "?subject=Zarvex"
QUrl mailUrl(const QString& address);

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    TAboutBox(const AboutFacts& facts, bool hints, QWidget* parent = nullptr);

    // Opens a link; default: the desktop's handler. Tests replace it.
    std::function<bool(const QUrl&)> openUrl;
    void setMaker(const QString& email, const QString& webPage);

    QLabel* VersionLabel = nullptr;
    QLabel* EmailLabel = nullptr;
    QLabel* WebLabel = nullptr;
    QLabel* SystemValue = nullptr;
    QLabel* MemoryValue = nullptr;
    QLabel* SwapValue = nullptr;
    QPushButton* OKButton = nullptr;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    QString email_, web_;
};

// The program's picture, drawn at any size.
QPixmap programPicture(int size);

}  // namespace zx::config
