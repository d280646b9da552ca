#pragma once
// Reading and writing the editor's documents, without widgets.
//
// readDocumentFile runs on any thread: it builds a new QTextDocument that no
// view shows yet (the window takes it over on its own thread), so a large
// file is read without freezing the window. Writes replace the file only
// when every byte was written.

#include "memo/utf8.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>

class QTextDocument;

namespace zx {

class UserInterface;

// How a plain-text file was written: a file with Linux line ends (LF and
// no CR LF) is saved the same way, so that scripts and settings files
// edited here still work; a UTF-8 one stays UTF-8, with its byte-order mark
// only when it had one.
struct PlainForm {
    bool lf = false;     // line ends are LF alone
    bool utf8 = false;   // the bytes are UTF-8 (plain ASCII included)
    bool bom = false;    // a UTF-8 byte-order mark leads
};
PlainForm plainFormOf(const QByteArray& bytes);

class PlainTextSlicer;

struct LoadedDocument {
    QTextDocument* doc = nullptr;  // the caller owns it; null on failure
    bool rich = false;             // the file is RTF
    PlainForm form;                // plain text only
    QStringList lost;              // what the RTF reader could not keep
    QString error;
    // With plainAsText: a plain file's text, for the window to take in
    // slices (doc stays null), and the length of its longest line.
    QString text;
    qsizetype longestLine = 0;
    std::shared_ptr<PlainTextSlicer> slicer;
};

// The longest line of `text` in characters (lines end at LF, CR or CR LF).
qsizetype longestLineOf(const QString& text);

// Lines longer than this are not opened in the editor: a line is laid out
// whole, and one of millions of characters holds the window for minutes.
constexpr qsizetype kLongestEditorLine = 100000;
// Texts longer than this (in characters) are taken into the window in slices.
constexpr qsizetype kSlicedLoadChars = qsizetype(1) << 20;

// Reads `fileName` (RTF when looksLikeRtf, else plain text by byte-order
// mark, UTF-8 or Windows-1252) and inserts the page-break marker lines.
// `progress` gets 0 to 100 from the reading thread.
// Reading ends (and frees what it read) as soon as *stop is set.
// A large plain file's bytes, decoded piece by piece (UTF-8, UTF-16 by its
// byte-order mark, or Windows-1252, as decodePlainText decides) into pieces
// that end at line ends, so that the window takes it in slices.
class PlainTextSlicer {
public:
    explicit PlainTextSlicer(QByteArray bytes);
    ~PlainTextSlicer();
    bool atEnd() const { return pos_ >= bytes_.size() && carry_.isEmpty(); }
    // The next piece: about `chars` characters or more, up to a line end
    // (the last piece: the rest of the text).
    QString next(qsizetype chars);
    qsizetype bytesDone() const { return pos_; }
    qsizetype bytesTotal() const { return total_; }
    // The longest line in characters, counted in the bytes.
    qsizetype longestLine() const;

private:
    enum class Kind { Utf8, Utf16LE, Utf16BE, Windows1252 };
    QByteArray bytes_;
    qsizetype pos_ = 0;
    qsizetype total_ = 0;
    Kind kind_ = Kind::Utf8;
    bool oddByte_ = false;
    void* decoder_ = nullptr;   // the QStringDecoder of UTF-8 and UTF-16
    QString carry_;
    QString decode(qsizetype size);
};

// With `plainAsText` a plain file is only decoded (LoadedDocument::text);
// one larger than kSlicedLoadChars bytes is not decoded at all but handed
// over in `slicer`.
LoadedDocument readDocumentFile(const QString& fileName, const std::function<void(int)>& progress = {},
                                const std::atomic<bool>* stop = nullptr, bool plainAsText = false);

// The saves of one file in the order they were asked. A save asked takes a
// ticket (user-interface thread); its write, on any thread, happens only
// while no later save of that file was asked, and one write of a file at a
// time, so that a save stopped with Escape that finishes later never writes
// older text over a later save. False with *superseded set when a later
// save took over (nothing written).
struct SaveTicket {
    QString fileName;
    quint64 number = 0;
};
SaveTicket takeSaveTicket(const QString& fileName);
bool writeFileInOrder(const SaveTicket& ticket, const QByteArray& bytes, QString* error, bool* superseded);

// Files larger than this are opened only when the user says so.
constexpr qint64 kLargeDocumentBytes = qint64(256) << 20;

// The bytes a save writes, marker lines left out. The plain-text ones may
// ask the encoding question through `ui` (on the user-interface thread).
QByteArray rtfBytes(const QTextDocument& doc);
QByteArray plainBytesForSaveAs(const QTextDocument& doc, int encodingEntry, UserInterface* ui);
QByteArray plainBytesAuto(const QTextDocument& doc, UserInterface* ui);
// The bytes a save over a file of this form writes: LF line ends, and for a
// UTF-8 file UTF-8 again without asking; otherwise as plainBytesAuto.
QByteArray plainBytesKeepingForm(const QTextDocument& doc, const PlainForm& form, UserInterface* ui);
// writeFileBytes (memo/utf8.h) writes the bytes of a save.

}  // namespace zx
