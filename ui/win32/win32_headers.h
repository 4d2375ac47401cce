// The Windows headers the backend uses, in the order they need: windows.h first, the
// common controls and common dialogs after it.
#pragma once

// clang-format off
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
// clang-format on
