/*
 * Keeps named configuration values in an SQLite database named after the program, <program
 * directory>/<base name>.cfg, in one table of (cfgname, cfgvalue) text rows created on the first
 * write. Plain texts are stored as UTF-8. Byte strings go under name + ".~bin~" as lower-case hex
 * of a 2-byte big-endian length followed by the bytes. Encoded values are XXTEA-enciphered behind
 * a 16-byte header and then stored as byte strings under name + ".~enc~". Every public call checks
 * the handle against the set of open stores, runs inside Guarded, and returns read results that
 * point into store-owned buffers a later call may overwrite.
 */
#include "config/config_store.h"

#include "config/number_text.h"
#include "config/xxtea.h"
#include "platform/byte_io.h"
#include "platform/program_paths.h"
#include "platform/utf8.h"
#include "protocol/crc16.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <new>
#include <random>
#include <sqlite3.h>
#include <string>
#include <unordered_set>
#include <vector>

// Fields in the order the store has always kept them; the buffers grow as needed and are
// freed with the store.
struct ConfigStore {
    // Filled by CfgStoreOpen from the program path, or from the current directory and "unknown"
    // when no program path is available. The database file is this directory + separator +
    // baseName + ".cfg".
    std::u16string programDirectory;
    std::u16string baseName;
    std::u16string databasePath;
    // Copied from kSignature only after the database has opened, and cleared on close. IsValid and
    // CfgStoreClose compare all six bytes; there is no terminator.
    char signature[6]{};
    // The caller's SQLite open flags as given, without the SQLITE_OPEN_FULLMUTEX that the open
    // adds. Writes are refused when SQLITE_OPEN_READWRITE is absent.
    uint32_t openFlags = 0;
    sqlite3* connection = nullptr;
    // Kept for a platform side that might share store objects; no operation takes it.
    std::mutex section;
    // Scratch names with the byte-string and encoded suffixes appended.
    std::u16string bytesName;
    std::u16string encodedName;
    // The last value read. ReadText hands out its c_str(), so that pointer lasts only until the
    // next read on this store.
    std::u16string text;
    // The decoded hex of the last byte string read, including its 2-byte length prefix. ReadBytes
    // returns a pointer two bytes in.
    std::vector<uint8_t> bytes;
    uint32_t bytesLength = 0;
    // A private copy of the last encoded value, deciphered in place. ReadEncoded returns a pointer
    // 16 bytes into it.
    std::vector<uint8_t> blob;
    // Hex text being written: two units per byte plus a terminator.
    std::u16string hexText;
    std::string databasePathUtf8;
};

