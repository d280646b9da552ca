// The viewer's window: modes chosen from the content, keys, the search and go-to box, the status line.
#include "viewer/viewerwindow.h"

#include "viewer/pictureview.h"
#include "viewer/textview.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QSettings>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <cerrno>
#include <cstring>
#include <optional>
#include <thread>
#include <unistd.h>

namespace zx::viewer {

namespace {

// The most that Ctrl+C puts on the clipboard, in bytes of the file.
constexpr qint64 kMaxCopy = 16 * 1024 * 1024;
// The hex limit is lower than kMaxCopy because each byte becomes two hex digits and a space. For
// example, 4 MiB of bytes gives about 12.6 million characters.
constexpr qint64 kMaxHexCopy = 4 * 1024 * 1024;

// A fixed English (United States) locale keeps the grouping the same whatever the system locale
// is. For example, 1234567 becomes "1,234,567".
QString withSeparators(qint64 n) { return QLocale(QLocale::English, QLocale::UnitedStates).toString(n); }

// This is the first part of the status line. The empty string after the switch is reached only by
// a value outside the three enumerators.
QString modeName(ViewerWindow::Mode m)
{
    switch (m) {
    case ViewerWindow::Mode::Text: return QStringLiteral("Text");
    case ViewerWindow::Mode::Hex: return QStringLiteral("Hex");
    case ViewerWindow::Mode::Picture: return QStringLiteral("Picture");
    }
    return QString();
}

// The caller owns the returned object, and each caller wraps it in a unique_ptr. The native format
// in user scope means the store's place depends on the platform.
QSettings* openSettings()
{
    return new QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("HathelSoftware"),
                         QStringLiteral("zxview"));
}

}  // namespace

// The status line: one line of plain text in the view's font, cut short with
// an ellipsis when the window is too narrow. A label would measure its text
// again at every change, and load the user-interface font before the first
// screen; this takes the font already loaded for the view.
class StatusLine : public QWidget {
public:
    // The fixed vertical policy keeps the line one font line tall plus padding, so it never grows
    // with the window.
    explicit StatusLine(QWidget* parent) : QWidget(parent)
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // This tells Qt that paintEvent covers every pixel, so the background is not erased first.
        // paintEvent fills rect() itself.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    QString text() const { return text_; }
    // Comparing first avoids a repaint when updateStatus sets the same text again, which happens
    // on every timer tick and position change.
    void setText(const QString& t)
    {
        if (t == text_)
            return;
        text_ = t;
        update();
    }
    // The width of 200 is only a hint. The height is one font line plus kPad above and below, so a
    // 16-pixel font gives 20.
    QSize sizeHint() const override { return {200, QFontMetrics(font()).height() + 2 * kPad}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // A font change alters sizeHint's height, so the layout is told to ask for it again.
    void changeEvent(QEvent* e) override
    {
        if (e->type() == QEvent::FontChange)
            updateGeometry();
        QWidget::changeEvent(e);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Window));
        p.setPen(palette().color(QPalette::WindowText));
        const QFontMetrics fm(font());
        // This is the room for text: padding on both sides, less 2 pixels that match the x
        // position kPad + 2 used when drawing. For example, width 300 gives 294.
        const int w = width() - 2 * kPad - 2;
        // Eliding is done only when the text overflows. A baseline at kPad plus the ascent puts
        // the top of the glyphs at kPad.
        p.drawText(QPoint(kPad + 2, kPad + fm.ascent()), fm.horizontalAdvance(text_) > w ? fm.elidedText(text_, Qt::ElideRight, w) : text_);
    }

private:
    static constexpr int kPad = 2;
    QString text_;
};

// This returns the path of the store that readSettings and writeSettings use, taken from the same
// openSettings call.
QString viewerSettingsFile()
{
    std::unique_ptr<QSettings> s(openSettings());
    return s->fileName();
}

// The line index is given the source's block size. The path is made absolute for the source, and
// again for the title.
ViewerWindow::ViewerWindow(const QString& path, QWidget* parent)
    : QWidget(parent), src_(QFileInfo(path).absoluteFilePath()), index_(FileSource::kBlockSize)
{
    setWindowTitle(QStringLiteral("Zarvex Viewer - ") + QFileInfo(path).absoluteFilePath());
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    // Only what the first screen shows is made now: the picture view, the
    // search box and the failure text when first needed.
    stack_ = new QStackedWidget(this);
    text_ = new TextView(src_, index_, stack_);
    // The filter sees the text view's paint events, so the deferred line count can start right
    // after the first screen is painted.
    text_->installEventFilter(this);
    stack_->addWidget(text_);
    lay->addWidget(stack_, 1);

    status_ = new StatusLine(this);
    lay->addWidget(status_);

    // stateChanged is emitted for both opening and failing; opened() decides which case it is.
    connect(&src_, &FileSource::stateChanged, this, &ViewerWindow::opened);
    connect(&src_, &FileSource::fileChanged, this, &ViewerWindow::onFileChanged);
    // The first block can arrive after the state is already Open. Detection is tried on each
    // arrival until detect sets ready_.
    connect(&src_, &FileSource::blocksArrived, this, [this] {
        if (!ready_ && src_.state() == FileSource::State::Open)
            detect();
        updateStatus();
    });
    connect(text_, &TextView::positionChanged, this, &ViewerWindow::updateStatus);
    // lineStart gives -1 until the count reaches a line, so each step of the count retries a
    // pending go-to-line.
    connect(&index_, &LineIndex::progressed, this, [this] {
        if (pendingLine_ > 0)
            goToLine(pendingLine_);
        updateStatus();
    });
    // The timer is started only while a search runs, and stopped by searchDone or Escape. It
    // refreshes the search percentage every 100 ms.
    progress_.setInterval(100);
    connect(&progress_, &QTimer::timeout, this, &ViewerWindow::updateStatus);

    // readSettings sets the fonts of the view and the status line and the view's wrap, so both
    // widgets must already exist.
    readSettings();
    // Until ready_ is set, updateStatus shows only message_, so this text stays until detect
    // clears it.
    say(QStringLiteral("Opening…"));
    stack_->setCurrentWidget(text_);
    text_->setFocus();
}

