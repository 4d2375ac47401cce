/*
 * Builds and drives the Configuration dialog from a fixed control template. On opening it limits
 * the edit lengths, fills the controls from a ConfigureForm made from the configuration, and shows
 * the upgrade fields of the current method. Tables of control ids paired with pointers to members
 * let one loop load the form and one loop read it back, and let one loop show or hide the upgrade
 * fields of a method. Select and Browse go through replaceable hooks. Test Packages gathers the
 * method's inputs, asks for confirmation and tests the firmware, then the bootloader. Save checks
 * the form, applies it to the configuration and sets the caller's flag.
 */
#include "config/windows/configure_dlg.h"

#include "netif/windows/select_addr_dlg.h"
#include "package/windows/pick_usb_drive_dlg.h"
#include "platform/file_ops.h"
#include "platform/thread.h"

namespace {

using ui::ControlKind;

// A tool counts as present only when its path exists and is not a directory, so a folder with the
// tool's name fails the check.
bool IsProgramFile(const std::u16string& path) {
    return platform::PathExists(path) && !platform::IsDirectory(path);
}

// Default for hooks_.choosePackage: asks the current UI backend for an open-file box that starts
// at the current text. With no backend it returns an empty string, which OnBrowsePackage treats as
// no choice.
std::u16string ChoosePackageFile(ui::Dialog* owner, const std::u16string& current) {
    ui::Backend* backend = ui::CurrentBackend();
    return backend ? backend->ChooseOpenFile(owner ? owner->peer() : nullptr, u"Package to Serve",
                                             current, u"Packages (*.bin)")
                   : std::u16string();
}

// Default for hooks_.selectInterface: the address dialog writes its choice into the three strings
// passed by reference, which OnSelect then checks. Note that the picker takes them in the order
// MAC, IP, mask.
void RunSelectAddrDlg(ui::Dialog* owner, std::u16string& ip, std::u16string& mac,
                      std::u16string& mask) {
    CSelectAddrDlg dialog(mac, ip, mask);
    dialog.DoModal(owner);
}

// Top edges of the Options, Serve and Passes row and of the Revisions group. The controls in those
// groups are placed as offsets from these, so moving a group takes a change to one number.
constexpr int kOptionsGroupY = 160;
constexpr int kRevisionsY = 215;

// The upgrade fields of one method share their places with the other method's: at most
// one of each pair is shown.
constexpr ui::ControlTemplate kControls[] = {
    {ControlKind::GroupBox, ui::kIdStatic, u"Network Interface", 0, 7, 3, 420, 68},
    {ControlKind::Label, ui::kIdStatic, u"IP Address", 0, 14, 15, 64, 9},
    {ControlKind::Label, kCfgIpAddressId, nullptr, ui::kSunken, 80, 14, 262, 11},
    {ControlKind::PushButton, kCfgSelectId, u"Select", ui::kGroup, 350, 13, 70, 14},
    {ControlKind::Label, ui::kIdStatic, u"MAC Address", 0, 14, 28, 64, 9},
    {ControlKind::Label, kCfgMacAddressId, nullptr, ui::kSunken, 80, 27, 262, 11},
    {ControlKind::Label, ui::kIdStatic, u"Subnet Mask", 0, 14, 41, 64, 9},
    {ControlKind::Label, kCfgSubnetMaskId, nullptr, ui::kSunken, 80, 40, 262, 11},
    {ControlKind::Label, ui::kIdStatic, u"Maximum List Size", 0, 14, 55, 64, 9},
    {ControlKind::Edit, kCfgListSizeId, nullptr, ui::kNumber, 80, 53, 262, 12},

    {ControlKind::GroupBox, ui::kIdStatic, u"Upgrade", 0, 7, 74, 420, 228},
    {ControlKind::GroupBox, ui::kIdStatic, u"Methods", 0, 14, 84, 406, 26},
    {ControlKind::RadioButton, kCfgUsbRadioId, u"USB", ui::kGroup, 22, 96, 36, 10},
    {ControlKind::RadioButton, kCfgTftpRadioId, u"TFTP", 0, 62, 96, 38, 10},
    {ControlKind::RadioButton, kCfgHttpFtpRadioId, u"HTTP/FTP", 0, 104, 96, 56, 10},
    {ControlKind::PushButton, kCfgHelpId, u"?", ui::kGroup, 398, 94, 16, 13},
    {ControlKind::CheckBox, kCfgTestingId, u"Testing", ui::kHidden, 170, 96, 44, 10},
    {ControlKind::Label, kCfgTftpServerLabelId, u"TFTP Server", 0, 14, 116, 52, 9},
    {ControlKind::Edit, kCfgTftpServerId, nullptr, 0, 68, 114, 352, 12},
    {ControlKind::Label, kCfgUrlLabelId, u"FW Server URL", 0, 14, 116, 52, 9},
    {ControlKind::Edit, kCfgUrlId, nullptr, 0, 68, 114, 352, 12},
    {ControlKind::Label, kCfgTftpFileLabelId, u"Files  FW:", 0, 14, 131, 52, 9},
    {ControlKind::Edit, kCfgTftpFileId, nullptr, 0, 68, 129, 352, 12},
    {ControlKind::Label, kCfgBootloaderUrlLabelId, u"BL Server URL", 0, 14, 131, 52, 9},
    {ControlKind::Edit, kCfgBootloaderUrlId, nullptr, 0, 68, 129, 352, 12},
    {ControlKind::Label, kCfgTftpBootloaderFileLabelId, u"BL:", 0, 14, 146, 52, 9},
    {ControlKind::Edit, kCfgTftpBootloaderFileId, nullptr, 0, 68, 144, 352, 12},
    {ControlKind::Label, ui::kIdStatic, u"Main App", ui::kHidden, 14, 146, 52, 9},
    {ControlKind::Edit, kCfgMainAppId, nullptr, ui::kHidden, 68, 144, 352, 12},

    {ControlKind::GroupBox, ui::kIdStatic, u"Options", 0, 14, kOptionsGroupY, 92, 52},
    {ControlKind::RadioButton, kCfgOptionLessThanId, u"Versions Less Than", ui::kGroup, 20,
     kOptionsGroupY + 12, 84, 10},
    {ControlKind::RadioButton, kCfgOptionNotEqualId, u"Versions Not Equal", 0, 20,
     kOptionsGroupY + 25, 84, 10},
    {ControlKind::RadioButton, kCfgOptionForceId, u"Force All Versions", 0, 20, kOptionsGroupY + 38,
     84, 10},
    // Beside the options: the station serves the package itself, over HTTP.
    {ControlKind::GroupBox, ui::kIdStatic, u"Serve", 0, 110, kOptionsGroupY, 210, 52},
    {ControlKind::CheckBox, kCfgServeId, u"Serve the package from this station", ui::kGroup, 116,
     kOptionsGroupY + 12, 150, 10},
    {ControlKind::Label, ui::kIdStatic, u"Package file", 0, 116, kOptionsGroupY + 26, 46, 9},
    {ControlKind::Edit, kCfgServeFileId, nullptr, 0, 164, kOptionsGroupY + 24, 100, 12},
    {ControlKind::PushButton, kCfgServeBrowseId, u"Browse...", 0, 268, kOptionsGroupY + 23, 48, 14},
    {ControlKind::Label, ui::kIdStatic, u"Port", 0, 116, kOptionsGroupY + 39, 46, 9},
    {ControlKind::Edit, kCfgServePortId, nullptr, ui::kNumber, 164, kOptionsGroupY + 37, 40, 12},
    // How the passes work through the units: how many at once, and how often a unit that
    // failed for a passing reason is tried again.
    {ControlKind::GroupBox, ui::kIdStatic, u"Passes", 0, 324, kOptionsGroupY, 96, 52},
    {ControlKind::Label, ui::kIdStatic, u"Units at a time", 0, 330, kOptionsGroupY + 14, 56, 9},
    {ControlKind::Edit, kCfgUnitsAtATimeId, nullptr, ui::kNumber, 388, kOptionsGroupY + 12, 28, 12},
    {ControlKind::Label, ui::kIdStatic, u"Retries", 0, 330, kOptionsGroupY + 31, 56, 9},
    {ControlKind::Edit, kCfgRetriesId, nullptr, ui::kNumber, 388, kOptionsGroupY + 29, 28, 12},

    // Test Packages and the versions it found.
    {ControlKind::GroupBox, ui::kIdStatic, u"Revisions", 0, 14, kRevisionsY, 406, 82},
    {ControlKind::PushButton, kCfgTestPackagesId, u"Test Packages", ui::kGroup, 20,
     kRevisionsY + 11, 60, 14},
    {ControlKind::Label, kCfgRevisionId, nullptr, 0, 86, kRevisionsY + 14, 200, 9},
    {ControlKind::Label, kCfgKernelLabelId, u"Kernel", 0, 20, kRevisionsY + 30, 56, 9},
    {ControlKind::Edit, kCfgKernelId, nullptr, ui::kReadOnly, 80, kRevisionsY + 28, 334, 12},
    {ControlKind::Label, kCfgFileSystemLabelId, u"File System", 0, 20, kRevisionsY + 43, 56, 9},
    {ControlKind::Edit, kCfgFileSystemId, nullptr, ui::kReadOnly, 80, kRevisionsY + 41, 334, 12},
    {ControlKind::Label, kCfgPatchLabelId, u"Patch", 0, 20, kRevisionsY + 56, 56, 9},
    {ControlKind::Edit, kCfgPatchId, nullptr, ui::kReadOnly, 80, kRevisionsY + 54, 334, 12},
    {ControlKind::Label, kCfgBootloaderLabelId, u"Bootloader", 0, 20, kRevisionsY + 69, 56, 9},
    {ControlKind::Edit, kCfgBootloaderId, nullptr, ui::kReadOnly, 80, kRevisionsY + 67, 334, 12},

    {ControlKind::PushButton, kCfgSaveId, u"Save", ui::kDefaultButton | ui::kGroup, 320, 308, 50,
     14},
    {ControlKind::PushButton, kCfgCancelId, u"Cancel", 0, 376, 308, 50, 14},
};
// The dialog is 434 by 328 units and can be dragged; its controls come from kControls.
constexpr ui::DialogTemplate kTemplate =
    ui::MakeTemplate(u"Configuration", 434, 328, kControls, ui::kDraggable);

// The fields a method shows, with their labels.
struct UpgradeField {
    int labelId;
    int editId;
    // The MethodDisplay flag that says whether this label and edit pair is visible; it is read
    // with .* so one loop covers every pair.
    bool MethodDisplay::*shown;
    // The MethodDisplay member holding the caption, rewritten on each method change because pairs
    // that share a place show different labels.
    const char16_t* MethodDisplay::*label;
};
// Adding an upgrade field takes a row here and matching members in MethodDisplay;
// ApplyMethodDisplay walks only this table.
constexpr UpgradeField kUpgradeFields[] = {
    {kCfgTftpServerLabelId, kCfgTftpServerId, &MethodDisplay::tftpServer,
     &MethodDisplay::tftpServerLabel},
    {kCfgTftpFileLabelId, kCfgTftpFileId, &MethodDisplay::tftpFile, &MethodDisplay::tftpFileLabel},
    {kCfgTftpBootloaderFileLabelId, kCfgTftpBootloaderFileId, &MethodDisplay::tftpBootloaderFile,
     &MethodDisplay::tftpBootloaderFileLabel},
    {kCfgUrlLabelId, kCfgUrlId, &MethodDisplay::url, &MethodDisplay::urlLabel},
    {kCfgBootloaderUrlLabelId, kCfgBootloaderUrlId, &MethodDisplay::bootloaderUrl,
     &MethodDisplay::bootloaderUrlLabel},
};

// The edits whose tool tip follows their text, so a long name can be read.
constexpr int kTippedEdits[5] = {kCfgTftpFileId, kCfgTftpBootloaderFileId, kCfgUrlId,
                                 kCfgBootloaderUrlId, kCfgTftpServerId};

// An edit's id and the most UTF-16 units it accepts.
struct TextLimit {
    int id;
    int units;
};
// Applied in OnInitDialog before the fields are filled. The port takes 5 digits, so at most 65535,
// and each pass count takes 2 digits, so at most 99.
constexpr TextLimit kTextLimits[] = {
    {kCfgUrlId, kUrlTextLimit},
    {kCfgTftpFileId, kFileNameTextLimit},
    {kCfgTftpBootloaderFileId, kFileNameTextLimit},
    {kCfgBootloaderUrlId, kUrlTextLimit},
    {kCfgMainAppId, kMainAppTextLimit},
    {kCfgKernelId, kRevisionTextLimit},
    {kCfgFileSystemId, kRevisionTextLimit},
    {kCfgPatchId, kRevisionTextLimit},
    {kCfgBootloaderId, kRevisionTextLimit},
    {kCfgServeFileId, kServeFileLimit},
    {kCfgServePortId, 5},
    {kCfgUnitsAtATimeId, 2},
    {kCfgRetriesId, 2},
};

// The form's texts and the controls that show them.
struct FormText {
    int id;
    std::u16string ConfigureForm::*text;
};
// FillFromForm and ReadForm both walk this one table, so a text added here is loaded and read back
// alike. The three address labels are read back too, which is how a Select choice reaches
// ApplyForm.
const FormText kFormTexts[] = {
    {kCfgListSizeId, &ConfigureForm::listSize},
    {kCfgTftpServerId, &ConfigureForm::tftpServer},
    {kCfgTftpFileId, &ConfigureForm::tftpFile},
    {kCfgTftpBootloaderFileId, &ConfigureForm::tftpBootloaderFile},
    {kCfgUrlId, &ConfigureForm::url},
    {kCfgBootloaderUrlId, &ConfigureForm::bootloaderUrl},
    {kCfgKernelId, &ConfigureForm::kernel},
    {kCfgFileSystemId, &ConfigureForm::fileSystem},
    {kCfgPatchId, &ConfigureForm::patch},
    {kCfgBootloaderId, &ConfigureForm::bootloader},
    {kCfgIpAddressId, &ConfigureForm::ipAddress},
    {kCfgMacAddressId, &ConfigureForm::macAddress},
    {kCfgSubnetMaskId, &ConfigureForm::subnetMask},
    {kCfgServeFileId, &ConfigureForm::serveFile},
    {kCfgServePortId, &ConfigureForm::servePort},
    {kCfgUnitsAtATimeId, &ConfigureForm::unitsAtATime},
    {kCfgRetriesId, &ConfigureForm::retries},
};

// Indexed by ConfigureMethod value (0 USB, 1 TFTP, 2 HTTP/FTP), so method_ picks its radio
// directly.
constexpr int kMethodRadios[3] = {kCfgUsbRadioId, kCfgTftpRadioId, kCfgHttpFtpRadioId};
// Indexed by ConfigureForm::option: the radio at that index is checked, and -1 checks none.
constexpr int kOptionRadios[3] = {kCfgOptionLessThanId, kCfgOptionNotEqualId, kCfgOptionForceId};
// Disabled while a package test runs, so the dialog cannot be saved, cancelled or tested again
// until the test ends.
constexpr int kLockedButtons[4] = {kCfgTestPackagesId, kCfgSelectId, kCfgCancelId, kCfgSaveId};

} // namespace

