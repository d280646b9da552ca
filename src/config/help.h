#pragma once
// The help window: the program's own help pages (HTML compiled into the
// program), opened at their contents or at a numbered topic. One window for
// the whole program; it stays open beside the others.
//
//   config::showHelp(config::kHelpFind);   // a window's "&Help" button

#include <QPointer>
#include <QUrl>
#include <QWidget>

class QTextBrowser;
class QPushButton;

namespace zx::config {

// Topic numbers used by the windows' Help buttons.
constexpr int kHelpContents = 0;
constexpr int kHelpTree = 1;     // directory tree window
constexpr int kHelpConfig = 3;   // configuration dialog
constexpr int kHelpFind = 4;     // find files window

// The page of a topic; unknown numbers give the contents.
QUrl helpTopicUrl(int topic);

// Opens (or raises) the help window at a topic.
void showHelp(int topic = kHelpContents);

class THelpViewer : public QWidget {
    Q_OBJECT
public:
    explicit THelpViewer(QWidget* parent = nullptr);
    void showTopic(int topic);
    QUrl currentPage() const;
    QString pageTitle() const;

    QTextBrowser* browser = nullptr;
    QPushButton* ContentsButton = nullptr;
    QPushButton* BackButton = nullptr;
    QPushButton* ForwardButton = nullptr;
    QPushButton* CloseButton = nullptr;
};

// The open help window, or null when none was opened yet.
THelpViewer* helpWindow();

}  // namespace zx::config
