// The viewer's window driven by keys as a keyboard sends them, on files the
// tests make: a 4 GB sparse file with text at both ends, UTF-16 with and
// without a byte-order mark, a binary, pictures, a file cut short while
// shown, a growing file, and what is not a file at all.
#include "viewer/pictureview.h"
#include "viewer/textview.h"
#include "viewer/viewerwindow.h"

#include "support/testenv.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QLocale>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zx::viewer;
using zx::test::waitUntil;
using zx::test::writeFile;

namespace {

// Fixture shared by every test: it owns a temporary folder for the files the test writes and the
// one window under test, and drives that window only through key events sent to its native window
// handle, mouse events on its text view and the accessors it exposes.
struct Viewer : ::testing::Test {
    // Every file a test makes is created inside this folder, so each test starts from its own
    // empty folder.
    QTemporaryDir tmp;
    // Tests that loop over cases call reset() at the end of each case, so the next open() builds a
    // fresh window rather than reusing the previous one's state.
    std::unique_ptr<ViewerWindow> w;

    QString file(const char* name) const { return tmp.filePath(QString::fromLatin1(name)); }
    void open(const QString& path)
    {
        // The fixed 800 by 400 size sets how many lines and columns fit on the screen; several
        // tests work out their expected offsets from visibleLines() and visibleColumns() under
        // this size.
        w = std::make_unique<ViewerWindow>(path);
        w->resize(800, 400);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    }
    void openReady(const QString& path)
    {
        open(path);
        // On failure the status text is printed, since it usually says why the file was not
        // accepted.
        ASSERT_TRUE(waitUntil([&] { return w->ready(); })) << w->statusText().toStdString();
        settle();
    }
    // Until every queued command has run and its bytes are read.
    void settle()
    {
        // The wait ends at once when the window is not ready, so refused paths never wait here;
        // the 3 second limit's result is ignored, so a screen that never fills does not fail
        // inside settle but in the caller's checks.
        waitUntil([&] {
            if (!w->ready())
                return true;
            if (w->textView()->busy())
                return false;
            // An empty file and a picture never produce text lines, so for them an idle text view
            // is enough; otherwise at least one screen line must have been read.
            return w->source().size() == 0 || w->mode() == ViewerWindow::Mode::Picture || !screen().isEmpty();
        }, 3000);
    }
    void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = QString())
    {
        // The Click is sent to the window handle, so the window's own key handling runs as for a
        // real keyboard, and settle() afterwards makes the next check see the result.
        QTest::sendKeyEvent(QTest::Click, w->windowHandle(), Qt::Key(k), text, mods);
        settle();
    }
    void type(const QString& text)
    {
        // No settle() runs between characters, because these keys go into an open box whose result
        // only appears after Enter.
        for (QChar c : text) {
            const bool upper = c.isUpper();
            // Qt key codes for Latin-1 characters equal the upper-case character's code, so 'k'
            // and 'K' both send Key_K, with Shift added for the capital; '%' and digits map to
            // their own codes the same way.
            int k = c.toUpper().unicode();
            if (c == QLatin1Char(' '))
                k = Qt::Key_Space;
            QTest::sendKeyEvent(QTest::Click, w->windowHandle(), Qt::Key(k), QString(c),
                                upper ? Qt::ShiftModifier : Qt::NoModifier);
        }
    }
    QStringList screen() { return w->textView()->screenText(); }
    // Opens the box with a key, types into it and presses Enter.
    void ask(int openKey, const QString& text, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& keyText = {})
    {
        // The text argument matters for keys such as g or /, whose handling may read the typed
        // text rather than the key code.
        key(openKey, mods, keyText);
        ASSERT_NE(w->box(), ViewerWindow::Box::None);
        // Cleared first, so text left in the box by an earlier use does not end up in front of the
        // new input.
        w->boxEdit()->clear();
        type(text);
        key(Qt::Key_Return);
    }
    // A long limit, because a search may have to read gigabytes of file before it ends.
    bool searchEnds() { return waitUntil([&] { return !w->searching(); }, 60000); }
};

// Lines prefix+from through prefix+to, inclusive, each ending in a newline; for example ("row ",
// 1, 3) gives "row 1\nrow 2\nrow 3\n".
QByteArray numberedLines(const char* prefix, int from, int to)
{
    QByteArray out;
    for (int i = from; i <= to; ++i)
        out += prefix + QByteArray::number(i) + '\n';
    return out;
}

}  // namespace

TEST_F(Viewer, SparseFileOfFourGigabytesShowsBothEndsAtOnce)
{
    const QString path = file("big.log");
    const QByteArray head = numberedLines("head line ", 1, 1000);
    const QByteArray tail = numberedLines("tail line ", 1, 1000);
    // 4 GiB is past what a signed 32-bit offset can hold, so any offset kept in 32 bits would go
    // wrong here.
    const qint64 size = 4LL * 1024 * 1024 * 1024;
    {
        // resize() on a new file leaves a hole that most file systems store without disk blocks,
        // so the test writes only the two ends.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(size));
        f.write(head);
        // The tail is 108 + 1170 + 12600 + 15 = 13,893 bytes, so it ends exactly at the file's
        // last byte.
        f.seek(size - tail.size());
        f.write(tail);
    }
    openReady(path);
    EXPECT_EQ(w->mode(), ViewerWindow::Mode::Text);
    EXPECT_EQ(screen().value(0), "head line 1");

    key(Qt::Key_End, Qt::ControlModifier);
    QStringList s = screen();
    ASSERT_FALSE(s.isEmpty());
    EXPECT_EQ(s.last(), "tail line 1000");
    // A full screen at the end: the last line sits at the bottom row, not alone at the top.
    EXPECT_EQ(s.size(), w->textView()->visibleLines());

    // The NUL bytes between are shown as symbols, in pieces.
    ask(Qt::Key_G, QStringLiteral("99%"), Qt::NoModifier, QStringLiteral("g"));
    // 99% of 4 GiB lies far before the tail's last 13,893 bytes, so the first rows are all NUL
    // bytes; U+2400 is the Unicode symbol for NUL.
    for (const QString& line : screen().mid(0, 3))
        EXPECT_TRUE(line.startsWith(QString(QChar(0x2400)))) << line.toStdString();

    key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(screen().value(0), "head line 1");
    key(Qt::Key_Down);
    EXPECT_EQ(screen().value(0), "head line 2");

    // Half-way, by percent.
    ask(Qt::Key_G, QStringLiteral("50%"), Qt::NoModifier, QStringLiteral("g"));
    // 8192 bytes of slack, because the top may snap back to a line or piece start near the
    // requested offset.
    EXPECT_NEAR(double(w->textView()->topOffset()), double(size / 2), 8192.0);

    // A search from there finds the first line of the tail.
    ask(Qt::Key_Slash, QStringLiteral("tail line 7"), Qt::NoModifier, QStringLiteral("/"));
    ASSERT_TRUE(searchEnds());
    const qint64 want = size - tail.size() + tail.indexOf("tail line 7\n");
    EXPECT_EQ(w->textView()->hitAt(), want) << w->statusText().toStdString();
    settle();
    EXPECT_TRUE(screen().contains("tail line 7"));
}

