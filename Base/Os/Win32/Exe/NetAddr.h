// NetAddr.h: the IPv4 network address that sockets connect to, and its conversion to and from dotted text.
#pragma once

#include "Base/Rtl/Types.h"

#include <cstddef>
#include <cstdint>

// Laid out as the system's IPv4 socket address followed by padding. Zeroed before it is filled.
struct NetAddr {
    uint16_t family; // NET_ADDR_FAMILY_INET
    uint16_t port;   // network byte order
    uint32_t addr;   // network byte order
    uint8_t zero[16];
};
static_assert(sizeof(NetAddr) == 24 && offsetof(NetAddr, port) == 2 && offsetof(NetAddr, addr) == 4 &&
                  offsetof(NetAddr, zero) == 8,
              "NetAddr is 24 bytes: family, port, address, padding");

constexpr uint16_t NET_ADDR_FAMILY_INET = 2;

// AddrToString formats.
enum : unsigned {
    NET_ADDR_FORMAT_ADDR = 0,      // "10.0.0.1"
    NET_ADDR_FORMAT_ADDR_PORT = 1, // "10.0.0.1:6112"
};

// Formats addr into dest (chars characters with the terminator; cut to fit); answers the characters
// written. A null dest asserts "str", a format of 2 or more "format < arrsize(s_fmts)". Any thread.
unsigned AddrToString(const NetAddr* addr, wchar* dest, unsigned chars, unsigned format);
// Parses "a.b.c.d" (each part decimal, 0x hexadecimal or 0 octal, at most 255; missing trailing parts are 0)
// after optional white space, with an optional ":port" (else defaultPort). false (addr zeroed) on any
// malformed text, an address of 0.0.0.0, or a port of 0 or above 65535. Null arguments assert.
bool NetAddrFromString(NetAddr* addr, const wchar* text, unsigned defaultPort);
// Orders by the stored address words (unsigned), then by the stored port words.
int NetAddrCompare(const NetAddr* a, const NetAddr* b);
bool NetAddrSameHost(const NetAddr* a, const NetAddr* b); // true when the address words are equal
unsigned NetAddrGetPort(const NetAddr* addr);             // host byte order
void NetAddrSetPort(unsigned port, NetAddr* addr);        // stores the low 16 bits in network order
