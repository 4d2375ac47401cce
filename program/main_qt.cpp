// Ravelin: the Qt backend, then the program.
#include "platform/utf8.h"
#include "program/main_window_runner.h"
#include "ui/qt/qt_backend.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    ui::QtBackend backend(argc, argv);
    std::vector<std::u16string> arguments;
    // Starting at 1 skips argv[0], the program path.
    for (int i = 1; i < argc; ++i) {
        // The lossy overload is used, so an ill-formed byte becomes U+FFFD and the argument is
        // kept.
        arguments.push_back(platform::Utf8ToUtf16(argv[i]));
    }
    return RunProgram(arguments);
}
