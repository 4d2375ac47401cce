// The NAT port-mapping exports. They write netsh scripts and batch files into the
// temporary directory, run the batch files through the command interpreter and read the
// listings back; every file an export makes is gone when it returns.
#include "platform/utf_text.h"
#include "tessaly/adapter_source.h"
#include "tessaly/batch_runner.h"
#include "tessaly/library_state.h"
#include "tessaly/nat_listing.h"
#include "tessaly/nat_mapping.h"
#include "tessaly/nat_script.h"
#include "tessaly/temp_files.h"
#include "tessaly/tessaly_api.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

using tessaly::MappingObject;

// Handles are the objects' addresses. Live objects are also kept here, so a closed or
// foreign handle is refused without its memory being read.
class LiveObjects {
  public:
    void Add(MappingObject* object) {
        std::lock_guard<std::mutex> lock(mutex_);
        objects_.insert(object);
    }
    // The object when the handle is a live mapping object.
    MappingObject* Find(TessalyHandle handle) {
        // The set is checked before the magic field is read, and the || stops at the first
        // failure, so a handle that was never added (or was already closed) is refused without
        // touching its memory. The lock covers only this lookup.
        std::lock_guard<std::mutex> lock(mutex_);
        auto* object = static_cast<MappingObject*>(handle);
        if (!object || objects_.count(object) == 0 || object->magic != tessaly::kMappingMagic) {
            return nullptr;
        }
        return object;
    }
    // Takes the object out; false when it was not live.
    bool Take(TessalyHandle handle) {
        // Erasing is both the check and the removal in one locked step. When two threads close the
        // same handle, only one sees erase return 1, so only that caller goes on to Destroy.
        std::lock_guard<std::mutex> lock(mutex_);
        auto* object = static_cast<MappingObject*>(handle);
        if (!object || objects_.erase(object) == 0 || object->magic != tessaly::kMappingMagic) {
            return false;
        }
        return true;
    }

  private:
    std::mutex mutex_;
    std::unordered_set<MappingObject*> objects_;
};

LiveObjects& TheLiveObjects() {
    // A function-local static is initialised once, even when the first calls race. The set is
    // never deleted, so it is never torn down during exit while a late call might still use it.
    static LiveObjects* objects = new LiveObjects; // outlives every client's last call
    return *objects;
}

// Copies at most units - 1 units and always writes the terminator, so units must be at least 1.
// For example, units 4 and text "abcdef" give "abc" and a zero.
void CopyUnits(char16_t* field, size_t units, const char16_t* text) {
    size_t n = 0;
    while (n + 1 < units && text[n]) {
        field[n] = text[n];
        ++n;
    }
    field[n] = 0;
}

// UTF-16 path to this system's narrow text (UTF-8); nothing for an unpaired surrogate.
std::optional<std::string> NarrowPath(const uint16_t* path) {
    // Counting stops as soon as units reaches 32769, so a path of exactly 32768 units is accepted
    // and a longer or unterminated one is refused before its conversion.
    constexpr size_t kMostUnits = 32768;
    size_t units = 0;
    while (path[units]) {
        if (++units > kMostUnits) {
            return std::nullopt;
        }
    }
    const std::u16string wide(path, path + units);
    std::string narrow;
    if (!platform::Utf16ToUtf8(wide, &narrow)) {
        return std::nullopt;
    }
    return narrow;
}

// Writes a batch file or script with CR LF line ends.
bool WriteScriptFile(const std::string& path, const std::string& text) {
    return tessaly::WriteWholeFile(path, tessaly::WithCrLf(text));
}

// A path for a batch line: in the interpreter's encoding, then checked and quoted.
std::optional<std::string> BatchLinePath(const std::string& path) {
    // Nothing comes back when either step refuses the path, so callers treat it like a file they
    // could not write.
    const std::optional<std::string> encoded = tessaly::BatchPathText(path);
    return encoded ? tessaly::BatchPath(*encoded) : std::nullopt;
}