// saved may be null; every write through it is guarded. config is held by reference and is changed
// only by OnOK through ApplyForm. files_ holds the tool paths that PrepareTests checks.
CConfigureDlg::CConfigureDlg(bool* saved, const ConfigureEnvironment& environment,
                             ConfigValues& config, ConfigureDlgHooks hooks)
    : ui::Dialog(kTemplate), saved_(saved), extendedMode_(environment.extendedMode),
      temporaryDirectory_(environment.temporaryDirectory),
      files_(MakePackageFiles(environment.temporaryDirectory, environment.programDirectory,
                              platform::CurrentThreadId())),
      config_(config), hooks_(std::move(hooks)) {
    // Empty hooks are replaced with the real dialogs, so only the hooks a caller supplies override
    // the defaults.
    if (!hooks_.selectInterface) {
        hooks_.selectInterface = RunSelectAddrDlg;
    }
    if (!hooks_.choosePackage) {
        hooks_.choosePackage = ChoosePackageFile;
    }
}

// The order matters. The limits come first, then the texts, then the method display, which reads
// the method_ just taken from the form.
void CConfigureDlg::OnInitDialog() {
    for (const TextLimit& limit : kTextLimits) {
        LimitItemText(limit.id, limit.units);
    }
    const ConfigureForm form = FormFromConfig(config_);
    method_ = form.method;
    testBit_ = form.testBit;
    FillFromForm(form);
    // The Bootloader revision row is shown only in extended mode.
    ShowItem(kCfgBootloaderLabelId, extendedMode_);
    ShowItem(kCfgBootloaderId, extendedMode_);
    ApplyMethodDisplay();
    // The Testing box only shows the loaded bit; ReadForm returns testBit_ as loaded and does not
    // read the box.
    CheckItem(kCfgTestingId, testBit_ != 0);
    // The revision line starts blank; only a package test fills it, through SetFieldText.
    SetItemText(kCfgRevisionId, u"");
    // Cleared here so that a dialog closed any way other than Save reports that nothing was saved.
    if (saved_) {
        *saved_ = false;
    }
}

