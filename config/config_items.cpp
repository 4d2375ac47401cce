/*
 * Keeps every configuration item in one process-wide ConfigValues block, and describes each item
 * in a table whose row index equals its ConfigKind. Each row holds the item's store name, value
 * type, variable address and byte width. Each public call first resolves a kind through UsableRow,
 * then passes the row to the row-level load, save, read or write routine, which moves data
 * straight into or out of the block. After a load, the list size, parallel sessions and retries
 * are brought within their limits.
 */
#include "config/config_items.h"

#include "config/config_item_io.h"
#include "platform/fixed_text.h"

#include <algorithm>
#include <cstring>

namespace {

// The single block that every table row points into. Its address is fixed for the program's life,
// so the row pointers built at static initialisation stay valid.
ConfigValues g_config{};

// Builds one row. u## #name stringises the name and pastes the u prefix onto it, so a name of
// groupname yields u"groupname". The width is the field's byte size: 128 for the 64-unit
// groupname, 2 for a uint16_t port.
#define ITEM(kind, name, type, field)                                                              \
    ConfigItem {                                                                                   \
        kind, u## #name, type, &g_config.field, sizeof g_config.field                              \
    }

// Row 0 is an empty placeholder so that kItems[kind] reaches a kind's row directly. Each later row
// must sit at the index of its kind constant, which listing the kinds in order 1 to 30 keeps true.
const ConfigItem kItems[kConfigItemRows] = {
    ConfigItem{0, u"", kItemNone, nullptr, 0},
    ITEM(kCfgGroupName, groupname, kItemText, groupname),
    ITEM(kCfgGroupKey, groupkey, kItemText, groupkey),
    ITEM(kCfgDevsConnLPort, devsconnlport, kItemUint16, devsconnlport),
    ITEM(kCfgMgrConnLPort, mgrconnlport, kItemUint16, mgrconnlport),
    ITEM(kCfgDevsBroadLPort, devsbroadlport, kItemUint16, devsbroadlport),
    ITEM(kCfgMgrBroadLPort, mgrbroadlport, kItemUint16, mgrbroadlport),
    ITEM(kCfgMgrMacAddr, mgrmacaddr, kItemMac, mgrmacaddr),
    ITEM(kCfgMgrIpAddr, mgripaddr, kItemIp, mgripaddr),
    ITEM(kCfgMgrSubnetMask, mgrsubnetmask, kItemIp, mgrsubnetmask),
    ITEM(kCfgMgrEncrypt, mgrencrypt, kItemUint8, mgrencrypt),
    ITEM(kCfgUpgradeFile, upgradefile, kItemText, upgradefile),
    ITEM(kCfgUpgradeUrl, upgradeurl, kItemText, upgradeurl),
    ITEM(kCfgUpgMcmVersion, upgmcmversion, kItemVersion4, upgmcmversion),
    ITEM(kCfgUpgKernVersion, upgkernversion, kItemVersion3, upgkernversion),
    ITEM(kCfgUpgFsysVersion, upgfsysversion, kItemVersion3, upgfsysversion),
    ITEM(kCfgUpgPatchVersion, upgpatchversion, kItemVersion3, upgpatchversion),
    ITEM(kCfgMaxListSize, maxlistsize, kItemUint16, maxlistsize),
    ITEM(kCfgOptions, options, kItemUint8, options),
    ITEM(kCfgFilters, filters, kItemUint8, filters),
    ITEM(kCfgUpgMethod, upgmethod, kItemUint8, upgmethod),
    ITEM(kCfgUpgOption, upgoption, kItemUint8, upgoption),
    ITEM(kCfgUpgradeBlFile, upgradeblfile, kItemText, upgradeblfile),
    ITEM(kCfgUpgradeBlUrl, upgradeblurl, kItemText, upgradeblurl),
    ITEM(kCfgUpgradeTftp, upgradetftp, kItemText, upgradetftp),
    ITEM(kCfgUpgBlRev, upgblrev, kItemUint16, upgblrev),
    ITEM(kCfgServePackage, servepackage, kItemUint8, servepackage),
    ITEM(kCfgServeFile, servefile, kItemText, servefile),
    ITEM(kCfgServePort, serveport, kItemUint16, serveport),
    ITEM(kCfgParallelSessions, parallelsessions, kItemUint8, parallelsessions),
    ITEM(kCfgRetries, retries, kItemUint8, retries),
};

#undef ITEM

// Each kind from 1 to 30 appears exactly once, but not in numeric order. The TFTP server (24)
// loads right after the encrypt flag (10), and the bootloader file and URL (22, 23) load before
// the version items (13 to 16).
constexpr ConfigKind kLoadOrder[kConfigKindCount] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                                     24, 11, 12, 22, 23, 13, 14, 15, 16, 25,
                                                     20, 17, 18, 19, 21, 26, 27, 28, 29, 30};

