// The main of the window tests on the Win32 backend (under Wine, with a display).
#include "ui/win32/win32_backend.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ui::Win32Backend backend;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
