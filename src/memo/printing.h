#pragma once
// The editor's printing: a document as it goes to paper (page breaks at form
// feeds, the on-screen page-break marker lines left out), laid out on pages
// of one paper, the printer that all printing commands share, and the File
// menu's "Page setup", "Print options" and "&Print".
//
// Printing works on a copy of the editor's document, so the document itself,
// its undo history and its modified state are never touched. Everything here
// runs on the user-interface thread; printing lets window messages run
// between pages.

#include "ui/userinterface.h"

#include <QMarginsF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <functional>
#include <memory>

class QPainter;
class QThread;
class QPaintDevice;
class QPrinter;
class QTextDocument;
class QTextEdit;
class QWidget;

namespace zx::memo {

// A copy of source as it is printed: marker lines after a form feed removed,
// the text after each form feed starting a new page, the form feeds left out.
std::unique_ptr<QTextDocument> printableCopy(const QTextDocument& source);
// The same for the characters from..to of source (a selection), without the
// blanks and line ends at its end.
std::unique_ptr<QTextDocument> printableCopy(const QTextDocument& source, int from, int to);

// A document laid out on pages: `doc` (a printable copy, taken over) is laid
// out for `device` (whose resolution gives the fonts their size) on paper of
// paperMm millimetres with the text inside `marginsMm` from the paper's edge.
class PagedDocument {
public:
    PagedDocument(std::unique_ptr<QTextDocument> doc, QPaintDevice* device, QSizeF paperMm, QMarginsF marginsMm);
    // Laid out at `dpi` on a device of its own, all pages at once; this may
    // run on any thread that the document belongs to.
    PagedDocument(std::unique_ptr<QTextDocument> doc, double dpi, QSizeF paperMm, QMarginsF marginsMm);
    ~PagedDocument();

    // Hands the document over to another thread (call on the thread it
    // belongs to).
    void moveToThread(QThread* thread);

    int pageCount() const;
    // Paper size in the device's pixels.
    QSizeF paperSize() const { return paper_; }
    double dpi() const { return dpi_; }
    // Paints page `page` (from 0) with the paper's top left corner at the
    // painter's origin, in device pixels; "Page N" at the foot when asked.
    void paintPage(QPainter& p, int page, bool pageNumber) const;

private:
    void layOut(QPaintDevice* device, QSizeF paperMm, QMarginsF marginsMm);

    std::unique_ptr<QTextDocument> doc_;
    QSizeF paper_;
    QRectF body_;
    double dpi_ = 0;
};

// Paints "Page N" as the preview puts it: 8-point type ending 10 mm from the
// paper's right edge, its top 10 mm above the bottom edge.
void paintPageNumber(QPainter& p, int number, QSizeF paper, double dpi);

// One print job.
struct PrintJob {
    QString title;
    QMarginsF marginsMm{25.4, 25.4, 25.4, 25.4};
    int copies = 1;
    bool pageNumbers = false;
};

// Prints doc (a printable copy) on the printer, laid out for its paper.
// A system printer gets one job per copy; a PDF file gets all copies one
// after the other. progress(done, total) may return false to stop. On
// failure returns false with a reason.
bool printPages(std::unique_ptr<QTextDocument> doc, QPrinter& printer, const PrintJob& job, QString* error,
                const std::function<bool(int, int)>& progress = {});

// Prints already laid-out pages as one job, each scaled onto the printer's paper.
bool printLaidOutPages(const PagedDocument& pages, QPrinter& printer, const QString& title, bool pageNumbers,
                       QString* error, const std::function<bool(int, int)>& progress = {});

// The printer all printing commands share: its choice, paper, orientation
// and copies. A4 with 25 mm margins until the user chooses otherwise.
QPrinter& sharedPrinter();

// The system's dialogs, replaceable for tests. printDialog gets whether the
// selection may be chosen; both return true on OK.
struct PrintDialogs {
    std::function<bool(QPrinter&, QWidget*, bool selection)> print;
    std::function<bool(QPrinter&, QWidget*)> pageSetup;
};
PrintDialogs& printDialogs();

// File menu, "Page setup": the page setup dialog on the shared printer.
void pageSetup(QWidget* parent);
// File menu, "Print options": the print dialog, for its printer settings only.
void printOptions(QWidget* parent, bool hasSelection);
// File menu, "&Print": the print dialog, then the selection (job
// "noname selection") or the whole document (a job per copy, named after
// docname without its extension, 1-inch margins).
void printDocument(QTextEdit* edit, const QString& docname, UserInterface& ui);

}  // namespace zx::memo