ViewerWindow::~ViewerWindow() = default;

// The picture view is built on first use and kept. If loading fails, the window switches to hex,
// so the file is still shown.
PictureView* ViewerWindow::pictureView()
{
    if (!picture_) {
        picture_ = new PictureView(stack_);
        stack_->addWidget(picture_);
        connect(picture_, &PictureView::viewChanged, this, &ViewerWindow::updateStatus);
        // A successful load clears the "Reading the picture…" message set by setMode.
        connect(picture_, &PictureView::loaded, this, [this] { say(QString()); });
        connect(picture_, &PictureView::failed, this, [this](const QString& error) {
            say(error);
            setMode(Mode::Hex);
        });
    }
    return picture_;
}

// The search and go-to bar is built on the first call; later calls return the same edit line.
QLineEdit* ViewerWindow::boxEdit()
{
    if (!bar_) {
        bar_ = new QWidget(this);
        auto* barLay = new QHBoxLayout(bar_);
        barLay->setContentsMargins(4, 2, 4, 2);
        barLabel_ = new QLabel(bar_);
        edit_ = new QLineEdit(bar_);
        caseBox_ = new QCheckBox(QStringLiteral("Match case (Alt+C)"), bar_);
        hexBox_ = new QCheckBox(QStringLiteral("Hex bytes (Alt+X)"), bar_);
        // The box's keys stay in the edit line; Alt+C and Alt+X tick the boxes at
        // once (a mnemonic clicks after a delay, and Enter may come first).
        caseBox_->setFocusPolicy(Qt::NoFocus);
        hexBox_->setFocusPolicy(Qt::NoFocus);
        barLay->addWidget(barLabel_);
        barLay->addWidget(edit_, 1);
        barLay->addWidget(caseBox_);
        barLay->addWidget(hexBox_);
        bar_->hide();
        // Between the view and the status line.
        static_cast<QVBoxLayout*>(layout())->insertWidget(1, bar_);
        // The filter lets eventFilter take Escape, Enter, Tab and Alt+C/X before the edit line
        // handles them.
        edit_->installEventFilter(this);
    }
    return edit_;
}

// Every stored value is checked. The font is used only when it parses and its point size is 4 to
// 72, otherwise the system fixed font is used. The window size is clamped.
void ViewerWindow::readSettings()
{
    std::unique_ptr<QSettings> s(openSettings());
    s->beginGroup(QStringLiteral("Viewer"));
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const QString fs = s->value(QStringLiteral("Font")).toString();
    if (!fs.isEmpty()) {
        QFont g;
        // fromString fails on a malformed string. The size range rejects a tiny or huge font
        // written into the store by hand.
        if (g.fromString(fs) && g.pointSizeF() >= 4 && g.pointSizeF() <= 72)
            f = g;
    }
    text_->setViewFont(f);
    status_->setFont(f);
    // Wrap is stored as "1" or "0", and mode as "hex" or "text". Any other value means wrap off
    // and the detected mode.
    text_->setWrap(s->value(QStringLiteral("Wrap"), QStringLiteral("0")).toString() == QLatin1String("1"));
    hexByDefault_ = s->value(QStringLiteral("Mode")).toString() == QLatin1String("hex");
    const int w = s->value(QStringLiteral("Width"), 900).toInt();
    const int h = s->value(QStringLiteral("Height"), 640).toInt();
    // For example, a stored width of 50 becomes 200 and a width of 10000 becomes 8000. The height
    // range is 150 to 8000.
    resize(std::clamp(w, 200, 8000), std::clamp(h, 150, 8000));
    s->endGroup();
}

