// Number, size and date texts, colours and name shortening (see format.h).
#include "mainform/format.h"

#include <QDateTime>
#include <QHash>
#include <cmath>

#include "platform/dirlist.h"

namespace zx {

namespace {
QLocale makeDefaultLocale()
{
    // The number options are reset to the defaults so that group separators are written.
    QLocale l = QLocale::system();
    l.setNumberOptions(QLocale::DefaultNumberOptions);
    return l;
}
QLocale& localeRef()
{
    // The locale is built on first use and shared by every formatter in this file.
    static QLocale l = makeDefaultLocale();
    return l;
}
}  // namespace

const QLocale& displayLocale() { return localeRef(); }

void setDisplayLocale(const QLocale& l)
{
    localeRef() = l;
    // A locale set from outside gets the same reset, so commas keeps its separators.
    localeRef().setNumberOptions(QLocale::DefaultNumberOptions);
}

QString commas(qint64 value)
{
    if (value == 0)
        return QStringLiteral("0");
    return displayLocale().toString(value);
}

QString formatOneDecimal(double value)
{
    const bool neg = value < 0;
    double v = std::fabs(value);
    // Rounding to tenths happens before the split. 1536.25 gives 15363 tenths, so whole is 1536
    // and dec is 3, shown as "1,536.3" in an English locale.
    qint64 tenths = qint64(std::llround(v * 10.0));
    const qint64 whole = tenths / 10;
    const int dec = int(tenths % 10);
    QString out;
    if (whole != 0)
        out = displayLocale().toString(whole);
    // A zero whole part writes no digit, so 0.5 gives ".5"; a zero tenth writes no decimal, so 2.0
    // gives "2".
    if (dec != 0)
        out += displayLocale().decimalPoint() + QString::number(dec);
    if (out.isEmpty())
        out = QStringLiteral("0");
    return neg ? QLatin1Char('-') + out : out;
}

QString freeSpaceText(qint64 freeBytes)
{
    // The threshold is 10 × 1,048,576. For example, 20,971,520 bytes gives "20 Mb".
    if (freeBytes > 10485760)
        return formatOneDecimal(double(freeBytes) / 1048576.0) + QStringLiteral(" Mb");
    return commas(freeBytes) + QStringLiteral(" bytes");
}

QString getdatetimestring(qint64 ms)
{
    if (ms == 0)
        return QString();
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(ms).toLocalTime();
    const QLocale& loc = displayLocale();
    const QString df = loc.dateFormat(QLocale::ShortFormat);
    QChar dsep = QLatin1Char('/');
    // The separator is the first character of the short date format that is not a letter, quote or
    // space: "M/d/yy" gives '/', and "dd.MM.yyyy" gives '.'.
    for (QChar c : df)
        if (!c.isLetter() && c != QLatin1Char('\'') && !c.isSpace()) {
            dsep = c;
            break;
        }
    QChar tsep = QLatin1Char(':');
    for (QChar c : loc.timeFormat(QLocale::ShortFormat))
        if (!c.isLetter() && c != QLatin1Char('\'') && !c.isSpace()) {
            tsep = c;
            break;
        }
    const QDate d = t.date();
    // Day and month are written unpadded with the full year, in the order the locale's format
    // starts with.
    const bool monthFirst = df.startsWith(QLatin1Char('M')) || df.startsWith(QLatin1Char('m'));
    const QString date = monthFirst
                             ? QString::number(d.month()) + dsep + QString::number(d.day()) + dsep + QString::number(d.year())
                             : QString::number(d.day()) + dsep + QString::number(d.month()) + dsep + QString::number(d.year());
    // Twelve-hour clock: midnight is 12:xxAM, noon 12:xxPM.
    const int h24 = t.time().hour();
    // Hour 0 gives 12 and 15 gives 3. The minutes are zero-padded, so 15:05 becomes "3:05" plus
    // the first two letters of the locale's PM text.
    const int h = h24 % 12 == 0 ? 12 : h24 % 12;
    const QString ampm = h24 < 12 ? loc.amText().left(2) : loc.pmText().left(2);
    return date + QStringLiteral("  ") + QString::number(h) + tsep +
           QStringLiteral("%1").arg(t.time().minute(), 2, 10, QLatin1Char('0')) + ampm;
}

QString attributeLetters(quint32 attr)
{
    QString s;
    if (attr & platform::AttrDirectory)
        s += QLatin1Char('D');
    if (attr & platform::AttrSystem)
        s += QLatin1Char('S');
    if (attr & platform::AttrReadOnly)
        s += QLatin1Char('R');
    if (attr & platform::AttrHidden)
        s += QLatin1Char('H');
    if (attr & platform::AttrArchive)
        s += QLatin1Char('A');
    return s;
}

QString sizeColumnText(bool isdir, bool isUp, qint64 size, bool nameIsWide)
{
    if (isUp)
        return QStringLiteral("<Up DIR>  ");
    if (isdir)
        return QStringLiteral("<DIR>  ");
    // The test is against a decimal million but the division is by 1,048,576: 1,500,000 bytes
    // shows as "1.4Mb".
    if (size >= 1000000 && nameIsWide)
        return formatOneDecimal(double(size) / 1048576.0) + QStringLiteral("Mb");
    return commas(size);
}

int typeColorIndex(const QString& name, bool isdir)
{
    if (isdir)
        return 0;
    // The table is built once, on the first call.
    static const QHash<QString, int> byExt = [] {
        QHash<QString, int> h;
        auto add = [&h](int idx, std::initializer_list<const char*> exts) {
            for (const char* e : exts)
                h.insert(QString::fromLatin1(e), idx);
        };
        add(1, {"EXE", "COM"});
        add(2, {"DOC"});
        add(3, {"TXT"});
        add(4, {"BAT"});
        add(5, {"HTM", "HTML", "MHT"});
        add(6, {"SYS"});
        add(7, {"PAS", "DPR"});
        add(8, {"ZIP", "ARJ", "LHA", "RAR", "TAR"});
        add(9, {"MID", "WAV", "RA", "MOD", "S3M", "MP3", "WMA"});
        add(10, {"BMP", "GIF", "JPG", "JPE", "JP2", "PCX", "TIF", "TIFF", "JPEG", "PNG", "WMF", "PSPIMAGE", "PSP",
                 "CDR", "WPG"});
        add(11, {"RTF"});
        add(12, {"BAK"});
        add(13, {"HLP", "CHM"});
        add(14, {"DIZ"});
        add(16, {"MPG", "MPEG", "AVI", "RM", "MOV", "WMV", "FLV", "VOB", "DIVX", "MP4", "ASF", "WEBM", "MKV"});
        add(18, {"PDF", "LIT"});
        add(19, {"DLL"});
        return h;
    }();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return 15;
    // Only the text after the last dot counts, upper-cased so that case is ignored. "a.tar.gz"
    // looks up "GZ", and any unknown extension, or a trailing dot, gives 15.
    return byExt.value(name.mid(dot + 1).toUpper(), 15);
}

QString shortenName(const QString& nameIn, const std::function<int(const QString&)>& width, int avail)
{
    QString name = nameIn;
    if (width(name) <= avail)
        return name;
    const QString tilde = QStringLiteral("~");
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // An extension of up to four characters is kept and the text before the dot is cut instead.
    // Tracing "longname.txt" with one pixel per character and avail 10: the loop stops at
    // "longn.txt", one more character goes, and the last one before the dot becomes '~', giving
    // "lon~.txt".
    if (dot >= 0 && dot >= name.size() - 5) {
        int d = dot;
        while (width(name + tilde) > avail && name.size() > 6 && d > 0) {
            name.remove(d - 1, 1);
            --d;
        }
        if (d > 0) {
            name.remove(d - 1, 1);
            --d;
        }
        if (d > 0)
            name[d - 1] = QLatin1Char('~');
        return name;
    }
    // Names of four characters or fewer are returned as they are, however wide. Longer ones are
    // chopped until name plus '~' fits, chopped once more, and end in '~': "abcdefghijkl" at avail
    // 8 becomes "abcde~".
    if (name.size() > 4) {
        while (width(name + tilde) > avail && name.size() > 5)
            name.chop(1);
        name.chop(1);
        if (!name.isEmpty())
            name[name.size() - 1] = QLatin1Char('~');
    }
    return name;
}

QString taggedTotalText(qint64 bytes, int count)
{
    if (count <= 0)
        return QString();
    return commas(bytes) + QStringLiteral(" bytes in ") + commas(count) + QStringLiteral(" file") +
           (count == 1 ? QStringLiteral(" selected") : QStringLiteral("s selected"));
}

double contrastRatio(const QColor& a, const QColor& b)
{
    const auto luminance = [](const QColor& c) {
        // Each sRGB channel is linearised before weighting, as the guidelines define relative
        // luminance.
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    // Adding 0.05 to both luminances caps the ratio: white on black is 1.05/0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableOn(const QColor& wanted, const QColor& background)
{
    if (contrastRatio(wanted, background) >= kReadableContrast)
        return wanted;
    const QColor black(Qt::black), white(Qt::white);
    // On a tie, black is chosen.
    return contrastRatio(black, background) >= contrastRatio(white, background) ? black : white;
}

}  // namespace zx
