#include "ui/backend.h"

namespace ui {
namespace {
Backend* gBackend = nullptr;
}

void InstallBackend(Backend* backend) {
    gBackend = backend;
}

Backend* CurrentBackend() {
    return gBackend;
}

} // namespace ui
