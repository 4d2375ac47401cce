// ravelin_screenshots <folder>: the About box, the interface selection with two sample
// interfaces, the main window with a sample fleet, the Configuration
// dialog with sample settings and the secondary-devices window, each written as a PNG
// file. The windows are the program's own, made by the dialog framework's Qt backend.
#include "tools/screenshots/screenshots.h"

#include "app/windows/about_dlg.h"
#include "app/windows/ravelin_dlg.h"
#include "config/config_items.h"
#include "config/windows/configure_dlg.h"
#include "fleet/device_table.h"
#include "netif/windows/select_addr_dlg.h"
#include "platform/fixed_text.h"
#include "platform/program_paths.h"
#include "platform/utf8.h"
#include "station/station_engine.h"
#include "ui/qt/qt_backend.h"
#include "ui/testing/driver.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

// The window is created only when the dialog has none yet, so a window already created and filled
// is captured as it is. Events are processed before the capture so the window is drawn. The path
// goes to stdout on success and an error to stderr on failure.
bool SaveDialog(ui::Dialog& dialog, const std::string& folder, const char* name) {
    if (!dialog.HasWindow()) {
        dialog.Create();
    }
    ui::test::ProcessEvents(50);
    const std::string path = folder + "/" + name;
    if (!ui::test::SaveImage(dialog, path)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("%s\n", path.c_str());
    return true;
}

namespace {

// Fills exactly two entries and sets count to match. The function is passed to CSelectAddrDlg to
// supply its interface list.
void SampleInterfaces(InterfaceList& list) {
    list.count = 2;
    CopyText(u"00:0C:29:3A:4B:5C", list.entries[0].macAddress);
    CopyText(u"198.51.100.1", list.entries[0].ipAddress);
    CopyText(u"255.255.255.0", list.entries[0].subnetMask);
    CopyText(u"Gigabit Ethernet Adapter", list.entries[0].description);
    CopyText(u"00:90:4B:F1:02:E3", list.entries[1].macAddress);
    CopyText(u"192.0.2.17", list.entries[1].ipAddress);
    CopyText(u"255.255.255.0", list.entries[1].subnetMask);
    CopyText(u"Wireless LAN Adapter", list.entries[1].description);
}

} // namespace

void SampleFleet(DeviceTable& table) {
    const uint8_t statuses[] = {kStatusTested,   kStatusPresent,    kStatusUpgraded,
                                kStatusUntested, kStatusFailedTest, kStatusTested};
    for (int i = 0; i < 6; ++i) {
        DeviceEntry e{};
        const uint8_t mac[6] = {0x00, 0x1A, 0x2B, 0x00, 0x00, static_cast<uint8_t>(i + 1)};
        std::copy(mac, mac + 6, e.macAddress);
        const uint8_t ip[4] = {198, 51, 100, static_cast<uint8_t>(10 + i)};
        std::copy(ip, ip + 4, e.ipAddress);
        const std::u16string name = u"rack-" + std::u16string(1, static_cast<char16_t>(u'A' + i));
        // copy writes no terminator; the value-initialised entry leaves the rest of each field
        // zero, and that zero ends the text.
        name.copy(e.deviceName, name.size());
        std::u16string(u"PDU-24").copy(e.model, 6);
        std::u16string(u"datacentre").copy(e.groupName, 10);
        e.swVersion = {2, 4, static_cast<uint8_t>(i)};
        e.hwRev = 3;
        e.kernelVersion = {4, 19, 0};
        e.filesysVersion = {1, 7, 2};
        e.patchVersion = {0, 0, 5};
        e.bootloaderRev = 1042;
        e.status = statuses[i];
        table.slots[table.count++] = e;
    }
}

namespace {

// A temporary program directory, so the windows' settings file is a scratch one.
class ScratchProgram {
  public:
    ScratchProgram() {
        char pattern[] = "/tmp/ravelin-screenshots-XXXXXX";
        // mkdtemp rewrites the XXXXXX part in place. When it fails, folder_ stays empty, no
        // override is set and valid() is false.
        if (::mkdtemp(pattern)) {
            folder_ = pattern;
            platform::SetProgramFileOverride(platform::Utf8ToUtf16(folder_ + "/Ravelin"));
        }
    }
    // Clears the override and deletes the folder, ignoring any error during the removal.
    ~ScratchProgram() {
        platform::SetProgramFileOverride(std::nullopt);
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    bool valid() const { return !folder_.empty(); }

  private:
    std::string folder_;
};

// The main window after its whole opening, over a settings file of its own, with the
// sample fleet merged into its table. Its listener binds the default port:
// scripts/screenshots runs this in a private network namespace.
bool SaveMainWindow(const std::string& folder) {
    // Declared before the engine and the window, so the scratch folder and the override outlive
    // both of them.
    ScratchProgram program;
    if (!program.valid()) {
        return false;
    }
    // The defaults and the station identity are written to the scratch settings file before the
    // window is created, where the window's opening can read them.
    SetConfigDefaults();
    const uint8_t mac[6] = {0x00, 0x0C, 0x29, 0x3A, 0x4B, 0x5C};
    const uint8_t ip[4] = {198, 51, 100, 1};
    const uint8_t mask[4] = {255, 255, 255, 0};
    std::memcpy(TheConfig().mgrmacaddr, mac, 6);
    std::memcpy(TheConfig().mgripaddr, ip, 4);
    std::memcpy(TheConfig().mgrsubnetmask, mask, 4);
    SaveConfigItem(kCfgMgrMacAddr);
    SaveConfigItem(kCfgMgrIpAddr);
    SaveConfigItem(kCfgMgrSubnetMask);
    // Declared before the window, so the engine is destroyed after the window that uses it.
    StationEngine engine(TheThreadContext(), TheConfig());
    CRavelinDlg window(engine, false);
    if (!window.Create()) {
        return false;
    }
    // The broadcast box is clicked and the range fields are filled so that the capture shows those
    // controls set.
    ui::test::Click(window, kBroadcastBox);
    window.SetItemText(kStartAddressEdit, u"198.51.100.10");
    window.SetItemText(kEndAddressEdit, u"198.51.100.40");
    // No pass runs, so the upgrader reads nothing of the table while it is filled.
    SampleFleet(engine.Entries());
    // The list view is refreshed because the table was filled directly rather than through merges.
    window.listView().RefreshRow(-1);
    window.List(kDeviceListId).Select(0, true);
    const bool ok = SaveDialog(window, folder, "main-window.png");
    ui::test::CloseWindow(window);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    // Uses Qt's offscreen platform unless the caller chose one, so no display is needed. It is set
    // before the backend is constructed because Qt reads this variable then.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    ui::QtBackend backend(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: ravelin_screenshots <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    // Results are combined with &=, so every capture is attempted, and any single failure makes
    // the exit code 1.
    bool ok = true;

    CAboutDlg about;
    ok &= SaveDialog(about, folder, "about.png");

    std::u16string mac, ip, mask;
    // The three strings are where the dialog would return the chosen interface; they are not read
    // afterwards.
    CSelectAddrDlg select(mac, ip, mask, SampleInterfaces);
    ok &= SaveDialog(select, folder, "select-interface.png");

    ok &= SaveMainWindow(folder);
    ok &= SaveSecondariesWindow(folder);

    // The configuration is reset to defaults so the Configuration dialog shows only the sample
    // values set below. The main window's identity was saved only into the scratch file, which is
    // already removed.
    SetConfigDefaults();
    ConfigValues& config = TheConfig();
    config.upgmethod = kConfigureTftp;
    // Each copy length is the length of its literal, so exactly the text is copied.
    std::u16string(u"192.0.2.50").copy(config.upgradetftp, 10);
    std::u16string(u"tevpack3-2026.bin").copy(config.upgradefile, 17);
    std::u16string(u"tevblpack-0412.bin").copy(config.upgradeblfile, 18);
    const uint8_t station[4] = {198, 51, 100, 1};
    const uint8_t stationMac[6] = {0x00, 0x0C, 0x29, 0x3A, 0x4B, 0x5C};
    const uint8_t stationMask[4] = {255, 255, 255, 0};
    std::copy(station, station + 4, config.mgripaddr);
    std::copy(stationMac, stationMac + 6, config.mgrmacaddr);
    std::copy(stationMask, stationMask + 4, config.mgrsubnetmask);
    const uint8_t kernel[3] = {4, 210, 0};
    std::copy(kernel, kernel + 3, config.upgkernversion);
    // The same triple is stored as both the kernel version and the file system version; the patch
    // version keeps its default.
    std::copy(kernel, kernel + 3, config.upgfsysversion);
    ConfigureEnvironment environment;
    environment.extendedMode = true;
    bool saved = false;
    CConfigureDlg configure(&saved, environment, config);
    ok &= SaveDialog(configure, folder, "configuration.png");
    return ok ? 0 : 1;
}