// Change notifications only refresh tool tips and never reach the switch. Other notifications are
// dispatched by control id, and ids not handled here go to the base dialog.
void CConfigureDlg::OnCommand(int id, ui::Notify code) {
    if (code == ui::Notify::Changed) {
        // On every change the tool tip of a listed edit is set to its whole text, so a path wider
        // than the edit can be read by hovering.
        for (int tipped : kTippedEdits) {
            if (id == tipped) {
                SetItemToolTip(id, ItemText(id));
            }
        }
        return;
    }
    switch (id) {
    case kCfgUsbRadioId:
        OnMethodClicked(kConfigureUsb);
        break;
    case kCfgTftpRadioId:
        OnMethodClicked(kConfigureTftp);
        break;
    case kCfgHttpFtpRadioId:
        OnMethodClicked(kConfigureHttpFtp);
        break;
    case kCfgHelpId:
        OnHelp();
        break;
    case kCfgSelectId:
        OnSelect();
        break;
    case kCfgTestPackagesId:
        OnTestPackages();
        break;
    // Toggling Serve only enables or disables its controls; their texts stay.
    case kCfgServeId:
        ApplyServeDisplay();
        break;
    case kCfgServeBrowseId:
        OnBrowsePackage();
        break;
    default:
        ui::Dialog::OnCommand(id, code);
        break;
    }
}

