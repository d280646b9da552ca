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

struct Viewer : ::testing::Test {
    QTemporaryDir tmp;
    std::unique_ptr<ViewerWindow> w;

    QString file(const char* name) const { return tmp.filePath(QString::fromLatin1(name)); }
    void open(const QString& path)
    {
        w = std::make_unique<ViewerWindow>(path);
        w->resize(800, 400);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    }
    void openReady(const QString& path)
    {
        open(path);
        ASSERT_TRUE(waitUntil([&] { return w->ready(); })) << w->statusText().toStdString();
        settle();
    }
    // Until every queued command has run and its bytes are read.
    void settle()
    {
        waitUntil([&] {
            if (!w->ready())
                return true;
            if (w->textView()->busy())
                return false;
            return w->source().size() == 0 || w->mode() == ViewerWindow::Mode::Picture || !screen().isEmpty();
        }, 3000);
    }
    void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = QString())
    {
        QTest::sendKeyEvent(QTest::Click, w->windowHandle(), Qt::Key(k), text, mods);
        settle();
    }
    void type(const QString& text)
    {
        for (QChar c : text) {
            const bool upper = c.isUpper();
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
        key(openKey, mods, keyText);
        ASSERT_NE(w->box(), ViewerWindow::Box::None);
        w->boxEdit()->clear();
        type(text);
        key(Qt::Key_Return);
    }
    bool searchEnds() { return waitUntil([&] { return !w->searching(); }, 60000); }
};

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
    const qint64 size = 4LL * 1024 * 1024 * 1024;
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(size));
        f.write(head);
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
    EXPECT_EQ(s.size(), w->textView()->visibleLines());

    // The NUL bytes between are shown as symbols, in pieces.
    ask(Qt::Key_G, QStringLiteral("99%"), Qt::NoModifier, QStringLiteral("g"));
    for (const QString& line : screen().mid(0, 3))
        EXPECT_TRUE(line.startsWith(QString(QChar(0x2400)))) << line.toStdString();

    key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(screen().value(0), "head line 1");
    key(Qt::Key_Down);
    EXPECT_EQ(screen().value(0), "head line 2");

    // Half-way, by percent.
    ask(Qt::Key_G, QStringLiteral("50%"), Qt::NoModifier, QStringLiteral("g"));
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
        ASSERT_TRUE(writeFile(file(c.name), c.bytes));
        openReady(file(c.name));
        EXPECT_EQ(w->mode(), ViewerWindow::Mode::Text);
        EXPECT_EQ(screen(), (QStringList{QStringLiteral("Grüße aus Köln"), QStringLiteral("zweite Zeile")}));
        EXPECT_TRUE(w->statusText().contains(QLatin1String(c.encoding))) << w->statusText().toStdString();
        // Searched in the file's encoding, without case.
        ask(Qt::Key_F, QStringLiteral("KÖLN"), Qt::ControlModifier);
        ASSERT_TRUE(searchEnds());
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
    EXPECT_EQ(w->textView()->hexTop(), 4096 - 16 * w->textView()->visibleLines());
    checkScreen();

    // Hex bytes searched for, checked against a plain scan.
    const QByteArray needle = data.mid(2000, 4);
    key(Qt::Key_Home, Qt::ControlModifier);
    ask(Qt::Key_Slash, QString::fromLatin1(needle.toHex(' ')), Qt::NoModifier, QStringLiteral("/"));
    ASSERT_TRUE(searchEnds());
    EXPECT_EQ(w->textView()->hitAt(), data.indexOf(needle));
    key(Qt::Key_N, Qt::NoModifier, QStringLiteral("n"));
    ASSERT_TRUE(searchEnds());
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
    ASSERT_TRUE(waitUntil([&] { return w->lineIndex().done(); }));

    // Every hit, forward with n and F3, back with N: as a plain scan finds them.
    std::vector<qint64> plain;
    for (qint64 at = data.indexOf("error"); at >= 0; at = data.indexOf("error", at + 1))
        plain.push_back(at);
    std::vector<qint64> upper;
    for (qint64 at = data.indexOf("ERROR"); at >= 0; at = data.indexOf("ERROR", at + 1))
        upper.push_back(at);
    EXPECT_TRUE(plain.empty());
    ask(Qt::Key_Slash, QStringLiteral("error"), Qt::NoModifier, QStringLiteral("/"));
    ASSERT_TRUE(searchEnds());
    std::vector<qint64> got{w->textView()->hitAt()};
    for (size_t i = 1; i < upper.size(); ++i) {
        key(i % 2 ? Qt::Key_N : Qt::Key_F3, Qt::NoModifier, i % 2 ? QStringLiteral("n") : QString());
        ASSERT_TRUE(searchEnds());
        got.push_back(w->textView()->hitAt());
    }
    EXPECT_EQ(got, upper);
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
    key(Qt::Key_C, Qt::AltModifier);
    key(Qt::Key_Return);
    ASSERT_TRUE(searchEnds());
    EXPECT_TRUE(w->statusText().contains(QLatin1String("Not found: \"error\""))) << w->statusText().toStdString();

    // Keys typed into the box stay there: q does not close the window.
    key(Qt::Key_G, Qt::NoModifier, QStringLiteral("g"));
    type(QStringLiteral("q"));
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
    EXPECT_TRUE(w->statusText().contains(QLatin1String("Line 12,345 of 30,000"))) << w->statusText().toStdString();
    ask(Qt::Key_G, QStringLiteral("0x10"), Qt::NoModifier, QStringLiteral("g"));
    EXPECT_EQ(screen().value(0), "line 2 ok");

    // A selection made with the mouse, copied with Ctrl+C.
    TextView* v = w->textView();
    const QFontMetricsF fm(v->font());
    const qreal cw = fm.horizontalAdvance(QLatin1Char('M'));
    auto at = [&](int col, int line) { return QPoint(int(4 + col * cw + 1), int(fm.height() * (line + 0.5))); };
    QTest::mousePress(v, Qt::LeftButton, {}, at(5, 0));
    QTest::mouseMove(v, at(4, 1));
    QTest::mouseRelease(v, Qt::LeftButton, {}, at(4, 1));
    QApplication::clipboard()->clear();
    key(Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([] { return !QApplication::clipboard()->text().isEmpty(); }));
    EXPECT_EQ(QApplication::clipboard()->text(), "2 ok\nline");

    key(Qt::Key_Q, Qt::NoModifier, QStringLiteral("q"));
    EXPECT_FALSE(w->isVisible());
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
    EXPECT_EQ(s.value(1), QString::fromLatin1(line.left(cols)));
    key(Qt::Key_W, Qt::NoModifier, QStringLiteral("w"));
    EXPECT_TRUE(w->textView()->wrap());
    // Paging through the wrapped line gives back exactly its characters.
    QString joined;
    for (int guard = 0; guard < 1000; ++guard) {
        s = screen();
        const qint64 top = w->textView()->topOffset();
        key(Qt::Key_Down);
        if (w->textView()->topOffset() == top) {
            joined += s.join(QString());   // the end: the rest is on the screen
            break;
        }
        joined += s.value(0);
    }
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
        ASSERT_TRUE(img.save(path, QByteArray(name).endsWith("png") ? "PNG" : "JPEG"));
        openReady(path);
        ASSERT_EQ(w->mode(), ViewerWindow::Mode::Picture);
        ASSERT_TRUE(waitUntil([&] { return w->pictureView()->hasPicture(); }));
        EXPECT_EQ(w->pictureView()->pictureSize(), QSize(640, 480));
        EXPECT_TRUE(w->pictureView()->fit());
        EXPECT_LT(w->pictureView()->scale(), 1.0);   // 400 pixels high window
        key(Qt::Key_1, Qt::NoModifier, QStringLiteral("1"));
        EXPECT_DOUBLE_EQ(w->pictureView()->scale(), 1.0);
        key(Qt::Key_Plus, Qt::NoModifier, QStringLiteral("+"));
        EXPECT_DOUBLE_EQ(w->pictureView()->scale(), 1.25);
        key(Qt::Key_Down);
        EXPECT_GT(w->pictureView()->scrollPosition().y(), 0);
        key(Qt::Key_F, Qt::NoModifier, QStringLiteral("f"));
        EXPECT_TRUE(w->pictureView()->fit());
        key(Qt::Key_H, Qt::NoModifier, QStringLiteral("h"));
        EXPECT_EQ(w->mode(), ViewerWindow::Mode::Hex);
        EXPECT_TRUE(screen().value(0).contains(QLatin1String(QByteArray(name).endsWith("png") ? "89 50 4e 47" : "ff d8 ff")))
            << screen().value(0).toStdString();
        w.reset();
    }

    // A PNG that claims 100,000 × 100,000 pixels: refused before decoding.
    auto crc = [](const QByteArray& b) {
        quint32 c = 0xFFFFFFFF;
        for (char ch : b) {
            c ^= static_cast<unsigned char>(ch);
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ (0xEDB88320 & (0 - (c & 1)));
        }
        return ~c;
    };
    auto be32 = [](quint32 v) {
        QByteArray b(4, 0);
        for (int i = 0; i < 4; ++i)
            b[i] = char(v >> (24 - 8 * i));
        return b;
    };
    const QByteArray ihdr = "IHDR" + be32(100000) + be32(100000) + QByteArray("\x08\x02\x00\x00\x00", 5);
    QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + be32(13) + ihdr + be32(crc(ihdr));
    const QByteArray idat = "IDAT" + QByteArray("\x78\x9c\x03\x00\x00\x00\x00\x01", 8);
    png += be32(8) + idat + be32(crc(idat)) + be32(0) + "IEND" + be32(crc("IEND"));
    ASSERT_TRUE(writeFile(file("bomb.png"), png));
    openReady(file("bomb.png"));
    ASSERT_TRUE(waitUntil([&] { return w->message().contains(QLatin1String("too large")); }))
        << w->statusText().toStdString();
    EXPECT_FALSE(w->pictureView()->hasPicture());
    EXPECT_EQ(w->mode(), ViewerWindow::Mode::Hex);
}

