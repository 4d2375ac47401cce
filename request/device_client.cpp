/*
 * Builds and runs local requests for one remote unit through a ProcExchange. Each public function
 * makes an Exchange, which clears the thread's failure reason. It then adds the shared prefix of
 * route, device-type flags, MAC text and address text, plus any command-specific item, and calls
 * the command. Last, it either checks the one-byte status item or copies the first answer item
 * out. Concluded turns an unexplained failure into kRequestFailed, so a caller can read
 * LastFailureReason after a false return.
 */
#include "request/device_client.h"

#include "platform/byte_io.h"
#include "protocol/failure_reason.h"
#include "request/param_list.h"
#include "request/proc_api.h"

#include <cstring>

namespace {

// Item tags of the request prefix and of the command-specific items.
constexpr uint16_t kTagDeviceType = 1;
constexpr uint16_t kTagMac = 2;
constexpr uint16_t kTagAddress = 3;
constexpr uint16_t kTagGroupKey = 14;
constexpr uint16_t kTagSecondariesData = 16;
constexpr uint16_t kTagCommandText = 13;
constexpr uint16_t kTagConfigName = 17;
constexpr uint16_t kTagGroupName = 23;
// Command codes; Call also requires the reply code to equal the command sent.
constexpr uint16_t kCommandQryConfig = 9;
constexpr uint16_t kCommandQryState = 11;
constexpr uint16_t kCommandTestRemDev = 33;
constexpr uint16_t kCommandSendCmd = 41;
constexpr uint16_t kCommandSSendCmd = 42;
// Byte rooms for the first answer item of a state query and of a configuration query; Query's
// local answer buffer is sized for the larger one.
constexpr int kStateRoom = 4128;
constexpr int kConfigRoom = 1024;
// Argument value that makes Query send its argument item empty.
constexpr uint32_t kNoArgument = 0xFFFFFFFFu;
// Longest text an item carries here, zero unit included.
constexpr size_t kTextUnits = 64;

// A client operation's result: a failure that no routine below explained is reported
// as the request's own.
bool Concluded(bool succeeded) {
    // Example: a false result after a routine set kNoMemory keeps kNoMemory, while a false result
    // whose reason is still kNone becomes kRequestFailed.
    if (!succeeded && LastFailureReason() == FailureReason::kNone) {
        SetFailureReason(FailureReason::kRequestFailed);
    }
    return succeeded;
}

// Frees the exchange on every path out of a client operation. Making one begins the
// operation: the thread's failure reason is cleared.
class Exchange {
  public:
    Exchange() {
        SetFailureReason(FailureReason::kNone);
        // A null exchange leaves Valid false; every operation checks Valid first, and the
        // destructor then skips the free.
        exchange_ = ProcExchangeCreate();
        if (!exchange_) {
            SetFailureReason(FailureReason::kNoMemory);
        }
    }
    ~Exchange() {
        if (exchange_) {
            ProcExchangeFree(exchange_);
        }
    }
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    bool Valid() const { return exchange_ != nullptr; }
    // Any non-negative result of ProcExchangeAdd counts as added; the index argument is always 0.
    bool Add(uint8_t type, uint16_t tag, uint16_t length, const void* value) {
        return ProcExchangeAdd(exchange_, type, tag, length, 0, value) >= 0;
    }
    // A zero-terminated UTF-16 text as UTF-16LE bytes with its zero unit.
    bool AddText(uint16_t tag, const char16_t* text) {
        // Zero-filled, so the terminating zero unit is already in place after the copied units.
        // Example: u"ab" gives 61 00 62 00 00 00 with length 6. Longer texts are cut to 63 units,
        // and a null text adds just the zero unit with length 2.
        uint8_t bytes[2 * kTextUnits] = {};
        size_t units = 0;
        while (text && units < kTextUnits - 1 && text[units] != u'\0') {
            platform::StoreLe16(bytes + 2 * units, text[units]);
            ++units;
        }
        return Add(kValueBytes, tag, static_cast<uint16_t>(2 * (units + 1)), bytes);
    }
    bool AddPrefix(uint8_t flags, const char16_t* macText, const char16_t* addressText) {
        // The order matters: the receiving handlers compare the first four items' tags as route,
        // device type, MAC, address.
        const uint32_t route = kRouteThisStation;
        return Add(kValueUint32, kTagRoute, 4, &route) &&
               Add(kValueByte, kTagDeviceType, 1, &flags) && AddText(kTagMac, macText) &&
               AddText(kTagAddress, addressText);
    }
    // Runs the request; true when it ran and the reply code is `command`.
    bool Call(uint16_t command) {
        uint16_t replyCode = 0;
        return ProcExchangeCall(exchange_, command, &replyCode) >= 0 && replyCode == command;
    }
    int Get(uint8_t* type, uint16_t* tag, int* length, void* destination) {
        return ProcExchangeGet(exchange_, type, tag, length, nullptr, destination);
    }
    // The first reply item is the status 0x55.
    bool StatusSucceeded() {
        uint8_t type = 0;
        uint16_t tag = 0;
        // Room for one byte only; anything but a one-byte status item counts as failure.
        int length = 1;
        uint8_t status = 0;
        return Get(&type, &tag, &length, &status) >= 0 && type == kValueByte && tag == kTagStatus &&
               length == 1 && status == kStatusSuccess;
    }

