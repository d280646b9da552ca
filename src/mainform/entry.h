#pragma once
// One row of a panel. A directory of 100,000 files is 100,000 of these, so an
// entry is kept small: the name on disk is held inside the entry when it is
// short Latin-1 text (most names), the display name is derived from it when
// asked for, and the facts are packed.

#include <QAnyStringView>
#include <QString>
#include <QtGlobal>
#include <cstring>

namespace zx {

// The small type pictures drawn in front of names.
enum class TypePicture : quint8 { Exe, Bat, Txt, Bmp, Rtf, Hlp, Dll, Other, Dir, UpDir };

// A file name: up to kInline characters of Latin-1 text sit inside the
// object; longer or other names are kept in a QString placed in the same
// bytes. Relocatable: it may be moved by memmove.
class EntryName {
public:
    EntryName() noexcept { raw_[kTag] = 0; }
    EntryName(const QString& s) { assign(s); }   // NOLINT: names convert freely
    // Latin-1 text (ASCII bytes of a name on disk are the same text).
    explicit EntryName(QLatin1StringView s)
    {
        if (s.size() <= kInline) {
            std::memcpy(raw_, s.data(), size_t(s.size()));
            raw_[kTag] = static_cast<unsigned char>(s.size());
        } else {
            new (raw_) QString(s);
            raw_[kTag] = kHeapTag;
        }
    }
    EntryName(const EntryName& o) { copyFrom(o); }
    EntryName(EntryName&& o) noexcept
    {
        std::memcpy(raw_, o.raw_, sizeof raw_);
        o.raw_[kTag] = 0;
    }
    EntryName& operator=(const EntryName& o)
    {
        if (this != &o) {
            clear();
            copyFrom(o);
        }
        return *this;
    }
    EntryName& operator=(EntryName&& o) noexcept
    {
        if (this != &o) {
            clear();
            std::memcpy(raw_, o.raw_, sizeof raw_);
            o.raw_[kTag] = 0;
        }
        return *this;
    }
    EntryName& operator=(const QString& s)
    {
        clear();
        assign(s);
        return *this;
    }
    ~EntryName() { clear(); }

    QString toString() const
    {
        return onHeap() ? heap() : QString::fromLatin1(reinterpret_cast<const char*>(raw_), raw_[kTag]);
    }
    // A view of the text, valid while the name lives unchanged.
    QAnyStringView view() const
    {
        if (onHeap())
            return QAnyStringView(heap());
        return QAnyStringView(QLatin1StringView(reinterpret_cast<const char*>(raw_), raw_[kTag]));
    }
    qsizetype size() const { return onHeap() ? heap().size() : raw_[kTag]; }
    // The text when it is held inside as Latin-1; empty otherwise.
    QLatin1StringView latin1() const
    {
        return onHeap() ? QLatin1StringView() : QLatin1StringView(reinterpret_cast<const char*>(raw_), raw_[kTag]);
    }
    bool isEmpty() const { return size() == 0; }
    QChar at(qsizetype i) const
    {
        return onHeap() ? heap().at(i) : QChar(QLatin1Char(char(raw_[i])));
    }
    // True when the text has a heap block of its own (tests, memory figures).
    bool onHeap() const { return raw_[kTag] == kHeapTag; }

    friend bool operator==(const EntryName& a, const EntryName& b) { return QAnyStringView::equal(a.view(), b.view()); }
    friend bool operator!=(const EntryName& a, const EntryName& b) { return !(a == b); }
    friend bool operator==(const EntryName& a, QAnyStringView b) { return QAnyStringView::equal(a.view(), b); }
    friend bool operator!=(const EntryName& a, QAnyStringView b) { return !(a == b); }
    friend bool operator==(const EntryName& a, const QString& b) { return QAnyStringView::equal(a.view(), b); }
    friend bool operator!=(const EntryName& a, const QString& b) { return !(a == b); }
    friend bool operator==(const EntryName& a, QLatin1StringView b) { return QAnyStringView::equal(a.view(), b); }
    friend bool operator!=(const EntryName& a, QLatin1StringView b) { return !(a == b); }

private:
    static constexpr int kBytes = 40;
    static constexpr int kTag = kBytes - 1;
    static constexpr int kInline = kBytes - 1;   // Latin-1 characters held inside
    static constexpr unsigned char kHeapTag = 0xFF;
    static_assert(sizeof(QString) <= kTag);

    const QString& heap() const { return *reinterpret_cast<const QString*>(raw_); }
    void assign(const QString& s)
    {
        const qsizetype n = s.size();
        bool latin1 = n <= kInline;
        for (qsizetype i = 0; latin1 && i < n; ++i)
            latin1 = s.at(i).unicode() < 0x100;
        if (latin1) {
            for (qsizetype i = 0; i < n; ++i)
                raw_[i] = static_cast<unsigned char>(s.at(i).unicode());
            raw_[kTag] = static_cast<unsigned char>(n);
        } else {
            new (raw_) QString(s);
            raw_[kTag] = kHeapTag;
        }
    }
    void copyFrom(const EntryName& o)
    {
        if (o.onHeap()) {
            new (raw_) QString(o.heap());
            raw_[kTag] = kHeapTag;
        } else {
            std::memcpy(raw_, o.raw_, sizeof raw_);
        }
    }
    void clear()
    {
        if (onHeap())
            reinterpret_cast<QString*>(raw_)->~QString();
        raw_[kTag] = 0;
    }

    alignas(QString) unsigned char raw_[kBytes];
};

struct Entry {
    EntryName real;           // the name on disk (surrogate-escaped when not UTF-8)
    qint64 size = 0;
    qint64 lastwrite = 0;     // ms since 1970 UTC; 0: unknown
    quint32 attr = 0;         // platform/dirlist.h attribute bits
    bool isdir = false;
    bool tagged = false;
    TypePicture typebitmap = TypePicture::Other;
    bool lowerCase : 1 = false;     // shown in lower case ("ShowCaseOfFilenames" off)
    bool detailsKnown : 1 = true;   // false: size, time and attributes not read yet

    // The display name: the name on disk (bytes that are not UTF-8 shown as
    // U+FFFD), in lower case unless names keep their case.
    QString name() const;
    QString realName() const { return real.toString(); }
    // Sets the name on disk and how it is shown.
    void setName(const QString& onDisk, bool showCase)
    {
        real = onDisk;
        lowerCase = !showCase;
    }
    // True when the display name equals name: exactly, or ignoring case.
    bool nameIs(const QString& name, bool exact) const;

    bool isNavigational() const
    {
        return real == QLatin1StringView("..") || real == QLatin1StringView(".");
    }
};

}  // namespace zx

Q_DECLARE_TYPEINFO(zx::EntryName, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(zx::Entry, Q_RELOCATABLE_TYPE);