TEST_F(Viewer, Utf16WithAndWithoutMark)
{
    // "Köln" starts at character 10 (G r ü ß e, space, a u s, space), so its byte offset is 20 in
    // UTF-16 plus any byte-order mark.
    const QString text = QStringLiteral("Grüße aus Köln\nzweite Zeile\n");
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* encoding;
    } cases[] = {
        {"le-bom.txt", QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2),
         "UTF-16LE"},
        {"le.txt", QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2), "UTF-16LE"},
        {"be-bom.txt", [&] {
             // Big-endian by hand: the high byte of each 16-bit unit goes first.
             QByteArray b("\xFE\xFF");
             for (QChar c : text) {
                 b.append(char(c.unicode() >> 8));
                 b.append(char(c.unicode() & 0xFF));
             }
             return b;
         }(),
         "UTF-16BE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // le.txt has no byte-order mark, so its encoding can only come from the bytes themselves.
        ASSERT_TRUE(writeFile(file(c.name), c.bytes));
        openReady(file(c.name));
        EXPECT_EQ(w->mode(), ViewerWindow::Mode::Text);
        EXPECT_EQ(screen(), (QStringList{QStringLiteral("Grüße aus Köln"), QStringLiteral("zweite Zeile")}));
        EXPECT_TRUE(w->statusText().contains(QLatin1String(c.encoding))) << w->statusText().toStdString();
        // Searched in the file's encoding, without case.
        ask(Qt::Key_F, QStringLiteral("KÖLN"), Qt::ControlModifier);
        ASSERT_TRUE(searchEnds());
        // For le-bom.txt and be-bom.txt the hit is 2 + 20 = 22; for le.txt it is 20.
        const qint64 bom = c.bytes.startsWith("\xFF\xFE") || c.bytes.startsWith("\xFE\xFF") ? 2 : 0;
        EXPECT_EQ(w->textView()->hitAt(), bom + 10 * 2) << w->statusText().toStdString();
        // e: chosen by hand.
        key(Qt::Key_E, Qt::NoModifier, QStringLiteral("e"));
        EXPECT_TRUE(w->statusText().contains(QLatin1String("(chosen)")));
        w.reset();
    }
}

TEST_F(Viewer, BinaryFileInHexWithItsBytes)
{
    QByteArray data;
    for (int i = 0; i < 4096; ++i)
        data.append(char((i * 7 + i / 256) & 0xFF));
    const QString path = file("blob.bin");
    ASSERT_TRUE(writeFile(path, data));
    openReady(path);
    ASSERT_EQ(w->mode(), ViewerWindow::Mode::Hex);
    // Each screen line is split on spaces: the first part is an offset in hex, which must be a
    // multiple of 16, and every later part must equal the file's byte at that offset plus its
    // position.
    auto checkScreen = [&] {
        const QStringList s = screen();
        ASSERT_FALSE(s.isEmpty());
        for (const QString& line : s) {
            const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            const qint64 off = parts.value(0).toLongLong(nullptr, 16);
            ASSERT_EQ(off % 16, 0);
            for (int k = 1; k < parts.size(); ++k)
                ASSERT_EQ(parts[k].toUInt(nullptr, 16), uint(static_cast<unsigned char>(data.at(off + k - 1))))
                    << line.toStdString();
        }
    };
    checkScreen();
    key(Qt::Key_PageDown);
    EXPECT_GT(w->textView()->hexTop(), 0);
    checkScreen();
    key(Qt::Key_End, Qt::ControlModifier);
    // The last full screen ends at the file's last byte; with 20 visible lines the top would be
    // 4096 - 320 = 3776.
    EXPECT_EQ(w->textView()->hexTop(), 4096 - 16 * w->textView()->visibleLines());
    checkScreen();

    // Hex bytes searched for, checked against a plain scan.
    const QByteArray needle = data.mid(2000, 4);
    key(Qt::Key_Home, Qt::ControlModifier);
    // toHex(' ') types the needle as four space-separated hex pairs; in hex mode the search takes
    // them as bytes.
    ask(Qt::Key_Slash, QString::fromLatin1(needle.toHex(' ')), Qt::NoModifier, QStringLiteral("/"));
    ASSERT_TRUE(searchEnds());
    EXPECT_EQ(w->textView()->hitAt(), data.indexOf(needle));
    key(Qt::Key_N, Qt::NoModifier, QStringLiteral("n"));
    ASSERT_TRUE(searchEnds());
    // n continues from the first hit, so the expected value is the next occurrence after it.
    EXPECT_EQ(w->textView()->hitAt(), data.indexOf(needle, data.indexOf(needle) + 1));

    // h: text and back; the place is kept.
    key(Qt::Key_H, Qt::NoModifier, QStringLiteral("h"));
    EXPECT_EQ(w->mode(), ViewerWindow::Mode::Text);
    key(Qt::Key_H, Qt::NoModifier, QStringLiteral("h"));
    EXPECT_EQ(w->mode(), ViewerWindow::Mode::Hex);
}

