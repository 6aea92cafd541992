// DnsName.h: host names of the game's servers: a service prefix, a server number, an optional index and one
// of two configured base domains.
#pragma once

#include "Base/Rtl/Types.h"

constexpr unsigned DNS_BASES = 2; // 0: the maker's network domain, 1: the publisher's platform domain
constexpr unsigned DNS_BASE_CHARS = 128;

// Flag bits of DnsNameBuild.
enum : unsigned {
    DNS_NAME_FULLY_QUALIFIED = 1, // a final "."
    DNS_NAME_ALWAYS_INDEX = 2,    // the ".index" part even when index is 1
};

// Sets a base domain (dnsBase < DNS_BASES; longer values are cut). A deployment setting: the defaults are
// placeholders. Start-up, before the first name is built.
void DnsNameSetBase(unsigned dnsBase, const char* domain);

// Writes prefix, number, ".index" (when index is not 1 or DNS_NAME_ALWAYS_INDEX is set; at most two digits),
// ".", the base domain and, with DNS_NAME_FULLY_QUALIFIED, a final "." into dest (cut to destChars, always
// terminated). dnsBase must be below DNS_BASES. Caller's thread.
void DnsNameBuild(unsigned dnsBase, const wchar* prefix, unsigned number, int index, unsigned destChars,
                  wchar* dest, unsigned flags);