// Sets each text, checks the option radio that matches form.option (none for -1), then brings the
// Serve controls in line with the flag.
void CConfigureDlg::FillFromForm(const ConfigureForm& form) {
    for (const FormText& field : kFormTexts) {
        SetItemText(field.id, form.*field.text);
    }
    for (int option = 0; option < 3; ++option) {
        CheckItem(kOptionRadios[option], option == form.option);
    }
    CheckItem(kCfgServeId, form.serve);
    // Must follow the CheckItem above, because ApplyServeDisplay reads the checkbox and not the
    // form.
    ApplyServeDisplay();
}

// The file, port and Browse controls are enabled only while Serve is checked; ReadForm still reads
// their texts either way.
void CConfigureDlg::ApplyServeDisplay() {
    const bool serving = IsItemChecked(kCfgServeId);
    for (int id : {kCfgServeFileId, kCfgServePortId, kCfgServeBrowseId}) {
        EnableItem(id, serving);
    }
}

// An empty result from a cancelled picker or a missing backend keeps the current text.
void CConfigureDlg::OnBrowsePackage() {
    const std::u16string chosen = hooks_.choosePackage(this, ItemText(kCfgServeFileId));
    if (!chosen.empty()) {
        SetItemText(kCfgServeFileId, chosen);
    }
}

