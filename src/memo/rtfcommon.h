#pragma once
// Units and characters shared by the RTF reader and writer.
#include "memo/pagebreak.h"

#include <QtGlobal>
#include <cmath>

namespace zx {

// Document lengths are screen pixels at 96 per inch; RTF counts twips
// (1440 per inch).
inline qreal twipsToPixels(int twips) { return twips / 15.0; }
inline int pixelsToTwips(qreal px) { return int(std::lround(px * 15.0)); }

}  // namespace zx
