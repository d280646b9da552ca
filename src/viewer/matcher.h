#pragma once
// Searching the viewed file: a matcher for text (with or without case, in
// the file's encoding) or hex bytes, used on the screen's bytes for the
// highlights, and the scan of a whole file in large parts, forward or
// backward, that the search job runs on its own thread.

#include "viewer/textcodec.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>

namespace zx::viewer {

class Matcher {
public:
    // Prepares a search; false with a message for the user when the text
    // cannot be searched for (empty, not hex bytes, not in the encoding).
    bool prepare(const QString& text, bool hex, bool matchCase, Encoding e, QString* error);
    bool valid() const { return mode_ != Mode::None; }
    QString text() const { return text_; }
    bool hex() const { return hex_; }
    bool matchCase() const { return matchCase_; }
    // The longest match in bytes.
    qint64 maxLength() const { return maxLen_; }

    // Calls found(at, length) for each match that starts in [from, to) and
    // lies wholly in data (data begins at file offset base), in order, until
    // found returns false.
    void scan(const char* data, qint64 size, qint64 base, qint64 from, qint64 to,
              const std::function<bool(qint64, qint64)>& found) const;

private:
    enum class Mode { None, Bytes, FoldedBytes, Decoded };
    Mode mode_ = Mode::None;
    QString text_;
    bool hex_ = false, matchCase_ = true;
    Encoding enc_ = Encoding::Utf8;
    QByteArray needle_;     // Bytes, FoldedBytes (lower case)
    QString folded_;        // Decoded: the case-folded text
    qint64 maxLen_ = 0;
};

struct SearchResult {
    bool found = false;
    bool stopped = false;
    qint64 at = -1, length = 0;
    QString error;
};

// The whole search on the calling thread (the job's body; tests and the
// benchmark call it directly).
SearchResult searchFile(int fd, qint64 size, const Matcher& m, qint64 from, bool backward,
                        const std::atomic<bool>& stop, std::atomic<qint64>* done);

}  // namespace zx::viewer
