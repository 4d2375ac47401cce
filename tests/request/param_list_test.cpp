/*
 * Tests the parameter-list codec, in which a writer list appends tagged items into a caller's
 * buffer and a reader list decodes them back. Each handle carries a magic value that Add, Get and
 * Close check, and ParamListClose returns the final position. The Writer and Reader helpers own
 * both the byte vector and the handle, so each test gets a fresh list that is closed when it goes
 * out of scope. As the expected bytes show, an item starts with two bytes holding the type in the
 * top two bits and a 14-bit tag, then a two-byte length and a two-byte index, all high byte first,
 * then the value. The ProcExchange tests cover a request/reply pair driven through the same Add
 * and Get rules.
 */
#include "request/param_list.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

// The buffer is filled with 0xEE so any byte the list never wrote stays recognisable. The handle
// points into bytes, so the vector must not be resized while the list is open.
struct Writer {
    std::vector<uint8_t> bytes;
    ParamList* list;
    explicit Writer(uint16_t capacity)
        : bytes(capacity, 0xEE), list(ParamListCreate(kParamWriter, capacity, bytes.data())) {}
    ~Writer() { ParamListClose(list); }
};

// Wraps the given bytes as a reader list whose capacity is the whole vector, cast to 16 bits.
struct Reader {
    std::vector<uint8_t> bytes;
    ParamList* list;
    explicit Reader(std::vector<uint8_t> data)
        : bytes(std::move(data)),
          list(ParamListCreate(kParamReader, static_cast<uint16_t>(bytes.size()), bytes.data())) {}
    ~Reader() { ParamListClose(list); }
};

TEST(ParamList, CreateRefusesBadArguments) {
    uint8_t buffer[16];
    // A mode of 2 is refused, and so is a null buffer. A reader of 5 bytes is refused because it
    // is shorter than the six-byte item header, while 6 bytes is accepted.
    EXPECT_EQ(ParamListCreate(2, 16, buffer), nullptr);
    EXPECT_EQ(ParamListCreate(kParamWriter, 16, nullptr), nullptr);
    EXPECT_EQ(ParamListCreate(kParamReader, 5, buffer), nullptr);
    ParamList* list = ParamListCreate(kParamReader, 6, buffer);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->position, 0);
    EXPECT_EQ(list->magic, kRecordMagic);
    // Close returns the position, which is 0 because nothing was added.
    EXPECT_EQ(ParamListClose(list), 0);
}

TEST(ParamList, ItemEncodings) {
    Writer writer(64);
    const uint8_t text[] = {'h', 0, 0, 0};
    const uint32_t number32 = 0x01020304;
    const uint16_t number16 = 0xABCD;
    const uint8_t byte = 0x55;
    // Each Add returns the position after its item: 6 header bytes plus 4 value bytes gives 10.
    EXPECT_EQ(ParamListAdd(writer.list, kValueBytes, 300, 4, 7, text), 10);
    // Type 3 with a caller length of 1 still writes a length of 4 and four bytes.
    EXPECT_EQ(ParamListAdd(writer.list, kValueUint32, 300, 1, 0, &number32), 20);
    // The caller's length of 9 is ignored for type 2. The length field becomes 2 and 0xABCD is
    // stored high byte first: 20 + 8 = 28.
    EXPECT_EQ(ParamListAdd(writer.list, kValueUint16, 8, 9, 0, &number16), 28);
    EXPECT_EQ(ParamListAdd(writer.list, kValueByte, 4, 1, 2, &byte), 35);
    // 16383 (0x3FFF) is the largest tag that fits in 14 bits. A zero-length item with no value is
    // just the 6 header bytes, ending at 41.
    EXPECT_EQ(ParamListAdd(writer.list, kValueBytes, 16383, 0, 0, nullptr), 41);

    // Tag 300 is 0x012C, so type 0 gives a first byte of 0x01. Type 3 sets the top bits, giving
    // 0xC1 with the same tag.
    const std::vector<uint8_t> expected = {
        0x01, 0x2C, 0x00, 0x04, 0x00, 0x07, 'h',  0,    0,    0,    // tag 300
        0xC1, 0x2C, 0x00, 0x04, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04, // type 3
        0x80, 0x08, 0x00, 0x02, 0x00, 0x00, 0xAB, 0xCD,             // type 2
        0x40, 0x04, 0x00, 0x01, 0x00, 0x02, 0x55,                   // type 1
        0x3F, 0xFF, 0x00, 0x00, 0x00, 0x00,                         // empty
    };
    EXPECT_EQ(std::vector<uint8_t>(writer.bytes.begin(), writer.bytes.begin() + 41), expected);
}

