// Fixed-width UTF-16 text fields (the configuration items, the pass settings, the thread
// context, the device table, the interface entries): one way to copy into them, cut to
// the field's room, always terminated and zero-filled to its end, and one way to read
// them. Source first, field last. Header-only, so TessalyAPI can use it without linking.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

// The text of a field: up to its first zero unit, or the whole field when it has none.
template <size_t N> std::u16string_view FieldView(const char16_t (&field)[N]) {
    return std::u16string_view(field, std::find(field, field + N, u'\0') - field);
}

// Puts at most `limit` units of a text into a field.
template <size_t N>
void CopyText(std::u16string_view text, char16_t (&to)[N], size_t limit = N - 1) {
    const size_t n = std::min({text.size(), limit, N - 1});
    std::copy_n(text.begin(), n, to);
    std::fill(to + n, to + N, u'\0');
}

// Copies a zero-terminated field into another.
template <size_t N, size_t M> void CopyField(const char16_t (&from)[M], char16_t (&to)[N]) {
    CopyText(FieldView(from), to);
}
