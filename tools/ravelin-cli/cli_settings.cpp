#include "tools/ravelin-cli/cli_settings.h"

#include "app/station_identity.h"
#include "config/config_items.h"
#include "platform/fixed_text.h"
#include "platform/program_paths.h"
#include "platform/utf8.h"
#include "request/thread_context.h"
#include "upgrade/pass_settings.h"

#include <algorithm>
#include <cstring>

namespace cli {

bool LoadRunSettings(const std::string& configPath, const std::u16string& programDirectory,
                     const SettingOverrides& o, std::string& error) {
    // The store opens the database named after the program file: point that name at the
    // file asked for (or at the desktop program's own, next to this one).
    std::u16string programFile = programDirectory + platform::kPathSeparator + u"Ravelin";
    if (!configPath.empty()) {
        std::string base = configPath; // ends in ".cfg": the command line saw to it
        base.resize(base.size() - 4);
        programFile = platform::Utf8ToUtf16(base);
        if (programFile.find(u'/') == std::u16string::npos) {
            programFile = u"./" + programFile;
        }
    }
    platform::SetProgramFileOverride(programFile);

    SetConfigDefaults();
    LoadAllConfigItems();
    ConfigValues& c = TheConfig();
    const bool macLoaded = LoadConfigItem(kCfgMgrMacAddr) != 0;
    const bool ipLoaded = LoadConfigItem(kCfgMgrIpAddr) != 0;
    const bool maskLoaded = LoadConfigItem(kCfgMgrSubnetMask) != 0;

    if (o.stationIp) {
        std::memcpy(c.mgripaddr, o.stationIp->data(), 4);
    }
    if (o.stationMask) {
        std::memcpy(c.mgrsubnetmask, o.stationMask->data(), 4);
    }
    if (o.stationMac) {
        std::memcpy(c.mgrmacaddr, o.stationMac->data(), 6);
    }
    if (o.group) {
        CopyText(*o.group, c.groupname);
    }
    if (o.password) {
        CopyText(*o.password, c.groupkey);
    }
    // The ports keep the roles of their items: devsconnlport is the broadcast port,
    // mgrconnlport the listen port, devsbroadlport the session port.
    if (o.broadcastPort) {
        c.devsconnlport = *o.broadcastPort;
    }
    if (o.listenPort) {
        c.mgrconnlport = *o.listenPort;
    }
    if (o.sessionPort) {
        c.devsbroadlport = *o.sessionPort;
    }
    if (o.method) {
        c.upgmethod = static_cast<uint8_t>((c.upgmethod & kMethodTestOnly) | *o.method);
    }
    if (o.option) {
        c.upgoption = *o.option;
    }
    if (o.tftpServer) {
        CopyText(*o.tftpServer, c.upgradetftp);
    }
    if (o.file) {
        CopyText(*o.file, c.upgradefile);
    }
    if (o.blFile) {
        CopyText(*o.blFile, c.upgradeblfile);
    }
    if (o.url) {
        CopyText(*o.url, c.upgradeurl);
    }
    if (o.blUrl) {
        CopyText(*o.blUrl, c.upgradeblurl);
    }
    if (o.maxList) {
        c.maxlistsize = *o.maxList;
    }
    if (o.parallel) {
        c.parallelsessions = *o.parallel;
    }
    if (o.retries) {
        c.retries = *o.retries;
    }

    // The desktop program asks for an interface here; a headless run cannot, so it needs
    // one stored or given.
    if (!StationIdentityIsUsable(macLoaded || o.stationMac.has_value(), c.mgrmacaddr,
                                 ipLoaded || o.stationIp.has_value(), c.mgripaddr,
                                 maskLoaded || o.stationMask.has_value())) {
        error = "no usable station interface in the settings: give --station-ip, "
                "--station-mac and --station-mask (or choose an interface in Ravelin)";
        return false;
    }
    return true;
}

void FillThreadContext(ThreadContext& context, bool rangeSearch) {
    CopyConfigurationToContext(TheConfig(), context);
    context.searchFlags = rangeSearch ? kSearchByRange : 0;
}

int MaxListSize() {
    return TheConfig().maxlistsize;
}

} // namespace cli
