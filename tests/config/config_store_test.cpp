/*
 * Tests the configuration store: opening read-only or read-write onto a SQLite file named after
 * the program file, text rows in table CFGMRU, integers read from text, byte strings kept as hex
 * under the name plus ".~bin~", and encoded values kept as a byte string under the name plus
 * ".~enc~", with a 16-byte header and two checksums. Each helper opens its own handle, which the
 * Store unique_ptr closes before the helper returns, so every read sees only what earlier writes
 * left in the file. Return codes are checked exactly, so the tests tell a missing row, a bad
 * argument, a failed statement, a read-only store and an invalid store apart. EncodedTamper stores
 * a 40-byte encoded value in SetUp and then rewrites its raw blob to show that damaged headers,
 * lengths and data are refused.
 */
#include "config/config_store.h"
#include "protocol/crc16.h"
#include "temp_program_dir.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

struct StoreCloser {
    // unique_ptr never calls its deleter for a null pointer, so a failed open is never passed to
    // CfgStoreClose.
    void operator()(ConfigStore* store) const { CfgStoreClose(store); }
};
using Store = std::unique_ptr<ConfigStore, StoreCloser>;

Store OpenWrite() {
    return Store(CfgStoreOpen(kCfgOpenReadWrite));
}
Store OpenRead() {
    return Store(CfgStoreOpen(kCfgOpenReadOnly));
}

using Bytes = std::vector<uint8_t>;

class ConfigStoreTest : public TempProgramDir {
  protected:
    int Write(const char16_t* name, const char16_t* text) {
        Store store = OpenWrite();
        // A failed open gives -1000, a value that no call in these tests is expected to return.
        return store ? CfgStoreWriteText(store.get(), name, text) : -1000;
    }

    // The text of `name`, or "<rc>" for a failed read.
    std::u16string Read(const char16_t* name) {
        Store store = OpenRead();
        if (!store) {
            return u"<no store>";
        }
        const char16_t* text = nullptr;
        uint32_t length = 0;
        const int rc = CfgStoreReadText(store.get(), name, &text, &length);
        if (rc != kCfgOk) {
            // The code is wrapped in angle brackets so it cannot be mistaken for stored text: a
            // missing row reads as "<-14>".
            return u"<" + platform::Utf8ToUtf16(std::to_string(rc)) + u">";
        }
        // The returned length counts the terminator, so "abc" reports 4.
        EXPECT_EQ(length, std::u16string(text).size() + 1);
        return text;
    }

    int ReadBytes(const char16_t* name, Bytes* out) {
        Store store = OpenRead();
        const uint8_t* data = nullptr;
        uint32_t count = 0;
        const int rc = CfgStoreReadBytes(store.get(), name, &data, &count);
        if (rc == kCfgOk) {
            // The bytes are copied into out before the handle closes at return.
            out->assign(data, data + count);
        }
        return rc;
    }

    int ReadEncoded(const char16_t* name, Bytes* out) {
        Store store = OpenRead();
        const uint8_t* data = nullptr;
        uint32_t count = 0;
        const int rc = CfgStoreReadEncoded(store.get(), name, &data, &count);
        if (rc == kCfgOk) {
            out->assign(data, data + count);
        }
        return rc;
    }

    int WriteEncoded(const char16_t* name, const Bytes& data) {
        Store store = OpenWrite();
        return CfgStoreWriteEncoded(store.get(), name, data.data(),
                                    static_cast<uint32_t>(data.size()));
    }

    int WriteBytes(const char16_t* name, const Bytes& data) {
        Store store = OpenWrite();
        return CfgStoreWriteBytes(store.get(), name, data.data(),
                                  static_cast<uint32_t>(data.size()));
    }
};

