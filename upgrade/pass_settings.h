// What an upgrade pass needs from the configuration: method, option and the package
// locations. A plain record, filled by the caller from the configuration items and
// handed to the upgrader thread with the job.
#pragma once

#include "config/upgrade_method.h"

#include <cstdint>
#include <string>

inline constexpr int kSettingsFileUnits = 128;
inline constexpr int kSettingsUrlUnits = 256;

// `upgmethod` & 0x7F is the way a unit fetches its package (config/upgrade_method.h);
// bit 0x80 asks for a test only.
inline constexpr uint8_t kMethodTestOnly = 0x80;

// `upgoption`: how a unit treats a package it already has.
enum UpgradeOption : uint8_t { kOptionNone = 0, kOptionNotEqual = 1, kOptionForce = 2 };

struct PassSettings {
    uint8_t method;                              // upgmethod
    uint8_t option;                              // upgoption
    char16_t tftpServer[kSettingsFileUnits];     // upgradetftp
    char16_t file[kSettingsFileUnits];           // upgradefile
    char16_t bootloaderFile[kSettingsFileUnits]; // upgradeblfile
    char16_t url[kSettingsUrlUnits];             // upgradeurl
    char16_t bootloaderUrl[kSettingsUrlUnits];   // upgradeblurl
    // How a pass works through its units (parallelsessions, retries): 0 and 1 both mean
    // one unit after another, in slot order, as the passes always have.
    uint8_t unitsAtATime;
    uint8_t retries;
};

struct ConfigValues;
struct ThreadContext;

// What the listener and the passes take from the configuration into the process-wide
// context: group name and key, the four ports, the station's MAC, address and mask, and
// the cipher mode 1. Every front end fills the context through this one step.
void CopyConfigurationToContext(const ConfigValues& config, ThreadContext& context);

// The upgrade items of the configuration (upgmethod, upgoption and the five locations).
PassSettings PassSettingsFromConfig(const ConfigValues& config);

// The settings of a pass whose package the station serves itself: the URL method (the
// test bit kept) with `url` as the firmware and the bootloader URL alike.
PassSettings ServedPassSettings(PassSettings settings, const std::u16string& url);

// What the pass's command would lack: the operator's message naming the missing setting
// ("No TFTP server is configured. Open Configure to set the package location."), or empty
// when the method has every location it needs. A unit cannot fetch from an empty
// location, so such a pass is never started.
std::u16string MissingPackageLocation(const PassSettings& settings, bool bootloader);
