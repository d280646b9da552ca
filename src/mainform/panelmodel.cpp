// A panel's entries, position, history, tags and letter search (see panelmodel.h).
#include "mainform/panelmodel.h"

namespace zx {

// Indices outside the list count as not navigational, so a current of -1 gives false here instead
// of reading past the vector.
bool PanelModel::backdir(int i) const
{
    return valid(i) && entries[i].isNavigational();
}

int PanelModel::numtagged() const
{
    int n = 0;
    for (const Entry& e : entries)
        n += e.tagged ? 1 : 0;
    return n;
}

// Sums the size field of every tagged entry in 64 bits, whatever its kind, so a tagged directory
// adds its size as it stands.
qint64 PanelModel::taggedBytes() const
{
    qint64 n = 0;
    for (const Entry& e : entries)
        if (e.tagged)
            n += e.size;
    return n;
}

void PanelModel::untagall()
{
    for (Entry& e : entries)
        e.tagged = false;
}

// Directories and navigational entries are left as they are, so tags already set on directories
// stay set.
void PanelModel::tagAllFiles()
{
    for (Entry& e : entries)
        if (!e.isdir && !e.isNavigational())
            e.tagged = true;
}

bool PanelModel::toggleTag(int i)
{
    // Out-of-range indices and "." or ".." are refused without a change, so this path cannot tag a
    // navigational entry.
    if (!valid(i) || backdir(i))
        return false;
    entries[i].tagged = !entries[i].tagged;
    return true;
}

void PanelModel::tagRange(int a, int b)
{
    // Either order works, and the loop clips the range to the list: a = -3, b = 4 over three
    // entries tags indices 0 to 2.
    if (a > b)
        std::swap(a, b);
    for (int i = qMax(0, a); i <= b && i < count(); ++i)
        if (!backdir(i))
            entries[i].tagged = true;
}

void PanelModel::clampTop()
{
    // Example: 50 entries in 20 rows allow top 0 to 30. Five entries in 20 rows force top to 0.
    const int maxTop = qMax(0, count() - visiblerows);
    top = qBound(0, top, maxTop);
}

void PanelModel::setTop(int t)
{
    top = t;
    clampTop();
}

void PanelModel::moveDown(bool toggleFirst)
{
    if (count() < 2)
        return;
    if (toggleFirst)
        toggleTag(current);
    // Scrolls one row early once the cursor is more than visiblerows - 5 rows below top. With 20
    // rows and top 0, moving down from 16 makes top 1, which keeps a margin under the cursor.
    if (count() > visiblerows && current > top + visiblerows - 5)
        setTop(top + 1);
    // A missing current (-1) counts as 0 before the step.
    if (current < 0)
        current = 0;
    if (current < count() - 1)
        ++current;
    // Covers the case the early scroll missed, so current always ends inside the view.
    if (current >= top + visiblerows)
        setTop(current - visiblerows + 1);
}

void PanelModel::moveUp(bool toggleFirst)
{
    if (current <= 0)
        return;
    if (toggleFirst)
        toggleTag(current);
    // Scrolls up early while the cursor is within three rows of top, which mirrors moveDown's
    // margin.
    if (top > 0 && current - top < 3)
        setTop(top - 1);
    --current;
    if (current < top)
        setTop(current);
}

void PanelModel::pageUp()
{
    redrawpending = true;
    setTop(qMax(0, top - visiblerows));
    current = qMax(0, current - visiblerows);
}

void PanelModel::pageDown()
{
    redrawpending = true;
    // Near the end the requested top overshoots and clampTop pulls it back. With 50 entries, 20
    // rows and top 20, the call is setTop(31), which is clamped to 30.
    if (count() < top + 2 * visiblerows)
        setTop(count() - visiblerows + 1);
    else
        setTop(top + visiblerows);
    current = qMin(count() - 1, current + visiblerows);
}

void PanelModel::end()
{
    redrawpending = true;
    // Moves only to the last row of the visible page, or to the last entry when the page runs past
    // the list. ctrlEnd goes to the list's end.
    if (count() > top + visiblerows)
        current = top + visiblerows - 1;
    else
        current = count() - 1;
}

void PanelModel::home()
{
    redrawpending = true;
    current = count() > 0 ? top : -1;
}

void PanelModel::ctrlHome()
{
    redrawpending = true;
    current = count() > 0 ? 0 : -1;
    // Assigned directly because 0 is always within clampTop's bounds.
    top = 0;
}

void PanelModel::ctrlEnd()
{
    redrawpending = true;
    current = count() - 1;
    setTop(count() - visiblerows + 1);
}

void PanelModel::ctrlDown()
{
    int firstFile = -1;
    for (int i = 0; i < count(); ++i)
        if (!entries[i].isdir) {
            firstFile = i;
            break;
        }
    // Places current on the entry just before the first non-directory. With fewer than two leading
    // directories nothing moves. The view is scrolled so that entry sits about five rows above the
    // bottom.
    if (firstFile >= 2) {
        setTop(firstFile - visiblerows + 6);
        current = firstFile - 1;
    }
}

int PanelModel::findinrange(QChar letter, bool includeDirs, int last, int first, bool skipDirectories) const
{
    // Returns -1 for an empty range and also whenever last is 0.
    if (first > last || last == 0)
        return -1;
    for (int i = first; i <= last && i < count(); ++i) {
        const EntryName& n = entries[i].real;
        if (n.isEmpty())
            continue;
        // A lowerCase entry is compared by its lowered first letter. ASCII a to z is then raised,
        // so "readme" matches 'R'. Other letters keep their case, so callers pass the letter
        // already in that form.
        QChar c = entries[i].lowerCase ? n.at(0).toLower() : n.at(0);
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = c.toUpper();
        if (c != letter)
            continue;
        // Directories are passed over only when skipDirectories is set and includeDirs is not.
        if (skipDirectories && entries[i].isdir && !includeDirs)
            continue;
        return i;
    }
    return -1;
}

int PanelModel::getnextindex(QChar letter, bool includeDirs, int cur, bool skipDirectories) const
{
    // Searches with wrap-around. With cur 5 in 10 entries it tries 6 to 9, then 0 to 4. It skips
    // cur itself, so a lone match returns -1.
    const int r = findinrange(letter, includeDirs, count() - 1, cur + 1, skipDirectories);
    if (r >= 0)
        return r;
    return findinrange(letter, includeDirs, cur - 1, 0, skipDirectories);
}

int PanelModel::getfirstindex(QChar letter, bool includeDirs, bool skipDirectories) const
{
    return findinrange(letter, includeDirs, count() - 1, 0, skipDirectories);
}

bool PanelModel::typeAhead(QChar letter, bool skipDirectories)
{
    const bool includeDirs = !skipDirectories;
    int i = -1;
    const Entry* cur = currentEntry();
    // Folds the current entry's first letter the same way findinrange does. Repeated presses of
    // the same letter then step through the matches instead of returning to the first one.
    QChar c0 = cur && !cur->real.isEmpty() ? cur->real.at(0) : QChar();
    if (cur && cur->lowerCase)
        c0 = c0.toLower();
    if (c0 >= QLatin1Char('a') && c0 <= QLatin1Char('z'))
        c0 = c0.toUpper();
    if (cur && c0 == letter)
        i = getnextindex(letter, includeDirs, current, skipDirectories);
    else
        i = getfirstindex(letter, includeDirs, skipDirectories);
    if (i < 0)
        return false;
    // Puts the match about seven rows above the bottom of the view. With 20 rows, i = 50 gives top
    // 37 and the match shows on row 13. clampTop bounds this near either end of the list.
    setTop(i - visiblerows + 7);
    current = i;
    return true;
}

int PanelModel::myindexof(const QString& name, bool exact) const
{
    for (int i = 0; i < count(); ++i) {
        if (entries[i].nameIs(name, exact))
            return i;
    }
    return -1;
}

void PanelModel::pushHistory(const HistorySlot& left)
{
    // Once kHistoryLevels places are held, further pushes are dropped, so only the first 40 places
    // are kept.
    if (st.historycount < kHistoryLevels)
        st.panelhistory[size_t(st.historycount++)] = left;
}

bool PanelModel::popHistory(HistorySlot* out)
{
    if (st.historycount <= 0)
        return false;
    // Pops in the reverse order of pushing. With an empty history, out is left untouched.
    --st.historycount;
    *out = st.panelhistory[size_t(st.historycount)];
    return true;
}

}  // namespace zx