void ViewerWindow::writeSettings()
{
    std::unique_ptr<QSettings> s(openSettings());
    s->beginGroup(QStringLiteral("Viewer"));
    s->setValue(QStringLiteral("Font"), text_->font().toString());
    s->setValue(QStringLiteral("Wrap"), text_->wrap() ? QStringLiteral("1") : QStringLiteral("0"));
    // The mode is saved only after detection and never for a picture. Closing early, or viewing a
    // picture, keeps the stored text or hex choice.
    if (ready_ && mode_ != Mode::Picture)
        s->setValue(QStringLiteral("Mode"), mode_ == Mode::Hex ? QStringLiteral("hex") : QStringLiteral("text"));
    s->setValue(QStringLiteral("Width"), width());
    s->setValue(QStringLiteral("Height"), height());
    s->endGroup();
}

void ViewerWindow::closeEvent(QCloseEvent* e)
{
    // Any running search is stopped before the settings are written and the window closes.
    if (job_)
        job_->stop();
    writeSettings();
    e->accept();
}

Encoding ViewerWindow::encoding() const { return text_->encoding(); }

// Every message goes through updateStatus. It shows message_ only when no search or go-to progress
// takes that place.
void ViewerWindow::say(const QString& text)
{
    message_ = text;
    updateStatus();
}

// This is the slot for stateChanged. A failure before detection replaces the view with a
// selectable label. After ready_, the content stays and the error appears only in the status line.
void ViewerWindow::opened()
{
    if (src_.state() == FileSource::State::Failed && !ready_) {
        const QString why = src_.error();
        if (!failure_) {
            // The label is created on the first failure and reused afterwards.
            failure_ = new QLabel(stack_);
            failure_->setAlignment(Qt::AlignCenter);
            failure_->setWordWrap(true);
            failure_->setTextInteractionFlags(Qt::TextSelectableByMouse);
            failure_->setFocusPolicy(Qt::StrongFocus);
            stack_->addWidget(failure_);
        }
        failure_->setText(QStringLiteral("Cannot show %1\n\n%2").arg(src_.path(), why));
        stack_->setCurrentWidget(failure_);
        failure_->setFocus();
        say(QStringLiteral("Cannot show the file: ") + why);
        return;
    }
    // The file may be Open while block 0 is still unread. detect then returns early, and
    // blocksArrived calls it again.
    if (src_.state() == FileSource::State::Open && !ready_)
        detect();
    updateStatus();
}

// Chooses the encoding and the mode from block 0. It returns without setting ready_ while that
// block is unread; opened, blocksArrived and onFileChanged call it again.
void ViewerWindow::detect()
{
    QByteArray head;
    if (!src_.block(0, &head))
        return;   // again when it has been read
    ready_ = true;
    message_.clear();
    const qint64 size = src_.size();
    // The third argument says whether the head holds the whole file, for example a 300-byte file
    // read in one block.
    detected_ = detectEncoding(head.constData(), head.size(), head.size() >= size);
    text_->setEncoding(detected_.encoding, detected_.bomLength);
    // Text is asked of the picture readers only when it may be a picture
    // (SVG); loading every picture reader costs more than the first screen.
    QByteArray format;
    // The picture check runs only for binary heads, for non-UTF-8 text, or for UTF-8 text with
    // "<svg" in its first 4096 bytes. Other UTF-8 text never loads the picture readers.
    const bool maybePicture = detected_.binary || detected_.encoding != Encoding::Utf8 || head.left(4096).contains("<svg");
    if (maybePicture && looksLikePicture(head, &format))
        contentMode_ = Mode::Picture;
    else
        contentMode_ = detected_.binary ? Mode::Hex : Mode::Text;
    // The lines are counted once the first screen is painted (or shortly,
    // when it is not shown): the count takes nothing from the first screen.
    indexPending_ = true;
    // This is a fallback: if the view has not painted within 250 ms, the count starts anyway.
    // startPendingIndex does nothing if a paint already started it.
    QTimer::singleShot(250, this, &ViewerWindow::startPendingIndex);
    // A stored preference for hex applies to text and binary content but never overrides a
    // picture.
    setMode(hexByDefault_ && contentMode_ != Mode::Picture ? Mode::Hex : contentMode_);
}

// Both the paint path and the timer call this. indexPending_ lets only the first of them start the
// count.
void ViewerWindow::startPendingIndex()
{
    if (indexPending_)
        startIndex();
}

// lastSize_ records the size that is being counted, so onFileChanged can tell when the file has
// grown. appended is passed on to index_.start.
void ViewerWindow::startIndex(bool appended)
{
    indexPending_ = false;
    // The index reads through its own duplicated descriptor. A negative value starts no count, so
    // line numbers stay unknown.
    const int fd = src_.duplicateDescriptor();
    lastSize_ = src_.size();
    if (fd >= 0)
        index_.start(fd, src_.size(), text_->encoding(), appended);
}

