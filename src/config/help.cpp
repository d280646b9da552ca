// The help window over the help pages compiled into the program.
#include "config/help.h"

#include <QApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QShortcut>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

namespace zx::config {

namespace {
// Held through QPointer, so it turns null once the window is deleted on close, and showHelp then
// builds a new one.
QPointer<THelpViewer> g_help;
}

// Any number not listed, kHelpContents (0) included, falls to the default and gives the index
// page.
QUrl helpTopicUrl(int topic)
{
    switch (topic) {
    case kHelpTree: return QUrl(QStringLiteral("qrc:/help/tree.html"));
    case kHelpConfig: return QUrl(QStringLiteral("qrc:/help/config.html"));
    case kHelpFind: return QUrl(QStringLiteral("qrc:/help/find.html"));
    default: return QUrl(QStringLiteral("qrc:/help/index.html"));
    }
}

THelpViewer::THelpViewer(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("HelpViewer"));
    setWindowTitle(QStringLiteral("Zarvex Help"));
    browser = new QTextBrowser(this);
    browser->setObjectName(QStringLiteral("HelpBrowser"));
    browser->setOpenLinks(true);
    browser->setOpenExternalLinks(false);
    // Links outside the help pages go to the desktop's handler.
    connect(browser, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        // Only links that are neither help pages nor relative go to the desktop; the browser is
        // then set back to the page it was showing.
        if (url.scheme() != QLatin1String("qrc") && !url.isRelative()) {
            QDesktopServices::openUrl(url);
            browser->setSource(browser->source());
        }
    });
    connect(browser, &QTextBrowser::sourceChanged, this,
            [this] { setWindowTitle(QStringLiteral("Zarvex Help - ") + pageTitle()); });
    // The history changes after the page does: the buttons follow the history.
    connect(browser, &QTextBrowser::historyChanged, this, [this] {
        BackButton->setEnabled(browser->isBackwardAvailable());
        ForwardButton->setEnabled(browser->isForwardAvailable());
    });

    ContentsButton = new QPushButton(QStringLiteral("&Contents"), this);
    BackButton = new QPushButton(QStringLiteral("&Back"), this);
    ForwardButton = new QPushButton(QStringLiteral("&Forward"), this);
    CloseButton = new QPushButton(QStringLiteral("C&lose"), this);
    // The buttons never become default, so Enter pressed in the help window does not press one.
    for (QPushButton* b : {ContentsButton, BackButton, ForwardButton, CloseButton})
        b->setAutoDefault(false);
    connect(ContentsButton, &QPushButton::clicked, this, [this] { showTopic(kHelpContents); });
    connect(BackButton, &QPushButton::clicked, browser, &QTextBrowser::backward);
    connect(ForwardButton, &QPushButton::clicked, browser, &QTextBrowser::forward);
    connect(CloseButton, &QPushButton::clicked, this, &QWidget::close);
    // A plain widget has no Escape handling of its own, so a shortcut closes it.
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(esc, &QShortcut::activated, this, &QWidget::close);

    auto* row = new QHBoxLayout;
    row->addWidget(ContentsButton);
    row->addWidget(BackButton);
    row->addWidget(ForwardButton);
    row->addStretch(1);
    row->addWidget(CloseButton);
    auto* v = new QVBoxLayout(this);
    v->addLayout(row);
    v->addWidget(browser, 1);
    resize(720, 560);
}

void THelpViewer::showTopic(int topic)
{
    browser->setSource(helpTopicUrl(topic));
}

QUrl THelpViewer::currentPage() const
{
    return browser->source();
}

QString THelpViewer::pageTitle() const
{
    return browser->documentTitle();
}

THelpViewer* helpWindow()
{
    return g_help;
}

namespace {

// Keeps the help window usable beside a modal window: while one is open the
// help window is that window's own (a modal window blocks every window but
// its own); when it closes, the help window goes back to standing alone.
class HelpKeeper : public QObject {
public:
    explicit HelpKeeper(QObject* parent) : QObject(parent) {}
    void placeUnder(QWidget* modal)
    {
        // A null modal means the help window stands alone; nothing is done when it already sits
        // under that window.
        if (!g_help || g_help->parentWidget() == modal)
            return;
        // Only the current owner is watched, so a former owner's later hide or close cannot move
        // the help window.
        if (QWidget* old = g_help->parentWidget())
            old->removeEventFilter(this);
        reparent(modal);
        if (modal)
            modal->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        // This filter is also installed on the help window itself, so its own close arrives here.
        // Activation waits for the event loop so that it runs after the close has finished; the
        // QPointer drops the call if the owner was deleted meanwhile.
        if (e->type() == QEvent::Close && o == g_help && g_help->parentWidget()) {
            // The window help was opened from takes the keys back.
            QPointer<QWidget> owner = g_help->parentWidget()->window();
            QTimer::singleShot(0, owner, [owner] {
                if (owner && owner->isVisible())
                    owner->activateWindow();
            });
            return false;
        }
        // The owner hiding or closing moves help to the next modal window. While the owner is
        // hiding it may still be reported as the active modal window, in which case help stands
        // alone instead.
        if ((e->type() == QEvent::Hide || e->type() == QEvent::Close) && g_help && o == g_help->parentWidget() &&
            static_cast<QWidget*>(o)->isWindow()) {
            o->removeEventFilter(this);
            // The next modal window down, if any, else none.
            QWidget* next = QApplication::activeModalWidget();
            reparent(next == o ? nullptr : next);
            if (g_help && g_help->parentWidget())
                g_help->parentWidget()->installEventFilter(this);
        }
        return false;
    }

private:
    // Changing the parent hides a widget, so visibility and geometry are saved first and restored
    // afterwards, leaving the window in place and on screen.
    static void reparent(QWidget* parent)
    {
        const bool shown = g_help->isVisible();
        const QRect where = g_help->geometry();
        g_help->setParent(parent, Qt::Window);
        g_help->setGeometry(where);
        if (shown)
            g_help->show();
    }
};

// Made on first use with the application as parent, so it lives as long as the application does.
HelpKeeper* keeper()
{
    static QPointer<HelpKeeper> k;
    if (!k)
        k = new HelpKeeper(QCoreApplication::instance());
    return k;
}

}  // namespace

void showHelp(int topic)
{
    // Built once; after a close deletes it, the next call builds a fresh window and filter.
    if (!g_help) {
        g_help = new THelpViewer;
        g_help->setAttribute(Qt::WA_DeleteOnClose);
        // An open help window never keeps the program running.
        g_help->setAttribute(Qt::WA_QuitOnClose, false);
        // Closing before quit deletes the window along with the application.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, g_help, &QWidget::close);
        g_help->installEventFilter(keeper());
    }
    // Each call moves help under whatever modal window is open now, so it can still be used beside
    // that window.
    keeper()->placeUnder(QApplication::activeModalWidget());
    g_help->showTopic(topic);
    g_help->show();
    g_help->raise();
    g_help->activateWindow();
}

}  // namespace zx::config
