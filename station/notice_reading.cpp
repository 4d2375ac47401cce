/*
 * Turns a notice code and its value into a NoticeReading by looking the code up in a table with
 * one row per code.
 */
#include "station/notice_reading.h"

#include "fleet/device_notices.h"
#include "request/thread_context.h"

#include <iterator>

NoticeReading ReadNotice(uint32_t code, intptr_t value) {
    struct Row {
        NoticeFrom from;
        bool carriesRecord;
        uint8_t progressJobs; // whose progress a value of 0..100 is
        uint8_t endedJobs;    // whose end kPassEnded is
    };
    // Indexed by the notice code (kNotifyDiscovery to kNotifySecondaryProgress).
    static constexpr Row kRows[] = {
        {NoticeFrom::Listener, true, 0, 0},
        {NoticeFrom::Listener, true, 0, 0},
        {NoticeFrom::MainPass, true, 0, 0},
        {NoticeFrom::MainPass, false, kJobTestPass, kJobTestPass},
        {NoticeFrom::MainPass, false, kJobTestPass | kJobUpgradePass, kJobUpgradePass},
        {NoticeFrom::SecondariesPass, true, 0, 0},
        {NoticeFrom::SecondariesPass, true, 0, 0},
        {NoticeFrom::SecondariesPass, false, kJobSecondariesRefresh, kJobSecondariesRefresh},
        {NoticeFrom::SecondariesPass, false, kJobSecondariesUpgrade, kJobSecondariesUpgrade},
    };
    static_assert(std::size(kRows) == kNotifySecondaryProgress + 1);
    NoticeReading reading;
    // Codes past the table give the default reading, whose sender is Unknown.
    if (code >= std::size(kRows)) {
        return reading;
    }
    const Row& row = kRows[code];
    reading.from = row.from;
    reading.carriesRecord = row.carriesRecord;
    // The value of a notice that carries a record is never read as progress or end.
    if (row.carriesRecord) {
        return reading;
    }
    // A value of 0 to 100 is a percentage: 40 with code 4 sets both the test and upgrade job bits.
    // Any other value except kPassEnded leaves jobs at 0 and percent at -1.
    if (value >= 0 && value <= 100) {
        reading.jobs = row.progressJobs;
        reading.percent = static_cast<int>(value);
    } else if (value == kPassEnded) {
        reading.jobs = row.endedJobs;
        reading.ended = true;
    }
    return reading;
}
