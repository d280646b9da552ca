// Reading documents off the user-interface thread and the bytes and atomic
// writes of saving them (see memofile.h).
#include "memo/memofile.h"

#include "memo/memodoc.h"
#include "memo/rtf.h"
#include "memo/utf8.h"

#include <QFile>
#include <QSaveFile>
#include <QTextCursor>
#include <QTextDocument>
#include <QHash>
#include <atomic>
#include <memory>
#include <mutex>

namespace zx {

static bool readAll(const QString& fileName, QByteArray* out, QString* error,
                    const std::function<void(int)>& progress, const std::atomic<bool>* stop)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = f.errorString();
        return false;
    }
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
    if (plainAsText && !looksLikeRtf(bytes.left(6), bytes.size())) {
        r.form = plainFormOf(bytes);
        r.text = decodePlainText(bytes);
        bytes = QByteArray();
        r.longestLine = longestLineOf(r.text);
        if (progress)
            progress(100);
        return r;
    }
    auto doc = std::make_unique<QTextDocument>();
    doc->setUndoRedoEnabled(false);
    r.rich = looksLikeRtf(bytes.left(6), bytes.size());
    if (r.rich) {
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
        if (text.contains(QChar(0x0C)))
            InsertPagebreakTexts(doc.get(), -1, -1);
    }
    if (r.rich)
        InsertPagebreakTexts(doc.get(), -1, -1);
    doc->setUndoRedoEnabled(true);
    doc->setModified(false);
    if (progress)
        progress(100);
    r.doc = doc.release();
    return r;
}

QByteArray rtfBytes(const QTextDocument& doc)
{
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

PlainForm plainFormOf(const QByteArray& bytes)
{
    PlainForm f;
    const bool le = bytes.startsWith("\xFF\xFE"), be = bytes.startsWith("\xFE\xFF");
    if (le || be) {
        // UTF-16: line ends are looked for unit by unit, never in the bytes.
        bool lf = false, crlf = false;
        char16_t prev = 0;
        for (qsizetype i = 2; i + 1 < bytes.size() && !crlf; i += 2) {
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
    f.utf8 = !bytes.startsWith("\xFF\xFE") && !bytes.startsWith("\xFE\xFF") &&
             isValidUtf8(bytes.constData() + skip, bytes.size() - skip);
    return f;
}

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
std::atomic<quint64> saveCounter{0};
}  // namespace

SaveTicket takeSaveTicket(const QString& fileName)
{
    SaveTicket t{fileName, ++saveCounter};
    saveOrderOf(fileName)->latest.store(t.number);
    return t;
}

bool writeFileInOrder(const SaveTicket& ticket, const QByteArray& bytes, QString* error, bool* superseded)
{
    const std::shared_ptr<SaveOrder> order = saveOrderOf(ticket.fileName);
    std::lock_guard<std::mutex> g(order->writing);
    if (superseded)
        *superseded = order->latest.load() != ticket.number;
    if (order->latest.load() != ticket.number)
        return false;   // a later save writes the file
    return writeFileBytes(bytes, ticket.fileName, error);
}

bool writeRtfFile(const QTextDocument& doc, const QString& fileName, QString* error)
{
    return writeFileBytes(rtfBytes(doc), fileName, error);
}

bool writePlainFile(const QTextDocument& doc, const QString& fileName, int encodingEntry, UserInterface* ui,
                    QString* error)
{
    return writeFileBytes(plainBytesForSaveAs(doc, encodingEntry, ui), fileName, error);
}

bool writePlainFileAuto(const QTextDocument& doc, const QString& fileName, UserInterface* ui, QString* error)
{
    return writeFileBytes(plainBytesAuto(doc, ui), fileName, error);
}

}  // namespace zx