// Kinds outside 1..30 and rows without a name, variable or width have nothing to do.
const ConfigItem* UsableRow(ConfigKind kind) {
    // Checked before indexing: kind 0 would reach the empty row, and anything above 30 would read
    // past the 31-row array.
    if (kind < 1 || kind > kConfigKindCount) {
        return nullptr;
    }
    const ConfigItem& row = kItems[kind];
    if (row.type == kItemNone || !row.name || row.name[0] == 0 || !row.variable || row.width == 0) {
        return nullptr;
    }
    return &row;
}

} // namespace

ConfigValues& TheConfig() {
    return g_config;
}

const ConfigItem* ConfigItemTable() {
    return kItems;
}

// Appends "00" to the table name, so kCfgServePort gives u"serveport00". An unusable kind gives an
// empty string, not "00".
std::u16string ConfigRowName(ConfigKind kind) {
    const ConfigItem* row = UsableRow(kind);
    return row ? std::u16string(row->name) + u"00" : std::u16string();
}

// The memset runs first, so every item without a default set here starts as zero bytes. That
// covers the manager MAC and IP addresses, the subnet mask, the version bytes and the upgrade
// texts; the UTF-16 fields read as empty text.
void SetConfigDefaults() {
    std::memset(&g_config, 0, sizeof g_config);
    CopyText(u"RavelinGroup", g_config.groupname);
    CopyText(u"PlumTreeHarbor", g_config.groupkey);
    g_config.devsconnlport = 2003;
    g_config.mgrconnlport = 2004;
    g_config.devsbroadlport = 2001;
    g_config.mgrbroadlport = 2002;
    g_config.mgrencrypt = 1;
    g_config.maxlistsize = 20;
    g_config.options = 1;
    g_config.filters = 0;
    g_config.upgmethod = 1;
    g_config.upgoption = 0;
    g_config.upgblrev = 0;
    g_config.servepackage = 0;
    g_config.serveport = 8080;
    g_config.parallelsessions = 1;
    g_config.retries = 0;
}

// Each item's load result is ignored. A missing or failed item keeps its current value, and the
// function still reports true.
bool LoadAllConfigItems() {
    for (ConfigKind kind : kLoadOrder) {
        LoadConfigItem(kind);
    }
    return true;
}

// Resolves the row, loads it, then applies limits only to a value that was just loaded. A stored
// maxlistsize of 900 becomes 500, and stored retries of 15 become 10.
uint16_t LoadConfigItem(ConfigKind kind) {
    const ConfigItem* row = UsableRow(kind);
    if (!row) {
        return 0;
    }
    const uint16_t loaded = LoadItemRow(*row);
    // The device table has 500 slots, whatever the store says.
    if (loaded && kind == kCfgMaxListSize && g_config.maxlistsize > kMaxListSizeLimit) {
        g_config.maxlistsize = kMaxListSizeLimit;
    }
    // std::clamp on uint8_t raises a stored 0 to 1 and lowers a stored 100 to 64.
    if (loaded && kind == kCfgParallelSessions) {
        g_config.parallelsessions =
            std::clamp(g_config.parallelsessions, kMinParallelSessions, kMaxParallelSessions);
    }
    if (loaded && kind == kCfgRetries && g_config.retries > kMaxRetries) {
        g_config.retries = kMaxRetries;
    }
    return loaded;
}

// Returns 0 for a kind without a usable row, otherwise whatever SaveItemRow reports. No limits are
// applied on the way out.
uint16_t SaveConfigItem(ConfigKind kind) {
    const ConfigItem* row = UsableRow(kind);
    return row ? SaveItemRow(*row) : 0;
}

// Unusable kinds return 0 without touching the buffer. Otherwise the caller's buffer goes straight
// to the row routine, and the same holds for CfgItemWrite's data and size.
uint16_t CfgItemRead(ConfigKind kind, void* buffer) {
    const ConfigItem* row = UsableRow(kind);
    return row ? ReadItemRow(*row, buffer) : 0;
}

uint16_t CfgItemWrite(ConfigKind kind, const void* data, uint32_t size) {
    const ConfigItem* row = UsableRow(kind);
    return row ? WriteItemRow(*row, data, size) : 0;
}