TEST_F(ConfigStoreTest, NoFileUntilTheFirstWriteCreatesFileAndTable) {
    // A read-only open without a file fails and does not create the file; only the first write
    // creates the file and the table.
    EXPECT_EQ(OpenRead(), nullptr);
    EXPECT_FALSE(DatabaseExists());
    EXPECT_EQ(Write(u"upgradeurl00", u"http://host/p.bin"), kCfgOk);
    EXPECT_TRUE(DatabaseExists());
    EXPECT_EQ(Read(u"upgradeurl00"), u"http://host/p.bin");
    EXPECT_EQ(Read(u"other"), u"<-14>");
    EXPECT_EQ(Sqlite3Cli(".schema CFGMRU"),
              "CREATE TABLE IF NOT EXISTS 'CFGMRU' (cfgname TEXT PRIMARY KEY NOT NULL UNIQUE, "
              "cfgvalue TEXT NOT NULL);\n");
    Store store = OpenRead();
    ASSERT_NE(store, nullptr);
    // The store reports the same database path that the fixture expects.
    EXPECT_EQ(std::string(CfgStoreDatabasePath(store.get())), DatabasePath());
}

TEST_F(ConfigStoreTest, ReplaceKeepsOneRowAndTheToolReadsIt) {
    ASSERT_EQ(Write(u"groupname00", u"First"), kCfgOk);
    // The name is the primary key, so a second write replaces the row rather than adding one.
    ASSERT_EQ(Write(u"groupname00", u"Second"), kCfgOk);
    ASSERT_EQ(Write(u"maxlistsize00", u"120"), kCfgOk);
    EXPECT_EQ(Read(u"groupname00"), u"Second");
    EXPECT_EQ(Sqlite3Cli("SELECT cfgname, cfgvalue FROM CFGMRU ORDER BY cfgname;"),
              "groupname00|Second\nmaxlistsize00|120\n");
}

TEST_F(ConfigStoreTest, TextsRoundTripUnchanged) {
    // An empty text, quotes, characters outside the basic plane and text that looks like SQL must
    // all come back unchanged.
    const char16_t* texts[] = {u"it's a 'quoted' text", u"", u"Gr\u00fc\u00dfe \u4e2d \U0001F600",
                               u"semi; DROP TABLE CFGMRU; --"};
    for (const char16_t* text : texts) {
        ASSERT_EQ(Write(u"na'me", text), kCfgOk);
        EXPECT_EQ(Read(u"na'me"), text);
    }
    // In SQL the quote in the name is written twice; the tool finds the SQL-like text stored as
    // plain data.
    EXPECT_EQ(Sqlite3Cli("SELECT cfgvalue FROM CFGMRU WHERE cfgname = 'na''me';"),
              "semi; DROP TABLE CFGMRU; --\n");
    ASSERT_EQ(Write(u"utf8", u"\u00e9\u4e2d"), kCfgOk);
    // Text is stored as UTF-8: é is C3 A9 and 中 is E4 B8 AD.
    EXPECT_EQ(Sqlite3Cli("SELECT hex(cfgvalue) FROM CFGMRU WHERE cfgname = 'utf8';"),
              "C3A9E4B8AD\n");
}

TEST_F(ConfigStoreTest, DeleteRemovesOneRowAndReportsAMissingOne) {
    ASSERT_EQ(Write(u"a", u"1"), kCfgOk);
    ASSERT_EQ(Write(u"b", u"2"), kCfgOk);
    Store store = OpenWrite();
    EXPECT_EQ(CfgStoreDelete(store.get(), u"missing"), kCfgNoRow);
    EXPECT_EQ(CfgStoreDelete(store.get(), u"a"), kCfgOk);
    EXPECT_EQ(CfgStoreDelete(store.get(), u"a"), kCfgNoRow);
    // An empty name is refused before any lookup.
    EXPECT_EQ(CfgStoreDelete(store.get(), u""), kCfgBadArgument);
    store.reset();
    EXPECT_EQ(Read(u"a"), u"<-14>");
    EXPECT_EQ(Read(u"b"), u"2");
}