namespace {

constexpr char kSignature[6] = {'s', 'q', 'l', 'c', 'f', 'g'};
constexpr char kTable[] = "CFGMRU";
constexpr char16_t kBytesSuffix[] = u".~bin~";
constexpr char16_t kEncodedSuffix[] = u".~enc~";
// Names are converted into 256-byte buffers, terminator included.
constexpr size_t kMaxNameBytes = 255;
// Encoded header layout: time (4 bytes), plain length (2), plain checksum (2), enciphered length
// (2), its checksum (2), random word (4).
constexpr size_t kHeaderSize = 16;

// Stores that are open now. Validity is decided here before a store is touched, so a
// closed (freed) store is refused without reading its memory.
std::mutex& LiveMutex() {
    // Function-local statics, so the set and its mutex are built on first use.
    static std::mutex mutex;
    return mutex;
}

std::unordered_set<const ConfigStore*>& LiveStores() {
    static std::unordered_set<const ConfigStore*> stores;
    return stores;
}

// Checks the signature and connection while still holding the set's lock. A store that
// CfgStoreClose has already erased fails the count test before its memory is read.
bool IsValid(const ConfigStore* store) {
    if (!store) {
        return false;
    }
    std::lock_guard<std::mutex> lock(LiveMutex());
    return LiveStores().count(store) != 0 &&
           std::memcmp(store->signature, kSignature, sizeof kSignature) == 0 &&
           store->connection != nullptr;
}

// Opening with SQLITE_OPEN_READONLY alone leaves this bit clear, so every write, delete and
// encoded write returns kCfgReadOnly before any SQL runs.
bool IsReadOnly(const ConfigStore* store) {
    return (store->openFlags & SQLITE_OPEN_READWRITE) == 0;
}

bool Empty(const char16_t* text) {
    return !text || text[0] == 0;
}

// The limit is on UTF-8 bytes, not units. A 100-character name whose characters each take three
// bytes in UTF-8 (300 bytes) fails.
bool NameToUtf8(const std::u16string& name, std::string* out) {
    return platform::Utf16ToUtf8(name, out) && out->size() <= kMaxNameBytes;
}

// Runs one operation, turning an allocation failure into its result code.
template <typename Operation> int Guarded(Operation operation) {
    try {
        return operation();
    } catch (const std::bad_alloc&) {
        return kCfgNoMemory;
    }
}

// Runs SQL built with SQLite's quoting printf; SQLite's error text is discarded.
int Execute(ConfigStore* store, char* sql, sqlite3_callback callback = nullptr,
            void* context = nullptr) {
    // sqlite3_mprintf returns null when it cannot allocate, and that lands here as kCfgFailed.
    if (!sql) {
        return kCfgFailed;
    }
    char* error = nullptr;
    const int rc = sqlite3_exec(store->connection, sql, callback, context, &error);
    sqlite3_free(error);
    // Execute owns sql and frees it on every path, so callers pass the mprintf result straight in.
    sqlite3_free(sql);
    // Every SQLite error collapses to kCfgFailed, so a missing table and a busy database look
    // alike to callers.
    return rc == SQLITE_OK ? kCfgOk : kCfgFailed;
}

// Carries the callback's findings back to ReadText. noMemory is kept apart because the callback's
// nonzero return aborts sqlite3_exec, which Execute would report only as kCfgFailed.
struct RowState {
    ConfigStore* store;
    bool found = false;
    bool noMemory = false;
};

// Takes the first row's value; a further row (only possible in a hand-made table without
// the key) is ignored.
int TakeValue(void* context, int columns, char** values, char**) {
    auto* state = static_cast<RowState*>(context);
    if (state->found) {
        return 0;
    }
    try {
        // A NULL value becomes empty text rather than a missing row.
        state->store->text =
            columns > 0 && values[0] ? platform::Utf8ToUtf16(values[0]) : std::u16string();
    } catch (const std::bad_alloc&) {
        state->noMemory = true;
        return 1;
    }
    state->found = true;
    return 0;
}

// length counts the terminator: a stored "2003" gives 5. A read before any write fails with
// kCfgFailed rather than kCfgNoRow, because the SELECT finds no table.
int ReadText(ConfigStore* store, const std::u16string& name, const char16_t** text,
             uint32_t* length) {
    if (name.empty()) {
        return kCfgBadArgument;
    }
    std::string name8;
    if (!NameToUtf8(name, &name8)) {
        return kCfgFailed;
    }
    store->text.clear();
    RowState state{store};
    const int rc = Execute(
        store,
        sqlite3_mprintf("SELECT cfgvalue FROM %Q WHERE cfgname = %Q;", kTable, name8.c_str()),
        TakeValue, &state);
    // Checked before rc, since the callback's abort also makes rc kCfgFailed.
    if (state.noMemory) {
        return kCfgNoMemory;
    }
    if (rc != kCfgOk) {
        return rc;
    }
    if (!state.found) {
        return kCfgNoRow;
    }
    *text = store->text.c_str();
    *length = static_cast<uint32_t>(store->text.size() + 1);
    return kCfgOk;
}

// Creates the table if needed and upserts in one exec, so the first write to a new database also
// makes its table. INSERT OR REPLACE on the primary key overwrites a row of the same name. %Q
// quotes both values, so quotes inside names or texts are stored as given.
int WriteText(ConfigStore* store, const std::u16string& name, const char16_t* text) {
    if (IsReadOnly(store)) {
        return kCfgReadOnly;
    }
    if (name.empty() || !text) {
        return kCfgBadArgument;
    }
    std::string name8;
    std::string text8;
    if (!NameToUtf8(name, &name8) || !platform::Utf16ToUtf8(text, &text8)) {
        return kCfgFailed;
    }
    return Execute(store, sqlite3_mprintf("CREATE TABLE IF NOT EXISTS %Q (cfgname TEXT PRIMARY "
                                          "KEY NOT NULL UNIQUE, cfgvalue TEXT NOT NULL); "
                                          "INSERT OR REPLACE INTO %Q VALUES(%Q, %Q);",
                                          kTable, kTable, name8.c_str(), text8.c_str()));
}

int DeleteRow(ConfigStore* store, const std::u16string& name) {
    if (IsReadOnly(store)) {
        return kCfgReadOnly;
    }
    if (name.empty()) {
        return kCfgBadArgument;
    }
    std::string name8;
    if (!NameToUtf8(name, &name8)) {
        return kCfgFailed;
    }
    const int rc = Execute(
        store, sqlite3_mprintf("DELETE FROM %Q WHERE cfgname = %Q;", kTable, name8.c_str()));
    if (rc != kCfgOk) {
        return rc;
    }
    // sqlite3_changes counts the rows this DELETE removed. Deleting an absent name therefore
    // reports kCfgNoRow even though the SQL succeeded.
    return sqlite3_changes(store->connection) == 0 ? kCfgNoRow : kCfgOk;
}

// Lower-case hexadecimal, two digits a byte, terminated.
int BytesToHex(const uint8_t* data, size_t count, char16_t* out, size_t capacity) {
    // Needs two units per byte plus the terminator: 5 bytes need 11.
    if (!out || capacity < count * 2 + 1) {
        return kCfgHexNoRoom;
    }
    static constexpr char16_t kDigits[] = u"0123456789abcdef";
    for (size_t i = 0; i < count; ++i) {
        out[2 * i] = kDigits[data[i] >> 4];
        out[2 * i + 1] = kDigits[data[i] & 0x0F];
    }
    out[count * 2] = 0;
    return kCfgOk;
}

// Accepts upper-case digits too, although BytesToHex writes only lower case. Returns -1 for any
// unit that is not a hex digit.
int HexValue(char16_t c) {
    if (c >= u'0' && c <= u'9') {
        return c - u'0';
    }
    if (c >= u'a' && c <= u'f') {
        return c - u'a' + 10;
    }
    if (c >= u'A' && c <= u'F') {
        return c - u'A' + 10;
    }
    return -1;
}

int WriteBytes(ConfigStore* store, const std::u16string& name, const uint8_t* data,
               uint32_t count) {
    if (name.empty()) {
        return kCfgBadArgument;
    }
    if (IsReadOnly(store)) {
        return kCfgReadOnly;
    }
    store->bytesName = name + kBytesSuffix;
    // A null or empty value deletes the byte-string row instead of storing an empty one.
    if (!data || count == 0) {
        return DeleteRow(store, store->bytesName);
    }
    if (count > kCfgMaxBytes) {
        return kCfgBadArgument;
    }
    // Prefixes the count big-endian. The 3 bytes AB CD EF become 00 03 AB CD EF and are stored as
    // "0003abcdef".
    std::vector<uint8_t> raw(count + 2);
    raw[0] = static_cast<uint8_t>(count >> 8);
    raw[1] = static_cast<uint8_t>(count & 0xFF);
    std::memcpy(raw.data() + 2, data, count);
    store->hexText.assign(raw.size() * 2 + 1, u'\0');
    if (BytesToHex(raw.data(), raw.size(), store->hexText.data(), store->hexText.size()) !=
        kCfgOk) {
        return kCfgHexWriteFailed;
    }
    return WriteText(store, store->bytesName, store->hexText.c_str());
}

int ReadBytes(ConfigStore* store, const std::u16string& name, const uint8_t** data,
              uint32_t* count) {
    if (name.empty()) {
        return kCfgBadArgument;
    }
    store->bytesName = name + kBytesSuffix;
    const char16_t* text = nullptr;
    uint32_t length = 0;
    const int rc = ReadText(store, store->bytesName, &text, &length);
    if (rc != kCfgOk) {
        return rc;
    }
    // length includes the terminator, so units is the number of hex digits.
    const size_t units = length - 1;
    if (units == 0) {
        return kCfgBadByteString;
    }
    // An odd digit count rounds up: 7 digits give 4 bytes, the last from one digit alone.
    store->bytes.assign((units + 1) / 2, 0);
    for (size_t i = 0, at = 0; i < units; i += 2, ++at) {
        const int high = HexValue(text[i]);
        const int low = i + 1 < units ? HexValue(text[i + 1]) : 0;
        if (high < 0 || low < 0) {
            return kCfgBadByteString;
        }
        // A final odd digit stands alone.
        store->bytes[at] = static_cast<uint8_t>(i + 1 < units ? high * 16 + low : high);
    }
    store->bytesLength = static_cast<uint32_t>(store->bytes.size());
    if (store->bytesLength < 2) {
        return kCfgBadByteString;
    }
    // The prefix may be smaller than what follows. With "0002abcdef" the count is 2 and the last
    // byte is ignored; a prefix larger than the bytes present is refused.
    const uint32_t prefix = platform::LoadBe16(store->bytes.data());
    if (prefix > store->bytesLength - 2) {
        return kCfgBadByteString;
    }
    *data = store->bytes.data() + 2;
    *count = prefix;
    return kCfgOk;
}

// Alternating xor-shifts and odd multiplies spread every input bit across the whole word, so
// headers that differ slightly give unrelated key words.
uint32_t Mix(uint32_t x) {
    x ^= x >> 16;
    x *= 0x85EBCA6Bu;
    x ^= x >> 13;
    x *= 0xC2B2AE35u;
    x ^= x >> 16;
    return x;
}

// The XXTEA key of an encoded blob, a fixed function of its header that writer and
// reader share. With the header's time stamp T (bytes 0-3), lengths LN = L << 16 | N
// (bytes 4-5 and 8-9) and random word R (bytes 12-15), all read big-endian, and Mix the
// 32-bit finaliser of MurmurHash3:
//     k0 = Mix(T ^ 0x73716C63)          ("sqlc")
//     k1 = Mix(LN ^ 0x66670000 ^ k0)    ("fg")
//     k2 = Mix(R ^ k1)
//     k3 = Mix(T ^ R ^ LN ^ k2)
// The two checksums (bytes 6-7 and 10-11) are left out: the checksum of the enciphered
// data is only known after enciphering.
void HeaderKey(const uint8_t* header, uint32_t (&key)[4]) {
    platform::ByteReader in(header, kHeaderSize);
    const uint32_t time = in.Be32();
    const uint32_t plainLength = in.Be16();
    in.Skip(2);
    const uint32_t lengths = plainLength << 16 | in.Be16();
    in.Skip(2);
    const uint32_t random = in.Be32();
    key[0] = Mix(time ^ 0x73716C63u);
    key[1] = Mix(lengths ^ 0x66670000u ^ key[0]);
    key[2] = Mix(random ^ key[1]);
    key[3] = Mix(time ^ random ^ lengths ^ key[2]);
}

// One Mersenne Twister per thread, seeded once from std::random_device on that thread's first
// call.
uint32_t RandomWord() {
    thread_local std::mt19937 generator{std::random_device{}()};
    return static_cast<uint32_t>(generator());
}

int WriteEncoded(ConfigStore* store, const std::u16string& name, const uint8_t* data,
                 uint32_t count) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    // Seconds since the epoch, truncated to 32 bits for the header.
    const auto seconds =
        static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::seconds>(now).count());
    if (IsReadOnly(store)) {
        return kCfgReadOnly;
    }
    if (name.empty() || !data || count == 0 || count > kCfgMaxEncoded) {
        return kCfgBadArgument;
    }
    // Rounds up to whole 16-byte blocks: count 5 gives 16, 16 stays 16, 17 gives 32. The padding
    // is zero because the blob starts zeroed.
    const uint32_t enciphered = (count + 15) & 0xFFF0u;
    // count + 32 holds the 16-byte header plus up to 15 bytes of padding.
    std::vector<uint8_t> blob(count + 32, 0);
    std::memcpy(blob.data() + kHeaderSize, data, count);
    // time, plain length, plain checksum, enciphered length, its checksum (below), random
    platform::ByteWriter header(blob.data(), kHeaderSize);
    header.Be32(seconds);
    header.Be16(static_cast<uint16_t>(count));
    // Lengths are written big-endian and checksums little-endian; ReadEncoded reads them the same
    // way.
    header.Le16(Crc16(data, count));
    header.Be16(static_cast<uint16_t>(enciphered));
    // A zeroed placeholder for the enciphered checksum, which is written after enciphering.
    header.Zeros(2);
    header.Be32(RandomWord());
    uint32_t key[4];
    HeaderKey(blob.data(), key);
    XxteaEncipher(blob.data() + kHeaderSize, enciphered / 4, key);
    // HeaderKey skips bytes 10-11, so writing this checksum after the key was derived leaves
    // unchanged the key the reader derives.
    platform::StoreLe16(blob.data() + 10, Crc16(blob.data() + kHeaderSize, enciphered));
    store->encodedName = name + kEncodedSuffix;
    // Stores the header plus the enciphered blocks, not the whole count + 32 buffer. For count 5
    // that is 32 bytes.
    return WriteBytes(store, store->encodedName, blob.data(), enciphered + kHeaderSize);
}

