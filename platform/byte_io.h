// Bounds-checked reading and writing of wire and file layouts, big- and little-endian.
// Every decoder reads through a ByteReader: a read past the end yields zero and leaves
// the reader failed, so a short buffer becomes a refused input and never an offset
// computed by hand. Header-only, so TessalyAPI can use it without linking anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace platform {

class ByteReader {
  public:
    ByteReader(const uint8_t* data, size_t size) : data_(data), size_(data ? size : 0) {}

    // False once any read, skip or seek asked for bytes the buffer does not hold.
    bool ok() const { return ok_; }
    size_t offset() const { return at_; }
    size_t size() const { return size_; }
    size_t remaining() const { return size_ - at_; }
    // The unread bytes (never null when the buffer was not).
    const uint8_t* here() const { return data_ + at_; }

    // Whether `n` more bytes can be read (never after a failed read).
    bool Has(size_t n) const { return ok_ && n <= remaining(); }

    uint8_t U8() { return Take(1) ? data_[at_ - 1] : 0; }
    uint16_t Be16() { return static_cast<uint16_t>(Number(2, true)); }
    uint32_t Be32() { return static_cast<uint32_t>(Number(4, true)); }
    uint16_t Le16() { return static_cast<uint16_t>(Number(2, false)); }
    uint32_t Le32() { return static_cast<uint32_t>(Number(4, false)); }

    // Copies `n` bytes out; on a short buffer `out` is zeroed and the reader fails.
    bool Bytes(void* out, size_t n) {
        if (!Take(n)) {
            std::memset(out, 0, n);
            return false;
        }
        std::memcpy(out, data_ + at_ - n, n);
        return true;
    }
    bool Skip(size_t n) { return Take(n); }
    // Moves to an absolute offset (at most the end).
    bool Seek(size_t offset) {
        if (offset > size_) {
            return Fail();
        }
        at_ = offset;
        return true;
    }
    // A reader over the next `n` bytes, consumed here; an empty, failed one when short.
    ByteReader Sub(size_t n) {
        if (!Take(n)) {
            ByteReader none(nullptr, 0);
            none.ok_ = false;
            return none;
        }
        return ByteReader(data_ + at_ - n, n);
    }

  private:
    bool Fail() {
        ok_ = false;
        return false;
    }
    bool Take(size_t n) {
        if (!ok_ || n > remaining()) {
            return Fail();
        }
        at_ += n;
        return true;
    }
    uint64_t Number(size_t width, bool bigEndian) {
        if (!Take(width)) {
            return 0;
        }
        const uint8_t* p = data_ + at_ - width;
        uint64_t value = 0;
        for (size_t i = 0; i < width; ++i) {
            value |= uint64_t{p[i]} << (8 * (bigEndian ? width - 1 - i : i));
        }
        return value;
    }

    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
    bool ok_ = true;
};

class ByteWriter {
  public:
    ByteWriter(uint8_t* data, size_t size) : data_(data), size_(data ? size : 0) {}

    // False once any write asked for room the buffer does not have; nothing past the end
    // is ever written.
    bool ok() const { return ok_; }
    size_t offset() const { return at_; }
    size_t remaining() const { return size_ - at_; }

    bool U8(uint8_t value) { return Number(value, 1, true); }
    bool Be16(uint16_t value) { return Number(value, 2, true); }
    bool Be32(uint32_t value) { return Number(value, 4, true); }
    bool Le16(uint16_t value) { return Number(value, 2, false); }
    bool Le32(uint32_t value) { return Number(value, 4, false); }
    bool Bytes(const void* from, size_t n) {
        if (!Room(n)) {
            return false;
        }
        if (n > 0) {
            std::memcpy(data_ + at_, from, n);
        }
        at_ += n;
        return true;
    }
    bool Zeros(size_t n) {
        if (!Room(n)) {
            return false;
        }
        std::memset(data_ + at_, 0, n);
        at_ += n;
        return true;
    }
    bool Seek(size_t offset) {
        if (offset > size_) {
            ok_ = false;
            return false;
        }
        at_ = offset;
        return true;
    }

  private:
    bool Room(size_t n) {
        if (!ok_ || n > remaining()) {
            ok_ = false;
            return false;
        }
        return true;
    }
    bool Number(uint32_t value, size_t width, bool bigEndian) {
        if (!Room(width)) {
            return false;
        }
        for (size_t i = 0; i < width; ++i) {
            const size_t shift = 8 * (bigEndian ? width - 1 - i : i);
            data_[at_ + i] = static_cast<uint8_t>(value >> shift);
        }
        at_ += width;
        return true;
    }

    uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
    bool ok_ = true;
};

// One field at a fixed offset of a buffer known to hold it (a layout's own constant).
inline uint16_t LoadBe16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}
inline uint32_t LoadBe32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
inline uint16_t LoadLe16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
inline uint32_t LoadLe32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
inline void StoreBe16(uint8_t* p, uint16_t value) {
    p[0] = static_cast<uint8_t>(value >> 8);
    p[1] = static_cast<uint8_t>(value);
}
inline void StoreBe32(uint8_t* p, uint32_t value) {
    p[0] = static_cast<uint8_t>(value >> 24);
    p[1] = static_cast<uint8_t>(value >> 16);
    p[2] = static_cast<uint8_t>(value >> 8);
    p[3] = static_cast<uint8_t>(value);
}
inline void StoreLe16(uint8_t* p, uint16_t value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}
inline void StoreLe32(uint8_t* p, uint32_t value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
    p[2] = static_cast<uint8_t>(value >> 16);
    p[3] = static_cast<uint8_t>(value >> 24);
}

} // namespace platform
