/*
 * Runs the Configuration dialog modally over the global configuration and, only when the dialog
 * reported Save through the flag it was handed, writes each item it edits to the settings store in
 * the listed order.
 */
#include "config/windows/configure_command.h"

#include "config/config_items.h"
#include "config/windows/configure_dlg.h"

namespace {
// The items the dialog edits, in the order they are written.
constexpr ConfigKind kSavedItems[21] = {
    kCfgMgrMacAddr,    kCfgMgrIpAddr,      kCfgMgrSubnetMask,  kCfgUpgradeTftp,
    kCfgUpgradeFile,   kCfgUpgradeUrl,     kCfgUpgradeBlFile,  kCfgUpgradeBlUrl,
    kCfgUpgMcmVersion, kCfgUpgKernVersion, kCfgUpgFsysVersion, kCfgUpgPatchVersion,
    kCfgUpgMethod,     kCfgMaxListSize,    kCfgUpgOption,      kCfgUpgBlRev,
    kCfgServePackage,  kCfgServeFile,      kCfgServePort,      kCfgParallelSessions,
    kCfgRetries,
};
} // namespace

bool RunConfigureCommand(const ui::Dialog* owner, const ConfigureEnvironment& environment) {
    bool saved = false;
    CConfigureDlg dialog(&saved, environment, TheConfig());
    dialog.DoModal(owner);
    // Nothing is written after Cancel or any close other than Save, so the stored items stay as
    // they were.
    if (!saved) {
        return false;
    }
    for (ConfigKind kind : kSavedItems) {
        SaveConfigItem(kind); // a failed save is not reported
    }
    return true;
}