int ReadEncoded(ConfigStore* store, const std::u16string& name, const uint8_t** data,
                uint32_t* count) {
    if (name.empty()) {
        return kCfgBadArgument;
    }
    store->encodedName = name + kEncodedSuffix;
    const uint8_t* bytes = nullptr;
    uint32_t size = 0;
    const int rc = ReadBytes(store, store->encodedName, &bytes, &size);
    if (rc != kCfgOk) {
        return rc;
    }
    // At least the header plus one byte must be present.
    if (size <= kHeaderSize) {
        return kCfgBadByteString;
    }
    // Deciphered in a copy, so store->bytes keeps the stored form.
    store->blob.assign(bytes, bytes + size);
    uint8_t* blob = store->blob.data();
    platform::ByteReader header(blob, kHeaderSize);
    header.Skip(4);
    const uint32_t plainLength = header.Be16();
    const uint16_t plainCrc = header.Le16();
    const uint32_t cipherLength = header.Be16();
    const uint16_t cipherCrc = header.Le16();
    // The header's lengths must describe bytes that are present, at least the two words
    // XXTEA needs, whole words, and no more plain bytes than enciphered ones.
    if (cipherLength > size - kHeaderSize || cipherLength < 8 || cipherLength % 4 != 0 ||
        plainLength == 0 || plainLength > cipherLength) {
        return kCfgBadByteString;
    }
    // The enciphered checksum is checked first, before any deciphering. The plain checksum
    // afterwards then detects a wrong key, such as one derived from an altered time, length or
    // random field.
    if (Crc16(blob + kHeaderSize, cipherLength) != cipherCrc) {
        return kCfgChecksum;
    }
    uint32_t key[4];
    HeaderKey(blob, key);
    XxteaDecipher(blob + kHeaderSize, cipherLength / 4, key);
    // Covers only plainLength bytes, so the zero padding up to cipherLength is not checked.
    if (Crc16(blob + kHeaderSize, plainLength) != plainCrc) {
        return kCfgChecksum;
    }
    *data = blob + kHeaderSize;
    *count = plainLength;
    return kCfgOk;
}

