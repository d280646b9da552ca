// The About window: picture, name, version, the maker's links and the computer's facts.
#include "config/aboutbox.h"

#include "config/configlogic.h"
#include "platform/sysinfo.h"

#include <QDesktopServices>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#ifndef ZX_MAKER_EMAIL
// When the build does not define ZX_MAKER_EMAIL the address is empty, and setMaker then hides the
// e-mail link and eventFilter ignores clicks on it.
#define ZX_MAKER_EMAIL ""
#endif
#ifndef ZX_MAKER_WEBPAGE
// The web page falls back to empty in the same way, which hides the web link.
#define ZX_MAKER_WEBPAGE ""
#endif

namespace zx::config {

// Gathers the system name and the memory figures from the platform layer; the three byte counts
// only mean something when memoryKnown is true, and the constructor shows "unknown" otherwise.
AboutFacts readAboutFacts()
{
    AboutFacts f;
    f.systemName = platform::systemName();
    const platform::MemoryFacts m = platform::readMemoryFacts();
    f.memoryKnown = m.known;
    f.physicalBytes = m.physicalBytes;
    f.swapTotalBytes = m.swapTotalBytes;
    f.swapFreeBytes = m.swapFreeBytes;
    return f;
}

QString makerEmail() { return QStringLiteral(ZX_MAKER_EMAIL); }
QString makerWebPage() { return QStringLiteral(ZX_MAKER_WEBPAGE); }

QUrl mailUrl(const QString& address)
{
    // The address is put into the URL as given, followed by a fixed subject query.
    return QUrl(QStringLiteral("mailto:") + address + QStringLiteral("?subject=Zarvex"));
}

QPixmap programPicture(int size)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Every coordinate below is in a 64 by 64 box, and this scale maps it to the requested size;
    // for example, size 32 halves each rectangle and size 128 doubles it.
    p.scale(size / 64.0, size / 64.0);
    // Three panels side by side on a dark frame, the middle one highlighted.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x26, 0x2e, 0x3d));
    p.drawRoundedRect(QRectF(2, 6, 60, 52), 7, 7);
    const QColor panel(0x10, 0x14, 0x1c);
    for (int i = 0; i < 3; ++i) {
        p.setBrush(panel);
        // Panel left edges step by 17.5 (7, 24.5, 42), so three 15-wide panels leave a 2.5 gap
        // between them.
        p.drawRect(QRectF(7 + i * 17.5, 12, 15, 40));
    }
    p.setBrush(QColor(0xcc, 0x2a, 0x02));
    p.drawRect(QRectF(24.5, 24, 15, 5));
    const QColor lines[3] = {QColor(0xd1, 0x5a, 0xc8), QColor(0x02, 0xc6, 0x1f), QColor(0x0a, 0x9c, 0xcd)};
    for (int i = 0; i < 3; ++i)
        for (int r = 0; r < 5; ++r) {
            // The middle panel's third line is left out.
            if (i == 1 && r == 2)
                continue;
            // (i + r) % 3 shifts the colour by one per column and per row, so no two neighbouring
            // lines share a colour.
            p.setBrush(lines[(i + r) % 3]);
            // Even rows are 10 wide and odd rows are 7 wide; the lines start 7 apart vertically
            // from y = 15 and are 2.5 high.
            p.drawRect(QRectF(9 + i * 17.5, 15 + r * 7, 10 - (r % 2) * 3, 2.5));
        }
    return pm;
}