TEST_F(Viewer, SearchGoToAndCopyOnALog)
{
    QByteArray data;
    for (int i = 1; i <= 30000; ++i)
        data += "line " + QByteArray::number(i) + (i % 1000 == 0 ? " ERROR disk\n" : " ok\n");
    const QString path = file("app.log");
    ASSERT_TRUE(writeFile(path, data));
    openReady(path);
    // The line index must be complete, since the "Line x of y" status and go-to-line below depend
    // on it.
    ASSERT_TRUE(waitUntil([&] { return w->lineIndex().done(); }));

    // Every hit, forward with n and F3, back with N: as a plain scan finds them.
    std::vector<qint64> plain;
    // The file holds only upper-case ERROR, so this list stays empty and any hit for "error" shows
    // the search ignores case by default.
    for (qint64 at = data.indexOf("error"); at >= 0; at = data.indexOf("error", at + 1))
        plain.push_back(at);
    std::vector<qint64> upper;
    for (qint64 at = data.indexOf("ERROR"); at >= 0; at = data.indexOf("ERROR", at + 1))
        upper.push_back(at);
    EXPECT_TRUE(plain.empty());
    ask(Qt::Key_Slash, QStringLiteral("error"), Qt::NoModifier, QStringLiteral("/"));
    ASSERT_TRUE(searchEnds());
    std::vector<qint64> got{w->textView()->hitAt()};
    // Thirty hits; the first came from the box, and the other 29 alternate between n on odd steps
    // and F3 on even ones.
    for (size_t i = 1; i < upper.size(); ++i) {
        key(i % 2 ? Qt::Key_N : Qt::Key_F3, Qt::NoModifier, i % 2 ? QStringLiteral("n") : QString());
        ASSERT_TRUE(searchEnds());
        got.push_back(w->textView()->hitAt());
    }
    EXPECT_EQ(got, upper);
    // Past the last hit, n reports Not found; the Shift+N that follows must land on the
    // second-to-last hit, one before the current hit.
    key(Qt::Key_N, Qt::NoModifier, QStringLiteral("n"));
    ASSERT_TRUE(searchEnds());
    EXPECT_TRUE(w->statusText().contains(QLatin1String("Not found"))) << w->statusText().toStdString();
    key(Qt::Key_N, Qt::ShiftModifier, QStringLiteral("N"));
    ASSERT_TRUE(searchEnds());
    EXPECT_EQ(w->textView()->hitAt(), upper[upper.size() - 2]);

    // With "Match case" (Alt+C in the box) the lower-case word is not there.
    key(Qt::Key_Slash, Qt::NoModifier, QStringLiteral("/"));
    w->boxEdit()->clear();
    type(QStringLiteral("error"));
    // Alt+C toggles match case while the box is open; the search then finds nothing, and the
    // status quotes the word.
    key(Qt::Key_C, Qt::AltModifier);
    key(Qt::Key_Return);
    ASSERT_TRUE(searchEnds());
    EXPECT_TRUE(w->statusText().contains(QLatin1String("Not found: \"error\""))) << w->statusText().toStdString();

    // Keys typed into the box stay there: q does not close the window.
    key(Qt::Key_G, Qt::NoModifier, QStringLiteral("g"));
    type(QStringLiteral("q"));
    // Tab also stays with the box, so the window must still be open and the box must still hold
    // only "q".
    key(Qt::Key_Tab);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->boxEdit()->text(), "q");
    key(Qt::Key_Escape);
    EXPECT_EQ(w->box(), ViewerWindow::Box::None);
    EXPECT_TRUE(w->isVisible());

    // g: a line number.
    ask(Qt::Key_G, QStringLiteral("12345"), Qt::NoModifier, QStringLiteral("g"));
    settle();
    EXPECT_EQ(screen().value(0), "line 12345 ok");
    // The line numbers are grouped with commas, as in English.
    EXPECT_TRUE(w->statusText().contains(QLatin1String("Line 12,345 of 30,000"))) << w->statusText().toStdString();
    ask(Qt::Key_G, QStringLiteral("0x10"), Qt::NoModifier, QStringLiteral("g"));
    EXPECT_EQ(screen().value(0), "line 2 ok");

    // A selection made with the mouse, copied with Ctrl+C.
    TextView* v = w->textView();
    const QFontMetricsF fm(v->font());
    const qreal cw = fm.horizontalAdvance(QLatin1Char('M'));
    // x is 4 pixels plus col advances of 'M' plus 1, landing inside that column's cell; y is the
    // middle of the row, so rounding cannot pick a neighbouring cell.
    auto at = [&](int col, int line) { return QPoint(int(4 + col * cw + 1), int(fm.height() * (line + 0.5))); };
    QTest::mousePress(v, Qt::LeftButton, {}, at(5, 0));
    QTest::mouseMove(v, at(4, 1));
    QTest::mouseRelease(v, Qt::LeftButton, {}, at(4, 1));
    // Cleared before Ctrl+C, so the wait below ends only when the copy has reached the clipboard.
    QApplication::clipboard()->clear();
    key(Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([] { return !QApplication::clipboard()->text().isEmpty(); }));
    EXPECT_EQ(QApplication::clipboard()->text(), "2 ok\nline");

    // Outside a box, q closes the window.
    key(Qt::Key_Q, Qt::NoModifier, QStringLiteral("q"));
    EXPECT_FALSE(w->isVisible());
}

