// The help window at each topic, the Quick Reference window and the About window.
#include "config/aboutbox.h"
#include "config/help.h"
#include "config/quickref.h"
#include "support/scripteduserinterface.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <gtest/gtest.h>

using namespace zx;
using namespace zx::config;

namespace {
// Lets the help window's deferred deletion run; true once it is gone.
bool waitUntilClosed()
{
    for (int i = 0; i < 50 && helpWindow(); ++i) {
        // Closing help leaves the window waiting for deferred deletion, so those events are sent
        // on purpose each round. The loop gives up after 50 rounds of about 10 ms, and the result
        // then says whether the window is gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(10);
    }
    return !helpWindow();
}
}  // namespace

// Each case gives a topic number, the page it should load, the title it should show and some text
// the page must contain. The last case checks that topic 2 also opens the contents page.
TEST(Help, OpensAtContentsAndAtEachTopicOfTheWindows)
{
    struct Case {
        int topic;
        const char* page;
        const char* title;
        const char* mustSay;
    } cases[] = {
        {kHelpContents, "qrc:/help/index.html", "Contents", "Contents"},
        {kHelpTree, "qrc:/help/tree.html", "Directory tree", "directory tree window"},
        {kHelpConfig, "qrc:/help/config.html", "Configuration", "Set to defaults"},
        {kHelpFind, "qrc:/help/find.html", "Finding files", "Search subfolders"},
        {2, "qrc:/help/index.html", "Contents", "Contents"},
    };
    // Every call reuses the same help window. The check after the loop proves this.
    for (const Case& c : cases) {
        showHelp(c.topic);
        THelpViewer* h = helpWindow();
        ASSERT_TRUE(h);
        EXPECT_TRUE(h->isVisible());
        EXPECT_EQ(h->currentPage().toString(), QString::fromLatin1(c.page)) << c.topic;
        EXPECT_EQ(h->pageTitle(), QString::fromLatin1(c.title)) << c.topic;
        // The text is read from the rendered page. A page that loads but comes out empty fails
        // here even when its URL is right.
        EXPECT_TRUE(h->browser->toPlainText().contains(QString::fromLatin1(c.mustSay))) << c.topic;
    }
    THelpViewer* first = helpWindow();
    showHelp(kHelpTree);
    EXPECT_EQ(helpWindow(), first) << "one help window for the program";
    // The window is deleted here rather than closed, so it is gone before the next test opens help
    // again.
    delete first;
}

// Every link of every page leads to a page that exists.
TEST(Help, EveryLinkOfThePagesResolves)
{
    showHelp(kHelpContents);
    THelpViewer* h = helpWindow();
    ASSERT_TRUE(h);
    // The crawl is breadth-first, starting at the contents page. Each page is loaded into the real
    // browser so that its links come from the rendered HTML.
    QStringList pages{QStringLiteral("qrc:/help/index.html")};
    QSet<QString> seen;
    while (!pages.isEmpty()) {
        const QString page = pages.takeFirst();
        // Pages that link to each other are queued again and again. The seen set drops the
        // repeats, so the crawl ends.
        if (seen.contains(page))
            continue;
        seen.insert(page);
        h->browser->setSource(QUrl(page));
        ASSERT_FALSE(h->browser->toPlainText().trimmed().isEmpty()) << page.toStdString();
        ASSERT_FALSE(h->pageTitle().isEmpty()) << page.toStdString();
        const QString html = h->browser->toHtml();
        // The capture cannot hold '#' and must end at the closing quote. So a fragment-only link
        // and a link with a fragment, such as href="find.html#top", both fail to match and are
        // skipped.
        static const QRegularExpression href(QStringLiteral("href=\"([^\"#]+)\""));
        for (auto it = href.globalMatch(html); it.hasNext();) {
            // Relative links resolve against the page they are on. For example, "find.html" on
            // qrc:/help/index.html becomes qrc:/help/find.html.
            const QUrl target = QUrl(page).resolved(QUrl(it.next().captured(1)));
            // Putting ':' before the path gives the resource form QFile reads, such as
            // ":/help/find.html".
            QFile f(QLatin1Char(':') + target.path());
            EXPECT_TRUE(f.exists()) << page.toStdString() << " -> " << target.toString().toStdString();
            pages << target.toString();
        }
    }
    // The crawl must have reached at least 8 distinct pages.
    EXPECT_GE(seen.size(), 8);
    // The Contents button goes back to the contents.
    h->showTopic(kHelpFind);
    // Going to the contents is recorded in the history, so Back returns to the Finding files page.
    QTest::mouseClick(h->ContentsButton, Qt::LeftButton);
    EXPECT_EQ(h->currentPage().toString(), QStringLiteral("qrc:/help/index.html"));
    QTest::mouseClick(h->BackButton, Qt::LeftButton);
    EXPECT_EQ(h->currentPage().toString(), QStringLiteral("qrc:/help/find.html"));
    delete h;
}