TEST(ParamList, AddFillsExactlyToCapacityAndNoFurther) {
    Writer writer(20);
    const uint8_t value[14] = {};
    // 6 + 8 = 14 leaves 6 of the 20 bytes free.
    ASSERT_EQ(ParamListAdd(writer.list, kValueBytes, 1, 8, 0, value), 14);
    // One byte more than the room left fails and leaves the list as it was.
    EXPECT_EQ(ParamListAdd(writer.list, kValueBytes, 2, 1, 0, value), kParamBadRecord);
    EXPECT_EQ(writer.list->position, 14);
    // The byte after the position still holds the 0xEE fill, so the failed Add wrote nothing.
    EXPECT_EQ(writer.bytes[14], 0xEE);
    // A zero-length item needs exactly the 6 bytes left, so the list fills to 20.
    EXPECT_EQ(ParamListAdd(writer.list, kValueBytes, 2, 0, 0, nullptr), 20);
}

TEST(ParamList, AddRefusesReadersAndMissingValues) {
    Writer writer(32);
    // A nonzero length with a null value is refused.
    EXPECT_EQ(ParamListAdd(writer.list, kValueBytes, 1, 2, 0, nullptr), kParamBadRecord);
    Reader reader({0, 1, 0, 0, 0, 0});
    const uint8_t byte = 1;
    EXPECT_EQ(ParamListAdd(reader.list, kValueByte, 1, 1, 0, &byte), kParamBadRecord);
    EXPECT_EQ(ParamListAdd(nullptr, kValueByte, 1, 1, 0, &byte), kParamBadRecord);
}

TEST(ParamList, GetDecodesNumbersAndRawCopiesThem) {
    const std::vector<uint8_t> item = {0x80, 0x08, 0x00, 0x02, 0x00, 0x03, 0x01, 0x02};
    {
        Reader reader(item);
        uint8_t type = 0;
        uint16_t tag = 0, index = 0, value = 0;
        int length = sizeof value;
        // Get returns the position after the item (8). The value bytes 0x01 0x02 decode to 0x0102
        // = 258, and length reports the item's length.
        EXPECT_EQ(ParamListGet(reader.list, &type, &tag, &length, &index, &value), 8);
        EXPECT_EQ(type, kValueUint16);
        EXPECT_EQ(tag, 8);
        EXPECT_EQ(index, 3);
        EXPECT_EQ(length, 2);
        EXPECT_EQ(value, 258);
    }
    {
        Reader reader(item);
        uint8_t raw[2] = {};
        int length = sizeof raw;
        // The raw copy keeps the bytes in list order. The type, tag and index outputs may be null.
        EXPECT_EQ(ParamListGetRaw(reader.list, nullptr, nullptr, &length, nullptr, raw), 8);
        EXPECT_EQ(raw[0], 0x01);
        EXPECT_EQ(raw[1], 0x02);
    }
    {
        Reader reader({0xC0, 0x01, 0x00, 0x04, 0x00, 0x00, 0x12, 0x34, 0x56, 0x78});
        uint32_t value = 0;
        int length = sizeof value;
        EXPECT_EQ(ParamListGet(reader.list, nullptr, nullptr, &length, nullptr, &value), 10);
        EXPECT_EQ(value, 0x12345678u);
    }
}

