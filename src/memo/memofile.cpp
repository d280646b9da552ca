// Reading documents off the user-interface thread and the bytes and atomic
// writes of saving them (see memofile.h).
#include "memo/memofile.h"

#include "memo/memodoc.h"
#include "memo/rtf.h"
#include "memo/utf8.h"

#include <QFile>
#include <QStringDecoder>
#include <utility>
#include <QSaveFile>
#include <QTextCursor>
#include <QTextDocument>
#include <QHash>
#include <atomic>
#include <memory>
#include <mutex>

namespace zx {

// Reads in 4 MiB chunks and checks *stop before each one. Reading covers the first half of the
// progress range: after the first chunk of an 8 MiB file, progress gets 4 MiB × 50 / 8 MiB = 25.
static bool readAll(const QString& fileName, QByteArray* out, QString* error,
                    const std::function<void(int)>& progress, const std::atomic<bool>* stop)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = f.errorString();
        return false;
    }
    // The size serves only the reserve and the progress; reading goes on until read returns
    // nothing, so a file reporting size 0 is still read whole.
    const qint64 size = f.size();
    out->clear();
    if (size > 0)
        out->reserve(qsizetype(size));
    constexpr qint64 kChunk = 4 << 20;
    for (;;) {
        if (stop && stop->load()) {
            *out = QByteArray();   // a stopped load keeps nothing
            *error = QStringLiteral("stopped");
            return false;
        }
        const QByteArray part = f.read(kChunk);
        // An empty chunk means either the end of the file or a read error, and f.error() tells the
        // two apart.
        if (part.isEmpty()) {
            if (f.error() != QFileDevice::NoError) {
                *error = f.errorString();
                return false;
            }
            break;
        }
        out->append(part);
        if (progress && size > 0)
            progress(int(std::min<qint64>(100, out->size() * 50 / size)));
    }
    return true;
}

// A CR LF counts as two line ends, but the empty line between them has length 0 and never raises
// the maximum. For "ab\r\ncde": longest becomes 2 at the CR, start moves to 4 after the LF, and
// the end gives 7 − 4 = 3.
qsizetype longestLineOf(const QString& text)
{
    qsizetype longest = 0, start = 0;
    const char16_t* u = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (u[i] == u'\n' || u[i] == u'\r') {
            longest = std::max(longest, i - start);
            start = i + 1;
        }
    }
    return std::max(longest, n - start);
}

LoadedDocument readDocumentFile(const QString& fileName, const std::function<void(int)>& progress,
                                const std::atomic<bool>* stop, bool plainAsText)
{
    LoadedDocument r;
    QByteArray bytes;
    if (!readAll(fileName, &bytes, &r.error, progress, stop))
        return r;
    // The plain-text path never builds a QTextDocument; an RTF file takes the document path even
    // with plainAsText.
    if (plainAsText && !looksLikeRtf(bytes.left(6), bytes.size())) {
        r.form = plainFormOf(bytes);
        // The byte count is compared here: the slicer gets the bytes undecoded, and the longest
        // line is counted in them without decoding.
        if (bytes.size() > kSlicedLoadChars) {
            // Decoded in slices by the window, the first screenful first.
            r.slicer = std::make_shared<PlainTextSlicer>(std::move(bytes));
            r.longestLine = r.slicer->longestLine();
            if (progress)
                progress(100);
            return r;
        }
        r.text = decodePlainText(bytes);
        // The bytes are freed as soon as the text exists, so the file is not held twice while the
        // longest line is counted.
        bytes = QByteArray();
        r.longestLine = longestLineOf(r.text);
        if (progress)
            progress(100);
        return r;
    }
    auto doc = std::make_unique<QTextDocument>();
    // With undo off, neither the loaded text nor the marker lines become an undo step.
    // setModified(false) then makes the new document start unmodified.
    doc->setUndoRedoEnabled(false);
    r.rich = looksLikeRtf(bytes.left(6), bytes.size());
    if (r.rich) {
        // On failure r.doc stays null, and the unique_ptr deletes the half-built document.
        if (!readRtf(bytes, doc.get(), &r.error, &r.lost))
            return r;
    } else {
        r.form = plainFormOf(bytes);
        const QString text = decodePlainText(bytes);
        bytes = QByteArray();
        if (progress)
            progress(75);
        doc->setPlainText(text);
        if (progress)
            progress(90);
        // Marker lines follow form feeds only, so a text without one skips the pass over every
        // block.
        if (text.contains(QChar(0x0C)))
            InsertPagebreakTexts(doc.get(), -1, -1);
    }
    if (r.rich)
        InsertPagebreakTexts(doc.get(), -1, -1);
    doc->setUndoRedoEnabled(true);
    doc->setModified(false);
    if (progress)
        progress(100);
    // From here the caller owns the document.
    r.doc = doc.release();
    return r;
}

