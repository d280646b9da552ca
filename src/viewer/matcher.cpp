// Searching the viewed file: the matcher and the scan of a file.
#include "viewer/matcher.h"


#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace zx::viewer {

namespace {

constexpr qint64 kChunk = 4 * 1024 * 1024;

// Lowers only the letters A to Z; every other byte, including the bytes of multi-byte characters,
// stays as it is, so folding never changes the length.
inline unsigned char foldAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

bool isAscii(const QString& s)
{
    for (QChar c : s)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

QString foldText(const QString& s)
{
    QString out = s;
    for (QChar& c : out)
        if (!c.isSurrogate())
            c = QChar(char16_t(QChar::toCaseFolded(c.unicode())));
    return out;
}

}  // namespace

// Chooses one of three searches: exact bytes (hex, or text with case in the encoding),
// ASCII-folded bytes, or decoding and comparing folded text. All state is reset first, so a failed
// prepare leaves the matcher invalid.
bool Matcher::prepare(const QString& text, bool hex, bool matchCase, Encoding e, QString* error)
{
    mode_ = Mode::None;
    text_ = text;
    hex_ = hex;
    matchCase_ = matchCase;
    enc_ = e;
    needle_.clear();
    folded_.clear();
    if (text.isEmpty()) {
        *error = QStringLiteral("Type the text to search for.");
        return false;
    }
    if (hex) {
        if (!parseHexBytes(text, &needle_)) {
            *error = QStringLiteral("\"%1\" is not a sequence of hex bytes (for example: 4D 5A 90 00).").arg(text);
            return false;
        }
        mode_ = Mode::Bytes;
        enc_ = Encoding::Utf8;   // bytes: no unit alignment
        maxLen_ = needle_.size();
        return true;
    }
    if (matchCase) {
        if (!encodeNeedle(text, e, &needle_)) {
            *error = QStringLiteral("\"%1\" cannot be written in %2.").arg(text, encodingName(e));
            return false;
        }
        mode_ = Mode::Bytes;
        maxLen_ = needle_.size();
        return true;
    }
    // Without case, ASCII text in a one-byte encoding is folded byte by byte: "Abc" becomes the
    // needle "abc", and scan lowers each file byte before comparing it.
    if (unitSize(e) == 1 && isAscii(text)) {
        needle_ = text.toLatin1();
        for (char& c : needle_)
            c = char(foldAscii(static_cast<unsigned char>(c)));
        mode_ = Mode::FoldedBytes;
        maxLen_ = needle_.size();
        return true;
    }
    folded_ = foldText(text);
    mode_ = Mode::Decoded;
    // maxLen_ bounds the bytes one match can take, and searchFile uses it for the overlap between
    // chunks. Each folded unit counts 4 bytes in UTF-8, 2 when unitSize is 2, else 1; 5 units in
    // UTF-8 give 20.
    maxLen_ = qint64(folded_.size()) * (e == Encoding::Utf8 ? 4 : unitSize(e) == 2 ? 2 : 1);
    return true;
}

void Matcher::scan(const char* data, qint64 size, qint64 base, qint64 from, qint64 to,
                   const std::function<bool(qint64, qint64)>& found) const
{
    // The starts looked at are [from, to) cut down to the bytes held, [base, base + size).
    from = std::max(from, base);
    to = std::min(to, base + size);
    if (from >= to || mode_ == Mode::None)
        return;
    // In a two-byte encoding a text match must start on an even file offset, or it would straddle
    // two units.
    const bool aligned = unitSize(enc_) == 2 && !hex_;
    switch (mode_) {
    case Mode::None: return;
    case Mode::Bytes: {
        const qint64 n = needle_.size();
        qint64 i = from - base;
        const qint64 last = to - base;   // exclusive bound for starts
        while (i < last) {
            // room lets memmem find only starts before last, yet keeps each match inside data.
            // With size 100, i 0, last 50 and n 4, room is min(100, 53) = 53, so the latest start
            // found is 49.
            const qint64 room = std::min<qint64>(size - i, last - i + n - 1);
            if (room < n)
                return;
            const void* hit = memmem(data + i, size_t(room), needle_.constData(), size_t(n));
            if (!hit)
                return;
            const qint64 at = static_cast<const char*>(hit) - data;
            // An odd start in UTF-16 is passed over by one byte and the search goes on.
            if (aligned && ((base + at) & 1)) {
                i = at + 1;
                continue;
            }
            if (!found(base + at, n))
                return;
            // Matches do not overlap: the next search starts after this one. The max with 1 keeps
            // i moving when n is 0.
            i = at + std::max<qint64>(1, n);
        }
        return;
    }
    case Mode::FoldedBytes: {
        const auto* p = reinterpret_cast<const unsigned char*>(data);
        const auto* nd = reinterpret_cast<const unsigned char*>(needle_.constData());
        const qint64 n = needle_.size();
        // Only the first byte is searched with memchr, once for each of its cases; up equals lo
        // when it is not a letter.
        const unsigned char lo = nd[0];
        const unsigned char up = (lo >= 'a' && lo <= 'z') ? lo - 32 : lo;
        qint64 i = from - base;
        // Starts stop n bytes before the data ends, so p[at + k] stays inside it.
        const qint64 last = std::min(to - base, size - n + 1);
        // The next place of the first character in each case, looked up again only once passed.
        qint64 nextLo = -2, nextUp = up != lo ? -2 : -1;
        auto find = [&](unsigned char c, qint64 from) -> qint64 {
            if (from >= last)
                return -1;
            const void* h = std::memchr(p + from, c, size_t(last - from));
            return h ? static_cast<const unsigned char*>(h) - p : -1;
        };
        while (i < last) {
            // -2 forces a first lookup, and -1 means that case does not occur again before last.
            // For a non-letter nextUp starts at -1, so only one memchr runs.
            if (nextLo != -1 && nextLo < i)
                nextLo = find(lo, i);
            if (nextUp != -1 && nextUp < i)
                nextUp = find(up, i);
            qint64 at;
            if (nextLo < 0 && nextUp < 0)
                return;
            if (nextLo < 0)
                at = nextUp;
            else if (nextUp < 0)
                at = nextLo;
            else
                at = std::min(nextLo, nextUp);
            // The first byte already matched in one of its cases; each following file byte is
            // folded before it is compared.
            qint64 k = 1;
            while (k < n && foldAscii(p[at + k]) == nd[k])
                ++k;
            if (k == n) {
                if (!found(base + at, n))
                    return;
                i = at + n;
            } else {
                // After a mismatch the search moves on one byte only, so a candidate overlapping
                // this one is not missed.
                i = at + 1;
            }
        }
        return;
    }
    case Mode::Decoded: {
        qint64 skip = 0;
        // UTF-16 decoding must start on an even file offset, so a leading odd byte is dropped to
        // keep the units in line.
        if (unitSize(enc_) == 2 && (base & 1))
            skip = 1;
        Decoded dec;
        decode(data + skip, size - skip, base + skip, enc_, &dec);
        const QString hay = foldText(dec.text);
        qsizetype idx = 0;
        while ((idx = hay.indexOf(folded_, idx)) >= 0) {
            // dec.offs is read at idx and at idx plus the needle length, as the file offsets where
            // the match starts and ends.
            const qint64 at = dec.offs[size_t(idx)];
            const qint64 end = dec.offs[size_t(idx + folded_.size())];
            // Matches come in order, so the first one at or after to ends the scan; matches before
            // from are passed over.
            if (at >= to)
                return;
            if (at >= from && !found(at, end - at))
                return;
            // Moving on one unit lets overlapping matches be reported.
            ++idx;
        }
        return;
    }
    }
}

SearchResult searchFile(int fd, qint64 size, const Matcher& m, qint64 from, bool backward,
                        const std::atomic<bool>& stop, std::atomic<qint64>* done)
{
    SearchResult r;
    // Each chunk is read maxLength - 1 bytes longer, so a match starting near its end still lies
    // wholly in buf; a 6-byte needle reads 5 extra bytes.
    const qint64 overlap = std::max<qint64>(0, m.maxLength() - 1);
    QByteArray buf;
    // Fills buf with [a, b) using pread and retries on EINTR. It returns the bytes got, which are
    // fewer at end of file or on an error, which is recorded in r.error.
    auto readAt = [&](qint64 a, qint64 b) -> qint64 {
        buf.resize(b - a);
        qint64 got = 0;
        while (got < b - a) {
            const ssize_t n = ::pread(fd, buf.data() + got, size_t(b - a - got), off_t(a + got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                r.error = QString::fromLocal8Bit(std::strerror(errno));
                break;
            }
            if (n == 0)
                break;
            got += n;
        }
        return got;
    };
    if (!backward) {
        qint64 pos = std::max<qint64>(0, from);
        while (pos < size) {
            if (stop) {
                r.stopped = true;
                return r;
            }
            const qint64 got = readAt(pos, std::min(size, pos + kChunk + overlap));
            // Only starts in [pos, pos + kChunk) count; the overlap only lets those matches
            // finish, and the next chunk covers starts within it. Returning false stops at the
            // first match.
            m.scan(buf.constData(), got, pos, pos, pos + kChunk, [&](qint64 at, qint64 len) {
                r.found = true;
                r.at = at;
                r.length = len;
                return false;
            });
            // Fewer bytes than asked means the file ended early, so the search ends without a
            // match.
            if (r.found || !r.error.isEmpty() || got < std::min(size, pos + kChunk + overlap) - pos)
                return r;
            pos += kChunk;
            if (done)
                *done = pos - from;
        }
        return r;
    }
    // Backward, chunks run from from toward 0. Each scans starts in [start, end) with the overlap
    // after end, so the last match in a chunk is the nearest one before from.
    qint64 end = std::min(from, size);
    while (end > 0) {
        if (stop) {
            r.stopped = true;
            return r;
        }
        const qint64 start = std::max<qint64>(0, end - kChunk);
        const qint64 got = readAt(start, std::min(size, end + overlap));
        m.scan(buf.constData(), got, start, start, end, [&](qint64 at, qint64 len) {
            r.found = true;
            r.at = at;
            r.length = len;
            return true;   // the last one wins
        });
        // A chunk with a match ends the search, since every earlier chunk lies further from from.
        if (r.found || !r.error.isEmpty())
            return r;
        end = start;
        if (done)
            *done = std::min(from, size) - end;
    }
    return r;
}

}  // namespace zx::viewer
