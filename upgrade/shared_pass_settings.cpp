/*
 * Each call holds the mutex, so a pass's Get never sees a Set half done.
 */
#include "upgrade/shared_pass_settings.h"

void SharedPassSettings::Set(const PassSettings& settings) {
    std::lock_guard<std::mutex> hold(mutex_);
    settings_ = settings;
}

// Keeps every other field as the last Set stored it.
void SharedPassSettings::SetUnitHandling(uint8_t unitsAtATime, uint8_t retries) {
    std::lock_guard<std::mutex> hold(mutex_);
    settings_.unitsAtATime = unitsAtATime;
    settings_.retries = retries;
}

PassSettings SharedPassSettings::Get() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return settings_;
}
