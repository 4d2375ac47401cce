/*
 * Checks the configured upgrade package without touching a unit. It fills a PackageTestSetup from
 * the settings database plus the USB root, runs TestPackage for the firmware and, when asked, then
 * for the bootloader, and prints each verdict and the versions read. A RecordingView stands in for
 * the dialog, keeping the field texts and error that TestPackage reports so they can be printed.
 */
#include "tools/ravelin-cli/cli_package.h"

#include "config/config_items.h"
#include "package/test_package.h"
#include "platform/program_paths.h"
#include "platform/utf8.h"

#include <map>
#include <thread>
#include <unistd.h>

namespace cli {
namespace {

// The dialog's fields, kept instead of drawn.
class RecordingView final : public PackageTestView {
  public:
    void SetFieldText(PackageField field, const std::u16string& text) override {
        // The map keeps the last text set for each field; a field never set reads back as empty
        // through the operator[] used when printing.
        fields[field] = text;
    }
    void Redraw() override {}
    void ShowError(const std::u16string& text) override { error = text; }

    std::map<PackageField, std::u16string> fields;
    std::u16string error;
};

const char* FormatName(PackageFormat format) {
    switch (format) {
    case PackageFormat::V1:
        return "V1";
    case PackageFormat::V2:
        return "V2";
    case PackageFormat::V3:
        return "V3";
    case PackageFormat::Bootloader:
        return "bootloader";
    case PackageFormat::None:
        break;
    }
    return "unknown";
}

std::u16string Text(const char16_t* field) {
    return std::u16string(field);
}

// The error text as the dialog shows it, without the line break the script wrote.
std::string ErrorLine(const std::u16string& text) {
    std::string line = platform::Utf16ToUtf8Lossy(text);
    // Strips every trailing CR and LF, so a message ending in CR LF prints as one clean line.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.pop_back();
    }
    return line;
}

} // namespace

bool CheckPackages(bool bootloader, const std::u16string& programDirectory,
                   const std::u16string& usbRoot, std::ostream& out, PackageFindings* firmware) {
    const ConfigValues& c = TheConfig();
    PackageTestSetup setup;
    setup.tempDirectory = platform::TempDirectory();
    // Named after this process, so two runs side by side never share files.
    setup.files =
        MakePackageFiles(setup.tempDirectory, programDirectory, static_cast<uint32_t>(getpid()));
    setup.inputs.method = c.upgmethod & 0x7F;
    setup.inputs.usbRoot = usbRoot;
    setup.inputs.tftpServer = Text(c.upgradetftp);
    setup.inputs.tftpFile = Text(c.upgradefile);
    setup.inputs.tftpBootloaderFile = Text(c.upgradeblfile);
    setup.inputs.url = Text(c.upgradeurl);
    setup.inputs.bootloaderUrl = Text(c.upgradeblurl);

    // The firmware goes first. The bootloader pass runs only when bootloader is set, and the first
    // failure returns false before it.
    for (const bool isBootloader : {false, true}) {
        if (isBootloader && !bootloader) {
            break;
        }
        // A fresh view and findings for each package, so the bootloader's fields and error never
        // mix with the firmware's.
        RecordingView view;
        PackageFindings findings;
        const int failed = TestPackage(setup, isBootloader, view, &findings);
        // The firmware findings are handed back whether or not the test passed.
        if (!isBootloader && firmware) {
            *firmware = findings;
        }
        const char* kind = isBootloader ? "bootloader package" : "firmware package";
        if (failed != 0) {
            out << kind << ": failed\n";
            // The view's error is preferred; the findings' error is used only when the view got
            // none.
            out << "Error: " << ErrorLine(view.error.empty() ? findings.error : view.error) << "\n";
            return false;
        }
        out << kind << ": passed\n";
        out << "Format: " << FormatName(findings.format) << "\n";
        if (!isBootloader) {
            out << "Revision: " << platform::Utf16ToUtf8Lossy(view.fields[PackageField::Revision])
                << "\n";
            out << "Kernel: " << platform::Utf16ToUtf8Lossy(view.fields[PackageField::Kernel])
                << "\n";
            out << "File System: "
                << platform::Utf16ToUtf8Lossy(view.fields[PackageField::FileSystem]) << "\n";
            out << "Patch: " << platform::Utf16ToUtf8Lossy(view.fields[PackageField::Patch])
                << "\n";
        } else {
            out << "Bootloader: "
                << platform::Utf16ToUtf8Lossy(view.fields[PackageField::Bootloader]) << "\n";
        }
    }
    return true;
}

} // namespace cli
