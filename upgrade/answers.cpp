#include "upgrade/answers.h"

#include "platform/byte_io.h"
#include "platform/fixed_text.h"

#include <algorithm>

namespace {

using platform::ByteReader;

VersionTriple Triple(ByteReader& in) {
    const uint8_t major = in.U8();
    const uint8_t minor = in.U8();
    return VersionTriple{major, minor, in.U8()};
}

// The narrow text at the reader's place, up to its zero byte or the end, consumed with
// its zero byte.
size_t TakeText(ByteReader& in, char16_t* out, size_t units) {
    const size_t length = WidenAnswerText(in.here(), in.remaining(), out, units);
    in.Skip(std::min(length + 1, in.remaining()));
    return length;
}

constexpr size_t kPackNameKept = 63;
constexpr size_t kModelBytes = 19;
constexpr size_t kNameBytes = 31;

} // namespace

size_t WidenAnswerText(const uint8_t* text, size_t available, char16_t* out, size_t units) {
    size_t length = 0;
    while (length < available && text[length] != 0) {
        ++length;
    }
    if (units == 0) {
        return length;
    }
    const size_t kept = std::min(length, units - 1);
    for (size_t i = 0; i < kept; ++i) {
        out[i] = text[i];
    }
    out[kept] = u'\0';
    return length;
}

bool DecodePackageAttributes(const uint8_t* answer, size_t length, DeviceEntry& record) {
    if (length <= 12) {
        return false;
    }
    // map, 0, kernel, 0, filesys, 0, patch, then the file name from byte 13.
    ByteReader in(answer, length);
    record.map = in.U8();
    in.Skip(1);
    record.packKernelVersion = Triple(in);
    in.Skip(1);
    record.packFilesysVersion = Triple(in);
    in.Skip(1);
    record.packPatchVersion = Triple(in);
    constexpr size_t kNameUnits = std::min<size_t>(kPackNameKept + 1, kPackNameUnits);
    TakeText(in, record.packFilename, kNameUnits);
    // After the name's zero byte: the bootloader revision and file name, when the answer
    // holds the revision and at least one byte more.
    record.blPackRev = 0;
    CopyText(u"unknown", record.blPackFilename);
    if (in.remaining() > 4) {
        record.blPackRev = in.Be32();
        TakeText(in, record.blPackFilename, kNameUnits);
    }
    return true;
}

int SecondaryCount(size_t length) {
    const long count = static_cast<long>(length / 4) - 1;
    return static_cast<int>(std::clamp<long>(count, 0, kMaxSecondaries));
}

uint32_t SecondaryId(const uint8_t* answer, size_t length, int i) {
    ByteReader in(answer, length);
    in.Skip(4 + 4 * static_cast<size_t>(std::max(i, 0)));
    return i < 0 ? 0 : in.Be32();
}

bool DecodeSecondaryVersions(const uint8_t* answer, size_t length, SecondaryEntry& secondary) {
    if (length < 16) {
        return false;
    }
    // software, hardware revision, kernel, 0, filesys, 0, patch, then the bootloader
    // revision when the answer holds it.
    ByteReader in(answer, length);
    secondary.swVersion = Triple(in);
    in.Skip(1);
    secondary.hwRev = in.U8();
    secondary.kernelVersion = Triple(in);
    in.Skip(1);
    secondary.filesysVersion = Triple(in);
    in.Skip(1);
    secondary.patchVersion = Triple(in);
    secondary.bootloaderRev = in.Has(4) ? in.Be32() : 0;
    return true;
}
bool DecodeSecondaryModel(const uint8_t* answer, size_t length, SecondaryEntry& secondary) {
    if (length < 11) {
        return false;
    }
    WidenAnswerText(answer, std::min(length, kModelBytes), secondary.model, kModelUnits);
    return true;
}

bool DecodeSecondaryName(const uint8_t* answer, size_t length, SecondaryEntry& secondary) {
    if (length < 1) {
        return false;
    }
    WidenAnswerText(answer, std::min(length, kNameBytes), secondary.name, kEntryNameUnits);
    return true;
}
