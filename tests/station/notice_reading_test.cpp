/*
 * Checks ReadNotice, which turns a notice code and its value into the pass that sent it, whether a
 * record travels with it, which job bits it concerns, a percent and whether the pass ended. Each
 * row pairs one code and value with the expected reading; a percent of -1 means the notice carries
 * no progress.
 */
#include "fleet/device_notices.h"
#include "request/thread_context.h"
#include "station/notice_reading.h"

#include <gtest/gtest.h>

namespace {

// One expected reading: jobs holds job bits, and percent is -1 wherever no progress is reported.
struct Case {
    uint32_t code;
    intptr_t value;
    NoticeFrom from;
    bool carriesRecord;
    uint8_t jobs;
    int percent;
    bool ended;
};

TEST(NoticeReading, EveryCodeSaysWhoseItIsAndWhatItReports) {
    // One progress code serves the test pass and the upgrade pass: values 0 to 100 report both job
    // bits, kPassEnded ends only the upgrade pass, and 101 or -1 report no job at all.
    const Case cases[] = {
        {kNotifyDiscovery, 0, NoticeFrom::Listener, true, 0, -1, false},
        {kNotifyGroupInfo, 0, NoticeFrom::Listener, true, 0, -1, false},
        {kNotifyUnitResult, 0, NoticeFrom::MainPass, true, 0, -1, false},
        // A record code's value is not progress, whatever it holds.
        {kNotifyUnitResult, 50, NoticeFrom::MainPass, true, 0, -1, false},
        {kNotifyTestEnded, kPassEnded, NoticeFrom::MainPass, false, kJobTestPass, -1, true},
        // The test pass's progress comes with the upgrade pass's code.
        {kNotifyProgress, 0, NoticeFrom::MainPass, false, kJobTestPass | kJobUpgradePass, 0, false},
        {kNotifyProgress, 100, NoticeFrom::MainPass, false, kJobTestPass | kJobUpgradePass, 100,
         false},
        {kNotifyProgress, kPassEnded, NoticeFrom::MainPass, false, kJobUpgradePass, -1, true},
        {kNotifySecondaries, 0, NoticeFrom::SecondariesPass, true, 0, -1, false},
        {kNotifySecondaryState, 0, NoticeFrom::SecondariesPass, true, 0, -1, false},
        {kNotifyRefreshProgress, 37, NoticeFrom::SecondariesPass, false, kJobSecondariesRefresh, 37,
         false},
        {kNotifyRefreshProgress, kPassEnded, NoticeFrom::SecondariesPass, false,
         kJobSecondariesRefresh, -1, true},
        {kNotifySecondaryProgress, 5, NoticeFrom::SecondariesPass, false, kJobSecondariesUpgrade, 5,
         false},
        {kNotifySecondaryProgress, kPassEnded, NoticeFrom::SecondariesPass, false,
         kJobSecondariesUpgrade, -1, true},
        // Values that are neither progress nor the end report nothing.
        {kNotifyProgress, 101, NoticeFrom::MainPass, false, 0, -1, false},
        {kNotifyProgress, -1, NoticeFrom::MainPass, false, 0, -1, false},
        {kNotifySecondaryProgress, 199, NoticeFrom::SecondariesPass, false, 0, -1, false},
        // A code nobody posts.
        {kNotifySecondaryProgress + 1, kPassEnded, NoticeFrom::Unknown, false, 0, -1, false},
        {0xFFFFFFFFu, 0, NoticeFrom::Unknown, false, 0, -1, false},
    };
    for (const Case& c : cases) {
        // Labels any failure with the row's code and value, since every row runs through the same
        // assertions.
        SCOPED_TRACE(testing::Message() << "code " << c.code << " value " << c.value);
        const NoticeReading r = ReadNotice(c.code, c.value);
        EXPECT_EQ(r.from, c.from);
        EXPECT_EQ(r.carriesRecord, c.carriesRecord);
        EXPECT_EQ(r.jobs, c.jobs);
        EXPECT_EQ(r.percent, c.percent);
        EXPECT_EQ(r.ended, c.ended);
    }
}

} // namespace
