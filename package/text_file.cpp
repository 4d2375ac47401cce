/*
 * Loads a file's bytes in full, then turns them into lines: CR LF pairs are folded, the rest is
 * decoded from UTF-8, and the wide text is cut after each LF or every 511 units.
 */
#include "package/text_file.h"

#include "platform/utf8.h"

#include <fstream>

std::optional<std::vector<std::u16string>> ReadTextLines(const std::u16string& path) {
    std::string utf8;
    if (!platform::Utf16ToUtf8(path, &utf8)) {
        return std::nullopt; // an unpaired surrogate names no file
    }
    // Opened by its wide name on Windows, so a name outside the ANSI code page is found too.
    std::ifstream file(platform::PathFromUtf8(utf8), std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    std::string bytes;
    char chunk[4096];
    // A final partial chunk fails the read yet leaves gcount above zero, so it is still appended.
    while (file.read(chunk, sizeof chunk) || file.gcount() > 0) {
        bytes.append(chunk, static_cast<size_t>(file.gcount()));
    }
    return SplitTextLines(bytes);
}

std::vector<std::u16string> SplitTextLines(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Only a CR directly before an LF is dropped; a lone CR stays in its line.
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            continue;
        }
        text += bytes[i];
    }
    const std::u16string wide = platform::Utf8ToUtf16(text);
    std::vector<std::u16string> lines;
    size_t start = 0;
    while (start < wide.size()) {
        size_t end = start;
        // A 511-unit line followed by LF comes back as those 511 units and then a piece holding
        // only the LF.
        while (end < wide.size() && end - start < kMaxLineUnits) {
            if (wide[end++] == u'\n') {
                break;
            }
        }
        lines.push_back(wide.substr(start, end - start));
        start = end;
    }
    return lines;
}