// A UTF-16 byte-order mark selects that byte order, and a UTF-8 mark is skipped. Without a mark,
// bytes that are not valid UTF-8 are read as Windows-1252. pos_ starts past the mark, so the mark
// is never decoded as text.
PlainTextSlicer::PlainTextSlicer(QByteArray bytes) : bytes_(std::move(bytes))
{
    const auto* u = reinterpret_cast<const unsigned char*>(bytes_.constData());
    const qsizetype n = bytes_.size();
    if (n >= 2 && ((u[0] == 0xFF && u[1] == 0xFE) || (u[0] == 0xFE && u[1] == 0xFF))) {
        kind_ = u[0] == 0xFF ? Kind::Utf16LE : Kind::Utf16BE;
        pos_ = 2;
        oddByte_ = (n - 2) % 2 != 0;
        if (oddByte_)
            bytes_.chop(1);   // shown as a replacement character at the end, as when read whole
    } else if (n >= 3 && u[0] == 0xEF && u[1] == 0xBB && u[2] == 0xBF) {
        pos_ = 3;
    } else if (!isValidUtf8(bytes_.constData(), n)) {
        kind_ = Kind::Windows1252;
    }
    if (kind_ != Kind::Windows1252) {
        // Stateful: a character cut by a piece's end is finished by the next.
        decoder_ = new QStringDecoder(kind_ == Kind::Utf8      ? QStringConverter::Utf8
                                      : kind_ == Kind::Utf16LE ? QStringConverter::Utf16LE
                                                               : QStringConverter::Utf16BE,
                                      QStringConverter::Flag::ConvertInitialBom);
    }
    // Kept because next() frees bytes_ at the end, while bytesTotal must still report the size.
    total_ = bytes_.size();
}

PlainTextSlicer::~PlainTextSlicer()
{
    // The cast matches the type created in the constructor; decoder_ stays null for Windows-1252,
    // and deleting null does nothing.
    delete static_cast<QStringDecoder*>(decoder_);
}

// Counts UTF-16 units, as QString does. A UTF-16 pair of bytes is one unit. In UTF-8 only lead
// bytes count, not 10xxxxxx continuation bytes, and a lead of 0xF0 or above counts two: "é" (C3
// A9) counts 1.
qsizetype PlainTextSlicer::longestLine() const
{
    const auto* u = reinterpret_cast<const unsigned char*>(bytes_.constData());
    const qsizetype n = bytes_.size();
    qsizetype longest = 0, line = 0;
    if (kind_ == Kind::Utf16LE || kind_ == Kind::Utf16BE) {
        for (qsizetype i = pos_; i + 1 < n; i += 2) {
            const unsigned v = kind_ == Kind::Utf16LE ? (u[i] | (u[i + 1] << 8)) : ((u[i] << 8) | u[i + 1]);
            if (v == '\n' || v == '\r') {
                longest = std::max(longest, line);
                line = 0;
            } else {
                ++line;
            }
        }
    } else {
        const bool utf8 = kind_ == Kind::Utf8;
        for (qsizetype i = pos_; i < n; ++i) {
            const unsigned char b = u[i];
            if (b == '\n' || b == '\r') {
                longest = std::max(longest, line);
                line = 0;
            } else if (!utf8 || (b & 0xC0) != 0x80) {
                line += utf8 && b >= 0xF0 ? 2 : 1;   // a character starts here (two UTF-16 units above U+FFFF)
            }
        }
    }
    return std::max(longest, line);
}

