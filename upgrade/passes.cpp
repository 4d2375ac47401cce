/*
 * Runs the upgrader thread's four passes over snapshots of the device table: the three-phase test
 * pass, the firmware upgrade, the secondaries refresh and the secondaries upgrade. Each pass
 * chooses units with a predicate, talks to them through PassPeers, and posts a changed copy of
 * each unit's entry as a record, followed by a progress notice. The abort job bit is consumed
 * between steps, and RunUnits can end a pass early. EndPass settles the bootloader flag and the
 * cancelled jobs before the end notice. The file also exports helpers for MAC and address text,
 * progress percentages and job-flag handling.
 */
#include "upgrade/passes.h"

#include "fleet/device_notices.h"
#include "protocol/failure_reason.h"
#include "protocol/log.h"
#include "upgrade/answers.h"
#include "upgrade/command_text.h"
#include "upgrade/unit_workers.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace {

constexpr uint8_t kEverywhere[4] = {255, 255, 255, 255};

// Returns null if allocation fails; callers then post nothing for that unit.
std::unique_ptr<DeviceEntry> NewRecord(const DeviceEntry& entry) {
    return std::unique_ptr<DeviceEntry>(new (std::nothrow) DeviceEntry(entry));
}

// The destination of the test pass's broadcasts: the unit itself when Search covers an
// address range, everyone otherwise.
const uint8_t* Destination(const ThreadContext& context, const DeviceEntry& entry) {
    return (context.searchFlags.load() & kSearchByRange) != 0 ? entry.ipAddress : kEverywhere;
}

// What the last failed operation on this thread left as its reason.
uint8_t LastReason() {
    const FailureReason reason = LastFailureReason();
    // A failure with no recorded reason becomes kRequestFailed, because RunResults treats a reason
    // of 0 as success.
    return static_cast<uint8_t>(reason == FailureReason::kNone ? FailureReason::kRequestFailed
                                                               : reason);
}

void MarkFailed(DeviceEntry& record, uint8_t status, uint8_t reason) {
    record.status = status;
    record.failureReason = reason;
    // RunResults overwrites the count with the real number of tries.
    record.failureTries = 1;
}

void MarkSucceeded(DeviceEntry& record, uint8_t status) {
    record.status = status;
    record.failureReason = 0;
    record.failureTries = 0;
}

bool IsNewUnit(const DeviceEntry& entry) {
    return UnitVersionNumber(entry.swVersion.minor, entry.swVersion.build) >= kPackageQueryVersion;
}

struct UnitTexts {
    char16_t mac[18];
    char16_t address[16];
    explicit UnitTexts(const DeviceEntry& entry) {
        UnitMacText(entry.macAddress, mac);
        UnitAddressText(entry.ipAddress, address);
    }
};

// Progress notices go out only for a phase with units and while there is a window.
class Progress {
  public:
    Progress(uint32_t code, int count) : code_(code), count_(count) {}
    // A phase with no units never posts. posted_ records whether any notice was accepted, and the
    // test phases wait only when one was.
    bool Post(int percent) {
        if (count_ == 0 || !PostNotice(code_, std::clamp(percent, 0, 100))) {
            return false;
        }
        posted_ = true;
        return true;
    }
    bool Posted() const { return posted_; }

  private:
    uint32_t code_;
    int count_;
    bool posted_ = false;
};

bool ForTestPhase1(const DeviceEntry& e) {
    return e.status == kStatusPresent && e.selection == kShownSelected && e.groupName[0] == u'\0';
}
bool ForTestPhase2(const DeviceEntry& e) {
    return e.status == kStatusPresent && e.selection == kShownSelected;
}
// Snapshotted after phase 2's wait, so it selects units that have both a group name and a password
// by then.
bool ForTestPhase3(const DeviceEntry& e) {
    return e.status == kStatusUntested && e.selection == kShownSelected &&
           e.groupName[0] != u'\0' && e.groupPassword[0] != u'\0';
}
bool ForUpgrade(const DeviceEntry& e) {
    return e.status == kStatusTested && e.selection == kShownSelected;
}
bool ForSecondariesRefresh(const DeviceEntry& e) {
    return e.secondaryState != kSecondaryInvalid;
}
bool ForSecondariesUpgrade(const DeviceEntry& e) {
    return e.secondaryState == kSecondarySelected;
}