// Asking for picture mode when the content was not detected as a picture checks block 0 again. If
// that fails, the mode stays the same and a message is shown.
void ViewerWindow::setMode(Mode m)
{
    if (m == Mode::Picture && contentMode_ != Mode::Picture) {
        QByteArray head, format;
        if (!src_.block(0, &head) || !looksLikePicture(head, &format)) {
            say(QStringLiteral("This file is not a picture."));
            return;
        }
        contentMode_ = Mode::Picture;
    }
    mode_ = m;
    if (m == Mode::Picture) {
        pictureView();
        stack_->setCurrentWidget(picture_);
        // A picture is loaded only once; returning to picture mode later reuses it.
        if (!picture_->hasPicture()) {
            say(QStringLiteral("Reading the picture…"));
            picture_->load(src_.path());
        }
        picture_->setFocus();
    } else {
        // Text and hex are the same TextView in two modes, so the view's position and selection
        // carry over.
        text_->setMode(m == Mode::Hex ? TextView::Mode::Hex : TextView::Mode::Text);
        stack_->setCurrentWidget(text_);
        text_->setFocus();
    }
    updateStatus();
}

QString ViewerWindow::statusText() const { return status_->text(); }

// Builds the status line as parts joined by "  |  ". Before detection only message_ is shown.
// After it come the mode, then the picture size and scale, or the encoding, line, offset, wrap and
// selection, then state and progress.
void ViewerWindow::updateStatus()
{
    QStringList parts;
    if (!ready_) {
        status_->setText(message_);
        return;
    }
    parts << modeName(mode_);
    const qint64 size = src_.size();
    if (mode_ == Mode::Picture) {
        // picture_ exists here because setMode creates it whenever mode_ becomes Picture.
        if (picture_->hasPicture())
            parts << QStringLiteral("%1 × %2").arg(picture_->pictureSize().width()).arg(picture_->pictureSize().height())
                  << (picture_->fit() ? QStringLiteral("Fit %1%") : QStringLiteral("%1%"))
                         .arg(qRound(picture_->scale() * 100));
    } else {
        if (mode_ == Mode::Text)
            parts << encodingName(text_->encoding()) + (encodingByHand_ ? QStringLiteral(" (chosen)") : QString());
        const qint64 top = text_->topOffset();
        if (mode_ == Mode::Text) {
            // lineNumberAt reads nothing and gives 0 while the count has not reached top. That
            // case is shown as "Line ?".
            const qint64 line = text_->lineNumberAt(top);
            QString l = line > 0 ? QStringLiteral("Line ") + withSeparators(line) : QStringLiteral("Line ?");
            if (index_.done())
                l += QStringLiteral(" of ") + withSeparators(index_.lines());
            else if (size > 0)
                l += QStringLiteral(" (counting %1%)").arg(int(index_.counted() * 100 / std::max<qint64>(1, size)));
            parts << l;
        }
        // The bottom offset is used, so the percentage reaches 100 only when the end of the file
        // is on the screen. An empty file shows 100.
        const int pct = size > 0 ? int((text_->bottomOffset() * 100) / size) : 100;
        parts << QStringLiteral("Offset %1 of %2 bytes (%3%)").arg(withSeparators(top), withSeparators(size)).arg(pct);
        if (mode_ == Mode::Text)
            parts << (text_->wrap() ? QStringLiteral("Wrap") : QStringLiteral("No wrap"));
        if (const qint64 sel = text_->selectionEnd() - text_->selectionStart(); sel > 0)
            parts << QStringLiteral("Selected %1 bytes").arg(withSeparators(sel));
    }
    if (follow_)
        parts << QStringLiteral("Follow");
    if (src_.gone())
        parts << QStringLiteral("(deleted)");
    if (!src_.error().isEmpty())
        parts << src_.error();
    if (job_) {
        // Taking at least 1 keeps an empty total from dividing by zero. Only one progress item is
        // shown: a search comes before a pending go-to, and both come before a message.
        const qint64 total = std::max<qint64>(1, job_->total());
        parts << QStringLiteral("Searching for \"%1\": %2% (Esc stops)")
                     .arg(matcher_.text())
                     .arg(int(job_->done() * 100 / total));
    } else if (pendingLine_ > 0) {
        parts << QStringLiteral("Counting lines to %1: %2% (Esc stops)")
                     .arg(withSeparators(pendingLine_))
                     .arg(int(index_.counted() * 100 / std::max<qint64>(1, size)));
    } else if (!message_.isEmpty()) {
        parts << message_;
    }
    status_->setText(parts.join(QStringLiteral("  |  ")));
}

// ---- keys -------------------------------------------------------------------

bool ViewerWindow::eventFilter(QObject* o, QEvent* e)
{
    // The first paint of the view starts the deferred count. The start is queued, so it runs after
    // that paint ends.
    if (o == text_ && e->type() == QEvent::Paint && indexPending_)
        QTimer::singleShot(0, this, &ViewerWindow::startPendingIndex);
    // This handles only key presses in the box's edit line; every other event goes to the base
    // class.
    if (o == edit_ && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        switch (k->key()) {
        case Qt::Key_Escape: closeBox(); return true;
        case Qt::Key_Return:
        case Qt::Key_Enter: boxEntered(); return true;
        case Qt::Key_Tab:
        // Tab is swallowed so the focus cannot leave the box for the check boxes or the view.
        case Qt::Key_Backtab: return true;   // the focus stays in the box
        case Qt::Key_C:
        case Qt::Key_X:
            // Only Alt, without Ctrl, ticks a box, and only in search mode, where the boxes are
            // visible. Otherwise C and X type into the line.
            if ((k->modifiers() & (Qt::AltModifier | Qt::ControlModifier)) == Qt::AltModifier && box_ == Box::Search) {
                QCheckBox* c = k->key() == Qt::Key_C ? caseBox_ : hexBox_;
                c->setChecked(!c->isChecked());
                return true;
            }
            break;
        default: break;
        }
    }
    return QWidget::eventFilter(o, e);
}

