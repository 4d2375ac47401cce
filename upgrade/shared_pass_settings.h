// A pass's settings as the upgrader thread reaches them: set by a front end before it
// hands over the job, copied by the pass when it starts.
#pragma once

#include "upgrade/pass_settings.h"

#include <mutex>

class SharedPassSettings {
  public:
    void Set(const PassSettings& settings);
    PassSettings Get() const;

  private:
    mutable std::mutex mutex_;
    PassSettings settings_{};
};
