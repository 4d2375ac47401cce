#include "upgrade/shared_pass_settings.h"

void SharedPassSettings::Set(const PassSettings& settings) {
    std::lock_guard<std::mutex> hold(mutex_);
    settings_ = settings;
}

PassSettings SharedPassSettings::Get() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return settings_;
}
