// The progress window of transfers and deletions (see copyprogress.h).
#include "fileops/copyprogress.h"

#include "ui/userinterface.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace zx {

namespace {
// Sizes the widget to its layout first, so the width and height used for centring are current;
// with no primary screen the widget stays where it is.
void centreOnScreen(QWidget* w)
{
    w->adjustSize();
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect r = s->availableGeometry();
        w->move(r.center() - QPoint(w->width() / 2, w->height() / 2));
    }
}
}  // namespace

// The title bar has no close button, so the Cancel button is the way to end the work from this
// window.
TCopyProgressForm::TCopyProgressForm(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setWindowTitle(QStringLiteral("Copying"));
    auto* lay = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    captionLabel_ = new QLabel(QStringLiteral("Copying:"), this);
    fileLabel = new QLabel(this);
    // Plain text, so a file name that looks like markup is shown as it is.
    fileLabel->setTextFormat(Qt::PlainText);
    fileLabel->setMinimumWidth(300);
    top->addWidget(captionLabel_);
    top->addWidget(fileLabel, 1);
    lay->addLayout(top);
    FileProgress = new QProgressBar(this);
    FileProgress->setTextVisible(false);
    lay->addWidget(FileProgress);
    lay->addWidget(new QLabel(QStringLiteral("Total progress"), this));
    TotalProgress = new QProgressBar(this);
    TotalProgress->setTextVisible(false);
    lay->addWidget(TotalProgress);
    auto* rates = new QHBoxLayout;
    readratelabel = new QLabel(this);
    writeratelabel = new QLabel(this);
    writeratelabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    rates->addWidget(readratelabel);
    rates->addWidget(writeratelabel);
    lay->addLayout(rates);
    cancelButton = new QPushButton(QStringLiteral("&Cancel"), this);
    lay->addWidget(cancelButton, 0, Qt::AlignHCenter);
    connect(cancelButton, &QPushButton::clicked, this, &TCopyProgressForm::cancelClicked);

    // Polls every 250 ms; showTop starts the timer and hideProgress stops it.
    timer_ = new QTimer(this);
    timer_->setInterval(250);
    connect(timer_, &QTimer::timeout, this, &TCopyProgressForm::poll);

    // A window of its own with no parent, deleted later when this form is destroyed.
    prepCopyForm = new QWidget(nullptr, Qt::Dialog | Qt::FramelessWindowHint);
    auto* pl = new QVBoxLayout(prepCopyForm);
    pl->addWidget(new QLabel(QStringLiteral("Preparing to copy files"), prepCopyForm));
    connect(this, &QObject::destroyed, prepCopyForm, &QObject::deleteLater);
}

// Keeps a stack of (state, ui) pairs: a state already on it is taken out and pushed again on top,
// so each state appears at most once and the newest is the one displayed.
void TCopyProgressForm::showProgress(ProgressState* state, UserInterface* ui)
{
    for (qsizetype i = 0; i < shown_.size(); ++i)
        if (shown_[i].first == state)
            shown_.removeAt(i--);
    shown_.append({state, ui});
    showTop();
}

void TCopyProgressForm::showTop()
{
    // Needs shown_ to be non-empty; both callers add to it or check it first.
    state_ = shown_.last().first;
    ui_ = shown_.last().second;
    ProgressState* state = state_;
    const QString caption = state && !state->caption().isEmpty() ? state->caption() : QStringLiteral("Copying");
    setWindowTitle(caption);
    captionLabel_->setText(caption + QLatin1Char(':'));
    // The bars show only when the caption is exactly "Copying"; a caption such as "Deleting"
    // leaves just the name and the rate labels.
    const bool copying = caption == QLatin1String("Copying");
    FileProgress->setVisible(copying);
    TotalProgress->setVisible(copying);
    readratelabel->clear();
    writeratelabel->clear();
    poll();
    // Centres only when hidden, so a window the user has moved stays put when another state comes
    // on top.
    if (!isVisible())
        centreOnScreen(this);
    show();
    raise();
    timer_->start();
}

void TCopyProgressForm::hideProgress()
{
    shown_.clear();
    state_ = nullptr;
    timer_->stop();
    hide();
}

// Drops the state; with none left the window hides, otherwise it redraws only if the top state
// changed or the window was hidden.
void TCopyProgressForm::endProgress(ProgressState* state)
{
    for (qsizetype i = 0; i < shown_.size(); ++i)
        if (shown_[i].first == state)
            shown_.removeAt(i--);
    if (shown_.isEmpty()) {
        hideProgress();
        return;
    }
    if (state_ != shown_.last().first || !isVisible())
        showTop();
}

void TCopyProgressForm::showPreparing(bool shown)
{
    if (shown) {
        centreOnScreen(prepCopyForm);
        prepCopyForm->show();
    } else {
        prepCopyForm->hide();
    }
}

void TCopyProgressForm::poll()
{
    // Nothing is updated while no state is shown, for example after hideProgress.
    if (!state_)
        return;
    ++pollCount;
    const QString name = state_->fileName();
    // A path shows only its last part, so "/a/b/c.txt" becomes "c.txt".
    fileLabel->setText(name.contains(QLatin1Char('/')) ? QFileInfo(name).fileName() : name);
    // The bars count KiB; both run to twice the bytes (read and write).
    const auto kib = [](qint64 v) { return int(std::min<qint64>(v / 1024, INT_MAX)); };
    // The maximum is at least 1, because a 0 to 0 range makes QProgressBar show a busy indicator;
    // for example, a fileTotal of 2,000,000 bytes gives a range of 0 to 1953.
    FileProgress->setRange(0, std::max(1, kib(state_->fileTotal)));
    FileProgress->setValue(std::min(FileProgress->maximum(), kib(state_->fileDone)));
    TotalProgress->setRange(0, std::max(1, kib(state_->totalTotal)));
    TotalProgress->setValue(std::min(TotalProgress->maximum(), kib(state_->totalDone)));
    // A negative rate clears its label instead of showing a number.
    const int r = state_->readRate, w = state_->writeRate;
    if (r >= 0)
        readratelabel->setText(QStringLiteral("Read: ") + QString::number(r) + QStringLiteral(" mb/s"));
    else
        readratelabel->clear();
    if (w >= 0)
        writeratelabel->setText(QStringLiteral("Write: ") + QString::number(w) + QStringLiteral(" mb/s"));
    else
        writeratelabel->clear();
}

void TCopyProgressForm::cancelClicked()
{
    // Does nothing while no state or no user interface is set.
    if (!state_ || !ui_)
        return;
    ProgressState* state = state_;
    // The worker waits while the question is up, so no other question
    // appears over it.
    state->pause();
    // The question names the work: "copying", "deleting".
    const QString caption = state->caption().isEmpty() ? QStringLiteral("Copying") : state->caption();
    const bool yes = ui_->confirm(QStringLiteral("Confirm"),
                                  QStringLiteral("Are you sure you want to cancel ") + caption.toLower() +
                                      QLatin1Char('?'),
                                  QString());
    // On Yes the state is cancelled and taken off the stack at once; on No the work simply goes
    // on, since resume is called either way.
    if (yes) {
        state->cancel();
        endProgress(state);
    }
    state->resume();
}

}  // namespace zx
