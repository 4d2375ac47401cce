// Storage for records that are checked by their magic number after release.
//
// A released record is kept (reset, so its magic is cleared) for reuse instead of being
// given back to the heap, so a second close or free of the same pointer reads valid
// memory, finds no magic and is refused, rather than touching freed memory. Released
// records are reused oldest first, and only once kReserve others are waiting behind
// them: a stale pointer that another thread's open could otherwise have been handed again
// (closing that thread's list or session) stays a dead record for a long while.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <new>

template <typename Record, size_t kReserve = 64> class RecordPool {
  public:
    // A value-initialised record, or null when memory ran out.
    Record* Acquire() {
        {
            std::lock_guard lock(mutex_);
            if (free_.size() > kReserve) {
                Record* record = free_.front();
                free_.pop_front();
                return record;
            }
        }
        return new (std::nothrow) Record{};
    }

    // Resets the record (its magic with it) and keeps it for reuse.
    void Release(Record* record) {
        *record = Record{};
        std::lock_guard lock(mutex_);
        try {
            free_.push_back(record);
        } catch (const std::bad_alloc&) {
            // The record stays allocated but unlisted; never freed, still safe to check.
        }
    }

  private:
    std::mutex mutex_;
    std::deque<Record*> free_;
};
