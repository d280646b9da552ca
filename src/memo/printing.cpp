// Printing of the editor's documents.
#include "memo/printing.h"

#include "memo/pagebreak.h"
#include "memo/spellworker.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QThread>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <cmath>

namespace zx::memo {

namespace {

double mmToPx(double mm, double dpi)
{
    // For example, 25 mm at 1200 dpi is 1181.1 px.
    return mm * dpi / 25.4;
}

// Marker lines out, a new page after every form feed, the form feeds out.
void prepareForPaper(QTextDocument& doc)
{
    for (QTextBlock b = doc.begin(); b.isValid();) {
        // The next block is taken before any removal, so the walk continues past a marker that has
        // been merged away.
        const QTextBlock next = b.next();
        if (b.text() == pagebreakline() && b.previous().isValid() && b.previous().text().endsWith(QChar(kPageBreak))) {
            QTextCursor c(&doc);
            // The selection starts at the paragraph end before the marker block. Removing the
            // separator and the marker text together leaves the form feed as the last character of
            // the paragraph before.
            c.setPosition(b.position() - 1);
            c.setPosition(b.position() + b.length() - 1, QTextCursor::KeepAnchor);
            c.removeSelectedText();
        }
        b = next;
    }
    int from = 0;
    for (;;) {
        // Each search starts after the last break handled, so every form feed is found once.
        QTextCursor c = doc.find(QString(QChar(kPageBreak)), from);
        if (c.isNull())
            break;
        const int p = c.selectionStart();
        c.removeSelectedText();
        const QTextBlock block = c.block();
        QTextBlock after;
        // After removing the form feed, p equals the block's end position when the form feed was
        // the paragraph's last character. The next paragraph then gets the page break; a form feed
        // inside a paragraph splits it there instead.
        if (p == block.position() + block.length() - 1) {
            after = block.next();
        } else {
            c.insertBlock();
            after = c.block();
        }
        if (after.isValid()) {
            QTextBlockFormat f;
            f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
            QTextCursor(after).mergeBlockFormat(f);
            from = after.position();
        } else {
            // A form feed at the very end has no paragraph after it; it is only removed, and the
            // search goes on from p.
            from = p;
        }
    }
}

QString startError(const QPrinter& printer)
{
    if (!printer.outputFileName().isEmpty())
        return QStringLiteral("Cannot print to the file %1.").arg(printer.outputFileName());
    return QStringLiteral("Cannot start printing on the printer %1.").arg(printer.printerName());
}

bool printsToFile(const QPrinter& printer)
{
    // PDF output, or any output file name, counts as printing to a file.
    return printer.outputFormat() == QPrinter::PdfFormat || !printer.outputFileName().isEmpty();
}

}  // namespace

std::unique_ptr<QTextDocument> printableCopy(const QTextDocument& source)
{
    // The copy is changed for paper, never the editor's document.
    std::unique_ptr<QTextDocument> doc(source.clone());
    prepareForPaper(*doc);
    return doc;
}

std::unique_ptr<QTextDocument> printableCopy(const QTextDocument& source, int from, int to)
{
    from = std::max(0, from);
    // to is capped at the last real position, leaving out the final paragraph separator.
    to = std::min(to, source.characterCount() - 1);
    // Trailing blanks and line ends stay off the paper.
    while (to > from && (source.characterAt(to - 1).unicode() <= 32
                         || source.characterAt(to - 1) == QChar::ParagraphSeparator))
        --to;
    auto doc = std::make_unique<QTextDocument>();
    doc->setDefaultFont(source.defaultFont());
    doc->setDefaultTextOption(source.defaultTextOption());
    if (to > from) {
        // QTextCursor needs a non-const document; the cursor here only reads the range for the
        // fragment.
        QTextCursor c(const_cast<QTextDocument*>(&source));
        c.setPosition(from);
        c.setPosition(to, QTextCursor::KeepAnchor);
        QTextCursor(doc.get()).insertFragment(QTextDocumentFragment(c));
    }
    prepareForPaper(*doc);
    return doc;
}

PagedDocument::PagedDocument(std::unique_ptr<QTextDocument> doc, QPaintDevice* device, QSizeF paperMm,
                             QMarginsF marginsMm)
    : doc_(std::move(doc))
{
    layOut(device, paperMm, marginsMm);
}

namespace {
// A device that gives the layout its resolution; it goes with the document.
class LayoutDevice : public QObject {
public:
    LayoutDevice(double dpi, QObject* parent) : QObject(parent), image(1, 1, QImage::Format_RGB32)
    {
        // Dots per metre carry the dpi to the layout. For example, 300 dpi gives 11811.
        const int dotsPerMeter = qRound(dpi / 0.0254);
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
    }
    QImage image;
};
}  // namespace

PagedDocument::PagedDocument(std::unique_ptr<QTextDocument> doc, double dpi, QSizeF paperMm, QMarginsF marginsMm)
    : doc_(std::move(doc))
{
    // The device is a child of the document, so it is deleted with it and moves with it between
    // threads.
    auto* device = new LayoutDevice(dpi, doc_.get());
    layOut(&device->image, paperMm, marginsMm);
    doc_->pageCount();   // the whole layout, here and now
}

void PagedDocument::moveToThread(QThread* thread)
{
    // The layout device, as the document's child, moves along with it.
    doc_->moveToThread(thread);
}

PagedDocument::~PagedDocument()
{
    // A document that belongs to another thread is deleted there.
    if (doc_ && doc_->thread() != QThread::currentThread())
        doc_.release()->deleteLater();
}

void PagedDocument::layOut(QPaintDevice* device, QSizeF paperMm, QMarginsF marginsMm)
{
    // All page measures are in this device's pixels.
    dpi_ = device->logicalDpiY();
    paper_ = QSizeF(mmToPx(paperMm.width(), dpi_), mmToPx(paperMm.height(), dpi_));
    const double left = mmToPx(marginsMm.left(), dpi_), top = mmToPx(marginsMm.top(), dpi_);
    const double right = mmToPx(marginsMm.right(), dpi_), bottom = mmToPx(marginsMm.bottom(), dpi_);
    // Whole pixels, so that page after page starts exactly where the one
    // before it ends.
    body_ = QRectF(left, top, std::max(1.0, std::floor(paper_.width() - left - right)),
                   std::max(1.0, std::floor(paper_.height() - top - bottom)));
    doc_->documentLayout()->setPaintDevice(device);
    // With no document margin, text starts at the body's corner. The page size splits the layout
    // into pages exactly one body high.
    doc_->setDocumentMargin(0);
    doc_->setPageSize(body_.size());
}

int PagedDocument::pageCount() const
{
    // An empty document still gives one page.
    return std::max(1, doc_->pageCount());
}

void PagedDocument::paintPage(QPainter& p, int page, bool pageNumber) const
{
    p.save();
    p.translate(body_.topLeft());
    // Page n is the band of the paginated layout from n × body height downward. For example, page
    // 2 of a 7559 px body starts at 15118.
    const QRectF view(0, page * body_.height(), body_.width(), body_.height());
    p.setClipRect(QRectF(QPointF(0, 0), body_.size()), Qt::IntersectClip);
    // Moving the painter up by the band's top brings that band into the clipped body rectangle.
    p.translate(0, -view.top());
    QAbstractTextDocumentLayout::PaintContext ctx;
    // Lines that only touch the page's top or bottom edge belong to the pages
    // before and after it; drawn here, they would be clipped out of sight but
    // still be text of this page in a PDF.
    ctx.clip = view.adjusted(0, 0.5, 0, -0.5);
    ctx.palette.setColor(QPalette::Text, Qt::black);
    doc_->documentLayout()->draw(&p, ctx);
    p.restore();
    // The page number is painted after restore, so it uses paper coordinates outside the body
    // clip.
    if (pageNumber)
        paintPageNumber(p, page + 1, paper_, dpi_);
}

void paintPageNumber(QPainter& p, int number, QSizeF paper, double dpi)
{
    p.save();
    QFont f(QStringLiteral("Sans Serif"));
    // An 8 point font in device pixels. For example, 1200 dpi gives 133 px, with at least 1 px.
    f.setPixelSize(std::max(1, qRound(8.0 * dpi / 72.0)));
    p.setFont(f);
    p.setPen(Qt::black);
    // The number's box ends 10 mm from the right edge and starts 10 mm above the bottom edge,
    // aligned to its right and top.
    const double right = paper.width() - mmToPx(10, dpi);
    const double top = paper.height() - mmToPx(10, dpi);
    p.drawText(QRectF(0, top, right, paper.height() - top), Qt::AlignRight | Qt::AlignTop,
               QStringLiteral("Page %1").arg(number));
    p.restore();
}

bool printPages(std::unique_ptr<QTextDocument> doc, QPrinter& printer, const PrintJob& job, QString* error,
                const std::function<bool(int, int)>& progress)
{
    const int copies = std::max(1, job.copies);
    const int savedCopies = printer.copyCount();
    const bool savedFullPage = printer.fullPage();
    // Copies are made here page by page, so the printer's own copy count is set to 1 and restored
    // afterwards.
    printer.setCopyCount(1);
    printer.setDocName(job.title);
    // Margins are measured from the paper's edge.
    printer.setFullPage(true);
    const QSizeF paperMm = printer.pageLayout().fullRect(QPageLayout::Millimeter).size();
    // The document is laid out on the printer itself, so its pixels are the printer's device
    // pixels.
    PagedDocument pages(std::move(doc), &printer, paperMm, job.marginsMm);
    const int n = pages.pageCount();
    // A system printer gets a job per copy; a file holds every copy.
    const bool toFile = printsToFile(printer);
    // For example, 3 copies of a 2-page text give three jobs of 2 pages on a printer, or one job
    // of 6 pages to a file; total is 6 either way.
    const int jobs = toFile ? 1 : copies;
    const int copiesPerJob = toFile ? copies : 1;
    const int total = n * copies;
    int done = 0;
    bool ok = true;
    for (int j = 0; j < jobs && ok; ++j) {
        QPainter painter;
        if (!painter.begin(&printer)) {
            if (error)
                *error = startError(printer);
            ok = false;
            break;
        }
        for (int c = 0; c < copiesPerJob && ok; ++c) {
            for (int i = 0; i < n; ++i) {
                // Every page but the first of a job starts with newPage; the first page is the one
                // begin() opened.
                if ((c > 0 || i > 0) && !printer.newPage()) {
                    if (error)
                        *error = QStringLiteral("The printer stopped.");
                    ok = false;
                    break;
                }
                pages.paintPage(painter, i, job.pageNumbers);
                ++done;
                // A progress callback that returns false aborts the job and stops the loops.
                if (progress && !progress(done, total)) {
                    printer.abort();
                    ok = false;
                    break;
                }
            }
        }
        // A failed end is reported only when nothing failed before it, so an earlier message is
        // kept.
        if (painter.isActive() && !painter.end() && ok) {
            if (error)
                *error = startError(printer);
            ok = false;
        }
    }
    // Every path, failures included, leaves the loop to this point, so the printer's copy count
    // and full-page setting come back.
    printer.setCopyCount(savedCopies);
    printer.setFullPage(savedFullPage);
    return ok;
}

bool printLaidOutPages(const PagedDocument& pages, QPrinter& printer, const QString& title, bool pageNumbers,
                       QString* error, const std::function<bool(int, int)>& progress)
{
    const bool savedFullPage = printer.fullPage();
    printer.setDocName(title);
    printer.setFullPage(true);
    QPainter painter;
    if (!painter.begin(&printer)) {
        printer.setFullPage(savedFullPage);
        if (error)
            *error = startError(printer);
        return false;
    }
    // The pages may have been laid out at another resolution. One scale, the smaller of the two
    // ratios, fits the laid-out paper onto the printer's paper without distorting it.
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    // For example, A4 laid out at 96 dpi is about 794 px wide; on a 1200 dpi paper of 9921 px the
    // scale is about 12.5.
    const double scale = std::min(paper.width() / pages.paperSize().width(), paper.height() / pages.paperSize().height());
    const int n = pages.pageCount();
    bool ok = true;
    for (int i = 0; i < n; ++i) {
        if (i > 0 && !printer.newPage()) {
            if (error)
                *error = QStringLiteral("The printer stopped.");
            ok = false;
            break;
        }
        painter.save();
        painter.scale(scale, scale);
        pages.paintPage(painter, i, pageNumbers);
        painter.restore();
        if (progress && !progress(i + 1, n)) {
            printer.abort();
            ok = false;
            break;
        }
    }
    if (painter.isActive())
        painter.end();
    printer.setFullPage(savedFullPage);
    return ok;
}

QPrinter& sharedPrinter()
{
    // Built once on first use and kept for the program's run, so page setup and print options
    // chosen earlier apply to later prints.
    static QPrinter* printer = [] {
        auto* p = new QPrinter(QPrinter::HighResolution);
        p->setPageSize(QPageSize(QPageSize::A4));
        p->setPageMargins(QMarginsF(25, 25, 25, 25), QPageLayout::Millimeter);
        return p;
    }();
    return *printer;
}

PrintDialogs& printDialogs()
{
    static PrintDialogs dialogs{
        [](QPrinter& printer, QWidget* parent, bool selection) {
            QPrintDialog d(&printer, parent);
            // With a selection, the dialog offers printing it but starts on all pages;
            // printDocument reads the range the user chose.
            d.setOption(QAbstractPrintDialog::PrintSelection, selection);
            if (selection)
                d.setPrintRange(QAbstractPrintDialog::AllPages);
            return d.exec() == QDialog::Accepted;
        },
        [](QPrinter& printer, QWidget* parent) {
            QPageSetupDialog d(&printer, parent);
            return d.exec() == QDialog::Accepted;
        },
    };
    return dialogs;
}

void pageSetup(QWidget* parent)
{
    // The accepted settings stay in the shared printer; the dialog's result is not needed here.
    printDialogs().pageSetup(sharedPrinter(), parent);
}

void printOptions(QWidget* parent, bool hasSelection)
{
    printDialogs().print(sharedPrinter(), parent, hasSelection);
}

void printDocument(QTextEdit* edit, const QString& docname, UserInterface& ui)
{
    // Printing runs event processing from its progress callback. The static flag keeps a second
    // print from starting inside a running one.
    static bool printing = false;
    if (!edit || printing)
        return;
    QPrinter& printer = sharedPrinter();
    const QTextCursor sel = edit->textCursor();
    const bool hasSelection = sel.hasSelection();
    if (!printDialogs().print(printer, edit->window(), hasSelection) || !edit)
        return;
    PrintJob job;
    std::unique_ptr<QTextDocument> doc;
    // Only a selection the user also chose to print is copied; otherwise the whole document is
    // printed.
    if (hasSelection && printer.printRange() == QPrinter::Selection) {
        doc = printableCopy(*edit->document(), sel.selectionStart(), sel.selectionEnd());
        job.title = QStringLiteral("noname selection");
        // The selection is printed with 25.4 mm left and right and 38.1 mm top and bottom margins;
        // the whole document uses the job's own margins.
        job.marginsMm = QMarginsF(25.4, 38.1, 25.4, 38.1);
    } else {
        doc = printableCopy(*edit->document());
        job.title = QFileInfo(docname).completeBaseName();
    }
    // The dialog's copy count becomes the job's; printPages then sets the printer's count to 1
    // while it prints.
    job.copies = printer.copyCount();
    printing = true;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    // The callback keeps the window painting between pages but leaves out user input, and never
    // cancels.
    const bool ok = printPages(std::move(doc), printer, job, &error, [](int, int) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return true;
    });
    QGuiApplication::restoreOverrideCursor();
    printing = false;
    // A run that stops without a message, such as an abort by the progress callback, shows
    // nothing.
    if (!ok && !error.isEmpty())
        ui.message(error, MsgKind::Error, QStringLiteral("Print"));
}

}  // namespace zx::memo