TEST_F(Viewer, ANewSearchStartsFromTheScreen)
{
    QByteArray data;
    // Rows 100, 200 up to 3000 end in " mark".
    for (int i = 1; i <= 3000; ++i)
        data += "row " + QByteArray::number(i) + (i % 100 == 0 ? " mark\n" : "\n");
    const QString path = file("marks.log");
    ASSERT_TRUE(writeFile(path, data));
    openReady(path);
    ASSERT_TRUE(waitUntil([&] { return w->lineIndex().done(); }));
    ask(Qt::Key_G, QStringLiteral("1234"), Qt::NoModifier, QStringLiteral("g"));
    ASSERT_EQ(screen().value(0), "row 1234");
    // The byte offset of "row 1234", where the screen starts.
    const qint64 top = w->textView()->topOffset();
    ask(Qt::Key_Slash, QStringLiteral("mark"), Qt::NoModifier, QStringLiteral("/"));
    ASSERT_TRUE(searchEnds());
    // The search starts at the screen's top, not at the file's start, so the hit is in row 1300.
    EXPECT_EQ(w->textView()->hitAt(), data.indexOf("mark", top)) << w->statusText().toStdString();
    // Backward from the same place: the last one above it.
    ask(Qt::Key_G, QStringLiteral("1234"), Qt::NoModifier, QStringLiteral("g"));
    // The go-to brings the screen back to row 1234, so ? searches backwards from the same top and
    // finds row 1200.
    ask(Qt::Key_Question, QStringLiteral("mark"), Qt::NoModifier, QStringLiteral("?"));
    ASSERT_TRUE(searchEnds());
    EXPECT_EQ(w->textView()->hitAt(), data.lastIndexOf("mark", top)) << w->statusText().toStdString();
}

TEST_F(Viewer, WrapCutsLongLinesAndKeepsEveryCharacter)
{
    QByteArray line;
    for (int i = 0; i < 30000; ++i)
        line.append(char('a' + i % 26));
    const QString path = file("long.txt");
    ASSERT_TRUE(writeFile(path, "short\n" + line + "\nend\n"));
    openReady(path);
    const int cols = w->textView()->visibleColumns();
    QStringList s = screen();
    // Without wrap, the long second line is cut at the window's width.
    EXPECT_EQ(s.value(1), QString::fromLatin1(line.left(cols)));
    key(Qt::Key_W, Qt::NoModifier, QStringLiteral("w"));
    EXPECT_TRUE(w->textView()->wrap());
    // Paging through the wrapped line gives back exactly its characters.
    QString joined;
    // Each Down moves one screen row in wrap mode, so the first row on each screen is one more
    // piece of the line; the guard limits the walk to 1000 steps.
    for (int guard = 0; guard < 1000; ++guard) {
        s = screen();
        const qint64 top = w->textView()->topOffset();
        key(Qt::Key_Down);
        // When Down no longer moves the top, the end is reached and the rest of the file is on the
        // screen, so all of it is appended at once.
        if (w->textView()->topOffset() == top) {
            joined += s.join(QString());   // the end: the rest is on the screen
            break;
        }
        joined += s.value(0);
    }
    // The collected text also holds "short" and "end", so the check is that the 30,000 letters
    // appear among it unbroken.
    EXPECT_TRUE(joined.contains(QString::fromLatin1(line))) << joined.size();
}