// Following a link with the keyboard enables Back at once; Back returns.
TEST(Help, BackFollowsTheHistoryAfterALink)
{
    showHelp(kHelpContents);
    THelpViewer* h = helpWindow();
    ASSERT_TRUE(h);
    // This is a new window with no history yet, so Back starts disabled.
    EXPECT_FALSE(h->BackButton->isEnabled());
    h->activateWindow();
    h->browser->setFocus();
    // In a QTextBrowser, Tab moves the focus to the first link and Return follows it.
    QTest::keyClick(h->browser, Qt::Key_Tab);      // the first link
    QTest::keyClick(h->browser, Qt::Key_Return);   // followed
    ASSERT_NE(h->currentPage().toString(), QStringLiteral("qrc:/help/index.html"));
    EXPECT_TRUE(h->BackButton->isEnabled());
    QTest::mouseClick(h->BackButton, Qt::LeftButton);
    EXPECT_EQ(h->currentPage().toString(), QStringLiteral("qrc:/help/index.html"));
    // After returning to the first page there is nothing left to go back to. The page just left is
    // now forward.
    EXPECT_FALSE(h->BackButton->isEnabled());
    EXPECT_TRUE(h->ForwardButton->isEnabled());
    delete h;
}

// Help opened from a modal window (the configuration's Help, the Quick
// Reference's "Main Help File") takes clicks while that window is open and
// closes with its own button; opened and left open, it stays when the modal
// window closes; it never keeps the program running.
TEST(Help, UsableBesideAModalWindow)
{
    // The first pass closes help before the dialog ends. The second pass leaves help open after
    // the dialog is gone.
    for (bool closeHelpFirst : {true, false}) {
        SCOPED_TRACE(closeHelpFirst);
        QDialog dialog;
        dialog.setWindowTitle(QStringLiteral("Configuration"));
        dialog.resize(300, 200);
        QPushButton* help = new QPushButton(QStringLiteral("&Help"), &dialog);
        QObject::connect(help, &QPushButton::clicked, [] { showHelp(kHelpConfig); });
        bool contentsByClick = false, closedByClick = false, keysBack = false;
        // A zero-delay timer fires only once exec() below is running its modal loop. So these
        // clicks reach help while the dialog is modal.
        QTimer::singleShot(0, &dialog, [&] {
            QTest::mouseClick(help, Qt::LeftButton);
            THelpViewer* h = helpWindow();
            // If help never appears, rejecting ends exec() so the test cannot hang. The flags stay
            // false and the expectations below fail.
            if (!h || !QTest::qWaitForWindowExposed(h)) {
                dialog.reject();
                return;
            }
            QTest::mouseClick(h->ContentsButton, Qt::LeftButton);
            contentsByClick = h->currentPage().toString() == QLatin1String("qrc:/help/index.html");
            if (closeHelpFirst) {
                QTest::mouseClick(h->CloseButton, Qt::LeftButton);
                closedByClick = waitUntilClosed();
                // The keys go back to the window help was opened from.
                keysBack = QTest::qWaitFor([&] { return QApplication::activeWindow() == &dialog; }, 2000);
            }
            // Rejecting ends exec() in both passes. This lets the loop go on to the checks.
            dialog.reject();
        });
        dialog.exec();
        EXPECT_TRUE(contentsByClick);
        if (closeHelpFirst) {
            EXPECT_TRUE(closedByClick);
            EXPECT_TRUE(keysBack);
            EXPECT_EQ(helpWindow(), nullptr);
        } else {
            THelpViewer* h = helpWindow();
            ASSERT_TRUE(h);
            EXPECT_TRUE(h->isVisible());
            EXPECT_TRUE(h->isWindow());
            // Help has no parent, so it is not destroyed with the dialog when the dialog leaves
            // scope at the end of this pass.
            EXPECT_EQ(h->parentWidget(), nullptr);
            EXPECT_FALSE(h->testAttribute(Qt::WA_QuitOnClose));
            delete h;
        }
    }
}