// Method and test bit come from members, not controls, because method_ is updated by the radio
// clicks.
ConfigureForm CConfigureDlg::ReadForm() const {
    ConfigureForm form;
    for (const FormText& field : kFormTexts) {
        form.*field.text = ItemText(field.id);
    }
    form.method = method_;
    form.testBit = testBit_;
    form.serve = IsItemChecked(kCfgServeId);
    // If several option radios are checked, the highest index wins; if none is, option stays at
    // the default of -1.
    for (int option = 0; option < 3; ++option) {
        if (IsItemChecked(kOptionRadios[option])) {
            form.option = option;
        }
    }
    return form;
}

// Checks the radio of method_, then sets each pair's label and shows or hides the pair. Pairs that
// share a place depend on MethodDisplayFor showing only one of them.
void CConfigureDlg::ApplyMethodDisplay() {
    for (int method = 0; method < 3; ++method) {
        CheckItem(kMethodRadios[method], method == method_);
    }
    const MethodDisplay display = MethodDisplayFor(method_, extendedMode_);
    for (const UpgradeField& field : kUpgradeFields) {
        const bool shown = display.*field.shown;
        SetItemText(field.labelId, display.*field.label);
        ShowItem(field.labelId, shown);
        ShowItem(field.editId, shown);
    }
}

