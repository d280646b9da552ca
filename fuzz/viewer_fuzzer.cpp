// The viewer's text decoder, line breaks and rows on arbitrary bytes: offsets
// always rise and stay inside the data, the rows found walking forward are the
// rows found walking back and from any offset, the line breaks counted agree
// with the rows' ends, decoding in parts gives what decoding whole gives, and
// a search finds what a plain comparison finds.
#include "viewer/matcher.h"
#include "viewer/rows.h"
#include "viewer/textcodec.h"

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace zx::viewer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* raw, size_t size)
{
    if (size < 2)
        return 0;
    // The first byte chooses the encoding and the block size; the rest is the file.
    const Encoding enc = Encoding(raw[0] % 4);
    const qint64 blockSize = (raw[1] % 2) ? 64 : 4096;
    const QByteArray data(reinterpret_cast<const char*>(raw + 2), qsizetype(size - 2));
    const qint64 n = data.size();

    const Detected det = detectEncoding(data.constData(), n, true);
    if (det.bomLength > n)
        std::abort();

    Decoded d, shown;
    decode(data.constData(), n, 1000, enc, &d);
    if (qsizetype(d.offs.size()) != d.text.size() + 1 || d.offs.back() != 1000 + n)
        std::abort();
    for (size_t i = 1; i < d.offs.size(); ++i)
        if (d.offs[i] < d.offs[i - 1] || d.offs[i] > 1000 + n)
            std::abort();
    if (!d.text.isValidUtf16())
        std::abort();
    // Decoded in two parts cut where completeLength says (as a copy reads a
    // long selection), at a point the input chooses: the same as whole.
    {
        const qsizetype cut = n > 0 ? qsizetype(raw[1]) * n / 255 : 0;
        const qsizetype use = completeLength(data.constData(), cut, enc);
        if (use > cut || cut - use > 3)
            std::abort();
        Decoded first, rest;
        decode(data.constData(), use, 1000, enc, &first);
        decode(data.constData() + use, n - use, 1000 + use, enc, &rest);
        first.offs.pop_back();
        first.offs.insert(first.offs.end(), rest.offs.begin(), rest.offs.end());
        if (first.text + rest.text != d.text || first.offs != d.offs)
            std::abort();
    }
    makeShowable(d, 8, &shown);
    if (qsizetype(shown.offs.size()) != shown.text.size() + 1)
        std::abort();
    for (QChar c : shown.text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            std::abort();   // nothing invisible reaches the screen

    ByteAccess b(n, blockSize, [&](qint64 i, QByteArray* out) {
        *out = data.mid(i * blockSize, blockSize);
        return true;
    });
    Rows rows(b, enc);
    std::vector<qint64> fwd;
    for (qint64 r = 0; r < n;) {
        fwd.push_back(r);
        const qint64 nx = rows.next(r);
        if (nx <= r || nx - r > Rows::kPiece + 4)
            std::abort();
        r = nx;
    }
    std::vector<qint64> back;
    for (qint64 r = n; r > 0;) {
        const qint64 p = rows.previous(r);
        if (p >= r)
            std::abort();
        back.insert(back.begin(), p);
        r = p;
    }
    if (fwd != back)
        std::abort();
    for (size_t i = 0; i < fwd.size(); ++i) {
        const qint64 end = i + 1 < fwd.size() ? fwd[i + 1] : n;
        if (rows.containing((fwd[i] + end) / 2) != fwd[i])
            std::abort();
    }
    // Every break counted ends a row.
    const qint64 breaks = countBreaks(data.constData(), n, 0, enc);
    qint64 ends = 0;
    for (qint64 r : fwd) {
        qint64 textEnd, next;
        rows.extent(r, &textEnd, &next);
        if (textEnd > next || textEnd < r)
            std::abort();
        ends += rows.breakAt(next - unitSize(enc)) && next - unitSize(enc) >= r;
    }
    if (ends != breaks)
        std::abort();

    // A needle taken from the data is found where a plain comparison finds it.
    if (n >= 4) {
        const QByteArray needle = data.mid(n / 3, 3);
        Matcher m;
        QString error;
        if (m.prepare(QString::fromLatin1(needle.toHex(' ')), true, true, enc, &error)) {
            std::vector<qint64> got, want;
            m.scan(data.constData(), n, 0, 0, n, [&](qint64 at, qint64) {
                got.push_back(at);
                return true;
            });
            for (qint64 i = 0; i + 3 <= n; ++i)
                if (std::memcmp(data.constData() + i, needle.constData(), 3) == 0 &&
                    (want.empty() || i >= want.back() + 3))
                    want.push_back(i);
            if (got != want)
                std::abort();
        }
    }
    return 0;
}