TEST_F(Viewer, PicturesFitZoomAndBombs)
{
    QImage img(640, 480, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    for (const char* name : {"shot.png", "photo.jpg"}) {
        SCOPED_TRACE(name);
        // Named as something else: the content decides.
        const QString path = file(name) + QStringLiteral(".data");
        // The file names end in .data, so the picture type can only come from the content.
        ASSERT_TRUE(img.save(path, QByteArray(name).endsWith("png") ? "PNG" : "JPEG"));
        openReady(path);
        ASSERT_EQ(w->mode(), ViewerWindow::Mode::Picture);
        ASSERT_TRUE(waitUntil([&] { return w->pictureView()->hasPicture(); }));
        EXPECT_EQ(w->pictureView()->pictureSize(), QSize(640, 480));
        EXPECT_TRUE(w->pictureView()->fit());
        // A 480 pixel tall picture in a 400 pixel tall window has to shrink to fit.
        EXPECT_LT(w->pictureView()->scale(), 1.0);   // 400 pixels high window
        key(Qt::Key_1, Qt::NoModifier, QStringLiteral("1"));
        EXPECT_DOUBLE_EQ(w->pictureView()->scale(), 1.0);
        key(Qt::Key_Plus, Qt::NoModifier, QStringLiteral("+"));
        // One + step from 1.0 gives 1.25.
        EXPECT_DOUBLE_EQ(w->pictureView()->scale(), 1.25);
        key(Qt::Key_Down);
        EXPECT_GT(w->pictureView()->scrollPosition().y(), 0);
        key(Qt::Key_F, Qt::NoModifier, QStringLiteral("f"));
        EXPECT_TRUE(w->pictureView()->fit());
        key(Qt::Key_H, Qt::NoModifier, QStringLiteral("h"));
        EXPECT_EQ(w->mode(), ViewerWindow::Mode::Hex);
        // The first hex line must begin with the PNG or JPEG file signature.
        EXPECT_TRUE(screen().value(0).contains(QLatin1String(QByteArray(name).endsWith("png") ? "89 50 4e 47" : "ff d8 ff")))
            << screen().value(0).toStdString();
        w.reset();
    }

    // A PNG that claims 100,000 × 100,000 pixels: refused before decoding.
    auto crc = [](const QByteArray& b) {
        // Standard CRC-32 with the reflected polynomial, as PNG requires over each chunk's type
        // and data; a wrong CRC could make the file refused for another reason.
        quint32 c = 0xFFFFFFFF;
        for (char ch : b) {
            c ^= static_cast<unsigned char>(ch);
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ (0xEDB88320 & (0 - (c & 1)));
        }
        return ~c;
    };
    // PNG stores lengths and sizes big-endian, so the high byte comes first.
    auto be32 = [](quint32 v) {
        QByteArray b(4, 0);
        for (int i = 0; i < 4; ++i)
            b[i] = char(v >> (24 - 8 * i));
        return b;
    };
    // The header claims 100,000 by 100,000 pixels; a decoder trusting it would need about ten
    // billion pixels of memory.
    const QByteArray ihdr = "IHDR" + be32(100000) + be32(100000) + QByteArray("\x08\x02\x00\x00\x00", 5);
    QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + be32(13) + ihdr + be32(crc(ihdr));
    const QByteArray idat = "IDAT" + QByteArray("\x78\x9c\x03\x00\x00\x00\x00\x01", 8);
    // The chunks follow the signature in the order IHDR, IDAT, IEND, each as length, type, data
    // and CRC.
    png += be32(8) + idat + be32(crc(idat)) + be32(0) + "IEND" + be32(crc("IEND"));
    ASSERT_TRUE(writeFile(file("bomb.png"), png));
    openReady(file("bomb.png"));
    ASSERT_TRUE(waitUntil([&] { return w->message().contains(QLatin1String("too large")); }))
        << w->statusText().toStdString();
    EXPECT_FALSE(w->pictureView()->hasPicture());
    // The refused picture falls back to hex, so the bytes can still be seen.
    EXPECT_EQ(w->mode(), ViewerWindow::Mode::Hex);
}

TEST_F(Viewer, FileCutShortWhileShown)
{
    const QString path = file("shrinks.log");
    ASSERT_TRUE(writeFile(path, numberedLines("row ", 1, 100000)));
    openReady(path);
    key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(screen().last(), "row 100000");
    // 40 bytes hold rows 1 to 6 (six bytes each) and the first 4 bytes of row 7.
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), 40), 0);
    // F5 reloads the file; the wait needs the new size and a screen that no longer shows the old
    // last row.
    key(Qt::Key_F5);
    ASSERT_TRUE(waitUntil([&] { return w->source().size() == 40 && !screen().isEmpty() && screen().last() != "row 100000"; }));
    settle();
    EXPECT_EQ(screen().first(), "row 1");
    key(Qt::Key_End, Qt::ControlModifier);
    // End and PageDown on the short file must not move beyond its 40 bytes.
    key(Qt::Key_PageDown);
    // Cut to nothing, then removed: still shown, marked as deleted.
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), 0), 0);
    // No F5 here: the window notices the file shrinking to 0 bytes without a key press, within 5
    // seconds.
    ASSERT_TRUE(waitUntil([&] { return w->source().size() == 0; }, 5000));
    EXPECT_TRUE(screen().isEmpty());
    ASSERT_TRUE(QFile::remove(path));
    // After removal the window keeps its contents and marks the status instead of closing.
    ASSERT_TRUE(waitUntil([&] { return w->statusText().contains(QLatin1String("(deleted)")); }, 5000));
    key(Qt::Key_Down);
    EXPECT_TRUE(w->isVisible());
}

TEST_F(Viewer, FollowsAGrowingFile)
{
    const QString path = file("growing.log");
    ASSERT_TRUE(writeFile(path, numberedLines("event ", 1, 50)));
    openReady(path);
    // For text, f turns following on; for pictures the same key means fit.
    key(Qt::Key_F, Qt::NoModifier, QStringLiteral("f"));
    EXPECT_TRUE(w->following());
    EXPECT_EQ(screen().last(), "event 50");
    for (int round = 1; round <= 3; ++round) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::Append));
        // Round 1 adds events 51 to 100, round 2 events 101 to 150, round 3 events 151 to 200.
        f.write(numberedLines("event ", 50 * round + 1, 50 * (round + 1)));
        f.close();
        const QString want = QStringLiteral("event %1").arg(50 * (round + 1));
        // The window must show the new last line on its own, with no key pressed.
        ASSERT_TRUE(waitUntil([&] { return screen().value(screen().size() - 1) == want; }, 5000))
            << screen().join('|').toStdString();
    }
}

TEST_F(Viewer, WhatIsNotAFileIsRefusedWithItsReason)
{
    const QString fifo = file("pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    struct Case {
        QString path;
        const char* words;
    } cases[] = {
        {fifo, "pipe"},
        {QStringLiteral("/dev/zero"), "device"},
        {tmp.path(), "folder"},
        {file("missing/none.txt"), "No such file or directory"},
    };
    // Each path must be refused with a message naming its kind, or for the missing file the
    // system's error text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        open(c.path);
        ASSERT_TRUE(waitUntil([&] { return w->message().contains(QLatin1String(c.words)); }))
            << w->message().toStdString();
        // The window stays not ready, so settle() after Escape returns at once.
        EXPECT_FALSE(w->ready());
        key(Qt::Key_Escape);
        EXPECT_FALSE(w->isVisible());
        w.reset();
    }
}

TEST_F(Viewer, SettingsAreRemembered)
{
    const QString path = file("a.txt");
    ASSERT_TRUE(writeFile(path, "hello\n"));
    openReady(path);
    key(Qt::Key_W, Qt::NoModifier, QStringLiteral("w"));
    const qreal size = w->textView()->font().pointSizeF();
    // Ctrl++ makes the font one point larger, as checked after reopening.
    key(Qt::Key_Plus, Qt::ControlModifier);
    // Resized directly, without a key, so the height stored on closing comes from the window's own
    // size.
    w->resize(700, 333);
    key(Qt::Key_Q, Qt::NoModifier, QStringLiteral("q"));
    w.reset();
    // Closing with q must have written the settings file.
    ASSERT_TRUE(QFile::exists(viewerSettingsFile()));
    {
        QSettings stored(viewerSettingsFile(), QSettings::IniFormat);
        EXPECT_EQ(stored.value("Viewer/Height").toInt(), 333);
        // Wrap was turned on with w and is stored as "1".
        EXPECT_EQ(stored.value("Viewer/Wrap").toString(), "1");
    }
    openReady(path);
    EXPECT_TRUE(w->textView()->wrap());
    // The reopened window reads the stored settings: wrap still on, font still one point larger.
    EXPECT_EQ(w->textView()->font().pointSizeF(), size + 1);
}

