/*
 * Carries configuration items into the shapes the listener and upgrade passes use. It copies the
 * ports, the station's addresses and the group credentials into the thread context, builds
 * PassSettings from the upgrade items, and rewrites those settings for a package the station
 * serves itself. MissingPackageLocation names the first empty location that the chosen method
 * needs, so no pass is started without one.
 */
#include "upgrade/pass_settings.h"

#include "config/config_items.h"
#include "platform/fixed_text.h"
#include "request/thread_context.h"

#include <algorithm>
#include <cstring>

namespace {

// The operator message, with the missing setting named in the middle.
std::u16string Missing(const char16_t* what) {
    return u"No " + std::u16string(what) +
           u" is configured. Open Configure to set the package location.";
}

} // namespace

void CopyConfigurationToContext(const ConfigValues& config, ThreadContext& context) {
    context.broadcastPort = config.devsconnlport;
    context.unitSessionPort = config.devsbroadlport;
    context.listenPort = config.mgrconnlport;
    context.managerPort = config.mgrbroadlport;
    std::memcpy(context.stationIp, config.mgripaddr, 4);
    std::memcpy(context.stationMac, config.mgrmacaddr, 6);
    std::memcpy(context.stationMask, config.mgrsubnetmask, 4);
    // Items of 63 characters into fields of 31 and a zero: cut there, never run past.
    CopyField(config.groupname, context.groupName);
    CopyField(config.groupkey, context.groupKey);
    // Fixed at 1; PassFlagsByte folds its low two bits into every pass's flags byte.
    context.cipherMode = 1;
}

PassSettings PassSettingsFromConfig(const ConfigValues& config) {
    PassSettings settings{};
    settings.method = config.upgmethod;
    settings.option = config.upgoption;
    CopyField(config.upgradetftp, settings.tftpServer);
    CopyField(config.upgradefile, settings.file);
    CopyField(config.upgradeblfile, settings.bootloaderFile);
    CopyField(config.upgradeurl, settings.url);
    CopyField(config.upgradeblurl, settings.bootloaderUrl);
    settings.unitsAtATime = config.parallelsessions;
    settings.retries = config.retries;
    return settings;
}

PassSettings ServedPassSettings(PassSettings settings, const std::u16string& url) {
    // Keeps only the test-only bit and replaces the fetch method with URL, so a test-only TFTP
    // pass stays test-only.
    settings.method = static_cast<uint8_t>((settings.method & kMethodTestOnly) | kMethodUrl);
    CopyText(url, settings.url);
    CopyText(url, settings.bootloaderUrl);
    return settings;
}

std::u16string MissingPackageLocation(const PassSettings& settings, bool bootloader) {
    // As the command text chooses: a test-only command always names the firmware package.
    const bool testOnly = (settings.method & kMethodTestOnly) != 0;
    const bool forBootloader = bootloader && !testOnly;
    // The test bit is masked off so a test-only pass checks the same locations as its method.
    switch (settings.method & 0x7F) {
    case kMethodTftp:
        // The server is checked before the file, so when both are empty the message names the
        // server.
        if (settings.tftpServer[0] == 0) {
            return Missing(u"TFTP server");
        }
        if ((forBootloader ? settings.bootloaderFile[0] : settings.file[0]) == 0) {
            return Missing(forBootloader ? u"TFTP bootloader file" : u"TFTP firmware file");
        }
        return {};
    case kMethodUrl:
        if ((forBootloader ? settings.bootloaderUrl[0] : settings.url[0]) == 0) {
            return Missing(forBootloader ? u"bootloader URL" : u"firmware URL");
        }
        return {};
    default:
        return {}; // a USB stick is the unit's own; other methods have no command text
    }
}
