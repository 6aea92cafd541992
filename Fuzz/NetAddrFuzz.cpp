// NetAddrFuzz.cpp: NetAddrFromString over arbitrary wide text: a parsed address is whole (family, a nonzero
// address and port, zero padding) and comes back the same through its text; a refused one is all zero.
#include "Base/Os/Win32/Exe/NetAddr.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

int NetAddrFuzzOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 4096) return 0;
    // The first two bytes are the default port, the rest UTF-16 text.
    const unsigned defaultPort = data[0] | (unsigned)data[1] << 8;
    std::vector<wchar> text((size - 2) / 2 + 1, 0);
    for (size_t i = 0; i + 1 < text.size(); ++i) text[i] = (wchar)(data[2 + 2 * i] | data[3 + 2 * i] << 8);

    NetAddr addr;
    memset(&addr, 0xA5, sizeof(addr));
    static const NetAddr s_zero = {};
    if (!NetAddrFromString(&addr, text.data(), defaultPort)) {
        if (memcmp(&addr, &s_zero, sizeof(addr)) != 0) abort();
        return 0;
    }
    if (addr.family != NET_ADDR_FAMILY_INET || !addr.addr || !addr.port ||
        memcmp(addr.zero, s_zero.zero, sizeof(addr.zero)) != 0)
        abort();

    wchar again[32];
    AddrToString(&addr, again, 32, NET_ADDR_FORMAT_ADDR_PORT);
    NetAddr reparsed;
    if (!NetAddrFromString(&reparsed, again, 1) || NetAddrCompare(&reparsed, &addr) != 0) abort();
    return 0;
}
