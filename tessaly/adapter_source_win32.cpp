// Windows side of the adapter queries: IP Helper's GetAdaptersAddresses and GetIpAddrTable,
// looked up in Iphlpapi.dll at run time (the library does not link against it), with
// Windows Sockets 2.2 started for as long as the platform is open.
#include "tessaly/adapter_source.h"

// winsock2.h before windows.h, which would otherwise bring the old winsock.h.
#include <winsock2.h>
#include <ws2tcpip.h>
//
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iphlpapi.h>
#include <memory>
#include <windows.h>

namespace tessaly {
namespace {

using GetAdaptersAddressesFunction = ULONG(WINAPI*)(ULONG, ULONG, PVOID, PIP_ADAPTER_ADDRESSES,
                                                    PULONG);
using GetIpAddrTableFunction = DWORD(WINAPI*)(PMIB_IPADDRTABLE, PULONG, BOOL);

// What OpenPlatform obtained. Written only while the library is being set up or torn
// down, when no query runs.
struct IpHelper {
    HMODULE module = nullptr;
    GetAdaptersAddressesFunction getAdaptersAddresses = nullptr;
    GetIpAddrTableFunction getIpAddrTable = nullptr;
    bool socketsStarted = false;
};

IpHelper& TheIpHelper() {
    static IpHelper helper;
    return helper;
}

// Room for adapters that appear between the sizing call and the filling one.
constexpr ULONG kExtraAdapterRoom = 5888;

struct FreeDeleter {
    void operator()(void* block) const { std::free(block); }
};
using Buffer = std::unique_ptr<void, FreeDeleter>;

template <typename Function> Function LookUp(HMODULE module, const char* name) {
    // Through the generic function pointer type, which every function type converts from.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

void CopyNarrow(char* field, size_t size, const char* text) {
    size_t n = 0;
    for (; text && text[n] && n + 1 < size; ++n) {
        field[n] = text[n];
    }
    field[n] = '\0';
}

void CopyWide(char16_t* field, size_t units, const wchar_t* text) {
    size_t n = 0;
    for (; text && text[n] && n + 1 < units; ++n) {
        field[n] = static_cast<char16_t>(text[n]);
    }
    field[n] = 0;
}

// The friendly name in the ANSI code page; empty when the conversion does not fit.
void CopyAnsi(char* field, size_t size, const wchar_t* text) {
    std::memset(field, 0, size);
    if (!text) {
        return;
    }
    if (WideCharToMultiByte(CP_ACP, 0, text, -1, field, static_cast<int>(size), nullptr, nullptr) ==
        0) {
        std::memset(field, 0, size);
    }
}

Adapter Describe(const IP_ADAPTER_ADDRESSES& entry) {
    Adapter adapter{};
    CopyNarrow(adapter.name, sizeof adapter.name, entry.AdapterName);
    CopyWide(adapter.description, TESSALY_DESCRIPTION_UNITS, entry.Description);
    CopyWide(adapter.friendlyName, TESSALY_FRIENDLY_NAME_UNITS, entry.FriendlyName);
    CopyAnsi(adapter.friendlyNameAnsi, sizeof adapter.friendlyNameAnsi, entry.FriendlyName);
    adapter.ifType = entry.IfType;
    adapter.up = entry.OperStatus == IfOperStatusUp;
    const size_t macLength = entry.PhysicalAddressLength < sizeof adapter.mac
                                 ? entry.PhysicalAddressLength
                                 : sizeof adapter.mac;
    std::memcpy(adapter.mac, entry.PhysicalAddress, macLength);
    for (const IP_ADAPTER_UNICAST_ADDRESS* unicast = entry.FirstUnicastAddress; unicast;
         unicast = unicast->Next) {
        const SOCKADDR* address = unicast->Address.lpSockaddr;
        if (address && address->sa_family == AF_INET) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(address);
            std::memcpy(adapter.ipv4, &in->sin_addr, 4); // network order is first octet first
            break;
        }
    }
    return adapter;
}

QueryResult QueryWindowsAdapters(std::vector<Adapter>& adapters) {
    adapters.clear();
    const GetAdaptersAddressesFunction getAdapters = TheIpHelper().getAdaptersAddresses;
    if (!getAdapters) {
        return QueryResult::Failed;
    }
    constexpr ULONG kFlags = GAA_FLAG_INCLUDE_PREFIX;
    ULONG size = 0;
    if (getAdapters(AF_INET, kFlags, nullptr, nullptr, &size) != ERROR_BUFFER_OVERFLOW) {
        return QueryResult::Failed;
    }
    if (size > ULONG_MAX - kExtraAdapterRoom) {
        return QueryResult::OutOfMemory;
    }
    size += kExtraAdapterRoom;
    Buffer buffer(std::malloc(size));
    if (!buffer) {
        return QueryResult::OutOfMemory;
    }
    auto* first = static_cast<IP_ADAPTER_ADDRESSES*>(buffer.get());
    if (getAdapters(AF_INET, kFlags, nullptr, first, &size) != NO_ERROR) {
        return QueryResult::Failed;
    }
    for (const IP_ADAPTER_ADDRESSES* entry = first; entry; entry = entry->Next) {
        adapters.push_back(Describe(*entry));
    }
    return QueryResult::Ok;
}

QueryResult QueryWindowsAddressTable(std::vector<AddressRow>& rows) {
    rows.clear();
    const GetIpAddrTableFunction getTable = TheIpHelper().getIpAddrTable;
    if (!getTable) {
        return QueryResult::Failed;
    }
    ULONG size = 0;
    if (getTable(nullptr, &size, FALSE) != ERROR_INSUFFICIENT_BUFFER) {
        return QueryResult::Failed;
    }
    Buffer buffer(std::malloc(size));
    if (!buffer) {
        return QueryResult::OutOfMemory;
    }
    auto* table = static_cast<MIB_IPADDRTABLE*>(buffer.get());
    if (getTable(table, &size, FALSE) != NO_ERROR) {
        return QueryResult::Failed;
    }
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        AddressRow row{};
        // Both are kept in network order: their bytes in memory are first octet first.
        std::memcpy(row.address, &table->table[i].dwAddr, 4);
        std::memcpy(row.mask, &table->table[i].dwMask, 4);
        rows.push_back(row);
    }
    return QueryResult::Ok;
}

} // namespace

bool OpenPlatform(PlatformQueries& queries) {
    IpHelper& helper = TheIpHelper();
    WSADATA data{};
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        return false;
    }
    helper.socketsStarted = true;
    helper.module = LoadLibraryW(L"Iphlpapi.dll");
    if (helper.module) {
        helper.getAdaptersAddresses =
            LookUp<GetAdaptersAddressesFunction>(helper.module, "GetAdaptersAddresses");
        helper.getIpAddrTable = LookUp<GetIpAddrTableFunction>(helper.module, "GetIpAddrTable");
    }
    if (!helper.getAdaptersAddresses || !helper.getIpAddrTable) {
        ClosePlatform();
        return false;
    }
    queries.adapters = QueryWindowsAdapters;
    queries.addressTable = QueryWindowsAddressTable;
    return true;
}

void ClosePlatform() {
    IpHelper& helper = TheIpHelper();
    if (helper.module) {
        FreeLibrary(helper.module);
    }
    if (helper.socketsStarted) {
        WSACleanup();
    }
    helper = IpHelper{};
}

} // namespace tessaly
