#pragma once
// Dedicated dialogs for questions: a subsystem registers the dialog of each of
// its question ids here; the program's user interface shows it for ask().
// Questions without one get the generic dialog.

#include "ui/userinterface.h"

#include <QString>
#include <functional>

class QWidget;

namespace zx {

// Shows q over parent, fills in its checks and fields, returns the button chosen.
using DialogFactory = std::function<int(QWidget* parent, Question& q)>;

void registerDialog(const QString& id, DialogFactory f);
// The dialog registered for an id; empty when none is.
DialogFactory registeredDialog(const QString& id);

// Questions more than one subsystem asks.
// "Drive X: is not ready. Retry?" with OK (0) and Cancel (1).
Question driveNotReadyQuestion(QChar letter);

}  // namespace zx