// Only the display changes. Hidden edits keep their texts and ReadForm still reads them; ApplyForm
// decides what is cleared.
void CConfigureDlg::OnMethodClicked(int method) {
    method_ = method;
    ApplyMethodDisplay();
}

// MethodHelpFor returns an empty caption for a method outside 0..2, and no box is shown then.
void CConfigureDlg::OnHelp() {
    const MethodHelp help = MethodHelpFor(method_);
    if (help.caption[0] != u'\0') {
        ui::MessageBox(this, help.text, help.caption, ui::kMbOk | ui::kMbIconInformation);
    }
}

// Only a complete choice, with all three texts non-empty, replaces the displayed addresses; a
// cancelled or partial pick leaves them as they were.
void CConfigureDlg::OnSelect() {
    std::u16string ip;
    std::u16string mac;
    std::u16string mask;
    hooks_.selectInterface(this, ip, mac, mask);
    if (!ip.empty() && !mac.empty() && !mask.empty()) {
        SetItemText(kCfgIpAddressId, ip);
        SetItemText(kCfgMacAddressId, mac);
        SetItemText(kCfgSubnetMaskId, mask);
    }
}

// Locks or unlocks Test Packages, Select, Cancel and Save together.
void CConfigureDlg::EnableButtons(bool enabled) {
    for (int id : kLockedButtons) {
        EnableItem(id, enabled);
    }
}