TEST_F(ConfigStoreTest, IntegersHonourTheBasePrefix) {
    struct Case {
        const char16_t* text;
        uint32_t value;
    };
    // "010" is read as octal and "0x10" as hex; leading blanks are skipped and trailing text
    // ignored, "09" stops after its 0, "-1" wraps to all ones, and numbers beyond range stop at
    // 0x7FFFFFFF or 0x80000000.
    const Case cases[] = {
        {u"010", 8},
        {u"0x10", 16},
        {u"0X1f", 31},
        {u"20", 20},
        {u"-1", 0xFFFFFFFFu},
        {u" 42abc", 42},
        {u"abc", 0},
        {u"09", 0},
        {u"99999999999", 0x7FFFFFFFu},
        {u"", 0},
        {u"-99999999999", 0x80000000u},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Write(u"n", c.text), kCfgOk);
        Store store = OpenRead();
        uint32_t value = 12345;
        EXPECT_EQ(CfgStoreReadInt(store.get(), u"n", &value), kCfgOk);
        EXPECT_EQ(value, c.value) << std::string(c.text, c.text + std::u16string(c.text).size());
    }
    Store store = OpenRead();
    uint32_t value = 12345;
    EXPECT_EQ(CfgStoreReadInt(store.get(), u"absent", &value), kCfgNoRow);
    // A missing row sets the output to 0 as well as returning kCfgNoRow.
    EXPECT_EQ(value, 0u);
}

TEST_F(ConfigStoreTest, ByteStringsAreHexWithALengthPrefix) {
    const Bytes data = {0x00, 0x01, 0xAB, 0xFF};
    ASSERT_EQ(WriteBytes(u"blob", data), kCfgOk);
    // The count comes first as four hex digits, then two lower-case hex digits per byte.
    EXPECT_EQ(Read(u"blob.~bin~"), u"0004"
                                   u"0001abff");
    Bytes back;
    ASSERT_EQ(ReadBytes(u"blob", &back), kCfgOk);
    EXPECT_EQ(back, data);

    Bytes largest(kCfgMaxBytes);
    for (size_t i = 0; i < largest.size(); ++i) {
        // i * 31 is cut to one byte, so the largest string holds many different values.
        largest[i] = static_cast<uint8_t>(i * 31);
    }
    ASSERT_EQ(WriteBytes(u"big", largest), kCfgOk);
    ASSERT_EQ(ReadBytes(u"big", &back), kCfgOk);
    EXPECT_EQ(back, largest);
    largest.push_back(0);
    // kCfgMaxBytes bytes are accepted and one byte more is refused.
    EXPECT_EQ(WriteBytes(u"big", largest), kCfgBadArgument);
}

TEST_F(ConfigStoreTest, ByteStringWriteOfNothingDeletesTheRow) {
    ASSERT_EQ(WriteBytes(u"blob", {1, 2, 3}), kCfgOk);
    Store store = OpenWrite();
    // Null data deletes the row whatever the count, so the second such call finds no row.
    EXPECT_EQ(CfgStoreWriteBytes(store.get(), u"blob", nullptr, 5), kCfgOk);
    EXPECT_EQ(CfgStoreWriteBytes(store.get(), u"blob", nullptr, 5), kCfgNoRow);
    ASSERT_EQ(CfgStoreWriteBytes(store.get(), u"blob", Bytes{7}.data(), 1), kCfgOk);
    const uint8_t one = 1;
    // A count of 0 deletes the row too, even with data given.
    EXPECT_EQ(CfgStoreWriteBytes(store.get(), u"blob", &one, 0), kCfgOk);
    store.reset();
    EXPECT_EQ(Read(u"blob.~bin~"), u"<-14>");
}

TEST_F(ConfigStoreTest, MalformedByteStringsAreRefused) {
    struct Case {
        const char16_t* stored;
        int rc;
        Bytes data;
    };
    const Case cases[] = {
        {u"", kCfgBadByteString, {}},
        {u"0", kCfgBadByteString, {}},
        {u"00", kCfgBadByteString, {}},
        {u"0000", kCfgOk, {}},
        {u"0005aabb", kCfgBadByteString, {}}, // the prefix claims more than is there
        {u"ffff", kCfgBadByteString, {}},
        {u"0002aabbcc", kCfgOk, {0xAA, 0xBB}}, // fewer claimed than present: the claim
        {u"0001ABc", kCfgOk, {0xAB}},          // a final odd digit stands alone
        {u"0001zz", kCfgBadByteString, {}},
        {u"00 1aa", kCfgBadByteString, {}},
        {u"0x01aa", kCfgBadByteString, {}},
    };
    for (const Case& c : cases) {
        // The raw text is written under the suffixed name; ReadBytes adds the suffix itself.
        ASSERT_EQ(Write(u"v.~bin~", c.stored), kCfgOk);
        Bytes back;
        EXPECT_EQ(ReadBytes(u"v", &back), c.rc) << back.size();
        if (c.rc == kCfgOk) {
            EXPECT_EQ(back, c.data);
        }
    }
}

