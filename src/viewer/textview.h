#pragma once
// The text and hex view of the viewer. It shows the file from a position
// (a row start and a visual line within it when wrapping; a 16-byte line in
// hex) and reads only the blocks on the screen. A command that needs bytes
// not read yet waits in a queue, in order, and runs when they arrive: keys
// are held back, never dropped, and the window never waits on the disk.

#include "viewer/filesource.h"
#include "viewer/rows.h"
#include "viewer/search.h"
#include "viewer/textcodec.h"

#include <QHash>
#include <QWidget>
#include <deque>
#include <functional>
#include <memory>

namespace zx::viewer {

class LineIndex;

class TextView : public QWidget {
    Q_OBJECT
public:
    enum class Mode { Text, Hex };

    TextView(FileSource& source, LineIndex& index, QWidget* parent = nullptr);

    Mode mode() const { return mode_; }
    void setMode(Mode m);
    bool wrap() const { return wrap_; }
    void setWrap(bool on);
    Encoding encoding() const { return enc_; }
    int bomLength() const { return bom_; }
    // The encoding, and the byte-order mark's length at offset 0.
    void setEncoding(Encoding e, int bom);
    void setTabWidth(int w);
    void setViewFont(const QFont& f);

    // The first byte shown, and the byte just after the last one shown.
    qint64 topOffset() const;
    qint64 bottomOffset() const { return bottom_; }
    // The row start at the top in text mode.
    qint64 topRow() const { return topRow_; }
    int topSub() const { return topSub_; }
    qint64 hexTop() const { return hexTop_; }
    int leftColumn() const { return left_; }
    // Screen lines and columns that fit.
    int visibleLines() const;
    int visibleColumns() const;

    // Commands (queued while their bytes are read).
    void lineDown(int n = 1);
    void lineUp(int n = 1);
    void pageDown();
    void pageUp();
    void fileStart();
    void fileEnd();
    void columnLeft(int n);
    void columnRight(int n);
    void lineHome();
    void lineEnd();
    // Shows the row holding offset off near the top.
    void showOffset(qint64 off);
    // Shows a search hit (highlighted as the current one, and selected);
    // at < 0 takes the highlight away.
    void showHit(qint64 at, qint64 length);
    // Runs f when every queued command has run (f may throw NeedData).
    void enqueue(std::function<void()> f);
    bool busy() const { return !queue_.empty(); }

    // The text lines of the screen as shown (tests, the status line).
    QStringList screenText();
    // The start of line `line` (1-based), or -1 while the line count has not
    // reached it; throws NeedData.
    qint64 lineStart(qint64 line);
    // The line number at offset off, 0 when not counted yet (no reading).
    qint64 lineNumberAt(qint64 off);

    // Highlights all matches of m on the screen.
    void setHighlight(const Matcher& m);
    qint64 hitAt() const { return hitAt_; }
    qint64 hitLength() const { return hitLen_; }

    // The selection [start, end) in bytes.
    qint64 selectionStart() const { return std::min(selA_, selB_); }
    qint64 selectionEnd() const { return std::max(selA_, selB_); }
    void setSelection(qint64 a, qint64 b);
    // Moves the selection's moving end (Shift with a moving key) and keeps it
    // on the screen. When the view was moved away from that end, a new
    // selection starts at the screen's first byte. Queued like the other
    // commands.
    enum class Extend { CharLeft, CharRight, LineUp, LineDown, PageUp, PageDown, LineStart, LineEnd, FileStart, FileEnd };
    void extendSelection(Extend how);

    // The file changed: forget decoded rows, keep the position within the file.
    void fileChanged();

Q_SIGNALS:
    void positionChanged();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    struct RowText {
        qint64 start = 0, textEnd = 0, next = 0;
        Decoded shown;
    };
    struct ScreenLine {
        qint64 row = -1;
        int sub = 0;
        std::vector<qint64> offs;   // per cell, and one past the last
        QString text;
    };

    ByteAccess bytes();
    const RowText& rowText(ByteAccess& b, Rows& rows, qint64 r);
    int visualCount(const RowText& t) const;
    // One visual line down or up from (row, sub); false at the end.
    bool stepDown(ByteAccess& b, Rows& rows, qint64* row, int* sub);
    bool stepUp(ByteAccess& b, Rows& rows, qint64* row, int* sub);
    // Scrolls n visual lines (up when negative), never past the end.
    void scrollBy(int n);
    // Moves (row, sub) up as far as needed to fill the screen below it.
    void keepScreenFull(ByteAccess& b, Rows& rows, qint64* row, int* sub);
    void setTop(qint64 row, int sub);
    // The position that shows the file's last line at the bottom.
    void endPosition(ByteAccess& b, Rows& rows, qint64* row, int* sub);
    // Where offset off is shown in text mode: its row, visual line and cell.
    struct Place {
        qint64 row = 0;
        int sub = 0;
        qsizetype cell = 0;
    };
    Place placeOf(ByteAccess& b, Rows& rows, qint64 off);
    // The screen line that shows p's visual line, or -1 when it is off the screen.
    int screenLineOf(ByteAccess& b, Rows& rows, const Place& p);
    // The cell of the row's text that offset off falls in (the end for off past it).
    static qsizetype cellOf(const RowText& t, qint64 off);
    // The selection's moving end after one step of `how`.
    qint64 textStep(ByteAccess& b, Rows& rows, qint64 from, Extend how);
    qint64 hexStep(qint64 from, Extend how) const;
    // Scrolls as little as needed to show offset off.
    void reveal(ByteAccess& b, qint64 off);
    // The screen's lines from the current position (throws NeedData).
    std::vector<ScreenLine> layoutScreen(ByteAccess& b, int count);
    void runQueue();
    void clampHex();
    qint64 offsetAt(const QPoint& p);
    void changed();

    FileSource& src_;
    LineIndex& index_;
    Mode mode_ = Mode::Text;
    Encoding enc_ = Encoding::Utf8;
    int bom_ = 0;
    bool wrap_ = false;
    int tab_ = 8;
    qint64 topRow_ = 0;
    int topSub_ = 0;
    int left_ = 0;
    qint64 hexTop_ = 0;
    qint64 bottom_ = 0;
    qint64 selA_ = 0, selB_ = 0;
    bool selecting_ = false;
    int goalColumn_ = -1;   // kept by Shift+Up/Down across shorter lines
    qint64 hitAt_ = -1, hitLen_ = 0;
    Matcher highlight_;
    std::deque<std::function<void()>> queue_;
    bool running_ = false;
    QHash<qint64, RowText> rowCache_;
    quint64 cacheGeneration_ = 0;
    std::vector<ScreenLine> shown_;   // as last painted
    static constexpr int kMargin = 4;   // left of the text
    qreal charW_ = 8;
    int lineH_ = 16, ascent_ = 12;
};

}  // namespace zx::viewer