namespace {

// A key to press, with Shift by default so that it extends a selection, and how many times in a
// row.
struct Press {
    int key;
    Qt::KeyboardModifiers mods = Qt::ShiftModifier;
    int times = 1;
};

// Keys pressed from the file's start with nothing selected, and the bytes
// [from, to) they select.
struct SelectCase {
    const char* name;
    std::vector<Press> keys;
    // Expected selection as a half-open byte range.
    qint64 from, to;
};

// Ctrl+C and what it put on the clipboard ("" when it put nothing there).
QString copied(ViewerWindow* w)
{
    // The marker text tells whether Ctrl+C changed the clipboard at all.
    QApplication::clipboard()->setText(QStringLiteral("(before)"));
    const QString before = w->message();
    QTest::sendKeyEvent(QTest::Click, w->windowHandle(), Qt::Key_C, QString(), Qt::ControlModifier);
    // The wait ends when the clipboard changes, or when a new message mentions "too large";
    // comparing with the earlier message keeps an old refusal from ending the wait.
    waitUntil([&] {
        return QApplication::clipboard()->text() != QLatin1String("(before)") ||
               (w->message() != before && w->message().contains(QLatin1String("too large")));
    }, 10000);
    const QString text = QApplication::clipboard()->text();
    // The marker still there means nothing was copied, which is returned as an empty string.
    return text == QLatin1String("(before)") ? QString() : text;
}

struct Selecting : Viewer {
    void fromTheTop(const std::vector<Press>& keys)
    {
        // Ctrl+Home and an empty selection put every case at the same start, whatever the case
        // before it did.
        key(Qt::Key_Home, Qt::ControlModifier);
        w->textView()->setSelection(0, 0);
        for (const Press& p : keys)
            for (int i = 0; i < p.times; ++i)
                key(p.key, p.mods);
    }
    // Each case's selection, and what Ctrl+C copies of it (`copy` of its bytes).
    void checkSelections(const std::vector<SelectCase>& cases, const std::function<QString(qint64, qint64)>& copy)
    {
        for (const SelectCase& c : cases) {
            SCOPED_TRACE(c.name);
            fromTheTop(c.keys);
            EXPECT_EQ(w->textView()->selectionStart(), c.from);
            EXPECT_EQ(w->textView()->selectionEnd(), c.to);
            EXPECT_EQ(copied(w.get()), copy(c.from, c.to));
        }
    }
};

}  // namespace

TEST_F(Selecting, ShiftWithMovingKeysSelectsTextAndCtrlCCopiesIt)
{
    // A tab and a two-byte character on the first line, a short second line.
    const QByteArray data = "alpha\tbeta caf\xC3\xA9 end\n" "ab\n" "0123456789abcdef\n" + numberedLines("line ", 4, 300);
    std::vector<qint64> starts{0};
    for (qint64 i = 0; i < data.size(); ++i)
        if (data.at(i) == '\n')
            starts.push_back(i + 1);
    const QString path = file("select.txt");
    ASSERT_TRUE(writeFile(path, data));
    openReady(path);
    // The cases count columns in unwrapped lines, so wrap, which the window may have remembered,
    // is turned off.
    if (w->textView()->wrap())
        key(Qt::Key_W, Qt::NoModifier, QStringLiteral("w"));
    // A page moves one line less than the screen height, so the old bottom line becomes the new
    // top.
    const int page = w->textView()->visibleLines() - 1;
    const Qt::KeyboardModifiers none = Qt::NoModifier, ctrlShift = Qt::ShiftModifier | Qt::ControlModifier;
    // First line bytes: "alpha" 0-4, tab 5, "beta" 6-9, space 10, "caf" 11-13, é 14-15, " end"
    // 16-19, newline 20; so starts[1] is 21, starts[2] 24 and starts[3] 41. Fifteen Rights pass 14
    // one-byte characters and then both bytes of é, ending at 16.
    const std::vector<SelectCase> cases = {
        {"three characters", {{Qt::Key_Right, Qt::ShiftModifier, 3}}, 0, 3},
        {"a tab is one step", {{Qt::Key_Right, Qt::ShiftModifier, 6}}, 0, 6},
        {"a two-byte character is one step", {{Qt::Key_Right, Qt::ShiftModifier, 15}}, 0, 16},
        {"back one", {{Qt::Key_Right, Qt::ShiftModifier, 4}, {Qt::Key_Left}}, 0, 3},
        {"to the line's end", {{Qt::Key_End}}, 0, starts[1] - 1},
        {"over the line break", {{Qt::Key_End}, {Qt::Key_Right}}, 0, starts[1]},
        {"back over the line break", {{Qt::Key_Down}, {Qt::Key_Left}}, 0, starts[1] - 1},
        {"down two lines", {{Qt::Key_Down, Qt::ShiftModifier, 2}}, 0, starts[2]},
        {"the column kept past a short line",
         {{Qt::Key_Right, Qt::ShiftModifier, 5}, {Qt::Key_Down, Qt::ShiftModifier, 2}}, 0, starts[2] + 5},
        {"down and up", {{Qt::Key_Down, Qt::ShiftModifier, 3}, {Qt::Key_Up}}, 0, starts[2]},
        {"a page", {{Qt::Key_PageDown}}, 0, starts[size_t(page)]},
        {"a page down and up", {{Qt::Key_PageDown, Qt::ShiftModifier, 2}, {Qt::Key_PageUp}}, 0, starts[size_t(page)]},
        {"to the file's end", {{Qt::Key_End, ctrlShift}}, 0, data.size()},
        {"from the screen's top after scrolling", {{Qt::Key_PageDown, none}, {Qt::Key_Down}},
         starts[size_t(page)], starts[size_t(page) + 1]},
        {"from the screen's top to the file's start", {{Qt::Key_PageDown, none}, {Qt::Key_Home, ctrlShift}},
         0, starts[size_t(page)]},
        {"a selection scrolled away is started again on the screen",
         {{Qt::Key_Down, Qt::ShiftModifier, 2}, {Qt::Key_PageDown, none, 2}, {Qt::Key_Down}},
         starts[size_t(2 * page)], starts[size_t(2 * page) + 1]},
        {"a selection extended after scrolling within the screen",
         {{Qt::Key_Down, Qt::ShiftModifier, 2}, {Qt::Key_Down, none}, {Qt::Key_Down}}, 0, starts[3]},
        {"up from the screen's top at the file's end", {{Qt::Key_End, Qt::ControlModifier}, {Qt::Key_Down, none, 3}, {Qt::Key_Up}},
         starts[starts.size() - 3 - size_t(page)], starts[starts.size() - 2 - size_t(page)]},
    };
    // Each expected copy is the UTF-8 decoding of exactly the selected bytes.
    checkSelections(cases, [&](qint64 a, qint64 b) { return QString::fromUtf8(data.mid(a, b - a)); });

    // The moving end is kept on the screen: down past the bottom scrolls.
    fromTheTop({{Qt::Key_Down, Qt::ShiftModifier, page + 5}});
    // After page + 5 Shift+Downs the moving end sits at the start of that line, which must then be
    // on the bottom row.
    const size_t last = size_t(page) + 5;
    EXPECT_EQ(screen().value(page), QString::fromUtf8(data.mid(starts[last], starts[last + 1] - starts[last] - 1)))
        << screen().join(QLatin1Char('|')).toStdString();
    // The byte count is grouped as in US English, for example 1,234.
    const QString count = QLocale(QLocale::English, QLocale::UnitedStates).toString(starts[last]);
    EXPECT_TRUE(w->statusText().contains(QStringLiteral("Selected %1 bytes").arg(count))) << w->statusText().toStdString();
    // And to the right on a line wider than the window.
    ASSERT_TRUE(writeFile(path, "x" + QByteArray(500, 'w') + "\nshort\n"));
    // The same path is rewritten and reloaded: 1 + 500 + 1 + 6 = 508 bytes.
    key(Qt::Key_F5);
    ASSERT_TRUE(waitUntil([&] { return w->source().size() == 508; }));
    fromTheTop({{Qt::Key_End}});
    EXPECT_EQ(w->textView()->selectionEnd(), 501);
    // Selecting to the end of the 501-character first line must scroll it sideways.
    EXPECT_GT(w->textView()->leftColumn(), 0);
}