  private:
    ProcExchange* exchange_ = nullptr;
};

// Sends the prefix plus one argument item under `tag`, then returns the first reply item, which
// must carry the same tag. On entry *room is the destination size; on success it becomes the
// copied length. Example: itemRoom 1024 with a 300-byte answer and *room 512 copies 300 bytes and
// sets *room to 300; with *room 200 it fails with kBadReply.
bool Query(uint16_t command, uint8_t flags, const char16_t* macText, const char16_t* addressText,
           uint32_t argument, uint16_t tag, int itemRoom, int* room, void* destination) {
    Exchange exchange;
    if (!exchange.Valid() || !exchange.AddPrefix(flags, macText, addressText)) {
        return false;
    }
    uint8_t value[4];
    platform::StoreBe32(value, argument);
    // kNoArgument sends the item with length 0; any other value goes as 4 big-endian bytes, for
    // example 7 as 00 00 00 07.
    const uint16_t length = argument == kNoArgument ? 0 : sizeof value;
    if (!exchange.Add(kValueBytes, tag, length, value) || !exchange.Call(command)) {
        return false;
    }
    // Sized for the larger of the two rooms, so itemRoom never exceeds the buffer.
    uint8_t answer[kStateRoom];
    uint16_t answerTag = 0;
    // In: the most Get may write; out: the item's length.
    int answerLength = itemRoom;
    if (exchange.Get(nullptr, &answerTag, &answerLength, answer) < 0 || answerTag != tag ||
        answerLength <= 0 || !room || !destination || *room < answerLength) {
        // A wrong tag, an empty item, a null room or destination, and a too-small destination are
        // all reported as a bad reply.
        SetFailureReason(FailureReason::kBadReply);
        return false;
    }
    std::memcpy(destination, answer, static_cast<size_t>(answerLength));
    *room = answerLength;
    return true;
}

// Four zero bytes, then the command data.
bool CommandValue(size_t dataLength, const uint8_t* data, uint8_t* value, uint16_t* length) {
    // Refused before any exchange exists: more than kMaxCommandData bytes, or a positive length
    // with null data. Zero length with null data passes and yields just the four zero bytes.
    if (dataLength > kMaxCommandData || (dataLength > 0 && !data)) {
        SetFailureReason(dataLength > kMaxCommandData ? FailureReason::kCommandTooLong
                                                      : FailureReason::kRequestFailed);
        return false;
    }
    std::memset(value, 0, 4);
    if (dataLength > 0) {
        std::memcpy(value + 4, data, dataLength);
    }
    *length = static_cast<uint16_t>(4 + dataLength);
    return true;
}

} // namespace

// Sends only the prefix; true when the reply is the success status.
bool ProcTestRemDevConnection(uint8_t flags, const char16_t* macText, const char16_t* addressText) {
    Exchange exchange;
    return Concluded(exchange.Valid() && exchange.AddPrefix(flags, macText, addressText) &&
                     exchange.Call(kCommandTestRemDev) && exchange.StatusSucceeded());
}

bool ProcQryState(uint8_t flags, const char16_t* macText, const char16_t* addressText,
                  uint32_t argument, uint16_t stateTag, int* room, void* destination) {
    // stateTag is both the argument item's tag and the tag the answer item must carry.
    return Concluded(Query(kCommandQryState, flags, macText, addressText, argument, stateTag,
                           kStateRoom, room, destination));
}

bool ProcQryConfig(uint8_t flags, const char16_t* macText, const char16_t* addressText,
                   uint32_t argument, int* room, void* destination) {
    // The configuration answer is checked against kTagConfigName and read with at most kConfigRoom
    // bytes.
    return Concluded(Query(kCommandQryConfig, flags, macText, addressText, argument, kTagConfigName,
                           kConfigRoom, room, destination));
}

bool ProcSendCmd(uint8_t flags, const char16_t* macText, const char16_t* addressText,
                 size_t dataLength, const uint8_t* data) {
    // Cleared here too, because CommandValue can fail before the Exchange constructor runs, and
    // its reason must not mix with an older one.
    SetFailureReason(FailureReason::kNone);
    uint8_t value[4 + kMaxCommandData];
    uint16_t length = 0;
    if (!CommandValue(dataLength, data, value, &length)) {
        // CommandValue has already set a reason, so Concluded is not needed.
        return false;
    }
    Exchange exchange;
    return Concluded(exchange.Valid() && exchange.AddPrefix(flags, macText, addressText) &&
                     exchange.Add(kValueBytes, kTagSecondariesData, length, value) &&
                     exchange.Call(kCommandSendCmd) && exchange.StatusSucceeded());
}

bool ProcSSendCmd(uint8_t flags, const char16_t* macText, const char16_t* addressText,
                  const char16_t* groupName, const char16_t* groupKey, size_t dataLength,
                  const uint8_t* data) {
    SetFailureReason(FailureReason::kNone);
    uint8_t value[4 + kMaxCommandData];
    uint16_t length = 0;
    // Unlike ProcSendCmd, null or empty data is refused here; Concluded then reports
    // kRequestFailed.
    if (!data || dataLength == 0 || !CommandValue(dataLength, data, value, &length)) {
        return Concluded(false);
    }
    Exchange exchange;
    // Item order: prefix, group name, group key, then the command value.
    return Concluded(exchange.Valid() && exchange.AddPrefix(flags, macText, addressText) &&
                     exchange.AddText(kTagGroupName, groupName) &&
                     exchange.AddText(kTagGroupKey, groupKey) &&
                     exchange.Add(kValueBytes, kTagCommandText, length, value) &&
                     exchange.Call(kCommandSSendCmd) && exchange.StatusSucceeded());
}