// Handles the picture keys. Returning false lets keyPressEvent try the other keys.
bool ViewerWindow::pictureKey(QKeyEvent* e)
{
    const int step = 40;
    switch (e->key()) {
    case Qt::Key_Plus:
    // 1.25 and 0.8 are inverse factors, so + then - returns to the same scale.
    case Qt::Key_Equal: picture_->zoom(1.25); return true;
    case Qt::Key_Minus: picture_->zoom(0.8); return true;
    case Qt::Key_1: picture_->setActualSize(); return true;
    case Qt::Key_0:
    case Qt::Key_F: picture_->setFit(); return true;
    case Qt::Key_Left: picture_->scrollBy(-step, 0); return true;
    case Qt::Key_Right: picture_->scrollBy(step, 0); return true;
    case Qt::Key_Up: picture_->scrollBy(0, -step); return true;
    case Qt::Key_Down: picture_->scrollBy(0, step); return true;
    // One page is the picture view's height in pixels.
    case Qt::Key_PageUp: picture_->scrollBy(0, -picture_->height()); return true;
    case Qt::Key_PageDown: picture_->scrollBy(0, picture_->height()); return true;
    default: return false;
    }
}

// The order matters. An open box takes all keys. Escape first stops a search, then a pending
// go-to, and only then closes the window. The font, reload and quit keys work before detection;
// the rest need ready_.
void ViewerWindow::keyPressEvent(QKeyEvent* e)
{
    if (box_ != Box::None)
        return;   // the open box owns the keyboard
    const Qt::KeyboardModifiers mods = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const bool ctrl = mods == Qt::ControlModifier;
    const bool shift = mods == Qt::ShiftModifier;
    // "plain" also accepts Shift when the key types a non-letter, since / and ? may need Shift.
    // Shift with a letter stays a separate command, such as Shift+N.
    const bool plain = mods == Qt::NoModifier || (mods == Qt::ShiftModifier && !e->text().isEmpty() &&
                                                  !e->text().at(0).isLetter());
    const int key = e->key();

    if (key == Qt::Key_Escape && job_) {
        job_.reset();
        progress_.stop();
        say(QStringLiteral("Search stopped."));
        return;
    }
    if (key == Qt::Key_Escape && pendingLine_ > 0) {
        pendingLine_ = 0;
        say(QStringLiteral("Go to line stopped."));
        return;
    }
    if ((key == Qt::Key_Escape || key == Qt::Key_Q) && mods == Qt::NoModifier) {
        close();
        return;
    }
    if (ctrl && (key == Qt::Key_Plus || key == Qt::Key_Equal || key == Qt::Key_Minus)) {
        QFont f = text_->font();
        // The font size steps by one point and stays within 5 to 48. The status line takes the
        // same font.
        f.setPointSizeF(std::clamp(f.pointSizeF() + (key == Qt::Key_Minus ? -1 : 1), 5.0, 48.0));
        text_->setViewFont(f);
        status_->setFont(f);
        return;
    }
    // A picture is loaded again here directly. src_.reload reports any change through fileChanged.
    if (key == Qt::Key_F5 || (key == Qt::Key_R && mods == Qt::NoModifier)) {
        say(QStringLiteral("Reloaded."));
        if (mode_ == Mode::Picture)
            picture_->load(src_.path());
        src_.reload();
        return;
    }
    if (!ready_)
        return;

    if (mode_ == Mode::Picture && mods == Qt::NoModifier && pictureKey(e))
        return;
    // Plus and Minus with a modifier, such as Shift on some layouts, still zoom a picture.
    if (mode_ == Mode::Picture && (key == Qt::Key_Plus || key == Qt::Key_Minus) && pictureKey(e))
        return;

    // Mode, wrap, encoding and follow.
    if (mods == Qt::NoModifier) {
        switch (key) {
        // From hex, H goes to the content's mode, or to text when the content is hex. From text or
        // picture it goes to hex. For example, a picture shown in hex goes back to picture.
        case Qt::Key_H: setMode(mode_ == Mode::Hex ? (contentMode_ == Mode::Hex ? Mode::Text : contentMode_) : Mode::Hex); return;
        case Qt::Key_T: setMode(Mode::Text); return;
        case Qt::Key_I: setMode(Mode::Picture); return;
        case Qt::Key_W:
            if (mode_ == Mode::Text) {
                text_->setWrap(!text_->wrap());
                updateStatus();
            }
            return;
        case Qt::Key_E: nextEncoding(); return;
        case Qt::Key_F: setFollow(!follow_); return;
        case Qt::Key_G: openBox(Box::GoTo, false); return;
        default: break;
        }
    }
    // The keys below act only on the TextView.
    if (mode_ == Mode::Picture)
        return;

    // Search.
    if ((key == Qt::Key_Slash && plain) || (key == Qt::Key_F7 && mods == Qt::NoModifier) ||
        (key == Qt::Key_F && ctrl)) {
        openBox(Box::Search, false);
        return;
    }
    if (key == Qt::Key_Question && plain) {
        openBox(Box::Search, true);
        return;
    }
    // n repeats the last direction and Shift+N searches the other way. With no valid pattern,
    // startSearch opens the box instead.
    if ((key == Qt::Key_N && mods == Qt::NoModifier) || (key == Qt::Key_F3 && mods == Qt::NoModifier) ||
        (key == Qt::Key_F7 && shift)) {
        startSearch(lastBackward_);
        return;
    }
    if ((key == Qt::Key_N && shift) || (key == Qt::Key_F3 && shift)) {
        startSearch(!lastBackward_);
        return;
    }
    if (ctrl && (key == Qt::Key_C || key == Qt::Key_Insert)) {
        copySelection();
        return;
    }
    if (ctrl && key == Qt::Key_A) {
        // Selects the whole file, from 0 to its size.
        text_->setSelection(0, src_.size());
        return;
    }

    // Shift with a moving key extends the selection.
    if (shift || mods == (Qt::ShiftModifier | Qt::ControlModifier)) {
        using X = TextView::Extend;
        // Shift alone extends with every moving key. Ctrl+Shift extends only with Home and End, to
        // the start or end of the file.
        std::optional<X> how;
        switch (key) {
        case Qt::Key_Left: how = X::CharLeft; break;
        case Qt::Key_Right: how = X::CharRight; break;
        case Qt::Key_Up: how = X::LineUp; break;
        case Qt::Key_Down: how = X::LineDown; break;
        case Qt::Key_PageUp: how = X::PageUp; break;
        case Qt::Key_PageDown: how = X::PageDown; break;
        case Qt::Key_Home: how = shift ? X::LineStart : X::FileStart; break;
        case Qt::Key_End: how = shift ? X::LineEnd : X::FileEnd; break;
        default: break;
        }
        if (how && (shift || key == Qt::Key_Home || key == Qt::Key_End)) {
            text_->extendSelection(*how);
            return;
        }
    }

    // Moving.
    const int cols = std::max(1, text_->visibleColumns() / 8);
    // Left and Right move by an eighth of the visible columns, at least 1. For example, 100
    // columns gives a step of 12.
    switch (key) {
    case Qt::Key_Down: text_->lineDown(1); return;
    case Qt::Key_Up: text_->lineUp(1); return;
    case Qt::Key_PageDown:
    case Qt::Key_Space: text_->pageDown(); return;
    case Qt::Key_PageUp: text_->pageUp(); return;
    case Qt::Key_Left: text_->columnLeft(cols); return;
    case Qt::Key_Right: text_->columnRight(cols); return;
    case Qt::Key_Home:
        if (ctrl)
            text_->fileStart();
        else
            text_->lineHome();
        return;
    case Qt::Key_End:
        if (ctrl)
            text_->fileEnd();
        else
            text_->lineEnd();
        return;
    default: break;
    }
    // Keys that are not handled go to the base class.
    QWidget::keyPressEvent(e);
}