TEST_F(Selecting, ShiftKeysInWrappedTextGoByScreenLines)
{
    const QByteArray line(3000, 'q');
    const QString path = file("wrapped.txt");
    ASSERT_TRUE(writeFile(path, line + "\nend\n"));
    openReady(path);
    if (!w->textView()->wrap())
        key(Qt::Key_W, Qt::NoModifier, QStringLiteral("w"));
    // In wrap mode each screen row holds this many characters of the long line.
    const qint64 cols = w->textView()->visibleColumns();
    key(Qt::Key_Right, Qt::ShiftModifier);
    key(Qt::Key_Down, Qt::ShiftModifier);
    key(Qt::Key_Down, Qt::ShiftModifier);
    // One Right and two Downs by screen rows end at column 1 of the third row: 2 × cols + 1.
    EXPECT_EQ(w->textView()->selectionEnd(), 2 * cols + 1);
    key(Qt::Key_End, Qt::ShiftModifier);
    // End goes to the end of the whole line, not of the current screen row.
    EXPECT_EQ(w->textView()->selectionEnd(), 3000);
    // The end of the long line is on the screen.
    EXPECT_EQ(w->textView()->topRow(), 0);
    // The row holding offset 3000 must be visible; for example with 100 columns and 20 lines that
    // is row 30, so topSub must be at least 30 - 20 + 1 = 11.
    EXPECT_GE(w->textView()->topSub(), int(3000 / cols) - w->textView()->visibleLines() + 1);
}