TEST(QuickReference, RowsButtonsAndClickableLabels)
{
    // The scripted interface collects the messages the form would show, and they are read back
    // below with messages().
    test::ScriptedUserInterface ui;
    THelpForm form(ui);
    int contents = 0;
    // The callback replaces opening the main help, so clicking the button only counts.
    form.openHelpContents = [&] { ++contents; };
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Quick Reference"));
    EXPECT_EQ(form.font().pointSize(), 8);
    const auto rows = form.rows();
    // Each row is a key label paired with its description.
    ASSERT_GE(rows.size(), 36);
    EXPECT_EQ(rows.first().first, QStringLiteral("Right click:"));
    EXPECT_EQ(rows.first().second, QStringLiteral("on a file name for a list of options. "));
    bool sawH = false, sawP = false, sawAltZ = false;
    // Each flag keeps the outcome of the last row with that key, so a duplicate key with other
    // text fails.
    for (const auto& r : rows) {
        if (r.first == QLatin1String("H:"))
            sawH = r.second == QLatin1String("to display this \"h\"elp window.");
        if (r.first == QLatin1String("P:"))
            sawP = r.second == QLatin1String("to view/edit a file's \"p\"roperties/attributes.");
        if (r.first == QLatin1String("Alt-Z:"))
            sawAltZ = r.second == QLatin1String("Zip");
    }
    EXPECT_TRUE(sawH);
    EXPECT_TRUE(sawP);
    EXPECT_TRUE(sawAltZ);

    QTest::mouseClick(form.MoreLabel, Qt::LeftButton);
    QTest::mouseClick(form.CtrlMLabel, Qt::LeftButton);
    const QStringList shown = ui.messages();
    ASSERT_EQ(shown.size(), 2);
    // Message lines are separated by '\r'.
    EXPECT_EQ(shown[0], QStringLiteral("Once you have found a file you can drag it to Zarvex,\r"
                                       "then select \"Change to directory\" to locate the file\r"
                                       "directly. (You can also copy or move the file if you wish)"));
    // Two '\r' separators mean three lines.
    EXPECT_EQ(shown[1].count(QLatin1Char('\r')), 2) << "three lines";
    EXPECT_TRUE(shown[1].contains(QLatin1String("directory tree")));

    QTest::mouseClick(form.MainHelpButton, Qt::LeftButton);
    EXPECT_EQ(contents, 1);
    // Opening the main help leaves the Quick Reference open. Escape is what closes it.
    EXPECT_TRUE(form.isVisible());
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
}

TEST(About, LinesOfTheComputerAndLinks)
{
    AboutFacts facts;
    facts.systemName = QStringLiteral("Debian GNU/Linux 13 (trixie)");
    facts.memoryKnown = true;
    // Here 2048 × 1048576 bytes is 2048 MB, the value expected below.
    facts.physicalBytes = 2048LL * 1048576;
    // With 250 of 1000 swap bytes free, the box should show "25% free".
    facts.swapTotalBytes = 1000;
    facts.swapFreeBytes = 250;
    // The second argument is true here and false in the next test, where the tooltips are then
    // empty.
    TAboutBox box(facts, true);
    QList<QUrl> opened;
    // Links are recorded instead of launched, and true reports that each one opened.
    box.openUrl = [&](const QUrl& u) {
        opened << u;
        return true;
    };
    box.setMaker(QStringLiteral("maker@localhost"), QStringLiteral("http://localhost/software"));
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    EXPECT_EQ(box.windowTitle(), QStringLiteral("About"));
    const QRect screen = box.screen()->availableGeometry();
    // Two pixels of tolerance allow for rounding when the box is centred.
    EXPECT_LE(std::abs(box.geometry().center().x() - screen.center().x()), 2) << "centred on the screen";
    EXPECT_EQ(box.VersionLabel->text(), QStringLiteral("v7.0"));
    EXPECT_EQ(box.SystemValue->text(), facts.systemName);
    // Commas and non-breaking spaces are removed so that the locale's digit grouping does not
    // matter. For example, "2,048 MB" and "2 048 MB" both become "2048 MB".
    EXPECT_EQ(box.MemoryValue->text().remove(QLatin1Char(',')).remove(QChar(0xa0)), QStringLiteral("2048 MB"));
    EXPECT_EQ(box.SwapValue->text(), QStringLiteral("25% free"));
    EXPECT_EQ(box.EmailLabel->toolTip(), QStringLiteral("Send me email"));
    EXPECT_EQ(box.WebLabel->toolTip(), QStringLiteral("Go to my software page on the Web"));
    QTest::mouseClick(box.EmailLabel, Qt::LeftButton);
    QTest::mouseClick(box.WebLabel, Qt::LeftButton);
    ASSERT_EQ(opened.size(), 2);
    // The email link becomes a mailto URL with the subject added.
    EXPECT_EQ(opened[0].toString(), QStringLiteral("mailto:maker@localhost?subject=Zarvex"));
    EXPECT_EQ(opened[1].toString(), QStringLiteral("http://localhost/software"));
    QTest::keyClick(&box, Qt::Key_Escape);
    EXPECT_FALSE(box.isVisible());
}

TEST(About, HintsOffAndNoMakerLinks)
{
    TAboutBox box(readAboutFacts(), false);
    // With empty maker details, both link labels stay hidden.
    box.setMaker(QString(), QString());
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    EXPECT_TRUE(box.EmailLabel->toolTip().isEmpty());
    EXPECT_FALSE(box.EmailLabel->isVisible());
    EXPECT_FALSE(box.WebLabel->isVisible());
    // This machine's own facts fill the box.
    EXPECT_FALSE(box.SystemValue->text().isEmpty());
    EXPECT_TRUE(box.MemoryValue->text().endsWith(QLatin1String(" MB")));
    // The swap of this machine is not set by the test, so either a percentage or "none" is
    // accepted.
    EXPECT_TRUE(box.SwapValue->text().endsWith(QLatin1String("% free")) || box.SwapValue->text() == QLatin1String("none"));
    QTest::mouseClick(box.OKButton, Qt::LeftButton);
    // The OK button accepts the dialog rather than rejecting it.
    EXPECT_EQ(box.result(), QDialog::Accepted);
}
