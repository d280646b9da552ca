#pragma once
// Drive tabs: one tab per volume, the text "<letter><type code>[label]".

#include "platform/volumes.h"

#include <QColor>
#include <QPalette>
#include <QStringList>

namespace zx {

// Tab strings of the volumes, in letter order.
QStringList tabStrings(const QList<platform::Volume>& volumes);
// Hint of a tab: "DATA (Fixed)", or the hint word alone when there is no label.
QString tabHint(const QString& tabString);
// Hint of a volume's tab: its label, or its mount point when it has none
// (Linux volumes rarely carry labels, and a letter alone says nothing), then
// the type word: "DATA (Fixed)", "/dev/shm/ (Ramdisk)".
QString volumeHint(const platform::Volume& v);
QStringList tabHintsOf(const QList<platform::Volume>& volumes);
// The next free panel for a command that did not choose one.
int nextfree(int activepanel, bool panel2HasDir, bool panel3HasDir);

// The colours of a drive tab by its type code ("f", "h", "c"; the others
// take the palette's button colour): its fill, and its letter (white, or
// yellow on the emphasised tab of a listed panel) made readable on that fill.
QColor driveTabFill(QChar code, const QPalette& palette);
QColor driveTabText(QChar code, bool emphasised, const QPalette& palette);

}  // namespace zx