// The bootloader flag belongs to the job that ran, and an aborted pass takes the jobs
// queued behind it along: both are settled before the end notice, so a job the window
// hands over once it has the notice keeps its flag and is not cancelled.
void EndPass(ThreadContext& context, uint32_t code, bool aborted, bool clearBootloader) {
    if (clearBootloader) {
        context.bootloaderFlag.store(0);
    }
    const PendingJobs cancelled = aborted ? TakePendingJobs(context) : PendingJobs{};
    PostNotice(code, kPassEnded);
    PostCancelledJobs(cancelled);
}

PassSettings SettingsOf(const PassWork& work) {
    // With no settings source, every field is zero: no retries, and one unit at a time.
    return work.settings ? work.settings->Get() : PassSettings{};
}

// One unit of the test pass's third phase: its session test, then for a new enough unit
// the package it holds.
std::unique_ptr<DeviceEntry> TestUnit(const PassWork& work, uint8_t flags,
                                      const DeviceEntry& entry) {
    std::unique_ptr<DeviceEntry> record = NewRecord(entry);
    if (!record) {
        return record;
    }
    const UnitTexts texts(entry);
    if (!work.peers->TestConnection(flags, texts.mac, texts.address)) {
        MarkFailed(*record, kStatusFailedTest, LastReason());
        return record;
    }
    // If this allocation fails, the package query is skipped but the unit is still marked tested.
    std::unique_ptr<uint8_t[]> answer(new (std::nothrow) uint8_t[kAnswerRoom]);
    uint32_t room = kAnswerRoom;
    if (IsNewUnit(entry) && answer &&
        work.peers->QueryState(flags, texts.mac, texts.address, 0, kTagPackageAttributes, &room,
                               answer.get())) {
        // Capping the reported length at the buffer size keeps the decoder inside the buffer even
        // if the peer reports more.
        DecodePackageAttributes(answer.get(), std::min(room, kAnswerRoom), *record);
    }
    // Success depends only on the session test; a failed or skipped package query leaves the
    // entry's earlier package fields.
    MarkSucceeded(*record, kStatusTested);
    return record;
}

// The first back-off before units are tried again; it doubles with every round.
constexpr uint32_t kFirstRetryWaitMs = 2000;