// Advances pos_ by `size`; the stateful decoder keeps a sequence split at the piece's end and
// finishes it on the next call.
QString PlainTextSlicer::decode(qsizetype size)
{
    const char* p = bytes_.constData() + pos_;
    pos_ += size;
    if (kind_ == Kind::Windows1252)
        return decodeWindows1252(p, size);
    return static_cast<QStringDecoder*>(decoder_)->decode(QByteArrayView(p, size));
}

// Starts with what the last call held back after its last line end. Each read takes at least 4096
// characters' worth of bytes, twice that for UTF-16, rounded down to an even count so pos_ stays
// on a unit boundary. At the end, the rest is returned whole, with a replacement character for a
// chopped odd byte.
QString PlainTextSlicer::next(qsizetype chars)
{
    QString out = std::exchange(carry_, QString());
    const bool utf16 = kind_ == Kind::Utf16LE || kind_ == Kind::Utf16BE;
    for (;;) {
        if (pos_ < bytes_.size() && out.size() < chars) {
            qsizetype take = std::min<qsizetype>(bytes_.size() - pos_, std::max<qsizetype>(chars - out.size(), 4096) *
                                                                           (utf16 ? 2 : 1));
            if (utf16)
                take &= ~qsizetype(1);
            out += decode(take);
            if (out.size() < chars && pos_ < bytes_.size())
                continue;
        }
        if (pos_ >= bytes_.size()) {
            if (oddByte_) {
                out += QChar(QChar::ReplacementCharacter);
                oddByte_ = false;
            }
            bytes_ = QByteArray();
            return out;
        }
        // Up to the last line end; a CR at the very end may be half of a CR LF.
        qsizetype cut = out.lastIndexOf(u'\n');
        // Searching from size − 2 leaves out a CR in the last place: for "abc\r" nothing is cut,
        // because the LF may come in the next bytes.
        if (cut < 0 && out.size() >= 2)
            cut = out.lastIndexOf(u'\r', out.size() - 2);
        if (cut >= 0) {
            carry_ = out.mid(cut + 1);
            out.truncate(cut + 1);
            return out;
        }
        // With no line end in the text so far, the loop reads 65536 characters more and looks
        // again.
        chars = out.size() + 65536;   // no line end yet: a longer piece
    }
}

QByteArray rtfBytes(const QTextDocument& doc)
{
    // Marker lines only follow form feeds, so a document without one is written as it is, with no
    // copy.
    if (!doc.toRawText().contains(QChar(0x0C)))
        return writeRtf(doc);
    std::unique_ptr<QTextDocument> copy(cloneWithoutMarkers(doc));
    return writeRtf(*copy);
}

QByteArray plainBytesForSaveAs(const QTextDocument& doc, int encodingEntry, UserInterface* ui)
{
    return encodeForSaveAs(plainTextForSaving(doc), SaveAsEncoding(encodingEntry), ui);
}

QByteArray plainBytesAuto(const QTextDocument& doc, UserInterface* ui)
{
    return encodetext(plainTextForSaving(doc), textencoding::Auto, true, true, ui);
}

