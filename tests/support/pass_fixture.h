// What a pass works with, for tests of the pass logic: a context of its own, a table
// shared as the threads share it, pass settings and scripted peers.
#pragma once

#include "tests/support/recording_peers.h"
#include "upgrade/passes.h"

#include <gtest/gtest.h>
#include <memory>

namespace upgradetest {

class PassFixture : public ::testing::Test {
  protected:
    PassFixture() : table_(std::make_unique<DeviceTable>()), shared_(*table_) {
        ResetThreadContext(context_);
        context_.cipherMode = 1;
        work_ = PassWork{&context_, &shared_, &settings_, &peers_};
    }
    void Add(const DeviceEntry& entry) {
        shared_.Write([&](DeviceTable& t) { t.slots[t.count++] = entry; });
    }
    DeviceEntry& Slot(int i) { return table_->slots[i]; }

    ThreadContext context_;
    std::unique_ptr<DeviceTable> table_;
    SharedDeviceTable shared_;
    SharedPassSettings settings_;
    RecordingPeers peers_;
    PassWork work_{};
};

} // namespace upgradetest