TEST_F(Viewer, FileCutShortWhileShown)
{
    const QString path = file("shrinks.log");
    ASSERT_TRUE(writeFile(path, numberedLines("row ", 1, 100000)));
    openReady(path);
    key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(screen().last(), "row 100000");
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), 40), 0);
    key(Qt::Key_F5);
    ASSERT_TRUE(waitUntil([&] { return w->source().size() == 40 && !screen().isEmpty() && screen().last() != "row 100000"; }));
    settle();
    EXPECT_EQ(screen().first(), "row 1");
    key(Qt::Key_End, Qt::ControlModifier);
    key(Qt::Key_PageDown);
    // Cut to nothing, then removed: still shown, marked as deleted.
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), 0), 0);
    ASSERT_TRUE(waitUntil([&] { return w->source().size() == 0; }, 5000));
    EXPECT_TRUE(screen().isEmpty());
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(waitUntil([&] { return w->statusText().contains(QLatin1String("(deleted)")); }, 5000));
    key(Qt::Key_Down);
    EXPECT_TRUE(w->isVisible());
}

TEST_F(Viewer, FollowsAGrowingFile)
{
    const QString path = file("growing.log");
    ASSERT_TRUE(writeFile(path, numberedLines("event ", 1, 50)));
    openReady(path);
    key(Qt::Key_F, Qt::NoModifier, QStringLiteral("f"));
    EXPECT_TRUE(w->following());
    EXPECT_EQ(screen().last(), "event 50");
    for (int round = 1; round <= 3; ++round) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(numberedLines("event ", 50 * round + 1, 50 * (round + 1)));
        f.close();
        const QString want = QStringLiteral("event %1").arg(50 * (round + 1));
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        open(c.path);
        ASSERT_TRUE(waitUntil([&] { return w->message().contains(QLatin1String(c.words)); }))
            << w->message().toStdString();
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
    key(Qt::Key_Plus, Qt::ControlModifier);
    w->resize(700, 333);
    key(Qt::Key_Q, Qt::NoModifier, QStringLiteral("q"));
    w.reset();
    ASSERT_TRUE(QFile::exists(viewerSettingsFile()));
    {
        QSettings stored(viewerSettingsFile(), QSettings::IniFormat);
        EXPECT_EQ(stored.value("Viewer/Height").toInt(), 333);
        EXPECT_EQ(stored.value("Viewer/Wrap").toString(), "1");
    }
    openReady(path);
    EXPECT_TRUE(w->textView()->wrap());
    EXPECT_EQ(w->textView()->font().pointSizeF(), size + 1);
}
