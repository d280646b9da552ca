#pragma once
// A row of drive tabs above a panel: each tab shows its letter on the
// colour of its drive type; the selected tab of a listed panel is larger,
// bold and yellow. Tabs are 26 pixels wide; when more volumes are mounted
// than fit, they get narrower, down to a width that still shows a letter,
// and past that the row scrolls with two arrow buttons at its right end
// (and the mouse wheel), so that every volume can be reached.

#include <QStringList>
#include <QWidget>
#include <functional>

namespace zx {

class DriveTabRow : public QWidget {
    Q_OBJECT
public:
    explicit DriveTabRow(int panel, QWidget* parent = nullptr);

    void setTabs(const QStringList& tabs);
    // The tool tip of each tab (by default tabHint of its string).
    void setHints(const QStringList& hints) { hintTexts_ = hints; }
    const QStringList& tabs() const { return tabs_; }
    int count() const { return int(tabs_.size()); }
    int currentIndex() const { return current_; }
    // Selects a tab without announcing it (scrolled into view).
    void setCurrentIndex(int i);
    // The width a tab has when the row is not crowded.
    void setTabWidth(int w);
    // The width each tab has now.
    int tabWidth() const;
    // The tab under x (-1: none, or the arrow buttons).
    int tabAt(int x) const;
    // Where a tab is drawn now; empty when it is scrolled out of view.
    QRect tabRect(int index) const;
    // The row scrolls: the arrow buttons are shown.
    bool scrolls() const;
    QRect leftArrowRect() const;
    QRect rightArrowRect() const;
    int firstShown() const { return first_; }
    // The panel shows a directory (the selected tab is drawn emphasised).
    void setPanelListed(bool listed);
    void setTextOffset(int px);
    // Tool tips (the drive's label and type) follow the "hints" setting.
    void setHintsShown(bool shown) { hints_ = shown; }

    // Left button on a tab (index), right button on a tab (index).
    std::function<void(DriveTabRow*, int index, Qt::MouseButton)> onPress;
    std::function<void(DriveTabRow*)> onHover;

    // The narrowest a tab gets before the row scrolls, and the arrows' width.
    static constexpr int kMinTabWidth = 15;
    static constexpr int kArrowWidth = 13;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    // How many tabs are shown at once.
    int shownCount() const;
    void scrollTo(int first);
    void ensureShown(int index);
    int panel_;
    QStringList tabs_;
    int current_ = -1;
    int first_ = 0;
    int tabWidth_ = 26;
    int textOffset_ = 3;
    bool listed_ = false;
    bool hints_ = true;
    QStringList hintTexts_;
};

}  // namespace zx