// ---- the box: search and go to ------------------------------------------------

void ViewerWindow::openBox(Box b, bool backward)
{
    // Builds the bar if this is its first use.
    boxEdit();
    box_ = b;
    boxBackward_ = backward;
    const bool search = b == Box::Search;
    barLabel_->setText(search ? (backward ? QStringLiteral("Search backward:") : QStringLiteral("Search:"))
                              : QStringLiteral("Go to line, 0x offset or percent:"));
    caseBox_->setVisible(search);
    hexBox_->setVisible(search);
    if (search) {
        // The hex box is preset only in hex mode, where it is ticked when the last pattern was hex
        // or there is none. In text mode it starts unticked.
        hexBox_->setChecked(mode_ == Mode::Hex && (matcher_.valid() ? matcher_.hex() : true));
        // The old pattern is offered only when its kind matches the hex box, so a hex pattern is
        // never offered as text.
        edit_->setText(matcher_.valid() && matcher_.hex() == hexBox_->isChecked() ? matcher_.text() : QString());
    } else {
        edit_->clear();
    }
    // The text is selected, so typing replaces it.
    edit_->selectAll();
    bar_->show();
    edit_->setFocus();
}

// The focus goes back to the view that is shown, so keys reach it again.
void ViewerWindow::closeBox()
{
    box_ = Box::None;
    bar_->hide();
    if (mode_ == Mode::Picture)
        picture_->setFocus();
    else
        text_->setFocus();
}

