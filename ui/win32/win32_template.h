// A framework template as the in-memory dialog template the Win32 dialog manager takes
// (DLGTEMPLATE with DLGITEMTEMPLATEs, DS_SETFONT with the shell dialog font).
#pragma once

#include "ui/dialog_template.h"

#include <cstdint>
#include <vector>

namespace ui {

// The template's words, DWORD-aligned as CreateDialogIndirectParamW wants them.
std::vector<uint32_t> BuildWin32Template(const DialogTemplate& layout);

} // namespace ui