// Returns an empty string when a test can run, or else the message to show. The flags say which
// packages to test, and inputs_ holds what fetching them needs. The unzip tool is checked first,
// whatever the method.
std::u16string CConfigureDlg::PrepareTests(bool* firmwareWanted, bool* bootloaderWanted) {
    *firmwareWanted = false;
    *bootloaderWanted = false;
    if (!IsProgramFile(files_.zipTool)) {
        return u"Cannot find 'unzip.exe'";
    }
    // Reset so that texts from a method tested earlier cannot carry into this test.
    inputs_ = FetchInputs{};
    inputs_.method = method_;
    switch (method_) {
    case kConfigureUsb: {
        // The picker writes the chosen root into usbDriveRoot_; a root still empty after it closes
        // means no drive was chosen.
        CPickUSBDriveDlg picker(usbDriveRoot_, hooks_.drives);
        picker.DoModal(this);
        if (usbDriveRoot_.empty()) {
            return u"No USB drive selected!";
        }
        inputs_.usbRoot = usbDriveRoot_;
        *firmwareWanted = true;
        *bootloaderWanted = extendedMode_;
        return {};
    }
    case kConfigureTftp:
        if (!IsProgramFile(files_.tftpClient)) {
            return u"Cannot find 'TFTP.EXE'";
        }
        inputs_.tftpServer = ItemText(kCfgTftpServerId);
        inputs_.tftpFile = ItemText(kCfgTftpFileId);
        inputs_.tftpBootloaderFile = ItemText(kCfgTftpBootloaderFileId);
        // A server is required. After that, at least one file must be given, and the bootloader
        // file counts only in extended mode. For example, with a server, no firmware file, a
        // bootloader file and no extended mode, both flags are false and the error is returned.
        if (inputs_.tftpServer.empty()) {
            return u"No server or filename!";
        }
        *firmwareWanted = !inputs_.tftpFile.empty();
        *bootloaderWanted = extendedMode_ && !inputs_.tftpBootloaderFile.empty();
        return *firmwareWanted || *bootloaderWanted ? std::u16string() : u"No server or filename!";
    case kConfigureHttpFtp:
        if (!IsProgramFile(files_.downloadTool)) {
            return u"Cannot find 'wget.exe'";
        }
        inputs_.url = ItemText(kCfgUrlId);
        inputs_.bootloaderUrl = ItemText(kCfgBootloaderUrlId);
        *firmwareWanted = !inputs_.url.empty();
        *bootloaderWanted = extendedMode_ && !inputs_.bootloaderUrl.empty();
        // The same rule for URLs, without a server: a firmware URL, or a bootloader URL in
        // extended mode, must be present.
        return *firmwareWanted || *bootloaderWanted ? std::u16string() : u"No URL (http/ftp)!";
    // Reached only when method_ is outside 0..2.
    default:
        return u"Unknown method!";
    }
}

// The buttons stay locked through preparation, the question and the tests. They are unlocked on
// every outcome, because the function has one exit.
void CConfigureDlg::OnTestPackages() {
    EnableButtons(false);
    // Repaints so the disabled buttons show before a possibly long preparation and test.
    Redraw();
    bool firmwareWanted = false;
    bool bootloaderWanted = false;
    const std::u16string error = PrepareTests(&firmwareWanted, &bootloaderWanted);
    if (error.empty()) {
        // Old results are cleared only after preparation succeeds, so an error leaves the previous
        // revisions visible.
        for (int id :
             {kCfgKernelId, kCfgFileSystemId, kCfgPatchId, kCfgBootloaderId, kCfgRevisionId}) {
            SetItemText(id, u"");
        }
        const auto answer =
            ui::MessageBox(this, "The test may take more than 30 seconds, do you want to continue?",
                           "Test Package", ui::kMbYesNo);
        if (answer == ui::MessageBoxResult::Yes) {
            // The setup takes copies of the paths and inputs prepared above, and the dialog itself
            // is passed to TestPackage to receive the results.
            PackageTestSetup setup;
            setup.tempDirectory = temporaryDirectory_;
            setup.files = files_;
            setup.inputs = inputs_;
            // Firmware is tested first. A nonzero result counts as a failure and skips the
            // bootloader test. When the tests that were wanted all pass, including when only one
            // was wanted, success is reported.
            if (firmwareWanted && TestPackage(setup, false, *this) != 0) {
                ui::MessageBox(this, "Test Failed!", "Test Firmware Package",
                               ui::kMbOk | ui::kMbIconError);
            } else if (extendedMode_ && bootloaderWanted && TestPackage(setup, true, *this) != 0) {
                ui::MessageBox(this, "Test Failed!", "Test Bootloader Package",
                               ui::kMbOk | ui::kMbIconError);
            } else {
                ui::MessageBox(this, "Tested Successfully.", "Test Firmware/Bootloader",
                               ui::kMbOk | ui::kMbIconInformation);
            }
        }
    } else {
        ui::MessageBox(this, error, u"Test Package(s)", ui::kMbOk | ui::kMbIconError);
    }
    EnableButtons(true);
}