// A file counts as LF only when it has an LF and no CR LF: "a\nb\r\nc" gives lf false, and so does
// a file with no line end at all. For UTF-16 the scan stops at the first CR LF.
PlainForm plainFormOf(const QByteArray& bytes)
{
    PlainForm f;
    const bool le = bytes.startsWith("\xFF\xFE"), be = bytes.startsWith("\xFE\xFF");
    if (le || be) {
        // UTF-16: line ends are looked for unit by unit, never in the bytes.
        bool lf = false, crlf = false;
        char16_t prev = 0;
        for (qsizetype i = 2; i + 1 < bytes.size() && !crlf; i += 2) {
            // The byte order from the mark decides which byte of each pair is the low one.
            const auto lo = static_cast<unsigned char>(bytes[le ? i : i + 1]);
            const auto hi = static_cast<unsigned char>(bytes[le ? i + 1 : i]);
            const char16_t u = char16_t(lo | (hi << 8));
            if (u == u'\n') {
                lf = true;
                crlf = prev == u'\r';
            }
            prev = u;
        }
        f.lf = lf && !crlf;
    } else {
        f.lf = bytes.contains('\n') && !bytes.contains("\r\n");
    }
    f.bom = bytes.startsWith("\xEF\xBB\xBF");
    const qsizetype skip = f.bom ? 3 : 0;
    // UTF-16 is never UTF-8, while plain ASCII passes the UTF-8 check.
    f.utf8 = !bytes.startsWith("\xFF\xFE") && !bytes.startsWith("\xFE\xFF") &&
             isValidUtf8(bytes.constData() + skip, bytes.size() - skip);
    return f;
}

// Only an LF file keeps its form. When it is also UTF-8, it is written as UTF-8 without asking,
// with the mark only when it had one; otherwise the LF text goes through the encoding choice.
QByteArray plainBytesKeepingForm(const QTextDocument& doc, const PlainForm& form, UserInterface* ui)
{
    if (!form.lf)
        return plainBytesAuto(doc, ui);
    const QString text = crlfToLf(plainTextForSaving(doc));
    if (!form.utf8)
        return encodetext(text, textencoding::Auto, true, true, ui);
    const QByteArray body = text.toUtf8();
    return form.bom ? QByteArray("\xEF\xBB\xBF", 3) + body : body;
}

namespace {
struct SaveOrder {
    std::mutex writing;              // one write of the file at a time
    std::atomic<quint64> latest{0};  // the last save asked
};
// One SaveOrder per file name, created on first use and kept in the static map from then on; the
// map's mutex guards only the lookup.
std::shared_ptr<SaveOrder> saveOrderOf(const QString& fileName)
{
    static std::mutex m;
    static QHash<QString, std::shared_ptr<SaveOrder>> orders;
    std::lock_guard<std::mutex> g(m);
    std::shared_ptr<SaveOrder>& o = orders[fileName];
    if (!o)
        o = std::make_shared<SaveOrder>();
    return o;
}
// One counter for every file, so ticket numbers only grow and a later save always has the higher
// number.
std::atomic<quint64> saveCounter{0};
}  // namespace

SaveTicket takeSaveTicket(const QString& fileName)
{
    SaveTicket t{fileName, ++saveCounter};
    // Each new ticket overwrites latest, which marks every older ticket of the file as superseded.
    saveOrderOf(fileName)->latest.store(t.number);
    return t;
}

bool writeFileInOrder(const SaveTicket& ticket, const QByteArray& bytes, QString* error, bool* superseded)
{
    const std::shared_ptr<SaveOrder> order = saveOrderOf(ticket.fileName);
    // The lock is held through both the check and the write, so only one write of a file runs at a
    // time. For tickets 5 then 6: if 5's write starts after 6 was taken, latest is 6, and 5
    // returns false with *superseded true.
    std::lock_guard<std::mutex> g(order->writing);
    if (superseded)
        *superseded = order->latest.load() != ticket.number;
    if (order->latest.load() != ticket.number)
        return false;   // a later save writes the file
    return writeFileBytes(bytes, ticket.fileName, error);
}

}  // namespace zx
