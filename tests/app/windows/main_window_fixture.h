// A main window over a settings file of the test's own, with a usable station identity
// (127.0.0.1) and ports of this process, driven on the offscreen platform; message boxes
// are answered by a script.
#pragma once

#include "app/windows/ravelin_dlg.h"
#include "config/config_items.h"
#include "fleet/device_table.h"
#include "platform/utf8.h"
#include "platform/window_message.h"
#include "station/station_engine.h"
#include "tests/config/temp_program_dir.h"
#include "ui/message_box.h"
#include "ui/testing/driver.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>

class MainWindowTest : public TempProgramDir {
  public:
    static std::string U8(const std::u16string& text) {
        std::string utf8;
        platform::Utf16ToUtf8(text, &utf8);
        return utf8;
    }
    static int Rows(const CRavelinDlg& window) { return window.List(kDeviceListId).Count(); }
    static std::string StatusOfRow(const CRavelinDlg& window, int row) {
        return U8(window.List(kDeviceListId).Text(row, 0));
    }

  protected:
    void SetUp() override {
        TempProgramDir::SetUp();
        base_ = static_cast<uint16_t>(40000 + (::getpid() % 4000) * 4);
        SetConfigDefaults();
        ConfigValues& config = TheConfig();
        const uint8_t mac[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
        const uint8_t ip[4] = {127, 0, 0, 1};
        const uint8_t mask[4] = {255, 0, 0, 0};
        std::memcpy(config.mgrmacaddr, mac, 6);
        std::memcpy(config.mgripaddr, ip, 4);
        std::memcpy(config.mgrsubnetmask, mask, 4);
        config.devsconnlport = BroadcastPort();
        config.mgrconnlport = ListenPort();
        config.devsbroadlport = SessionPort();
        std::fill(std::begin(config.groupname), std::end(config.groupname), u'\0');
        std::fill(std::begin(config.groupkey), std::end(config.groupkey), u'\0');
        std::u16string(u"Station").copy(config.groupname, 7);
        std::u16string(u"stationpw").copy(config.groupkey, 9);
        for (ConfigKind kind :
             {kCfgGroupName, kCfgGroupKey, kCfgDevsConnLPort, kCfgMgrConnLPort, kCfgDevsBroadLPort,
              kCfgMgrMacAddr, kCfgMgrIpAddr, kCfgMgrSubnetMask}) {
            ASSERT_NE(SaveConfigItem(kind), 0);
        }
    }

    uint16_t BroadcastPort() const { return base_; }
    uint16_t ListenPort() const { return static_cast<uint16_t>(base_ + 1); }
    uint16_t SessionPort() const { return static_cast<uint16_t>(base_ + 2); }

    // A window after its opening, on the screen, in range mode when `range`.
    std::unique_ptr<CRavelinDlg> Open(bool extended = false, bool range = true) {
        auto window = std::make_unique<CRavelinDlg>(engine, extended);
        EXPECT_TRUE(window->Create());
        // The listener binds its port on its own thread: replies to a search made before
        // that would be lost.
        EXPECT_TRUE(engine.WaitUntilListening(5000));
        // Every request of a pass then goes to a unit's own (loopback) address.
        if (range) {
            Click(*window, kBroadcastBox);
        }
        return window;
    }

    static bool Enabled(const CRavelinDlg& window, int id) { return window.IsItemEnabled(id); }
    static bool Shown(const CRavelinDlg& window, int id) { return window.IsItemShown(id); }
    // A control's text, UTF-8.
    static std::string Text(const CRavelinDlg& window, int id) { return U8(window.ItemText(id)); }
    static void SetText(CRavelinDlg& window, int id, const std::string& text) {
        window.SetItemText(id, platform::Utf8ToUtf16(text));
    }

    // Posts a discovery record as the listener does and waits for its row.
    static void PostUnit(CRavelinDlg& window, int k, const uint8_t ip[4]) {
        auto entry = std::make_unique<DeviceEntry>();
        const uint8_t mac[6] = {0x02, 0x52, 0x56, 0x00, 0x00, static_cast<uint8_t>(k + 1)};
        std::memcpy(entry->macAddress, mac, 6);
        std::memcpy(entry->ipAddress, ip, 4);
        std::u16string(u"PDU").copy(entry->model, 3);
        const int before = Rows(window);
        platform::Message message;
        message.id = platform::WM_DEVICE_NOTIFY;
        message.wParam = 0;
        message.record = platform::Payload::Of(std::move(entry));
        ASSERT_TRUE(platform::PostWindowMessage(window.handle(), std::move(message)));
        ASSERT_TRUE(ui::test::WaitFor([&] { return Rows(window) == before + 1; }, 5000));
    }

    static void Click(CRavelinDlg& window, int id) {
        ASSERT_TRUE(ui::test::Click(window, id)) << id;
    }

    std::string BoxText(size_t i) const { return U8(boxes.calls().at(i).text); }
    std::string BoxCaption(size_t i) const { return U8(boxes.calls().at(i).caption); }

    ui::ScriptedMessageBoxes boxes;
    uint16_t base_ = 0;
    // The engine the test's windows drive, as the program's runner gives it them.
    StationEngine engine{TheThreadContext(), TheConfig()};
};