void ViewerWindow::boxEntered()
{
    // box_ is read before closeBox resets it to None.
    const Box b = box_;
    const QString text = edit_->text();
    closeBox();
    if (b == Box::GoTo) {
        goTo(text.trimmed());
        return;
    }
    QString error;
    Matcher m;
    // The pattern is prepared for the view's current encoding. If it fails, the message is shown
    // and the previous matcher is kept.
    if (!m.prepare(text, hexBox_->isChecked(), caseBox_->isChecked(), text_->encoding(), &error)) {
        say(error);
        return;
    }
    matcher_ = m;
    text_->setHighlight(matcher_);
    text_->showHit(-1, 0);   // a new search starts from the screen, not from an old hit
    // n then repeats this direction.
    lastBackward_ = boxBackward_;
    startSearch(boxBackward_);
}

// The search starts after the current hit, or at it when backward, so repeating moves on. With no
// hit, it starts at the top of the screen. For example, a hit at 100 searches forward from 101 and
// backward from 100.
void ViewerWindow::startSearch(bool backward)
{
    if (!matcher_.valid()) {
        openBox(Box::Search, backward);
        return;
    }
    const int fd = src_.duplicateDescriptor();
    if (fd < 0)
        return;
    const qint64 hit = text_->hitAt();
    qint64 from;
    if (hit >= 0)
        from = backward ? hit : hit + 1;
    else
        from = text_->topOffset();
    // The job gets its own descriptor, the size, the pattern, the start and the direction.
    // searchDone receives its result.
    job_ = std::make_unique<SearchJob>(fd, src_.size(), matcher_, from, backward);
    connect(job_.get(), &SearchJob::finished, this, &ViewerWindow::searchDone);
    progress_.start();
    updateStatus();
}

// job_ is reset first so updateStatus stops showing search progress.
void ViewerWindow::searchDone(const SearchResult& r)
{
    job_.reset();
    progress_.stop();
    if (!r.error.isEmpty()) {
        say(QStringLiteral("Cannot read the file: ") + r.error);
        return;
    }
    if (!r.found) {
        say(QStringLiteral("Not found: \"%1\"").arg(matcher_.text()));
        return;
    }
    message_.clear();
    text_->showHit(r.at, r.length);
}

// Accepts three forms: a percentage from 0 to 100, a 0x hex offset clamped to the size, or a
// decimal number. The number is an offset in hex mode and a line in text mode.
void ViewerWindow::goTo(const QString& text)
{
    const qint64 size = src_.size();
    bool ok = false;
    if (text.endsWith(QLatin1Char('%'))) {
        const double pct = text.chopped(1).trimmed().toDouble(&ok);
        if (ok && pct >= 0 && pct <= 100) {
            message_.clear();
            // For example, a size of 1,000 with "25%" shows offset 250.
            text_->showOffset(qint64(double(size) * pct / 100.0));
            return;
        }
    } else if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        // An empty rest after "0x" fails to parse, so it falls through to the message.
        const qint64 off = text.mid(2).toLongLong(&ok, 16);
        if (ok && off >= 0) {
            message_.clear();
            text_->showOffset(std::min(off, size));
            return;
        }
    } else {
        const qint64 n = text.toLongLong(&ok);
        if (ok && n >= 0) {
            message_.clear();
            if (mode_ == Mode::Hex)
                text_->showOffset(std::min(n, size));
            else
                goToLine(std::max<qint64>(1, n));
            return;
        }
    }
    say(QStringLiteral("\"%1\" is not a line number, an offset (0x1F40) or a percentage (50%).").arg(text));
}

// Any older pending line is dropped first. The lookup waits in the view's queue behind earlier
// commands, and lineStart may throw NeedData until the needed bytes are read.
void ViewerWindow::goToLine(qint64 line)
{
    pendingLine_ = 0;
    text_->enqueue([this, line] {
        const qint64 start = text_->lineStart(line);
        if (start < 0) {
            // The index's progressed signal calls goToLine again with this line.
            pendingLine_ = line;   // again when the count has gone further
            updateStatus();
            return;
        }
        text_->showOffset(start);
    });
}

