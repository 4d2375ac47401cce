// What the package test and the package's readers take from a package's text: the note
// (from a file's bytes or from the archive's comment) and the member list, checked for
// every format. The first byte chooses the bootloader flag and the format; the rest is
// the text.
#include "package/package_contents.h"
#include "package/text_file.h"
#include "package/validation.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 65536) {
        return 0;
    }
    const bool bootloader = (data[0] & 0x80) != 0;
    const auto format = static_cast<PackageFormat>(data[0] % 5);
    // An exact-size copy, so reading one byte past the text is caught.
    const size_t length = size - 1;
    std::unique_ptr<char[]> text(new char[length == 0 ? 1 : length]);
    if (length > 0) {
        std::memcpy(text.get(), data + 1, length);
    }
    const std::string_view bytes(text.get(), length);

    const std::vector<std::u16string> lines = SplitTextLines(bytes);
    const NoteResult note = ExamineNoteLines(lines, bootloader);
    if (note.passwordInput.size() > kMaxPasswordInput) {
        __builtin_trap();
    }
    const NoteResult fromComment =
        ExamineNoteLines(NoteLinesOfComment(std::string(bytes)), bootloader);
    if (fromComment.passwordInput.size() > kMaxPasswordInput) {
        __builtin_trap();
    }
    uint8_t contents = kContentsNothingYet;
    CheckMemberLines(lines, format, &contents);
    return 0;
}