int16_t RunBatch(const std::string& path) {
    // Only whether the interpreter started is reported. A batch that ran and failed inside still
    // gives TESSALY_OK.
    return tessaly::RunBatchFile(path) ? TESSALY_OK : TESSALY_START_FAILED;
}

// Installs NAT through a script and batch file of a second temporary set.
int16_t InstallNat() {
    tessaly::TempFiles files;
    if (!files.Make()) {
        return TESSALY_NO_FILE;
    }
    // The script's path is written into the batch, so it goes through BatchLinePath. The script
    // file itself is written under the plain path.
    const std::optional<std::string> script = BatchLinePath(files.Base());
    if (!script || !WriteScriptFile(files.Base(), tessaly::InstallScript()) ||
        !WriteScriptFile(files.Bat(), tessaly::ScriptBatch(*script))) {
        return TESSALY_NO_FILE;
    }
    return RunBatch(files.Bat());
}

// The listing batch runs at most twice: once, and again after one InstallNat when install is set
// and the first listing says NAT is missing. When the second listing still says so, the result is
// TESSALY_NAT_MISSING.
int16_t Status(const std::string& listingPath, bool install) {
    tessaly::TempFiles files;
    if (!files.Make()) {
        return TESSALY_NO_FILE;
    }
    // The batch writes the listing to the caller's file, and the loop below reads that same file
    // back after every run.
    const std::optional<std::string> listing = BatchLinePath(listingPath);
    if (!listing || !WriteScriptFile(files.Bat(), tessaly::ListingBatch(*listing))) {
        return TESSALY_NO_FILE;
    }
    bool installTried = false;
    for (;;) {
        if (int16_t result = RunBatch(files.Bat()); result != TESSALY_OK) {
            return result;
        }
        std::string text;
        if (!tessaly::ReadWholeFile(listingPath, text)) {
            return TESSALY_NO_FILE;
        }
        if (!tessaly::ListingSaysNatMissing(text)) {
            return TESSALY_OK;
        }
        if (!install || installTried) {
            return TESSALY_NAT_MISSING;
        }
        installTried = true;
        if (int16_t result = InstallNat(); result != TESSALY_OK) {
            return result;
        }
    }
}

int16_t Execute(MappingObject& object) {
    tessaly::TempFiles files;
    if (!files.Make()) {
        return TESSALY_NO_FILE;
    }
    // Only a negative result ends the run here. The listing is then read from Sav, where Status
    // had the batch write it.
    if (int16_t result = Status(files.Sav(), false); result < 0) {
        return result;
    }
    std::string listing;
    if (!tessaly::ReadWholeFile(files.Sav(), listing)) {
        return TESSALY_NO_FILE;
    }
    // Each run rebuilds the kept part from the current configuration.
    object.interfaces.count = 0;
    object.savedRules.count = 0;
    if (int16_t result = tessaly::ParseListing(listing, object); result != TESSALY_OK) {
        return result;
    }
    // Both paths are named inside the batch, so both must be expressible in the interpreter's
    // encoding before any file is written.
    const std::optional<std::string> script = BatchLinePath(files.Base());
    const std::optional<std::string> output = BatchLinePath(files.Out());
    if (!script || !output || !WriteScriptFile(files.Base(), tessaly::ExecuteScript(object)) ||
        !WriteScriptFile(files.Bat(), tessaly::ExecuteBatch(*script, *output))) {
        return TESSALY_NO_FILE;
    }
    return RunBatch(files.Bat());
}

// Only the batch is written here. The Base path is passed to RefreshBatch for the batch to name,
// but no file is written at that path.
int16_t Refresh() {
    tessaly::TempFiles files;
    if (!files.Make()) {
        return TESSALY_NO_FILE;
    }
    const std::optional<std::string> base = BatchLinePath(files.Base());
    if (!base || !WriteScriptFile(files.Bat(), tessaly::RefreshBatch(*base))) {
        return TESSALY_NO_FILE;
    }
    return RunBatch(files.Bat());
}

