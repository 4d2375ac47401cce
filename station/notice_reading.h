// What a WM_DEVICE_NOTIFY notice says, read once for every front end: whose it is, whether
// a record comes with it, and which pass's progress or end it reports.
#pragma once

#include <cstdint>

// Whose a notice is: the listener's replies and the main passes' notices are the main
// window's, the secondaries passes' are the secondary-devices window's.
enum class NoticeFrom : uint8_t { Listener, MainPass, SecondariesPass, Unknown };

struct NoticeReading {
    NoticeFrom from = NoticeFrom::Unknown;
    bool carriesRecord = false; // a record to merge comes with it
    // The job bits (kJob...) of the pass a progress or end notice reports on; the test
    // pass reports its progress with the upgrade pass's code, so both bits are set there.
    uint8_t jobs = 0;
    int percent = -1;   // 0..100 for a progress notice
    bool ended = false; // the pass of `jobs` has ended
};

NoticeReading ReadNotice(uint32_t code, intptr_t value);