TEST_F(ConfigStoreTest, EncodedValuesRoundTripInWholeBlocks) {
    // The sizes lie on both sides of the 16-byte block boundary, up to 65504.
    for (uint32_t size : {1u, 15u, 16u, 17u, 200u, 65504u}) {
        Bytes data(size);
        for (uint32_t i = 0; i < size; ++i) {
            data[i] = static_cast<uint8_t>(i * 7 + 1);
        }
        ASSERT_EQ(WriteEncoded(u"secret", data), kCfgOk) << size;
        Bytes blob;
        ASSERT_EQ(ReadBytes(u"secret.~enc~", &blob), kCfgOk);
        // The blob is 16 bytes of header plus the data rounded up to 16: 17 bytes give 16 + 32 =
        // 48.
        EXPECT_EQ(blob.size(), 16 + ((size + 15) & ~15u)) << size;
        // The header: L and N big-endian, the plain checksum low byte first.
        EXPECT_EQ(blob[4] << 8 | blob[5], static_cast<int>(size));
        EXPECT_EQ(blob[8] << 8 | blob[9], static_cast<int>((size + 15) & ~15u));
        const uint16_t plainCrc = Crc16(data.data(), size);
        EXPECT_EQ(blob[6] | blob[7] << 8, plainCrc);
        // The stored data must not match the plain bytes, at least in its first block.
        EXPECT_NE(std::memcmp(blob.data() + 16, data.data(), std::min<size_t>(size, 16)), 0);
        Bytes back;
        ASSERT_EQ(ReadEncoded(u"secret", &back), kCfgOk);
        EXPECT_EQ(back, data);
    }
    Bytes sizes1;
    ASSERT_EQ(WriteEncoded(u"one", Bytes{0x42}), kCfgOk);
    ASSERT_EQ(ReadBytes(u"one.~enc~", &sizes1), kCfgOk);
    // One byte gives 16 bytes of header and one block of 16; as hex that is 4 count digits plus
    // 64, 68 characters.
    EXPECT_EQ(sizes1.size(), 32u);
    EXPECT_EQ(Sqlite3Cli("SELECT length(cfgvalue) FROM CFGMRU WHERE cfgname = 'one.~enc~.~bin~';"),
              "68\n");
}

TEST_F(ConfigStoreTest, EncodedArgumentsOutOfRange) {
    Store store = OpenWrite();
    const uint8_t byte = 1;
    // Zero bytes, null data and an empty name are each refused before anything is written.
    EXPECT_EQ(CfgStoreWriteEncoded(store.get(), u"e", &byte, 0), kCfgBadArgument);
    EXPECT_EQ(CfgStoreWriteEncoded(store.get(), u"e", nullptr, 1), kCfgBadArgument);
    EXPECT_EQ(CfgStoreWriteEncoded(store.get(), u"", &byte, 1), kCfgBadArgument);
    const Bytes tooMany(kCfgMaxEncoded + 1, 0);
    EXPECT_EQ(CfgStoreWriteEncoded(store.get(), u"e", tooMany.data(), kCfgMaxEncoded + 1),
              kCfgBadArgument);
    // 65520 data bytes make a 65536-byte blob, one more than a byte string holds.
    const Bytes most(kCfgMaxEncoded, 0);
    EXPECT_EQ(CfgStoreWriteEncoded(store.get(), u"e", most.data(), kCfgMaxEncoded),
              kCfgBadArgument);
}

class EncodedTamper : public ConfigStoreTest {
  protected:
    Bytes StoredBlob() {
        Bytes blob;
        EXPECT_EQ(ReadBytes(u"secret.~enc~", &blob), kCfgOk);
        return blob;
    }

    void Store(const Bytes& blob) { ASSERT_EQ(WriteBytes(u"secret.~enc~", blob), kCfgOk); }