// Also used on the failure paths of CfgStoreOpen, where connection may still be null.
void FreeStore(ConfigStore* store) {
    if (store->connection) {
        sqlite3_close_v2(store->connection);
    }
    delete store;
}

} // namespace

// Builds the path, opens the database, and only then sets the signature and registers the store,
// so a handle never passes IsValid before its connection exists. Each failure frees what was built
// and returns null.
ConfigStore* CfgStoreOpen(uint32_t openFlags) {
    ConfigStore* store = new (std::nothrow) ConfigStore;
    if (!store) {
        return nullptr;
    }
    try {
        if (const auto program = platform::ProgramFilePath()) {
            platform::SplitProgramPath(*program, &store->programDirectory, &store->baseName);
        } else {
            store->programDirectory = platform::CurrentDirectory();
            store->baseName = u"unknown";
        }
        store->databasePath =
            store->programDirectory + platform::kPathSeparator + store->baseName + u".cfg";
        // Sized by the path itself: a deep directory of non-ASCII names needs up to three
        // bytes a unit, more than a fixed 520-byte buffer holds.
        if (!platform::Utf16ToUtf8(store->databasePath, &store->databasePathUtf8)) {
            FreeStore(store);
            return nullptr;
        }
    } catch (const std::bad_alloc&) {
        FreeStore(store);
        return nullptr;
    }
    store->openFlags = openFlags;
    // SQLITE_OPEN_FULLMUTEX is always added, so SQLite serialises use of this connection across
    // threads.
    if (sqlite3_open_v2(store->databasePathUtf8.c_str(), &store->connection,
                        static_cast<int>(openFlags | SQLITE_OPEN_FULLMUTEX),
                        nullptr) != SQLITE_OK) {
        FreeStore(store);
        return nullptr;
    }
    std::memcpy(store->signature, kSignature, sizeof kSignature);
    try {
        std::lock_guard<std::mutex> lock(LiveMutex());
        // Registration comes last. If the set cannot grow, the store is freed and the caller gets
        // null.
        LiveStores().insert(store);
    } catch (const std::bad_alloc&) {
        FreeStore(store);
        return nullptr;
    }
    return store;
}

