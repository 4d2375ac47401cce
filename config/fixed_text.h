// Fixed-width UTF-16 text fields (the configuration items, the pass settings, the thread
// context): copies cut to the field's room, always terminated and zero-filled to its end.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

// Copies a zero-terminated field into another.
template <size_t N, size_t M> void CopyField(const char16_t (&from)[M], char16_t (&to)[N]) {
    size_t n = 0;
    while (n < M && n < N - 1 && from[n] != 0) {
        to[n] = from[n];
        ++n;
    }
    std::fill(to + n, to + N, u'\0');
}

// Puts a text into a field.
template <size_t N> void CopyText(std::u16string_view text, char16_t (&to)[N]) {
    const size_t n = std::min(text.size(), N - 1);
    std::copy_n(text.begin(), n, to);
    std::fill(to + n, to + N, u'\0');
}
