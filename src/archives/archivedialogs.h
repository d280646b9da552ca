#pragma once
// The archive commands' own dialogs: the unzip password (Tpasswordform), the
// Zip options (Tzipoptionsform), the Zip password (TPasswordDlg), the panel
// picker for extraction and the self-extractor options (TMakeSFX). They are
// registered with the program's user interface under the question ids of
// archivecommands.h.

namespace zx::archives {

void registerArchiveDialogs();

}  // namespace zx::archives