int CfgStoreClose(ConfigStore* store) {
    {
        std::lock_guard<std::mutex> lock(LiveMutex());
        // Erasing from the set is tested first, so a second close of the same pointer fails on the
        // set lookup without reading the freed store.
        if (!store || LiveStores().erase(store) == 0 || !store->connection ||
            std::memcmp(store->signature, kSignature, sizeof kSignature) != 0) {
            return kCfgInvalidStore;
        }
    }
    // Cleared outside the lock; the store is already out of the set, so IsValid refuses it.
    std::memset(store->signature, 0, sizeof store->signature);
    FreeStore(store);
    return kCfgOk;
}

int CfgStoreReadText(ConfigStore* store, const char16_t* name, const char16_t** text,
                     uint32_t* length) {
    if (!IsValid(store)) {
        return kCfgInvalidStore;
    }
    if (Empty(name) || !text || !length) {
        return kCfgBadArgument;
    }
    return Guarded([&] { return ReadText(store, name, text, length); });
}

int CfgStoreReadInt(ConfigStore* store, const char16_t* name, uint32_t* value) {
    if (!IsValid(store)) {
        return kCfgInvalidStore;
    }
    if (Empty(name) || !value) {
        return kCfgBadArgument;
    }
    *value = 0;
    // value was zeroed first, so any failure leaves 0. The end pointer excludes the terminator.
    return Guarded([&] {
        const char16_t* text = nullptr;
        uint32_t length = 0;
        const int rc = ReadText(store, name, &text, &length);
        if (rc == kCfgOk) {
            *value = static_cast<uint32_t>(ReadLongNumber(text, text + length - 1, 0));
        }
        return rc;
    });
}