void CConfigureDlg::OnOK() {
    ConfigureForm form = ReadForm();
    // The checks come first: a Save that fails them leaves every variable as it was.
    const FormCheck check = CheckForm(form);
    if (check.field != FormField::None) {
        // The framework's validation boxes carry the program's name.
        ui::MessageBox(this, check.message, u"Ravelin", ui::kMbOk | ui::kMbIconExclamation);
        // Maps the failed check to its control; any field not named here, ServePort included,
        // falls to the port edit.
        const int id = check.field == FormField::ListSize       ? kCfgListSizeId
                       : check.field == FormField::TftpServer   ? kCfgTftpServerId
                       : check.field == FormField::ServeFile    ? kCfgServeFileId
                       : check.field == FormField::UnitsAtATime ? kCfgUnitsAtATimeId
                       : check.field == FormField::Retries      ? kCfgRetriesId
                                                                : kCfgServePortId;
        // Focusing and selecting the rejected text lets it be typed over at once.
        FocusItem(id);
        SelectItemText(id);
        return;
    }
    // ApplyForm may clear the TFTP texts in form, and the three lines below write them back into
    // the edits.
    ApplyForm(form, config_);
    SetItemText(kCfgTftpServerId, form.tftpServer);
    SetItemText(kCfgTftpFileId, form.tftpFile);
    SetItemText(kCfgTftpBootloaderFileId, form.tftpBootloaderFile);
    // Set before EndDialog so that RunConfigureCommand sees true when DoModal returns, and writes
    // the items.
    if (saved_) {
        *saved_ = true;
    }
    EndDialog(ui::kIdOk);
}

// Cancel changes no variable, and the false flag tells the caller to write nothing.
void CConfigureDlg::OnCancel() {
    if (saved_) {
        *saved_ = false;
    }
    EndDialog(ui::kIdCancel);
}

// Routes a package result to its read-only edit or to the revision label; each PackageField value
// has its own case.
void CConfigureDlg::SetFieldText(PackageField field, const std::u16string& text) {
    switch (field) {
    case PackageField::Kernel:
        SetItemText(kCfgKernelId, text);
        break;
    case PackageField::FileSystem:
        SetItemText(kCfgFileSystemId, text);
        break;
    case PackageField::Patch:
        SetItemText(kCfgPatchId, text);
        break;
    case PackageField::Bootloader:
        SetItemText(kCfgBootloaderId, text);
        break;
    case PackageField::Revision:
        SetItemText(kCfgRevisionId, text);
        break;
    }
}

// Repaints through the base dialog; OnTestPackages calls it right after locking the buttons.
void CConfigureDlg::Redraw() {
    ui::Dialog::Redraw();
}

// Shows the text in a modal box over this dialog, captioned Error, with an error icon.
void CConfigureDlg::ShowError(const std::u16string& text) {
    ui::MessageBox(this, text, u"Error", ui::kMbOk | ui::kMbIconError);
}