    static void FixOuterCrc(Bytes& blob) {
        // N, the enciphered length, is read from bytes 8 and 9; the checksum covers at most the
        // data actually present after the header.
        const uint32_t n = static_cast<uint32_t>(blob[8] << 8 | blob[9]);
        const uint16_t crc = Crc16(blob.data() + 16, std::min<size_t>(n, blob.size() - 16));
        // The outer checksum goes low byte first into bytes 10 and 11, so a test can pass the
        // outer check and reach the next one.
        blob[10] = static_cast<uint8_t>(crc);
        blob[11] = static_cast<uint8_t>(crc >> 8);
    }

    void SetUp() override {
        ConfigStoreTest::SetUp();
        // 40 bytes round up to 48 of data, giving the 64-byte blob that the tests check.
        Bytes data(40);
        for (size_t i = 0; i < data.size(); ++i) {
            data[i] = static_cast<uint8_t>(i);
        }
        ASSERT_EQ(WriteEncoded(u"secret", data), kCfgOk);
    }

    int ReadBack() {
        Bytes back;
        return ReadEncoded(u"secret", &back);
    }
};

TEST_F(EncodedTamper, EitherChecksumMismatchIsRefused) {
    const Bytes good = StoredBlob();
    ASSERT_EQ(good.size(), 64u);
    EXPECT_EQ(ReadBack(), kCfgOk);
    // Bytes 16, 40 and 63 are the first, a middle and the last byte of the enciphered data.
    for (size_t at : {16u, 40u, 63u}) {
        Bytes blob = good;
        blob[at] ^= 0x01; // the enciphered bytes no longer match their checksum
        Store(blob);
        EXPECT_EQ(ReadBack(), kCfgChecksum) << at;
        FixOuterCrc(blob); // outer checksum good again: the plain checksum catches it
        Store(blob);
        EXPECT_EQ(ReadBack(), kCfgChecksum) << at;
    }
    Bytes blob = good;
    blob[6] ^= 0x80; // the plain-data checksum itself
    Store(blob);
    EXPECT_EQ(ReadBack(), kCfgChecksum);
    blob = good;
    blob[0] ^= 0x01; // the time stamp is part of the key
    Store(blob);
    EXPECT_EQ(ReadBack(), kCfgChecksum);
    // The untouched blob reads again, so each failure above came from the change made.
    Store(good);
    EXPECT_EQ(ReadBack(), kCfgOk);
}

TEST_F(EncodedTamper, LengthsBeyondTheBlobAreRefused) {
    const Bytes good = StoredBlob();
    struct Case {
        const char* what;
        size_t keep;    // bytes of the blob kept
        int plain;      // new L, or -1
        int enciphered; // new N, or -1
        int rc;
    };
    // Each case keeps part of the blob or rewrites L or N, and every one must fail as a bad byte
    // string rather than as a checksum.
    const Case cases[] = {
        {"header only", 16, -1, -1, kCfgBadByteString},
        {"short header", 10, -1, -1, kCfgBadByteString},
        {"N beyond the data", 64, -1, 64, kCfgBadByteString},
        {"data cut short", 40, -1, -1, kCfgBadByteString},
        {"one word", 20, 4, 4, kCfgBadByteString},
        {"not whole words", 64, 40, 46, kCfgBadByteString},
        {"L above N", 64, 49, -1, kCfgBadByteString},
        {"L of 0", 64, 0, -1, kCfgBadByteString},
        {"largest lengths", 64, 0xFFFF, 0xFFFF, kCfgBadByteString},
    };
    for (const Case& c : cases) {
        Bytes blob(good.begin(), good.begin() + static_cast<long>(c.keep));
        if (c.plain >= 0) {
            blob[4] = static_cast<uint8_t>(c.plain >> 8);
            blob[5] = static_cast<uint8_t>(c.plain);
        }
        if (c.enciphered >= 0) {
            blob[8] = static_cast<uint8_t>(c.enciphered >> 8);
            blob[9] = static_cast<uint8_t>(c.enciphered);
        }
        // The outer checksum is repaired whenever data follows the header, so the lengths, not the
        // checksum, decide the result.
        if (blob.size() > 16) {
            FixOuterCrc(blob);
        }
        Store(blob);
        EXPECT_EQ(ReadBack(), c.rc) << c.what;
    }
}

