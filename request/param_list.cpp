/*
 * Reads and writes packed lists of tagged items in caller-supplied buffers, and pairs such lists
 * with the request and reply buffers of a ProcExchange. Each item is a header holding a 2-bit
 * type, a 14-bit tag, a big-endian length and a big-endian index, followed by the value; 16- and
 * 32-bit numbers are stored big-endian at full width. A list is either a writer or a reader, fixed
 * at creation; its position moves past each item written or read and is what the add and get calls
 * return. Lists and exchanges come from process-lifetime pools and count as live only while their
 * magic is set, which Close and Free clear before releasing them.
 */
#include "request/param_list.h"

#include "platform/byte_io.h"
#include "protocol/record_pool.h"

#include <cstring>
#include <new>

namespace {

// The pools live as long as the process: released records must stay readable until the
// very end, also for checks made while static objects are destroyed.
RecordPool<ParamList>& ListPool() {
    static auto* pool = new RecordPool<ParamList>;
    return *pool;
}

RecordPool<ProcExchange>& ExchangePool() {
    static auto* pool = new RecordPool<ProcExchange>;
    return *pool;
}

// Numbers always take their full width, whatever length the caller gives; every other type takes
// the given length.
uint16_t EffectiveLength(uint8_t type, uint16_t length) {
    if (type == kValueUint16) {
        return 2;
    }
    if (type == kValueUint32) {
        return 4;
    }
    return length;
}

enum class GetMode { Decode, Raw };

// room is the caller's destination size in bytes, passed in *length and replaced by the item's
// length field, or by -1 when the header cannot be read.
int GetItem(ParamList* list, uint8_t* type, uint16_t* tag, int* length, uint16_t* index,
            void* destination, GetMode mode) {
    if (!length) {
        return kParamBadRecord;
    }
    const int room = *length;
    *length = -1;
    if (!IsLive(list) || list->mode != kParamReader || !list->buffer || !destination ||
        list->position + kParamItemHeader > list->capacity) {
        return kParamBadRecord;
    }
    const uint8_t* item = list->buffer + list->position;
    // Example: header bytes 0x81 0x23 give type 2 and tag 0x123.
    const uint8_t itemType = static_cast<uint8_t>(item[0] >> 6);
    if (type) {
        *type = itemType;
    }
    if (tag) {
        *tag = static_cast<uint16_t>(((item[0] & 0x3F) << 8) | item[1]);
    }
    const uint16_t itemLength = platform::LoadBe16(item + 2);
    *length = itemLength;

    // The item must fit as its length field says. A decoded number also takes its full
    // width, whatever that field claims, so it must fit at that width too; otherwise a
    // short length field would let the value run past the list.
    const bool number =
        mode == GetMode::Decode && (itemType == kValueUint16 || itemType == kValueUint32);
    const int valueBytes = number ? EffectiveLength(itemType, 0) : itemLength;
    // Decode reports a too-small destination or a short list as kParamNoFit; Raw reports both as
    // kParamBadRecord.
    const int noFit = mode == GetMode::Decode ? kParamNoFit : kParamBadRecord;
    // Both sizes are checked against the destination and the list's remaining bytes; for byte
    // items they are the same number.
    for (const int bytes : {static_cast<int>(itemLength), valueBytes}) {
        if (room < bytes || list->position + kParamItemHeader + bytes > list->capacity) {
            return noFit;
        }
    }
    if (index) {
        *index = platform::LoadBe16(item + 4);
    }
    const uint8_t* value = item + kParamItemHeader;
    // Numbers reach the destination in host order through memcpy, so the destination need not be
    // aligned.
    if (number && itemType == kValueUint16) {
        const uint16_t number16 = platform::LoadBe16(value);
        std::memcpy(destination, &number16, sizeof number16);
    } else if (number) {
        const uint32_t number32 = platform::LoadBe32(value);
        std::memcpy(destination, &number32, sizeof number32);
    } else if (valueBytes > 0) {
        std::memcpy(destination, value, static_cast<size_t>(valueBytes));
    }
    // A uint32 item whose length field says 2 still advances the position by the header plus 4.
    list->position = static_cast<uint16_t>(list->position + kParamItemHeader + valueBytes);
    return list->position;
}

} // namespace

ParamList* ParamListCreate(uint8_t mode, uint16_t capacity, uint8_t* buffer) {
    // The buffer must hold at least one item header.
    if ((mode != kParamWriter && mode != kParamReader) || !buffer || capacity < kParamItemHeader) {
        return nullptr;
    }
    // The pool may have no free record, in which case null is returned.
    ParamList* list = ListPool().Acquire();
    if (list) {
        *list = ParamList{mode, buffer, capacity, 0, kRecordMagic};
    }
    return list;
}

