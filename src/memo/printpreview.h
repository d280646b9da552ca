#pragma once
// The editor's print preview window (Tprintpreviewform): the document laid
// out on paper-shaped pages with zoom, page thumbnails, page numbers ("Pg #'s")
// and printing from there.
//
// The document is laid out once per page setup; a page is drawn only when it
// comes into view (pages and thumbnails alike), so a document of hundreds of
// pages opens and scrolls without delay.

#include "ui/userinterface.h"

#include <QAbstractListModel>
#include <QAbstractScrollArea>
#include <QDialog>
#include <QHash>
#include <QPixmap>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QListView;
class QPrinter;
class QPushButton;
class QSplitter;
class QTextDocument;
class QTextEdit;
class QThreadPool;

namespace zx::memo {

class PagedDocument;

// The pages, one under the other, drawn when they come into view.
class PreviewPages : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum class Fit { None, PageWidth, PageHeight, WholePage };

    explicit PreviewPages(QWidget* parent = nullptr);

    void setPages(const PagedDocument* pages, bool pageNumbers);
    void setPageNumbers(bool on);
    // A fixed zoom in per cent (100: the paper's real size on screen) or a fit.
    void setZoomPercent(double percent);
    void setFit(Fit fit);
    double zoomPercent() const;
    Fit fit() const { return fit_; }

    int currentPage() const { return current_; }   // from 0
    void setCurrentPage(int page);
    int pageCount() const;
    // Pages drawn so far (each page at most once per zoom).
    int pagesDrawn() const { return drawn_; }

Q_SIGNALS:
    void currentPageChanged(int page);
    void zoomChanged();

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    double scale() const;          // screen pixels per layout pixel
    QSize pageSizeOnScreen() const;
    int pageTop(int page) const;
    void updateScrollBars();
    void updateCurrent();
    QPixmap pageImage(int page);

    const PagedDocument* pages_ = nullptr;
    bool pageNumbers_ = true;
    Fit fit_ = Fit::WholePage;
    double percent_ = 100;
    int current_ = 0;
    int drawn_ = 0;
    QHash<int, QPixmap> cache_;    // pages at the current zoom
    QList<int> cacheOrder_;
};

// The thumbnails: one row per page, its picture made when it is first shown.
class PreviewThumbnails : public QAbstractListModel {
    Q_OBJECT
public:
    explicit PreviewThumbnails(QObject* parent = nullptr);
    void setPages(const PagedDocument* pages, bool pageNumbers);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    int thumbnailsDrawn() const { return drawn_; }
    static constexpr int kWidth = 80;

private:
    const PagedDocument* pages_ = nullptr;
    bool pageNumbers_ = true;
    mutable QHash<int, QPixmap> cache_;
    mutable int drawn_ = 0;
};

class Tprintpreviewform : public QDialog {
    Q_OBJECT
public:
    // doc: a printable copy of the editor's document (taken over); title:
    // the print job's name.
    Tprintpreviewform(std::unique_ptr<QTextDocument> doc, const QString& title, UserInterface& ui,
                      QWidget* parent = nullptr);
    ~Tprintpreviewform() override;

    // The preview's own page setup: A4 with 10 mm margins at first.
    QPrinter& pageSetupPrinter() { return *layoutPrinter_; }
    int pageCount() const;
    bool isPrinting() const { return printing_; }
    // True while the document is being laid out (on a worker thread).
    bool isLayingOut() const { return layingOut_; }

    // Widgets, public for tests.
    QComboBox* zoombox;
    QPushButton* pagesetupbutton;
    QPushButton* printersetupbutton;
    QPushButton* printbutton;
    QCheckBox* directprintbox;
    QCheckBox* pagenumbersbox;
    QListView* thumbnaillist;
    PreviewPages* pagesview;
    QLabel* statuslabel;
    QLabel* pagelabel;

    // The zoom list's entries.
    static QStringList zoomEntries();

private:
    void render();
    void showPages(std::shared_ptr<PagedDocument> pages);
    void zoomboxChange(int index);
    void syncZoombox();
    void pagesetupbuttonClick();
    void printersetupbuttonClick();
    void printbuttonClick();
    void showCurrentPage(int page);

    std::unique_ptr<QTextDocument> source_;
    QString title_;
    UserInterface& ui_;
    std::unique_ptr<QPrinter> layoutPrinter_;
    std::shared_ptr<PagedDocument> pages_;
    std::unique_ptr<QThreadPool> pool_;   // lays out, one document at a time
    PreviewThumbnails* thumbs_;
    int generation_ = 0;                  // of the layout last asked for
    bool layingOut_ = false;
    bool printing_ = false;
    bool syncing_ = false;
};

// File menu, "P&rint preview": the preview window, modal, on the editor's text.
void printPreview(QTextEdit* edit, const QString& docname, UserInterface& ui);

}  // namespace zx::memo