// Runs `attempt` on every unit (as many at once as the settings say) and posts each
// unit's record with code 2, then the progress `base + span × units reported before it /
// count`. A unit that failed for a passing reason is held back and tried again after the
// others, up to `retries` more times, after 2, 4, 8... seconds; its record is posted
// once, with its last reason and the number of tries. A unit whose session was still
// opening when the operator aborted keeps what an earlier try found, or stays as it was.
// Returns whether the pass was aborted.
bool RunResults(const PassWork& work, const std::vector<DeviceEntry>& units, Progress& progress,
                int base, int span,
                const std::function<std::unique_ptr<DeviceEntry>(const DeviceEntry&)>& attempt) {
    ThreadContext& context = *work.context;
    const PassSettings settings = SettingsOf(work);
    const int n = static_cast<int>(units.size());
    std::mutex reporting;
    int reported = 0;
    // before is the count of records reported so far. Example: base 60, span 40, n 4, third
    // record: 60 + 40*2/4 = 80. This runs under the reporting lock inside workers, and alone after
    // RunUnits returns.
    const auto post = [&](std::unique_ptr<DeviceEntry> record) {
        const int before = reported++;
        if (record && PostRecord(kNotifyUnitResult, std::move(record))) {
            progress.Post(ProgressPercent(base, span, before, n));
        }
    };
    // One slot per unit holds its latest passing failure until a retry replaces it or the pass
    // ends.
    std::vector<std::unique_ptr<DeviceEntry>> held(units.size());
    std::vector<int> round(units.size());
    for (int i = 0; i < n; ++i) {
        round[static_cast<size_t>(i)] = i;
    }
    bool aborted = false;
    for (int tries = 1;; ++tries) {
        // With retries 2, tries 1 and 2 may hold a unit back; try 3 posts whatever it gets, so a
        // unit has at most retries + 1 attempts.
        const bool lastTry = tries > settings.retries;
        std::vector<int> again;
        aborted =
            RunUnits(context, static_cast<int>(round.size()), settings.unitsAtATime, [&](int k) {
                const auto u = static_cast<size_t>(round[static_cast<size_t>(k)]);
                std::unique_ptr<DeviceEntry> record = attempt(units[u]);
                const std::lock_guard<std::mutex> hold(reporting);
                // An aborted attempt is dropped without touching held, so an earlier failure, if
                // any, is still posted at the end.
                if (record &&
                    record->failureReason == static_cast<uint8_t>(FailureReason::kAborted)) {
                    return;
                }
                if (record && record->failureReason != 0) {
                    record->failureTries = static_cast<uint8_t>(tries);
                    if (!lastTry && IsTransientFailure(record->failureReason)) {
                        held[u] = std::move(record);
                        again.push_back(static_cast<int>(u));
                        return;
                    }
                }
                // This result replaces any held earlier failure and is posted now, whether it is a
                // success or a final failure.
                held[u].reset();
                post(std::move(record));
            });
        if (aborted || again.empty()) {
            break;
        }
        // Waits of 2, 4, 8 ... seconds; capped at eight doublings, which is 512 s, so the shift
        // never overflows.
        const int doublings = std::min(tries - 1, 8);
        work.peers->PhaseWait(context, kFirstRetryWaitMs << doublings);
        // Checked after the wait, so an abort during the back-off stops the retries.
        if (TakeAbort(context)) {
            aborted = true;
            break;
        }
        // Workers append in completion order when units run in parallel.
        std::sort(again.begin(), again.end()); // slot order again
        round = std::move(again);
    }
    // The last failure of a unit whose next try never came.
    for (std::unique_ptr<DeviceEntry>& record : held) {
        if (record) {
            post(std::move(record));
        }
    }
    return aborted;
}

// The test pass's three phases; returns whether it was aborted.
bool TestPhases(const PassWork& work) {
    ThreadContext& context = *work.context;
    // One flags byte for the whole pass, taken from the cipher mode.
    const uint8_t flags = PassFlagsByte(context);

    // Phase 1: the station's group for units without one.
    {
        const std::vector<DeviceEntry> units = work.table->Snapshot(ForTestPhase1);
        const int n = static_cast<int>(units.size());
        Progress progress(kNotifyProgress, n);
        for (int j = 0; j < n; ++j) {
            work.peers->SetGroupInfo(context, Destination(context, units[j]), units[j], flags);
            progress.Post(ProgressPercent(0, 30, j, n));
            if (TakeAbort(context)) {
                return true;
            }
        }
        // Phase 1 spans 0–30 percent. The wait runs only if a notice was accepted, so a phase with
        // no units moves straight on.
        progress.Post(30);
        if (progress.Posted()) {
            work.peers->PhaseWait(context, kPhaseWaitMs);
        }
    }
    if (TakeAbort(context)) {
        return true;
    }

    // Phase 2: group information, merged by the listener while the pass waits.
    {
        // Taken after phase 1's wait, so it reflects any changes merged during that wait.
        const std::vector<DeviceEntry> units = work.table->Snapshot(ForTestPhase2);
        const int n = static_cast<int>(units.size());
        Progress progress(kNotifyProgress, n);
        for (int j = 0; j < n; ++j) {
            LogMessage(kLogEntry, u"SendBroadcastGetGroupInfo()\n");
            work.peers->GetGroupInfo(context, Destination(context, units[j]), units[j].macAddress,
                                     flags);
            progress.Post(ProgressPercent(30, 30, j, n));
            if (TakeAbort(context)) {
                return true;
            }
        }
        // Phase 2 spans 30–60 percent.
        progress.Post(60);
        if (progress.Posted()) {
            work.peers->PhaseWait(context, kPhaseWaitMs);
        }
    }
    if (TakeAbort(context)) {
        return true;
    }

    // Phase 3: a session to each unit that now has a group.
    const std::vector<DeviceEntry> units = work.table->Snapshot(ForTestPhase3);
    Progress progress(kNotifyProgress, static_cast<int>(units.size()));
    // Phase 3 spans 60–100 percent.
    return RunResults(work, units, progress, 60, 40,
                      [&](const DeviceEntry& entry) { return TestUnit(work, flags, entry); });
}