int ParamListAdd(ParamList* list, uint8_t type, uint16_t tag, uint16_t length, uint16_t index,
                 const void* value) {
    if (!IsLive(list) || list->mode != kParamWriter || !list->buffer) {
        return kParamBadRecord;
    }
    const uint16_t valueLength = EffectiveLength(type, length);
    // Example: with position 10, a uint32 item needs 10 + header + 4 bytes of capacity.
    if (list->position + kParamItemHeader + valueLength > list->capacity) {
        return kParamBadRecord;
    }
    if (valueLength != 0 && !value) {
        return kParamBadRecord;
    }
    uint8_t* item = list->buffer + list->position;
    // Only the low 2 bits of type and the low 14 bits of tag survive: type 2, tag 0x123 gives 0x81
    // then 0x23.
    item[0] = static_cast<uint8_t>((type << 6) | ((tag >> 8) & 0x3F));
    item[1] = static_cast<uint8_t>(tag & 0xFF);
    platform::StoreBe16(item + 2, valueLength);
    platform::StoreBe16(item + 4, index);
    uint8_t* out = item + kParamItemHeader;
    if (type == kValueUint16) {
        uint16_t number;
        // The caller's number is read in host order and written big-endian.
        std::memcpy(&number, value, sizeof number);
        platform::StoreBe16(out, number);
    } else if (type == kValueUint32) {
        uint32_t number;
        std::memcpy(&number, value, sizeof number);
        platform::StoreBe32(out, number);
    } else if (valueLength != 0) {
        std::memcpy(out, value, valueLength);
    }
    list->position = static_cast<uint16_t>(list->position + kParamItemHeader + valueLength);
    return list->position;
}

int ParamListGet(ParamList* list, uint8_t* type, uint16_t* tag, int* length, uint16_t* index,
                 void* destination) {
    return GetItem(list, type, tag, length, index, destination, GetMode::Decode);
}

int ParamListGetRaw(ParamList* list, uint8_t* type, uint16_t* tag, int* length, uint16_t* index,
                    void* destination) {
    return GetItem(list, type, tag, length, index, destination, GetMode::Raw);
}

int ParamListClose(ParamList* list) {
    if (!IsLive(list)) {
        return kParamBadRecord;
    }
    const int position = list->position;
    // Clearing the magic first makes any later call with this pointer, including a second Close,
    // fail the IsLive check.
    list->magic = 0;
    ListPool().Release(list);
    return position;
}

ProcExchange* ProcExchangeCreate() {
    ProcExchange* exchange = ExchangePool().Acquire();
    if (!exchange) {
        return nullptr;
    }
    // Both buffers are zero-filled; either may be null on allocation failure, which is handled for
    // both together below.
    exchange->requestBuffer = new (std::nothrow) uint8_t[kMessageBufferSize]{};
    exchange->replyBuffer = new (std::nothrow) uint8_t[kMessageBufferSize]{};
    if (exchange->requestBuffer) {
        // Request items start after the message header, leaving room for it at the buffer's front.
        exchange->requestList = ParamListCreate(kParamWriter, kMessageItemArea,
                                                exchange->requestBuffer + kMessageHeader);
    }
    // A failure in any part undoes the others; delete[] of a null buffer does nothing.
    if (!exchange->requestBuffer || !exchange->replyBuffer || !exchange->requestList) {
        delete[] exchange->requestBuffer;
        delete[] exchange->replyBuffer;
        ParamListClose(exchange->requestList);
        ExchangePool().Release(exchange);
        return nullptr;
    }
    exchange->requestCapacity = kMessageBufferSize;
    exchange->replyCapacity = kMessageBufferSize;
    // Set last, so the exchange is not live until all its parts exist.
    exchange->magic = kRecordMagic;
    return exchange;
}

int ProcExchangeAdd(ProcExchange* exchange, uint8_t type, uint16_t tag, uint16_t length,
                    uint16_t index, const void* value) {
    if (!IsLive(exchange) || !IsLive(exchange->requestList)) {
        return kParamBadRecord;
    }
    const int result = ParamListAdd(exchange->requestList, type, tag, length, index, value);
    if (result > 0) {
        // requestLength follows the request list's position, which counts from the start of the
        // item area.
        exchange->requestLength = static_cast<uint16_t>(result);
    }
    return result;
}

int ProcExchangeGet(ProcExchange* exchange, uint8_t* type, uint16_t* tag, int* length,
                    uint16_t* index, void* destination) {
    if (!IsLive(exchange) || !IsLive(exchange->replyList) || !length) {
        return kParamBadRecord;
    }
    // Reads from the reply list, which must already have been set up and be live.
    return ParamListGet(exchange->replyList, type, tag, length, index, destination);
}

void ProcExchangeFree(ProcExchange* exchange) {
    if (!IsLive(exchange)) {
        return;
    }
    // Cleared first, so the exchange stops counting as live before its parts go.
    exchange->magic = 0;
    delete[] exchange->requestBuffer;
    delete[] exchange->replyBuffer;
    // Lists are closed only while still live, so a list closed elsewhere is not closed twice.
    if (IsLive(exchange->requestList)) {
        ParamListClose(exchange->requestList);
    }
    if (IsLive(exchange->replyList)) {
        ParamListClose(exchange->replyList);
    }
    ExchangePool().Release(exchange);
}
