// The text of "ipconfig /all" as the interface selection reads it on old Windows
// versions: adapter sections, their addresses and masks, at most ten entries.
#include "netif/interface_entries.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

namespace {

template <size_t N> bool Terminated(const char16_t (&text)[N]) {
    for (size_t i = 0; i < N; ++i) {
        if (text[i] == u'\0') {
            return true;
        }
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) {
        return 0;
    }
    // An exact-size copy, so reading one byte past the text is caught.
    std::unique_ptr<char[]> text(new char[size == 0 ? 1 : size]);
    if (size > 0) {
        std::memcpy(text.get(), data, size);
    }
    auto list = std::make_unique<InterfaceList>();
    ParseIpconfigText(std::string_view(text.get(), size), *list);
    if (list->count < 0 || list->count > kMaxInterfaceEntries) {
        __builtin_trap();
    }
    for (int i = 0; i < list->count; ++i) {
        const InterfaceEntry& e = list->entries[i];
        if (!Terminated(e.description) || !Terminated(e.ipAddress) || !Terminated(e.macAddress) ||
            !Terminated(e.subnetMask)) {
            __builtin_trap();
        }
    }
    return 0;
}
