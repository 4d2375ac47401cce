// A pass's settings as the upgrader thread reaches them: set by a front end before it
// hands over the job, copied by the pass when it starts.
#pragma once

#include "upgrade/pass_settings.h"

#include <mutex>

class SharedPassSettings {
  public:
    void Set(const PassSettings& settings);
    // Only how the passes work through their units, the package settings left alone.
    void SetUnitHandling(uint8_t unitsAtATime, uint8_t retries);
    PassSettings Get() const;

  private:
    mutable std::mutex mutex_;
    PassSettings settings_{};
};
