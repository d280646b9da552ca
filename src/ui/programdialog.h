#pragma once
// Choosing a program file: a file dialog that offers what can be started
// (files with the execute bit and .desktop files) while "Programs" is its filter.

#include <QString>

class QFileInfo;
class QWidget;

namespace zx {

// Whether the "Programs" filter shows this entry: folders (to walk through),
// executable files and .desktop files.
bool isProgramChoice(const QFileInfo& fi);

// Asks for a program file; empty when cancelled. The dialog opens in the
// folder of `current` when it names one, else among the installed
// applications.
QString selectProgram(QWidget* parent, const QString& title, const QString& current = QString());

}  // namespace zx
