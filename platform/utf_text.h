// UTF-8 and UTF-16 conversion, written once: strict (an unpaired surrogate fails the
// text, for names that must survive the round trip) and lossy (it becomes U+FFFD, for
// texts shown, logged or printed). Header-only, so TessalyAPI can use it without linking
// anything.
#pragma once

#include <string>
#include <string_view>

namespace platform {

inline void AppendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

inline void AppendUtf16(std::u16string& out, char32_t code) {
    if (code < 0x10000) {
        out.push_back(static_cast<char16_t>(code));
    } else {
        code -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    }
}

namespace utf_detail {

// The code point at `i` (a pair taken whole, `i` then moved onto its second unit), or
// U+FFFD with `unpaired` set for a surrogate without its partner.
inline char32_t CodeAt(std::u16string_view text, size_t& i, bool& unpaired) {
    const char32_t unit = text[i];
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
        ++i;
        return 0x10000 + ((unit - 0xD800) << 10) + (char32_t{text[i]} - 0xDC00);
    }
    if (unit >= 0xD800 && unit < 0xE000) {
        unpaired = true;
        return 0xFFFD;
    }
    return unit;
}

} // namespace utf_detail

// Fails (false, `result` untouched) on an unpaired surrogate.
inline bool Utf16ToUtf8(std::u16string_view text, std::string* result) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        bool unpaired = false;
        const char32_t code = utf_detail::CodeAt(text, i, unpaired);
        if (unpaired) {
            return false;
        }
        AppendUtf8(out, code);
    }
    *result = std::move(out);
    return true;
}

// An unpaired surrogate becomes U+FFFD instead of failing the whole text.
inline std::string Utf16ToUtf8Lossy(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        bool unpaired = false;
        AppendUtf8(out, utf_detail::CodeAt(text, i, unpaired));
    }
    return out;
}

namespace utf_detail {

// Decodes UTF-8 into `out`. An invalid or truncated sequence (overlong forms and encoded
// surrogates among them) becomes U+FFFD, or fails the text when `strict`.
inline bool DecodeUtf8(std::string_view text, std::u16string& out, bool strict) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const unsigned char lead = s[i];
        size_t extra = 0;
        char32_t code = 0;
        char32_t minimum = 0;
        if (lead < 0x80) {
            code = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1, code = lead & 0x1F, minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, code = lead & 0x0F, minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, code = lead & 0x07, minimum = 0x10000;
        } else {
            if (strict) {
                return false;
            }
            out.push_back(u'\xFFFD');
            ++i;
            continue;
        }
        size_t k = 1;
        for (; k <= extra && i + k < n && (s[i + k] & 0xC0) == 0x80; ++k) {
            code = (code << 6) | (s[i + k] & 0x3F);
        }
        if (k <= extra || code < minimum || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) {
            if (strict) {
                return false;
            }
            out.push_back(u'\xFFFD');
            i += k;
            continue;
        }
        AppendUtf16(out, code);
        i += k;
    }
    return true;
}

} // namespace utf_detail

// Invalid or truncated UTF-8 sequences become U+FFFD, as the system's converter does.
inline std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    utf_detail::DecodeUtf8(text, out, false);
    return out;
}

// Fails (false, `result` untouched) on any invalid or truncated sequence.
inline bool Utf8ToUtf16(std::string_view text, std::u16string* result) {
    std::u16string out;
    if (!utf_detail::DecodeUtf8(text, out, true)) {
        return false;
    }
    *result = std::move(out);
    return true;
}

} // namespace platform
