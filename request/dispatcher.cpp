/*
 * Runs requests in-process. ProcExchangeCall frames an exchange's request, copies the calling
 * thread's context with a fresh ProcRequest that points at the exchange's buffers, and hands it to
 * ProcApiCall. ProcApiCall unpacks the request items into an UnpackedRequest, looks up the
 * command's handler and lets it write the reply. The reply header is then written, and the reply
 * items are opened with a ParamList reader for later reads.
 */
#include "platform/byte_io.h"
#include "request/command_table.h"
#include "request/proc_api.h"
#include "request/reply.h"

#include <cstring>

namespace {

void WriteMessageHeader(uint8_t* buffer, uint16_t length, uint16_t code) {
    // In-memory message: both header fields in host byte order.
    std::memcpy(buffer, &length, sizeof length);
    std::memcpy(buffer + 2, &code, sizeof code);
}

} // namespace

// Reads up to the first four value bytes big-endian, zero-padding shorter values on the right.
// Example: value 01 02 gives 0x01020000.
uint32_t UnpackedRequest::Number32(int i) const {
    uint8_t bytes[4] = {};
    std::memcpy(bytes, Value(i), items[i].length < 4 ? items[i].length : 4);
    return platform::LoadBe32(bytes);
}

// Same rule with two bytes: a one-byte value 05 reads as 0x0500.
uint16_t UnpackedRequest::Number16(int i) const {
    uint8_t bytes[2] = {};
    std::memcpy(bytes, Value(i), items[i].length < 2 ? items[i].length : 2);
    return platform::LoadBe16(bytes);
}

void UnpackRequest(const ProcRequest& frame, UnpackedRequest& request) {
    request.count = 0;
    // A request shorter than one item header, or with no buffer, unpacks to zero items.
    if (frame.requestLength < kParamItemHeader || !frame.requestBuffer) {
        return;
    }
    ParamList* reader = ParamListCreate(kParamReader, frame.requestLength,
                                        frame.requestBuffer + frame.requestOffset);
    int used = 0;
    // Stops at kMaxRequestItems, at the first read failure, or when no reader was made. All values
    // share request.values, each at its own offset.
    while (reader && request.count < kMaxRequestItems) {
        RequestItem& item = request.items[request.count];
        // Each item's value is bounded by the room left in the shared value store.
        int length = kValueStoreSize - used;
        const int position = ParamListGetRaw(reader, &item.type, &item.tag, &length, &item.index,
                                             request.values + used);
        if (position < 0) {
            break;
        }
        item.length = static_cast<uint16_t>(length);
        item.valueOffset = static_cast<uint16_t>(used);
        item.endPosition = static_cast<uint16_t>(position);
        used += length;
        ++request.count;
    }
    ParamListClose(reader);
}

int ProcApiCall(ThreadContext* context) {
    if (!context) {
        return -1;
    }
    ProcRequest& frame = context->request;
    // replyTotal starts at 2, and the handler's replyLength is added once it has run.
    frame.replyTotal = 2;
    frame.replyLength = 0;
    frame.replyCode = 0;

    UnpackedRequest request;
    UnpackRequest(frame, request);
    if (const CommandEntry* entry = FindCommand(frame.command)) {
        entry->handler(*context, request);
    } else {
        ReplyUnknownCommand(frame);
    }
    frame.replyTotal = static_cast<uint16_t>(frame.replyTotal + frame.replyLength);
    return 0;
}

int ProcExchangeCall(ProcExchange* exchange, uint16_t command, uint16_t* replyCode) {
    if (!IsLive(exchange) || exchange->requestLength > kMaxRequestItemBytes ||
        !exchange->requestBuffer || !exchange->replyBuffer) {
        return kParamBadRecord;
    }
    // The length field counts the request items plus 2.
    WriteMessageHeader(exchange->requestBuffer, static_cast<uint16_t>(exchange->requestLength + 2),
                       command);

    // The caller's thread context is copied so handlers see its station and group settings, but
    // the request frame is replaced.
    ThreadContext call{};
    CopyThreadContext(TheThreadContext(), call);
    call.request = ProcRequest{};
    call.request.requestOffset = kMessageHeader;
    call.request.command = command;
    call.request.requestLength = exchange->requestLength;
    call.request.requestBuffer = exchange->requestBuffer;
    call.request.replyOffset = kMessageHeader;
    call.request.replyBuffer = exchange->replyBuffer;
    call.request.replyCapacity = exchange->replyCapacity;

    int result = ProcApiCall(&call);
    if (result >= 0) {
        // A zero total is treated as a failed call.
        if (call.request.replyTotal != 0) {
            WriteMessageHeader(exchange->replyBuffer, call.request.replyTotal,
                               call.request.replyCode);
        } else {
            result = -1;
        }
    }
    exchange->command = command;
    if (result < 0) {
        return result;
    }

    const int total = call.request.replyTotal + 2;
    // A total reaching kMessageItemArea returns early, before the reply code and reply list are
    // recorded.
    if (total >= kMessageItemArea) {
        return total;
    }
    if (replyCode) {
        *replyCode = call.request.replyCode;
    }
    exchange->replyCode = call.request.replyCode;
    exchange->replyLength = static_cast<uint16_t>(total - kMessageHeader);
    // Any earlier reply list is closed before a new one is made; a reply shorter than one item
    // header leaves it null.
    if (IsLive(exchange->replyList)) {
        ParamListClose(exchange->replyList);
    }
    exchange->replyList = nullptr;
    if (exchange->replyLength >= kParamItemHeader) {
        exchange->replyList = ParamListCreate(kParamReader, exchange->replyLength,
                                              exchange->replyBuffer + kMessageHeader);
    }
    return exchange->replyLength;
}
