#pragma once
// The viewer's text encodings: guessing one from the first bytes of a file,
// decoding a stretch of bytes into characters that remember the byte each came
// from (for selection, highlights and searching), and making text safe to
// show: tabs expanded, control characters as visible symbols, bytes that are
// not text as the replacement character.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

namespace zx::viewer {

enum class Encoding { Utf8, Utf16LE, Utf16BE, Windows1252 };

// "UTF-8", "UTF-16LE", "UTF-16BE", "Windows-1252".
QString encodingName(Encoding e);
// The width of a character unit in bytes (2 for UTF-16).
inline int unitSize(Encoding e) { return e == Encoding::Utf16LE || e == Encoding::Utf16BE ? 2 : 1; }

struct Detected {
    Encoding encoding = Encoding::Utf8;
    int bomLength = 0;   // bytes of a byte-order mark at offset 0
    bool binary = false; // looks like no text at all
};

// Guesses the encoding from the first bytes of a file (a byte-order mark,
// NUL bytes in every other place, valid UTF-8, else Windows-1252). `atEnd`:
// the sample is the whole file (an incomplete UTF-8 sequence at its end is
// then not forgiven).
Detected detectEncoding(const char* data, qsizetype size, bool atEnd);

// Characters decoded from bytes. offs[i] is the file offset of the byte that
// began text[i] (both halves of a surrogate pair share one); offs has one
// more element than text: the offset just past the last character.
struct Decoded {
    QString text;
    std::vector<qint64> offs;
};

// Decodes data (file offset `base`) in the encoding. In UTF-8 a byte that
// does not begin a valid sequence becomes U+FFFD; a sequence cut by the end
// of data becomes one U+FFFD per byte. In UTF-16 a lone surrogate or an odd
// last byte becomes U+FFFD. Windows-1252 maps its five unassigned bytes to
// U+FFFD.
void decode(const char* data, qsizetype size, qint64 base, Encoding e, Decoded* out);

// How much of data, when more follows it, can be decoded now: all but a
// character its end cuts (a UTF-8 sequence begun, half a UTF-16 unit, the
// first half of a surrogate pair). Decoding a long stretch in parts cut
// there gives what decoding it whole gives.
qsizetype completeLength(const char* data, qsizetype size, Encoding e);

// The text a user sees for decoded characters: a tab becomes spaces up to the
// next multiple of tabWidth columns, other control characters (C0, DEL, C1)
// their visible symbols (U+2400 block, or a middle dot for C1), U+FEFF
// nothing. Offsets follow the characters.
void makeShowable(const Decoded& in, int tabWidth, Decoded* out);

// Encodes text for a byte search in the encoding (no byte-order mark).
// Characters that Windows-1252 cannot hold make it return false.
bool encodeNeedle(const QString& text, Encoding e, QByteArray* out);

// Parses hex bytes ("de ad BE EF", "deadbeef", "0x41 0x42"); false when the
// text is not whole bytes in hex.
bool parseHexBytes(const QString& text, QByteArray* out);

}  // namespace zx::viewer
