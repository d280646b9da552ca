// The window shown during the first scan (see readingform.h).
#include "tree/readingform.h"

#include "ui/offthread.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLocale>

namespace zx {

// Builds a dialog-style window with the label and the count side by side; setCount and setWaiting
// later change only their texts.
TReadingForm::TReadingForm(QWidget* parent) : QWidget(parent, Qt::Dialog)
{
    setObjectName(QStringLiteral("ReadingForm"));
    setWindowTitle(QStringLiteral("Initializing"));
    auto* lay = new QHBoxLayout(this);
    label_ = new QLabel(QStringLiteral("Reading directories:"), this);
    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("CountLabel"));
    count_->setMinimumWidth(90);
    count_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lay->addWidget(label_);
    lay->addWidget(count_);
    setFixedSize(300, 70);
}

void TReadingForm::setCount(qint64 directories)
{
    // The count uses the default locale's digit grouping, so 12345 may read "12,345" or "12.345".
    count_->setText(QLocale().toString(directories));
}

void TReadingForm::setWaiting(bool waiting)
{
    label_->setText(waiting ? waitingForDiskText() + QLatin1Char(':') : QStringLiteral("Reading directories:"));
    // The waiting text can be wider than the usual label, so the width follows the layout's size
    // hint but never drops below 300; the height stays 70.
    setFixedSize(qMax(300, layout()->sizeHint().width()), 70);
}

QString TReadingForm::countText() const
{
    return count_->text();
}

}  // namespace zx
