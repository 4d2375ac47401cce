/*
 * Describes a package from its archive comment and member names, and handles package names as they
 * appear in URLs and on USB sticks. DescribePackage runs in a fixed order: note, then members,
 * then password. Each step may stop it with an error, and the format and revision are kept even
 * then. The name helpers lower-case names and match them against '*' patterns.
 */
#include "package/package_contents.h"

#include "package/test_package.h"
#include "package/text_file.h"

PackageVersion PackageContents::VersionOf(uint8_t bit) const {
    // An image counts as carried only when there is no error, the revision is nonzero, the mask
    // has been set, and the image's bit is in it. For example, revision 0x0203 gives {2, 3, 0};
    // only the low 16 bits are used.
    const bool carried = error.empty() && revision != 0 &&
                         (contentsMask & kContentsNothingYet) == 0 && (contentsMask & bit) != 0;
    if (!carried) {
        return {0, 0, 0};
    }
    return {static_cast<uint8_t>(revision >> 8), static_cast<uint8_t>(revision), 0};
}

std::vector<std::u16string> NoteLinesOfComment(const std::string& comment) {
    // A line break is appended only when one is missing, so the last line is never dropped or
    // doubled.
    if (comment.empty() || comment.back() == '\n') {
        return SplitTextLines(comment);
    }
    return SplitTextLines(comment + "\n");
}

PackageContents DescribePackage(const std::string& comment, const std::vector<std::string>& members,
                                bool isBootloader) {
    PackageContents contents;
    const NoteResult note = ExamineNoteLines(NoteLinesOfComment(comment), isBootloader);
    contents.format = note.format;
    contents.revision = note.revision;
    if (!note.error.empty()) {
        contents.error = note.error;
        return contents;
    }
    // One name a line, as the zip tool lists them.
    std::string list;
    for (const std::string& member : members) {
        list += member;
        list += '\n';
    }
    contents.error = CheckMemberLines(SplitTextLines(list), note.format, &contents.contentsMask);
    if (!contents.error.empty()) {
        return contents;
    }
    contents.password = PackagePassword(note.passwordInput);
    // An empty password is an error even though the note and the members passed.
    if (contents.password.empty()) {
        contents.error = u"Failed to get password for package";
    }
    return contents;
}

namespace {

// -1 marks a character that is not a hex digit.
int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// '*' matches any run of characters (none included); everything else matches itself.
bool Wildcard(const char* pattern, const char* text) {
    if (*pattern == '\0') {
        return *text == '\0';
    }
    if (*pattern == '*') {
        for (const char* t = text;; ++t) {
            if (Wildcard(pattern + 1, t)) {
                return true;
            }
            if (*t == '\0') {
                return false;
            }
        }
    }
    return *text != '\0' && *pattern == *text && Wildcard(pattern + 1, text + 1);
}

} // namespace

std::string PackageBaseName(const std::string& path) {
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string PackageNameOfUrl(const std::string& url) {
    std::string path = url.substr(0, url.find_first_of("?#"));
    const size_t scheme = path.find("://");
    if (scheme != std::string::npos) {
        const size_t slash = path.find('/', scheme + 3);
        path = slash == std::string::npos ? std::string() : path.substr(slash);
    }
    const std::string raw = PackageBaseName(path);
    std::string name;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '%' && i + 2 < raw.size() && HexValue(raw[i + 1]) >= 0 &&
            HexValue(raw[i + 2]) >= 0) {
            const char c = static_cast<char>(HexValue(raw[i + 1]) * 16 + HexValue(raw[i + 2]));
            // A decoded NUL, '/' or '\' is not taken; the '%' is then kept as a literal character.
            if (c != '\0' && c != '/' && c != '\\') {
                name.push_back(c);
                i += 2;
                continue;
            }
        }
        name.push_back(raw[i]);
    }
    return name;
}

std::string PercentEncode(const std::string& text, const char* keep) {
    // Escapes use upper-case hex; for example, a space becomes "%20".
    static const char kHex[] = "0123456789ABCDEF";
    const std::string kept = keep;
    std::string out;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~' ||
            (c != '\0' && kept.find(c) != std::string::npos)) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kHex[u >> 4]);
            out.push_back(kHex[u & 15]);
        }
    }
    return out;
}

bool IsBootloaderPackageName(const std::string& name) {
    // "tevblpack" may appear anywhere in the name, in any case.
    return Lower(name).find("tevblpack") != std::string::npos;
}

bool IsUsbPackageName(const std::string& name, bool bootloader) {
    // Because the name is lower-cased, "TEVPACK-1.BIN" matches the firmware pattern.
    // "tevblpack-1.bin" does not, since it differs from "tevpack" at its fourth letter.
    return Wildcard(bootloader ? "tevblpack-*.bin" : "tevpack*-*.bin", Lower(name).c_str());
}