TAboutBox::TAboutBox(const AboutFacts& facts, bool hints, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About"));
    // eventFilter sends every link click through this function, so replacing it changes what a
    // click does without touching the labels.
    openUrl = [](const QUrl& u) { return QDesktopServices::openUrl(u); };

    auto* picture = new QLabel(this);
    picture->setPixmap(programPicture(64));
    auto* name = new QLabel(QStringLiteral("Zarvex"), this);
    name->setObjectName(QStringLiteral("ProductName"));
    QFont nf = name->font();
    nf.setPointSize(nf.pointSize() + 8);
    nf.setBold(true);
    name->setFont(nf);
    VersionLabel = new QLabel(QStringLiteral("v7.0"), this);
    VersionLabel->setObjectName(QStringLiteral("Version"));

    // Each link is an underlined label in the palette's link colour with a pointing cursor; the
    // dialog filters its events, and eventFilter turns a left click on it into openUrl.
    auto link = [this](const QString& objectName, const QString& hint) {
        auto* l = new QLabel(this);
        l->setObjectName(objectName);
        QFont f = l->font();
        f.setUnderline(true);
        l->setFont(f);
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, pal.color(QPalette::Link));
        l->setPalette(pal);
        l->setCursor(Qt::PointingHandCursor);
        l->setToolTip(hint);
        l->installEventFilter(this);
        return l;
    };
    EmailLabel = link(QStringLiteral("EmailLabel"), QStringLiteral("Send me email"));
    WebLabel = link(QStringLiteral("WebLabel"), QStringLiteral("Go to my software page on the Web"));
    // With hints off, the links carry no tooltip at all.
    if (!hints) {
        EmailLabel->setToolTip(QString());
        WebLabel->setToolTip(QString());
    }

    auto* box = new QFrame(this);
    box->setFrameShape(QFrame::StyledPanel);
    box->setFrameShadow(QFrame::Sunken);
    auto* grid = new QGridLayout(box);
    auto value = [box](const QString& objectName, const QString& text) {
        auto* l = new QLabel(text, box);
        l->setObjectName(objectName);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };
    SystemValue = value(QStringLiteral("SystemValue"), facts.systemName);
    // Both memory lines depend on memoryKnown; when it is false they read "unknown" instead of
    // formatting zero counts.
    MemoryValue = value(QStringLiteral("MemoryValue"),
                        facts.memoryKnown ? physicalMemoryText(facts.physicalBytes) : QStringLiteral("unknown"));
    SwapValue = value(QStringLiteral("SwapValue"), facts.memoryKnown
                                                       ? swapText(facts.swapTotalBytes, facts.swapFreeBytes)
                                                       : QStringLiteral("unknown"));
    grid->addWidget(new QLabel(QStringLiteral("Operating system:"), box), 0, 0);
    grid->addWidget(SystemValue, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Physical memory:"), box), 1, 0);
    grid->addWidget(MemoryValue, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Swap space:"), box), 2, 0);
    grid->addWidget(SwapValue, 2, 1);
    grid->setColumnStretch(1, 1);

    OKButton = new QPushButton(QStringLiteral("&OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    auto* head = new QHBoxLayout;
    head->addWidget(picture, 0, Qt::AlignTop);
    auto* names = new QVBoxLayout;
    names->addWidget(name);
    names->addWidget(VersionLabel);
    names->addWidget(EmailLabel);
    names->addWidget(WebLabel);
    head->addLayout(names, 1);
    auto* v = new QVBoxLayout(this);
    v->addLayout(head);
    v->addWidget(box);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKButton);
    buttons->addStretch(1);
    v->addLayout(buttons);
    // This comes after the labels exist because setMaker writes their text and hides a link whose
    // value is empty.
    setMaker(makerEmail(), makerWebPage());
    setMinimumWidth(380);
}

// Stores the strings that eventFilter later opens, so the visible text and the clicked target
// always match; an empty value hides its label.
void TAboutBox::setMaker(const QString& email, const QString& webPage)
{
    email_ = email;
    web_ = webPage;
    EmailLabel->setText(email);
    EmailLabel->setVisible(!email.isEmpty());
    WebLabel->setText(webPage);
    WebLabel->setVisible(!webPage.isEmpty());
}

void TAboutBox::showEvent(QShowEvent* e)
{
    // The base class runs first, so width() and height() already hold the laid-out size used for
    // centring.
    QDialog::showEvent(e);
    // Centred on the screen, not on the main window.
    if (const QScreen* s = screen()) {
        const QRect g = s->availableGeometry();
        // Centres within the screen's available area; for example, a 400-wide dialog on a
        // 1920-wide area at x 0 goes to x 760.
        move(g.x() + (g.width() - width()) / 2, g.y() + (g.height() - height()) / 2);
    }
}

bool TAboutBox::eventFilter(QObject* o, QEvent* e)
{
    // Only a left-button release opens a link; a press or another button falls through to the base
    // filter.
    if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
        if (o == EmailLabel && !email_.isEmpty()) {
            openUrl(mailUrl(email_));
            return true;
        }
        if (o == WebLabel && !web_.isEmpty()) {
            // fromUserInput lets a page stored without a scheme still become an openable URL.
            openUrl(QUrl::fromUserInput(web_));
            return true;
        }
    }
    // Returning true above consumes the click; everything else goes through unchanged.
    return QDialog::eventFilter(o, e);
}

}  // namespace zx::config