bool UpgradeUnits(const PassWork& work) {
    ThreadContext& context = *work.context;
    const uint8_t flags = PassFlagsByte(context);
    const PassSettings settings = SettingsOf(work);
    CommandText command;
    const bool bootloader = context.bootloaderFlag.load() != 0;
    // The command text is built once for the pass; each unit gets its own composed copy below.
    const bool haveText = BuildUpgradeCommandText(settings, bootloader, command);
    // Without a command text no unit can be told anything: either a location is missing
    // or the text would be too long.
    const auto noText = static_cast<uint8_t>(MissingPackageLocation(settings, bootloader).empty()
                                                 ? FailureReason::kCommandTooLong
                                                 : FailureReason::kNoPackageLocation);

    const std::vector<DeviceEntry> units = work.table->Snapshot(ForUpgrade);
    Progress progress(kNotifyProgress, static_cast<int>(units.size()));
    return RunResults(work, units, progress, 0, 100, [&](const DeviceEntry& entry) {
        std::unique_ptr<DeviceEntry> record = NewRecord(entry);
        if (!record) {
            return record;
        }
        const UnitTexts texts(entry);
        char unitCommand[kUnitCommandRoom];
        // -1 stands for no text; a negative result from ComposeUnitCommand is treated as too long.
        const int length =
            haveText ? ComposeUnitCommand(command, settings.option, IsNewUnit(entry), unitCommand)
                     : -1;
        if (!haveText) {
            MarkFailed(*record, kStatusFailedUpgrade, noText);
        } else if (length < 0) {
            MarkFailed(*record, kStatusFailedUpgrade,
                       static_cast<uint8_t>(FailureReason::kCommandTooLong));
        } else if (work.peers->SecureSendCommand(flags, texts.mac, texts.address, entry.groupName,
                                                 entry.groupPassword,
                                                 static_cast<uint32_t>(length) + 1,
                                                 reinterpret_cast<const uint8_t*>(unitCommand))) {
            MarkSucceeded(*record, kStatusUpgraded);
        } else {
            MarkFailed(*record, kStatusFailedUpgrade, LastReason());
        }
        return record;
    });
}