// Copies on a detached thread that reads its own descriptor. The text comes back to the window
// through the event loop.
void ViewerWindow::copySelection()
{
    const qint64 a = text_->selectionStart(), b = text_->selectionEnd();
    if (b <= a) {
        say(QStringLiteral("Nothing is selected."));
        return;
    }
    // Hex takes three characters a byte.
    const bool hex = mode_ == Mode::Hex;
    // For example, a 5 MiB selection is too large in hex but can be copied in text mode.
    const qint64 limit = hex ? kMaxHexCopy : kMaxCopy;
    if (b - a > limit) {
        say(QStringLiteral("The selection is too large to copy (%1 bytes; %2 at the most).")
                .arg(withSeparators(b - a), withSeparators(limit)));
        return;
    }
    const int fd = src_.duplicateDescriptor();
    if (fd < 0)
        return;
    const Encoding enc = text_->encoding();
    const int bom = text_->bomLength();
    // Each copy gets a new number, so a result from an earlier, slower copy is ignored.
    const int req = ++copyRequest_;
    // The QPointer becomes null if the window is destroyed, and the callback then does nothing.
    QPointer<ViewerWindow> self(this);
    std::thread([self, fd, a, b, hex, enc, bom, req] {
        // Read and turned into text a part at a time: what it takes is the
        // text and one part, never the decoded offsets of the whole.
        constexpr qint64 kPart = 1024 * 1024;
        QString text;
        text.reserve(qsizetype(hex ? (b - a) * 3 : b - a));
        QByteArray part;
        QString error;
        // In text mode a byte-order mark is skipped. For example, a = 0 and bom = 3 start at 3; a
        // selection ending before 3 starts at b and reads nothing.
        qint64 at = hex ? a : std::max<qint64>(a, std::min<qint64>(bom, b));   // a byte-order mark is not text
        while (at < b) {
            // part may still hold an incomplete character from the last round; new bytes are read
            // after it.
            const qint64 keep = part.size();
            const qint64 want = std::min(kPart, b - at);
            part.resize(qsizetype(keep + want));
            const ssize_t n = ::pread(fd, part.data() + keep, size_t(want), off_t(at));
            // An interrupted read is retried after restoring part to its earlier length.
            if (n < 0 && errno == EINTR) {
                part.resize(qsizetype(keep));
                continue;
            }
            if (n < 0)
                error = QString::fromLocal8Bit(std::strerror(errno));
            // A read of 0 bytes, or an error, stops the copy with what was read so far.
            if (n <= 0) {
                part.resize(qsizetype(keep));
                break;
            }
            part.resize(qsizetype(keep + n));
            at += n;
            if (hex) {
                if (!text.isEmpty())
                    text += QLatin1Char(' ');
                // Each round's hex is joined to the earlier text by one space, so the whole copy
                // is evenly spaced.
                text += QString::fromLatin1(part.toHex(' ')).toUpper();
                part.clear();
                continue;
            }
            // Before the end, only complete characters are decoded and the tail waits in part for
            // the next round. The last round decodes everything.
            const qsizetype use = at < b ? completeLength(part.constData(), part.size(), enc) : part.size();
            Decoded d;
            // at - part.size() is the file offset of part's first byte.
            decode(part.constData(), use, at - part.size(), enc, &d);
            text += d.text;
            part.remove(0, use);
        }
        // Bytes left after an early stop are decoded as they are.
        if (!hex && !part.isEmpty()) {
            Decoded d;
            decode(part.constData(), part.size(), at - part.size(), enc, &d);
            text += d.text;
        }
        ::close(fd);
        // got is the number of bytes passed, counting a skipped mark. It is less than b - a when
        // the read stopped early.
        const qint64 got = at - a;
        // The callback is queued to the application object, so it runs on the GUI thread even
        // after the window is gone; self is checked there.
        QMetaObject::invokeMethod(qApp, [self, text, req, got, error] {
            if (!self || self->copyRequest_ != req)
                return;
            if (!error.isEmpty()) {
                self->say(QStringLiteral("Cannot read the file: ") + error);
                return;
            }
            QGuiApplication::clipboard()->setText(text);
            self->say(QStringLiteral("Copied %1 bytes.").arg(withSeparators(got)));
        }, Qt::QueuedConnection);
    }).detach();
}

// Works in text mode only and steps through the four encodings in order, wrapping around, so
// Windows-1252 is followed by UTF-8.
void ViewerWindow::nextEncoding()
{
    if (mode_ != Mode::Text)
        return;
    static const Encoding order[] = {Encoding::Utf8, Encoding::Utf16LE, Encoding::Utf16BE, Encoding::Windows1252};
    int i = 0;
    while (order[i] != text_->encoding())
        ++i;
    const Encoding next = order[(i + 1) % 4];
    encodingByHand_ = true;
    // A byte-order mark is skipped only in the encoding it marks.
    const int bom = next == detected_.encoding ? detected_.bomLength : 0;
    text_->setEncoding(next, bom);
    // A text pattern is prepared again for the new encoding, while a hex pattern is bytes and
    // stays as it is. If preparing fails, the old matcher stays.
    if (matcher_.valid() && !matcher_.hex()) {
        QString error;
        Matcher m;
        if (m.prepare(matcher_.text(), false, matcher_.matchCase(), next, &error))
            matcher_ = m;
        text_->setHighlight(matcher_);
    }
    // Line boundaries depend on the encoding, so the count starts again.
    startIndex();
    say(QStringLiteral("Shown as %1.").arg(encodingName(next)));
}

void ViewerWindow::setFollow(bool on)
{
    follow_ = on;
    // The source is watched every 250 ms while following, and every 1000 ms otherwise.
    src_.setWatchInterval(on ? 250 : 1000);
    if (on && mode_ != Mode::Picture)
        text_->fileEnd();
    updateStatus();
}

void ViewerWindow::onFileChanged()
{
    // The file changed before detection succeeded, so detection is tried again.
    if (!ready_) {
        detect();
        return;
    }
    text_->fileChanged();
    // A followed file grows at its end: the count goes on from where it was.
    startIndex(follow_ && !indexPending_ && src_.size() > lastSize_);
    if (mode_ == Mode::Picture)
        picture_->load(src_.path());
    if (follow_ && mode_ != Mode::Picture)
        text_->fileEnd();
    updateStatus();
}

}  // namespace zx::viewer