int CfgStoreReadBytes(ConfigStore* store, const char16_t* name, const uint8_t** data,
                      uint32_t* count) {
    if (!IsValid(store)) {
        return kCfgInvalidStore;
    }
    if (Empty(name) || !data || !count) {
        return kCfgBadArgument;
    }
    return Guarded([&] { return ReadBytes(store, name, data, count); });
}

int CfgStoreReadEncoded(ConfigStore* store, const char16_t* name, const uint8_t** data,
                        uint32_t* count) {
    if (!IsValid(store)) {
        return kCfgInvalidStore;
    }
    if (Empty(name) || !data || !count) {
        return kCfgBadArgument;
    }
    return Guarded([&] { return ReadEncoded(store, name, data, count); });
}

int CfgStoreWriteText(ConfigStore* store, const char16_t* name, const char16_t* text) {
    if (!IsValid(store)) {
        return kCfgInvalidStore;
    }
    // A null name becomes empty text for WriteText to reject. WriteText checks read-only first, so
    // on a read-only store a null name returns kCfgReadOnly.
    return Guarded([&] { return WriteText(store, name ? name : u"", text); });
}

int CfgStoreWriteBytes(ConfigStore* store, const char16_t* name, const uint8_t* data,
                       uint32_t count) {
    if (!IsValid(store)) {
        return kCfgInvalidStore;
    }
    // WriteBytes checks the name before read-only, so here a null name returns kCfgBadArgument
    // even on a read-only store.
    return Guarded([&] { return WriteBytes(store, name ? name : u"", data, count); });
}

int CfgStoreWriteEncoded(ConfigStore* store, const char16_t* name, const uint8_t* data,
                         uint32_t count) {
    if (!IsValid(store)) {
        return kCfgInvalidStore;
    }
    return Guarded([&] { return WriteEncoded(store, name ? name : u"", data, count); });
}

int CfgStoreDelete(ConfigStore* store, const char16_t* rowName) {
    if (!IsValid(store)) {
        return kCfgInvalidStore;
    }
    // Deleting a name that has no row reports kCfgNoRow.
    return Guarded([&] { return DeleteRow(store, rowName ? rowName : u""); });
}

const char* CfgStoreDatabasePath(const ConfigStore* store) {
    // The path stays valid until the store is closed; an invalid handle gives null.
    return IsValid(store) ? store->databasePathUtf8.c_str() : nullptr;
}