TEST(ParamList, ItemTooLargeForDestinationStaysUnread) {
    Reader reader({0x00, 0x05, 0x00, 0x04, 0x00, 0x00, 1, 2, 3, 4});
    uint8_t small[3];
    int length = sizeof small;
    // When the destination is too small, Get sets length to the 4 bytes needed and leaves the
    // position at 0. A retry with a larger destination therefore reads the same item.
    EXPECT_EQ(ParamListGet(reader.list, nullptr, nullptr, &length, nullptr, small), kParamNoFit);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(reader.list->position, 0);
    length = sizeof small;
    // GetRaw reports the same shortfall as kParamBadRecord rather than kParamNoFit.
    EXPECT_EQ(ParamListGetRaw(reader.list, nullptr, nullptr, &length, nullptr, small),
              kParamBadRecord);
    uint8_t enough[4];
    length = sizeof enough;
    EXPECT_EQ(ParamListGet(reader.list, nullptr, nullptr, &length, nullptr, enough), 10);

    // A number's length field larger than the room is refused as well, though its width
    // would fit.
    Reader number({0x80, 0x02, 0x00, 0x04, 0x00, 0x00, 0x01, 0x02, 0x00, 0x00});
    uint16_t value = 0;
    length = sizeof value;
    // The length field of 4 exceeds the 2 bytes of room, so the item is refused even though a
    // uint16 would fit.
    EXPECT_EQ(ParamListGet(number.list, nullptr, nullptr, &length, nullptr, &value), kParamNoFit);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(number.list->position, 0);
}

TEST(ParamList, GetRefusesItemsRunningPastTheList) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int result;
        int length;
    };
    // Each case gives the expected return and what length holds afterwards. In "header cut", the
    // zero-length item ends at 6, so Get returns 6 and leaves the seventh byte unread.
    const Case cases[] = {
        {"value runs past", {0x00, 0x01, 0x00, 0x05, 0x00, 0x00, 1, 2, 3, 4}, kParamNoFit, 5},
        // A number's length field may lie; its full width must still be in the list.
        {"short type 2", {0x80, 0x01, 0x00, 0x00, 0x00, 0x00, 0x11}, kParamNoFit, 0},
        {"short type 3", {0xC0, 0x01, 0x00, 0x01, 0x00, 0x00, 1, 2, 3}, kParamNoFit, 1},
        {"header cut", {0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00}, 6, 0},
        // A number whose length field is larger than its width: the item as its length
        // field gives it runs past the list, so it is refused too.
        {"long type 2", {0x80, 0x01, 0x00, 0x09, 0x00, 0x00, 0x01, 0x02}, kParamNoFit, 9},
        {"long type 3", {0xC0, 0x01, 0x00, 0x40, 0x00, 0x00, 1, 2, 3, 4}, kParamNoFit, 64},
    };
    for (const Case& c : cases) {
        Reader reader(c.bytes);
        uint8_t destination[16];
        int length = sizeof destination;
        EXPECT_EQ(ParamListGet(reader.list, nullptr, nullptr, &length, nullptr, destination),
                  c.result)
            << c.what;
        EXPECT_EQ(length, c.length) << c.what;
    }
}

// A handle closed twice, with another thread's open in between, must not reach the list
// that open got: the stale handle is refused and the new list stays usable.
TEST(ParamList, ASecondCloseAfterAnotherOpenLeavesTheNewListAlone) {
    uint8_t first[16] = {};
    uint8_t second[16] = {};
    ParamList* stale = ParamListCreate(kParamWriter, sizeof first, first);
    ASSERT_NE(stale, nullptr);
    EXPECT_EQ(ParamListClose(stale), 0);
    ParamList* other = ParamListCreate(kParamWriter, sizeof second, second);
    ASSERT_NE(other, nullptr);
    // The second close of the stale handle is refused and does not touch the list that the later
    // create returned.
    EXPECT_EQ(ParamListClose(stale), kParamBadRecord);
    const uint8_t value[2] = {'x', 'y'};
    // 6 header bytes plus 2 value bytes gives 8, which Close then returns.
    EXPECT_EQ(ParamListAdd(other, 0, 1, sizeof value, 0, value), 8);
    EXPECT_EQ(ParamListClose(other), 8);
}

TEST(ParamList, ZeroLengthItemAndEndOfList) {
    Reader reader({0x00, 0x09, 0x00, 0x00, 0x00, 0x01});
    uint8_t destination[1];
    uint16_t index = 0;
    int length = sizeof destination;
    // A zero-length item reads with any destination. It returns 6 and passes out its index of 1.
    EXPECT_EQ(ParamListGet(reader.list, nullptr, nullptr, &length, &index, destination), 6);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(index, 1);
    length = sizeof destination;
    // At the end of the list, Get fails with kParamBadRecord and sets length to -1.
    EXPECT_EQ(ParamListGet(reader.list, nullptr, nullptr, &length, nullptr, destination),
              kParamBadRecord);
    EXPECT_EQ(length, -1);
}