// A null list buffer gives count 0 and state Present. A null answer buffer records only the
// secondaries' ids.
void RefreshSecondaries(const PassWork& work, const DeviceEntry& entry, uint8_t flags,
                        uint8_t* list, uint8_t* answer, DeviceEntry& record) {
    const UnitTexts texts(entry);
    uint32_t listLength = kAnswerRoom;
    int count = 0;
    if (list && work.peers->QueryState(flags, texts.mac, texts.address, 0, kTagSecondaryList,
                                       &listLength, list)) {
        // Example: a 12-byte list answer gives 12/4 - 1 = 2 secondaries. The clamp to
        // kMaxSecondaries keeps indexing within record.secondaries.
        count = SecondaryCount(std::min(listLength, kAnswerRoom));
    }
    record.secondaryCount = static_cast<uint8_t>(count);
    for (int i = 0; i < count; ++i) {
        SecondaryEntry& secondary = record.secondaries[i];
        const uint32_t id = SecondaryId(list, std::min(listLength, kAnswerRoom), i);
        secondary.id = id;
        if (!answer) {
            continue;
        }
        // QueryState replaces room with the answer's length, so it is reset before each query.
        uint32_t room = kAnswerRoom;
        if (work.peers->QueryState(flags, texts.mac, texts.address, id, kTagSecondaryVersions,
                                   &room, answer)) {
            DecodeSecondaryVersions(answer, std::min(room, kAnswerRoom), secondary);
        }
        room = kAnswerRoom;
        if (work.peers->QueryState(flags, texts.mac, texts.address, id, kTagSecondaryModel, &room,
                                   answer)) {
            DecodeSecondaryModel(answer, std::min(room, kAnswerRoom), secondary);
        }
        room = kAnswerRoom;
        if (work.peers->QueryConfig(flags, texts.mac, texts.address, id, &room, answer)) {
            DecodeSecondaryName(answer, std::min(room, kAnswerRoom), secondary);
        }
    }
    // Tested when the unit lists at least one secondary.
    record.secondaryState = count > 0 ? kSecondaryTested : kSecondaryPresent;
}

bool RefreshUnits(const PassWork& work) {
    ThreadContext& context = *work.context;
    const uint8_t flags = PassFlagsByte(context);
    const std::vector<DeviceEntry> units = work.table->Snapshot(ForSecondariesRefresh);
    const int n = static_cast<int>(units.size());
    Progress progress(kNotifyRefreshProgress, n);
    std::mutex reporting;
    int done = 0;
    // done is incremented under the lock, so progress climbs even when a record could not be
    // allocated. Example with n = 4: 25, 50, 75, 100.
    return RunUnits(context, n, SettingsOf(work).unitsAtATime, [&](int j) {
        std::unique_ptr<uint8_t[]> list(new (std::nothrow) uint8_t[kAnswerRoom]);
        std::unique_ptr<uint8_t[]> answer(new (std::nothrow) uint8_t[kAnswerRoom]);
        std::unique_ptr<DeviceEntry> record = NewRecord(units[j]);
        if (record) {
            RefreshSecondaries(work, units[j], flags, list.get(), answer.get(), *record);
        }
        const std::lock_guard<std::mutex> hold(reporting);
        if (record) {
            PostRecord(kNotifySecondaries, std::move(record));
        }
        progress.Post(ProgressPercent(0, 100, ++done, n));
    });
}

bool UpgradeSecondaryUnits(const PassWork& work) {
    ThreadContext& context = *work.context;
    const uint8_t flags = PassFlagsByte(context);
    const PassSettings settings = SettingsOf(work);
    uint8_t data[kSecondariesDataRoom];
    // The same command data, built once, goes to every selected unit in a plain session.
    const size_t dataLength =
        SecondariesUpgradeData(settings.option, context.bootloaderFlag.load() != 0, data);

    const std::vector<DeviceEntry> units = work.table->Snapshot(ForSecondariesUpgrade);
    const int n = static_cast<int>(units.size());
    Progress progress(kNotifySecondaryProgress, n);
    std::mutex reporting;
    int done = 0;
    return RunUnits(context, n, settings.unitsAtATime, [&](int j) {
        std::unique_ptr<DeviceEntry> record = NewRecord(units[j]);
        if (record) {
            const UnitTexts texts(units[j]);
            const bool upgraded = work.peers->SendCommand(flags, texts.mac, texts.address,
                                                          static_cast<uint32_t>(dataLength), data);
            record->secondaryState = upgraded ? kSecondaryUpgraded : kSecondaryFailed;
        }
        const std::lock_guard<std::mutex> hold(reporting);
        if (record) {
            // Only units with a record count as done; after an allocation failure, progress is
            // reposted at the unchanged value.
            ++done;
            if (PostRecord(kNotifySecondaryState, std::move(record))) {
                progress.Post(ProgressPercent(0, 100, done, n));
            }
        } else {
            progress.Post(ProgressPercent(0, 100, done, n));
        }
    });
}

} // namespace

