// ravelin-settings <program-file> <mac> <ip> <mask> [--package-versions K F P]
//                 [--serve FILE PORT]
// Stores the station identity (configuration items 8, 7 and 9) in the settings file that a
// Ravelin program file at <program-file> reads, so a demo or a test starts with a settings
// file of its own. --package-versions stores the package's kernel, file system and patch
// versions (items 14 to 16); --serve makes the station serve FILE on PORT (items 26 to 28).
#include "config/address_text.h"
#include "config/config_items.h"
#include "platform/fixed_text.h"
#include "platform/program_paths.h"
#include "platform/utf8.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int Usage() {
    std::fprintf(stderr, "usage: ravelin-settings <program-file> <mac> <ip> <mask>"
                         " [--package-versions K F P] [--serve FILE PORT]\n");
    return 2;
}

// "A.B.C" with each part 0..255.
bool ReadVersion(const char* text, uint8_t* version) {
    unsigned parts[3];
    char end = 0;
    if (std::sscanf(text, "%u.%u.%u%c", &parts[0], &parts[1], &parts[2], &end) != 3) {
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        if (parts[i] > 255) {
            return false;
        }
        version[i] = static_cast<uint8_t>(parts[i]);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        return Usage();
    }
    std::u16string texts[4];
    for (int i = 0; i < 4; ++i) {
        texts[i] = platform::Utf8ToUtf16(argv[i + 1]);
    }
    platform::SetProgramFileOverride(texts[0]);
    SetConfigDefaults();
    LoadAllConfigItems();
    ConfigValues& config = TheConfig();
    TextToMac(texts[1].c_str(), config.mgrmacaddr);
    TextToIp(texts[2].c_str(), config.mgripaddr);
    TextToIp(texts[3].c_str(), config.mgrsubnetmask);
    std::vector<ConfigKind> saved = {kCfgMgrIpAddr, kCfgMgrMacAddr, kCfgMgrSubnetMask};

    for (int i = 5; i < argc;) {
        if (std::strcmp(argv[i], "--package-versions") == 0 && i + 3 < argc) {
            if (!ReadVersion(argv[i + 1], config.upgkernversion) ||
                !ReadVersion(argv[i + 2], config.upgfsysversion) ||
                !ReadVersion(argv[i + 3], config.upgpatchversion)) {
                std::fprintf(stderr, "ravelin-settings: versions are A.B.C, each 0 to 255\n");
                return 2;
            }
            saved.insert(saved.end(),
                         {kCfgUpgKernVersion, kCfgUpgFsysVersion, kCfgUpgPatchVersion});
            i += 4;
        } else if (std::strcmp(argv[i], "--serve") == 0 && i + 2 < argc) {
            const std::u16string file = platform::Utf8ToUtf16(argv[i + 1]);
            char* end = nullptr;
            const long port = std::strtol(argv[i + 2], &end, 10);
            if (file.empty() || file.size() >= std::size(config.servefile) || *end != 0 ||
                port < 1 || port > 65535) {
                std::fprintf(stderr, "ravelin-settings: --serve needs a file (at most 255"
                                     " characters) and a port 1 to 65535\n");
                return 2;
            }
            CopyText(file, config.servefile);
            config.servepackage = 1;
            config.serveport = static_cast<uint16_t>(port);
            saved.insert(saved.end(), {kCfgServePackage, kCfgServeFile, kCfgServePort});
            i += 3;
        } else {
            return Usage();
        }
    }
    for (ConfigKind kind : saved) {
        if (SaveConfigItem(kind) == 0) {
            std::fprintf(stderr, "ravelin-settings: cannot write the settings file\n");
            return 1;
        }
    }
    return 0;
}