TEST_F(ConfigStoreTest, ReadOnlyStoreRefusesEveryWriteAndLeavesTheFile) {
    ASSERT_EQ(Write(u"keep", u"value"), kCfgOk);
    ASSERT_EQ(WriteBytes(u"blob", {1, 2}), kCfgOk);
    const std::string before = FileBytes(DatabasePath());
    Store store = OpenRead();
    ASSERT_NE(store, nullptr);
    const uint8_t data[2] = {9, 9};
    // Every kind of write on a read-only store is refused, including the delete done by a byte
    // write of nothing.
    EXPECT_EQ(CfgStoreWriteText(store.get(), u"keep", u"other"), kCfgReadOnly);
    EXPECT_EQ(CfgStoreWriteText(store.get(), u"new", u"x"), kCfgReadOnly);
    EXPECT_EQ(CfgStoreWriteBytes(store.get(), u"blob", data, 2), kCfgReadOnly);
    EXPECT_EQ(CfgStoreWriteBytes(store.get(), u"blob", nullptr, 0), kCfgReadOnly);
    EXPECT_EQ(CfgStoreWriteEncoded(store.get(), u"enc", data, 2), kCfgReadOnly);
    EXPECT_EQ(CfgStoreDelete(store.get(), u"keep"), kCfgReadOnly);
    store.reset();
    // Unchanged file bytes show that the refusals did not touch the database.
    EXPECT_EQ(FileBytes(DatabasePath()), before);
    EXPECT_EQ(Read(u"keep"), u"value");
}

TEST_F(ConfigStoreTest, InvalidStoresAndBadArguments) {
    const uint8_t byte = 1;
    const char16_t* text = nullptr;
    const uint8_t* data = nullptr;
    uint32_t count = 0;
    EXPECT_EQ(CfgStoreClose(nullptr), kCfgInvalidStore);
    EXPECT_EQ(CfgStoreReadText(nullptr, u"a", &text, &count), kCfgInvalidStore);
    EXPECT_EQ(CfgStoreWriteText(nullptr, u"a", u"b"), kCfgInvalidStore);
    // A null store has no path.
    EXPECT_EQ(CfgStoreDatabasePath(nullptr), nullptr);

    ConfigStore* raw = CfgStoreOpen(kCfgOpenReadWrite);
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(CfgStoreWriteText(raw, u"", u"b"), kCfgBadArgument);
    EXPECT_EQ(CfgStoreWriteText(raw, nullptr, u"b"), kCfgBadArgument);
    EXPECT_EQ(CfgStoreWriteText(raw, u"a", nullptr), kCfgBadArgument);
    EXPECT_EQ(CfgStoreReadText(raw, u"", &text, &count), kCfgBadArgument);
    EXPECT_EQ(CfgStoreReadBytes(raw, u"", &data, &count), kCfgBadArgument);
    EXPECT_EQ(CfgStoreReadEncoded(raw, u"", &data, &count), kCfgBadArgument);
    EXPECT_EQ(CfgStoreWriteBytes(raw, u"", &byte, 1), kCfgBadArgument);
    // Names longer than 255 UTF-8 bytes, and texts that are not valid UTF-16.
    const std::u16string longest(255, u'n');
    // A name of 255 UTF-8 bytes is accepted and one of 256 fails.
    EXPECT_EQ(CfgStoreWriteText(raw, longest.c_str(), u"ok"), kCfgOk);
    EXPECT_EQ(CfgStoreWriteText(raw, (longest + u"n").c_str(), u"no"), kCfgFailed);
    // 128 units of é take 256 bytes of UTF-8, one past the limit, so even a read fails.
    EXPECT_EQ(CfgStoreReadText(raw, std::u16string(128, u'\u00e9').c_str(), &text, &count),
              kCfgFailed);
    // 0xD800 without a following low surrogate is not valid UTF-16.
    const char16_t lone[] = {u'a', 0xD800, 0};
    EXPECT_EQ(CfgStoreWriteText(raw, u"a", lone), kCfgFailed);
    EXPECT_EQ(CfgStoreClose(raw), kCfgOk);
    // A closed store is refused without touching it.
    EXPECT_EQ(CfgStoreClose(raw), kCfgInvalidStore);
    EXPECT_EQ(CfgStoreWriteText(raw, u"a", u"b"), kCfgInvalidStore);
    EXPECT_EQ(CfgStoreReadInt(raw, u"a", &count), kCfgInvalidStore);
}