// The adapter fields are already bounded by the same API sizes. The destinations must hold at
// least 6 MAC bytes and 4 IPv4 bytes.
void FillSide(const tessaly::Adapter& adapter, char* name, char16_t* description,
              char16_t* friendlyName, char* friendlyAnsi, uint8_t* mac, uint8_t* ipv4) {
    tessaly::CopyText(name, TESSALY_ADAPTER_NAME_SIZE, adapter.name);
    CopyUnits(description, TESSALY_DESCRIPTION_UNITS, adapter.description);
    CopyUnits(friendlyName, TESSALY_FRIENDLY_NAME_UNITS, adapter.friendlyName);
    tessaly::CopyText(friendlyAnsi, TESSALY_FRIENDLY_ANSI_SIZE, adapter.friendlyNameAnsi);
    std::memcpy(mac, adapter.mac, sizeof adapter.mac);
    std::memcpy(ipv4, adapter.ipv4, sizeof adapter.ipv4);
}

MappingObject* Open(const uint8_t* publicMac, const uint8_t* privateMac, uint16_t usePublicAddress,
                    uint16_t range1Low, uint16_t range1High, uint16_t range2Low,
                    uint16_t range2High) {
    tessaly::PlatformQueries queries{};
    // Each range needs its low below its high, so equal bounds such as 5000 and 5000 are refused,
    // as are null MAC pointers.
    if (!tessaly::InitialisedQueries(queries) || !publicMac || !privateMac ||
        range1Low >= range1High || range2Low >= range2High) {
        return nullptr;
    }
    std::vector<tessaly::Adapter> adapters;
    if (queries.adapters(adapters) != tessaly::QueryResult::Ok) {
        return nullptr;
    }
    const tessaly::Adapter* publicAdapter = nullptr;
    const tessaly::Adapter* privateAdapter = nullptr;
    // Adapters that IsListed rejects are skipped, and the first listed match for each MAC wins.
    // One adapter can serve as both sides when both MACs are equal.
    for (const tessaly::Adapter& adapter : adapters) {
        if (!tessaly::IsListed(adapter)) {
            continue;
        }
        if (!publicAdapter && std::memcmp(adapter.mac, publicMac, 6) == 0) {
            publicAdapter = &adapter;
        }
        if (!privateAdapter && std::memcmp(adapter.mac, privateMac, 6) == 0) {
            privateAdapter = &adapter;
        }
        if (publicAdapter && privateAdapter) {
            break;
        }
    }
    if (!publicAdapter || !privateAdapter) {
        return nullptr;
    }
    // calloc zeroes every field, so the rule lists start empty before any Append. Destroy releases
    // the object with free, which matches this allocation.
    auto* object = static_cast<MappingObject*>(std::calloc(1, sizeof(MappingObject)));
    if (!object) {
        return nullptr;
    }
    object->usePublicAddress = usePublicAddress;
    // The magic must be set before Add, because Find and Take refuse an object without it.
    object->magic = tessaly::kMappingMagic;
    FillSide(*publicAdapter, object->publicAdapterName, object->publicDescription,
             object->publicFriendlyName, object->publicFriendlyAnsi, object->publicMac,
             object->publicIpv4);
    FillSide(*privateAdapter, object->privateAdapterName, object->privateDescription,
             object->privateFriendlyName, object->privateFriendlyAnsi, object->privateMac,
             object->privateIpv4);
    object->range1Low = range1Low;
    object->range1High = range1High;
    object->range2Low = range2Low;
    object->range2High = range2High;
    TheLiveObjects().Add(object);
    return object;
}