// A count of 0 or less returns the base alone. The multiplication is done in long long and
// floored: (30, 30, 1, 4) gives 30 + 30/4 = 37.
int ProgressPercent(int base, int span, int done, int count) {
    if (count <= 0) {
        return std::clamp(base, 0, 100);
    }
    const long long value = base + static_cast<long long>(span) * done / count;
    return static_cast<int>(std::clamp<long long>(value, 0, 100));
}

uint8_t PassFlagsByte(const ThreadContext& context) {
    // With cipher mode 1, this is 0x2D.
    return static_cast<uint8_t>(0x2C | (context.cipherMode & 3));
}

// Upper-case hex with colon separators; the sixth separator slot holds the terminating zero.
// Example: the bytes 0A 1B 2C 3D 4E 5F give "0A:1B:2C:3D:4E:5F".
void UnitMacText(const uint8_t mac[6], char16_t (&out)[18]) {
    static constexpr char16_t kHex[] = u"0123456789ABCDEF";
    for (int i = 0; i < 6; ++i) {
        out[i * 3] = kHex[mac[i] >> 4];
        out[i * 3 + 1] = kHex[mac[i] & 0x0F];
        out[i * 3 + 2] = i < 5 ? u':' : u'\0';
    }
}

void UnitAddressText(const uint8_t ip[4], char16_t (&out)[16]) {
    size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        char16_t digits[3];
        int count = 0;
        unsigned value = ip[i];
        // Digits are collected least significant first and emitted in reverse: 192 collects 2, 9,
        // 1 and writes "192". The do-while makes 0 print "0".
        do {
            digits[count++] = static_cast<char16_t>(u'0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (count > 0) {
            out[at++] = digits[--count];
        }
        if (i < 3) {
            out[at++] = u'.';
        }
    }
    out[at] = u'\0';
}

bool TakeAbort(ThreadContext& context) {
    // Consumes the request: the bit is cleared, and the result is whether it appeared in the flags
    // that JobFlagClear returned.
    return (JobFlagClear(context, kJobAbort) & kJobAbort) != 0;
}

PendingJobs TakePendingJobs(ThreadContext& context) {
    PendingJobs taken;
    taken.test = (JobFlagClear(context, kJobTestPass) & kJobTestPass) != 0;
    taken.upgrade = (JobFlagClear(context, kJobUpgradePass) & kJobUpgradePass) != 0;
    // The bootloader flag belongs to the upgrade job being cancelled, so it is cleared along with
    // that job.
    if (taken.upgrade) {
        context.bootloaderFlag.store(0);
    }
    return taken;
}

// Each cancelled job gets the same end notice its own pass would have posted through EndPass.
void PostCancelledJobs(const PendingJobs& cancelled) {
    if (cancelled.test) {
        PostNotice(kNotifyTestEnded, kPassEnded);
    }
    if (cancelled.upgrade) {
        PostNotice(kNotifyProgress, kPassEnded);
    }
}

void CancelPendingJobs(ThreadContext& context) {
    PostCancelledJobs(TakePendingJobs(context));
}

void RunTestPass(const PassWork& work) {
    // The test and refresh passes leave the bootloader flag set; the two upgrade passes clear it.
    EndPass(*work.context, kNotifyTestEnded, TestPhases(work), false);
}

void RunUpgradePass(const PassWork& work) {
    EndPass(*work.context, kNotifyProgress, UpgradeUnits(work), true);
}

void RunSecondariesRefresh(const PassWork& work) {
    EndPass(*work.context, kNotifyRefreshProgress, RefreshUnits(work), false);
}

void RunSecondariesUpgrade(const PassWork& work) {
    EndPass(*work.context, kNotifySecondaryProgress, UpgradeSecondaryUnits(work), true);
}