TEST_F(ConfigStoreTest, NotADatabaseFailsEveryStatement) {
    {
        // 4096 bytes of 'x' make a file that is not a database.
        std::ofstream junk(DatabasePath(), std::ios::binary);
        junk << std::string(4096, 'x');
    }
    const std::string before = FileBytes(DatabasePath());
    // The open itself succeeds; only the statements fail.
    Store store = OpenWrite();
    ASSERT_NE(store, nullptr);
    const char16_t* text = nullptr;
    uint32_t length = 0;
    EXPECT_EQ(CfgStoreReadText(store.get(), u"a", &text, &length), kCfgFailed);
    EXPECT_EQ(CfgStoreWriteText(store.get(), u"a", u"b"), kCfgFailed);
    store.reset();
    // Failed statements leave the junk file exactly as it was.
    EXPECT_EQ(FileBytes(DatabasePath()), before);
}

TEST_F(ConfigStoreTest, DatabaseFollowsTheProgramFile) {
    // The database takes the program file's name with only its last extension replaced:
    // "tool.v2.bin" gives "tool.v2.cfg".
    UseProgramFile(dir_ + kSeparator + "tool.v2.bin");
    ASSERT_EQ(Write(u"a", u"1"), kCfgOk);
    EXPECT_TRUE(std::filesystem::exists(Utf8Path(dir_ + kSeparator + "tool.v2.cfg")));
    // The fixture's usual database file is not created once another program file is in use.
    EXPECT_FALSE(DatabaseExists());

    // Unknown program file: the current directory and "unknown".
    platform::SetProgramFileOverride(std::u16string());
    // The working directory is changed only for the write and restored at once, since it is shared
    // by the whole process.
    const auto saved = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    EXPECT_EQ(Write(u"a", u"2"), kCfgOk);
    std::filesystem::current_path(saved);
    EXPECT_TRUE(std::filesystem::exists(Utf8Path(dir_ + kSeparator + "unknown.cfg")));
}

TEST_F(ConfigStoreTest, DeepNonAsciiDirectoryKeepsItsSettings) {
    // Each unit of this directory takes three bytes of UTF-8, so the path needs far more
    // bytes than units.
    const std::string han = "\xE4\xB8\xAD";
    auto deepDirectory = [&](int parts, int units) {
        std::string deep = dir_;
        for (int part = 0; part < parts; ++part) {
            deep += kSeparator;
            for (int i = 0; i < units; ++i) {
                deep += han;
            }
        }
        std::filesystem::create_directories(Utf8Path(deep));
        return deep;
    };
    // 2 parts of 75 units at 3 bytes each make 450 bytes before the fixture directory and the file
    // name.
    const std::string deep = deepDirectory(2, 75);
    ASSERT_GT((deep + kSeparator + "Ravelin.cfg").size(), 480u);
    UseProgramFile(deep + kSeparator + "Ravelin.exe");
    ASSERT_EQ(Write(u"groupname00", u"Deep"), kCfgOk);
    EXPECT_EQ(Read(u"groupname00"), u"Deep");
    EXPECT_TRUE(std::filesystem::exists(Utf8Path(deep + kSeparator + "Ravelin.cfg")));
    Store store = OpenRead();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(std::string(CfgStoreDatabasePath(store.get())), deep + kSeparator + "Ravelin.cfg");

#if !defined(_WIN32) // the Windows file layer of SQLite counts the path in UTF-16 units
    // SQLite's file layer here takes about 500 bytes of path at most (512 with the journal
    // suffix): a longer one fails to open instead of landing in some other file.
    const std::string deeper = deepDirectory(3, 65);
    ASSERT_LT(platform::Utf8ToUtf16(deeper + "/Ravelin.exe").size(), platform::kMaxPathUnits);
    UseProgramFile(deeper + "/Ravelin.exe");
    // The open fails, and no file is created in place of the settings file.
    EXPECT_EQ(OpenWrite(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(deeper + "/Ravelin.cfg"));
#endif
}

} // namespace