TEST(ParamList, GetRequiresLengthAndDestination) {
    Reader reader({0x00, 0x09, 0x00, 0x00, 0x00, 0x01});
    uint8_t destination[4];
    int length = sizeof destination;
    // A null length pointer is refused. A null destination is refused too, and it also sets length
    // to -1.
    EXPECT_EQ(ParamListGet(reader.list, nullptr, nullptr, nullptr, nullptr, destination),
              kParamBadRecord);
    EXPECT_EQ(ParamListGet(reader.list, nullptr, nullptr, &length, nullptr, nullptr),
              kParamBadRecord);
    EXPECT_EQ(length, -1);
}

TEST(ParamList, ClosedRecordIsRefused) {
    uint8_t buffer[16];
    ParamList* list = ParamListCreate(kParamWriter, sizeof buffer, buffer);
    const uint8_t byte = 1;
    ASSERT_EQ(ParamListAdd(list, kValueByte, 1, 1, 0, &byte), 7);
    EXPECT_EQ(ParamListClose(list), 7);
    // After a close, both a second close and an Add are refused.
    EXPECT_EQ(ParamListClose(list), kParamBadRecord);
    EXPECT_EQ(ParamListAdd(list, kValueByte, 1, 1, 0, &byte), kParamBadRecord);

    // This list is built by hand with magic 0x1234 instead of kRecordMagic, so it is refused even
    // though its buffer and capacity are real.
    ParamList foreign{kParamWriter, buffer, sizeof buffer, 0, 0x1234};
    EXPECT_EQ(ParamListAdd(&foreign, kValueByte, 1, 1, 0, &byte), kParamBadRecord);
    EXPECT_EQ(ParamListClose(&foreign), kParamBadRecord);
}

TEST(ProcExchange, AddStoresRequestLengthAndFreeIsSafeTwice) {
    ProcExchange* exchange = ProcExchangeCreate();
    ASSERT_NE(exchange, nullptr);
    // A new exchange has a request area of kMessageBufferSize and no reply list yet.
    EXPECT_EQ(exchange->requestCapacity, kMessageBufferSize);
    EXPECT_EQ(exchange->replyList, nullptr);
    const uint32_t route = 0xFFFFFFFF;
    // requestLength follows the writer's position: 6 + 4 = 10.
    EXPECT_EQ(ProcExchangeAdd(exchange, kValueUint32, 20, 4, 0, &route), 10);
    EXPECT_EQ(exchange->requestLength, 10);
    // A failing Add leaves requestLength at 10.
    EXPECT_EQ(ProcExchangeAdd(exchange, kValueBytes, 1, 1, 0, nullptr), kParamBadRecord);
    EXPECT_EQ(exchange->requestLength, 10);

    int length = 4;
    uint8_t destination[4];
    // No call has produced a reply yet.
    EXPECT_EQ(ProcExchangeGet(exchange, nullptr, nullptr, &length, nullptr, destination),
              kParamBadRecord);
    ProcExchangeFree(exchange);
    // A second free is expected to be harmless, and an Add after the free is refused.
    ProcExchangeFree(exchange);
    EXPECT_EQ(ProcExchangeAdd(exchange, kValueUint32, 20, 4, 0, &route), kParamBadRecord);
}

TEST(ProcExchange, RequestAreaHoldsItsFullCapacity) {
    ProcExchange* exchange = ProcExchangeCreate();
    // The value is sized so that header plus value is exactly kMessageItemArea. Any further item,
    // even one of zero length, is then refused.
    std::vector<uint8_t> value(kMessageItemArea - kParamItemHeader);
    EXPECT_EQ(ProcExchangeAdd(exchange, kValueBytes, 1, static_cast<uint16_t>(value.size()), 0,
                              value.data()),
              kMessageItemArea);
    EXPECT_EQ(ProcExchangeAdd(exchange, kValueBytes, 1, 0, 0, nullptr), kParamBadRecord);
    ProcExchangeFree(exchange);
}

} // namespace
