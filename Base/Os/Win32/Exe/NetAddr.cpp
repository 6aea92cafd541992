// NetAddr.cpp: IPv4 addresses to and from text, and their ordering.
#include "Base/Os/Win32/Exe/NetAddr.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"

#include <arpa/inet.h>

namespace {

// AddrToString indexes this by its format argument, so the order must match the NET_ADDR_FORMAT
// values.
const wchar* const s_fmts[] = {u"%S", u"%S:%u"};

bool IsSpace(wchar ch) {
    return ch == u' ' || (ch >= u'\t' && ch <= u'\r');
}

bool IsDigit(wchar ch) {
    return ch >= u'0' && ch <= u'9';
}

// A number that must start with a digit (0x hexadecimal, 0 octal); false when there is none. Values too big
// for 32 bits come back as 0xFFFFFFFF, which every caller refuses.
bool ReadNumber(const wchar** cursor, uint32_t* value) {
    if (!IsDigit(**cursor)) return false;
    *value = StrToUnsigned(*cursor, cursor, 0);
    return true;
}

} // namespace

unsigned AddrToString(const NetAddr* addr, wchar* dest, unsigned chars, unsigned format) {
    if (!dest) ASSERT_TEXT("str");
    if (format >= arrsize(s_fmts)) ASSERT_TEXT("format < arrsize(s_fmts)");
    ASSERT(addr);
    const uint32_t host = ntohl(addr->addr);
    char dotted[16];
    StrPrintf(dotted, sizeof(dotted), "%u.%u.%u.%u", host >> 24, (host >> 16) & 0xFF, (host >> 8) & 0xFF,
              host & 0xFF);
    const int written = StrPrintf(dest, chars, s_fmts[format], dotted, NetAddrGetPort(addr));
    return written < 0 ? 0 : (unsigned)written;
}

bool NetAddrFromString(NetAddr* addr, const wchar* text, unsigned defaultPort) {
    if (!addr) ASSERT_TEXT("addr");
    if (!text) ASSERT_TEXT("str");
    // The fields are filled only after the last check, so each later false return leaves the
    // record zeroed.
    MemZero(addr, sizeof(*addr));
    while (IsSpace(*text)) ++text;

    uint32_t host = 0;
    for (unsigned part = 0;; ++part) {
        uint32_t value;
        if (!ReadNumber(&text, &value) || value > 255) return false;
        host |= value << (24 - 8 * part);
        if (!*text || IsSpace(*text) || *text == u':') break;
        // Refusing a fifth part also keeps the shift above from going below 0.
        if (part == 3 || *text != u'.') return false;
        ++text;
    }
    if (!host) return false;

    uint32_t port = defaultPort;
    if (*text == u':') {
        ++text;
        if (!ReadNumber(&text, &port)) return false;
    }
    // A defaultPort out of range fails here too; the upper bound keeps the 16-bit cast below
    // lossless.
    if (!port || port > 65535) return false;

    addr->family = NET_ADDR_FAMILY_INET;
    addr->port = htons((uint16_t)port);
    addr->addr = htonl(host);
    return true;
}

int NetAddrCompare(const NetAddr* a, const NetAddr* b) {
    if (a->addr != b->addr) return a->addr < b->addr ? -1 : 1;
    // Both ports are 16-bit, so the int difference cannot overflow.
    return (int)a->port - (int)b->port;
}

bool NetAddrSameHost(const NetAddr* a, const NetAddr* b) {
    return a->addr == b->addr;
}

unsigned NetAddrGetPort(const NetAddr* addr) {
    return ntohs(addr->port);
}

void NetAddrSetPort(unsigned port, NetAddr* addr) {
    // Port 65537 would be stored as 1.
    addr->port = htons((uint16_t)port);
}