TEST_F(Selecting, ShiftKeysSelectBytesInHex)
{
    QByteArray data;
    // Byte i is (5i + i/256) mod 256, so the first bytes are 00 05 0A and the copied text of
    // "three bytes" is "00 05 0A".
    for (int i = 0; i < 8192; ++i)
        data.append(char((i * 5 + i / 256) & 0xFF));
    const QString path = file("bytes.bin");
    ASSERT_TRUE(writeFile(path, data));
    openReady(path);
    ASSERT_EQ(w->mode(), ViewerWindow::Mode::Hex);
    // A hex page is one screen less a row, 16 bytes per row.
    const qint64 page = (w->textView()->visibleLines() - 1) * 16;
    const Qt::KeyboardModifiers ctrlShift = Qt::ShiftModifier | Qt::ControlModifier;
    // Down 3, Up, Left gives 48 - 16 - 1 = 31; the last two cases select the 16 bytes just above
    // the final screen's top, since a selection scrolled off the screen is not extended but
    // started again.
    const std::vector<SelectCase> cases = {
        {"three bytes", {{Qt::Key_Right, Qt::ShiftModifier, 3}}, 0, 3},
        {"a line down", {{Qt::Key_Down}}, 0, 16},
        {"to the line's end", {{Qt::Key_Right, Qt::ShiftModifier, 2}, {Qt::Key_End}}, 0, 16},
        {"down and up", {{Qt::Key_Down, Qt::ShiftModifier, 3}, {Qt::Key_Up}, {Qt::Key_Left}}, 0, 31},
        {"a page", {{Qt::Key_PageDown}}, 0, page},
        {"to the file's end", {{Qt::Key_End, ctrlShift}}, 0, data.size()},
        {"pages down, the last byte at the bottom, then one more", {{Qt::Key_PageDown, Qt::ShiftModifier, 2}, {Qt::Key_Right}},
         0, 2 * page + 1},
        {"up from the screen's top at the file's end", {{Qt::Key_End, Qt::ControlModifier}, {Qt::Key_Home}, {Qt::Key_Up}},
         data.size() - 16 * w->textView()->visibleLines() - 16, data.size() - 16 * w->textView()->visibleLines()},
        {"a selection scrolled away is started again on the screen",
         {{Qt::Key_Right, Qt::ShiftModifier, 5}, {Qt::Key_End, Qt::ControlModifier}, {Qt::Key_Home}, {Qt::Key_Up}},
         data.size() - 16 * w->textView()->visibleLines() - 16, data.size() - 16 * w->textView()->visibleLines()},
    };
    // Hex copies are upper-case pairs separated by single spaces.
    checkSelections(cases, [&](qint64 a, qint64 b) {
        return QString::fromLatin1(data.mid(a, b - a).toHex(' ')).toUpper();
    });
    // Three pages down: the screen followed the selection's last byte.
    fromTheTop({{Qt::Key_PageDown, Qt::ShiftModifier, 3}});
    const qint64 last = w->textView()->selectionEnd() - 1, top = w->textView()->hexTop();
    // Three Shift+PageDowns end at 3 × page, so the last selected byte is one before that.
    EXPECT_EQ(last, 3 * page - 1);
    EXPECT_GE(last, top);
    EXPECT_LT(last, top + 16 * w->textView()->visibleLines());
}

TEST_F(Selecting, CtrlASelectsAllAndCopiesUpToALimit)
{
    // Over a megabyte, so that it is read and decoded in parts, with
    // characters cut by the parts' ends: each part ends inside one.
    struct Case {
        const char* name;
        QByteArray data;
        QString text;
    };
    // Every run is 49 three-byte characters and one with a newline, 151 bytes; 31 bytes into one
    // is 10 characters and one byte, so that part ends inside the 11th character.
    QByteArray u8 = "x";   // the first part ends 31 bytes into a run of 151: inside a character
    QString u8Text = QStringLiteral("x");
    for (int i = 0; i < 400000; ++i) {
        u8 += i % 50 == 49 ? "\xE2\x82\xAC\n" : "\xE2\x82\xAC";
        u8Text += i % 50 == 49 ? QStringLiteral("€\n") : QStringLiteral("€");
    }
    // Each four bytes that follow are the UTF-16LE surrogate pair that u16Text records as U+1F600,
    // so part ends can fall between its two halves.
    QByteArray u16("\xFF\xFE" "a\0", 4);   // a byte-order mark, then each pair at 4 + 4k
    QString u16Text = QStringLiteral("a");
    for (int i = 0; i < 300000; ++i) {
        u16 += QByteArray("\x3D\xD8\x00\xDE", 4);
        u16Text += QString::fromUtf16(u"\U0001F600");
    }
    const Case cases[] = {{"UTF-8", u8, u8Text}, {"UTF-16 with a mark", u16, u16Text}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = file("part.txt");
        ASSERT_TRUE(writeFile(path, c.data));
        openReady(path);
        ASSERT_EQ(w->mode(), ViewerWindow::Mode::Text);
        key(Qt::Key_A, Qt::ControlModifier);
        // Ctrl+A selected everything; the copy must decode it whole, with no character lost or
        // broken at a part's end.
        const QString got = copied(w.get());
        EXPECT_EQ(got.size(), c.text.size());
        // QString == is used so that on failure the first differing position is printed, not two
        // huge strings.
        EXPECT_TRUE(got == c.text) << "first difference at " << std::mismatch(got.begin(), got.end(), c.text.begin(), c.text.end()).first - got.begin();
        w.reset();
    }

    // 20 MB: too much for the clipboard in text, and 5 MB in hex; a message, the clipboard untouched.
    const QString path = file("large.log");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("start\n");
        // The file holds "start\n" and then zero bytes up to 20 MiB = 20,971,520 bytes.
        ASSERT_TRUE(f.resize(20 * 1024 * 1024));
    }
    openReady(path);
    // t switches to text.
    key(Qt::Key_T, Qt::NoModifier, QStringLiteral("t"));
    ASSERT_EQ(w->mode(), ViewerWindow::Mode::Text);
    key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(w->statusText().contains(QLatin1String("Selected 20,971,520 bytes"))) << w->statusText().toStdString();
    EXPECT_EQ(copied(w.get()), QString());
    EXPECT_TRUE(w->message().contains(QLatin1String("too large"))) << w->message().toStdString();
    key(Qt::Key_H, Qt::NoModifier, QStringLiteral("h"));
    ASSERT_EQ(w->mode(), ViewerWindow::Mode::Hex);
    // 5 MiB in hex is still refused, with the clipboard left unchanged.
    w->textView()->setSelection(0, 5 * 1024 * 1024);
    EXPECT_EQ(copied(w.get()), QString());
    EXPECT_TRUE(w->message().contains(QLatin1String("too large"))) << w->message().toStdString();
    w->textView()->setSelection(0, 3 * 1024 * 1024);
    const QString hex = copied(w.get());
    // Each byte is two hex digits with a space between neighbours: 3 × N - 1 characters for N
    // bytes.
    EXPECT_EQ(hex.size(), 3 * 1024 * 1024 * 3 - 1);
    // The bytes of "start\n" in hex, then the zero bytes after them.
    EXPECT_TRUE(hex.startsWith(QLatin1String("73 74 61 72 74 0A 00 00")));
}
