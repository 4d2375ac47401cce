// Logical drives on Windows: GetLogicalDriveStringsW and GetDriveTypeW. The mount and
// sysfs sources of the Linux side do not apply and are ignored.
#include "platform/logical_drives.h"

#include <windows.h>

namespace platform {

std::vector<LogicalDrive> ListLogicalDrives(const DriveSources& /*sources*/) {
    std::vector<LogicalDrive> drives;
    std::u16string buffer(256, u'\0');
    DWORD length = ::GetLogicalDriveStringsW(static_cast<DWORD>(buffer.size()),
                                             reinterpret_cast<wchar_t*>(buffer.data()));
    if (length > buffer.size()) {
        buffer.assign(length + 1, u'\0');
        length = ::GetLogicalDriveStringsW(static_cast<DWORD>(buffer.size()),
                                           reinterpret_cast<wchar_t*>(buffer.data()));
    }
    if (length == 0 || length > buffer.size()) {
        return drives;
    }
    // "A:\", "C:\", ... each terminated, the list ended by an empty string.
    size_t start = 0;
    while (start < length && buffer[start] != u'\0') {
        const size_t end = buffer.find(u'\0', start);
        std::u16string root = buffer.substr(start, end - start);
        const UINT type = ::GetDriveTypeW(reinterpret_cast<const wchar_t*>(root.c_str()));
        drives.push_back({std::move(root), static_cast<DriveType>(type)});
        start = end + 1;
    }
    return drives;
}

std::vector<std::u16string> RemovableDriveRoots(const DriveSources& sources) {
    std::vector<std::u16string> roots;
    for (LogicalDrive& drive : ListLogicalDrives(sources)) {
        if (drive.type == DriveType::Removable) {
            roots.push_back(std::move(drive.root));
        }
    }
    return roots;
}

} // namespace platform