// The caller must already have taken the object out of the live set. The magic is zeroed before
// the memory is freed.
void Destroy(MappingObject* object) {
    tessaly::Release(object->interfaces);
    tessaly::Release(object->savedRules);
    tessaly::Release(object->newRules);
    object->magic = 0;
    std::free(object);
}

} // namespace

extern "C" {

TessalyHandle TessalyOpen(const uint8_t publicMac[6], const uint8_t privateMac[6],
                          uint16_t usePublicAddress, uint16_t range1Low, uint16_t range1High,
                          uint16_t range2Low, uint16_t range2High) {
    // No exception may cross the C boundary. A bad_alloc from the adapter vector, for example,
    // becomes a null handle.
    try {
        return Open(publicMac, privateMac, usePublicAddress, range1Low, range1High, range2Low,
                    range2High);
    } catch (...) {
        return nullptr;
    }
}

int16_t TessalyClose(TessalyHandle handle) {
    // Taking the handle first means a second close of the same handle gets TESSALY_BAD_HANDLE
    // instead of freeing the object twice.
    if (!TheLiveObjects().Take(handle)) {
        return TESSALY_BAD_HANDLE;
    }
    Destroy(static_cast<MappingObject*>(handle));
    return TESSALY_OK;
}

int16_t TessalyAdd(TessalyHandle handle, uint16_t publicPort, const uint8_t privateAddress[4],
                   uint16_t privatePort, uint8_t protocols) {
    MappingObject* object = TheLiveObjects().Find(handle);
    // A null privateAddress is reported with the same code as a bad handle.
    if (!object || !privateAddress) {
        return TESSALY_BAD_HANDLE;
    }
    if (tessaly::PortOutsideRanges(*object, publicPort)) {
        return TESSALY_PORT_OUTSIDE;
    }
    tessaly::RuleItem rule{};
    // Each rule names the public adapter by its ANSI friendly name, cut to the size of the rule's
    // field.
    tessaly::CopyText(rule.interfaceName, sizeof rule.interfaceName, object->publicFriendlyAnsi);
    rule.publicPort = publicPort;
    rule.privatePort = privatePort;
    // When usePublicAddress is zero, the public address stays all zero from the value-initialised
    // rule.
    if (object->usePublicAddress) {
        std::memcpy(rule.publicAddress, object->publicIpv4, 4);
    }
    std::memcpy(rule.privateAddress, privateAddress, 4);
    rule.protocols = protocols;
    return tessaly::Append(object->newRules, rule, tessaly::kRuleListStep);
}

int16_t TessalyExecute(TessalyHandle handle) {
    MappingObject* object = TheLiveObjects().Find(handle);
    if (!object) {
        return TESSALY_BAD_HANDLE;
    }
    // Out of memory is reported as such; every other exception from the file and batch work
    // becomes TESSALY_NO_FILE.
    try {
        return Execute(*object);
    } catch (const std::bad_alloc&) {
        return TESSALY_OUT_OF_MEMORY;
    } catch (...) {
        return TESSALY_NO_FILE;
    }
}

int16_t TessalyStatus(const uint16_t* listingPath, int16_t install) {
    try {
        // A null path, one that cannot be converted, or an empty one all give TESSALY_NO_FILE
        // before any file is made.
        const std::optional<std::string> path =
            listingPath ? NarrowPath(listingPath) : std::nullopt;
        if (!path || path->empty()) {
            return TESSALY_NO_FILE;
        }
        // Any nonzero install value, -1 for example, allows the one install attempt.
        return Status(*path, install != 0);
    } catch (const std::bad_alloc&) {
        return TESSALY_OUT_OF_MEMORY;
    } catch (...) {
        return TESSALY_NO_FILE;
    }
}

int16_t TessalyRefresh(void) {
    try {
        // Same mapping of exceptions to codes as TessalyExecute.
        return Refresh();
    } catch (const std::bad_alloc&) {
        return TESSALY_OUT_OF_MEMORY;
    } catch (...) {
        return TESSALY_NO_FILE;
    }
}

} // extern "C"
