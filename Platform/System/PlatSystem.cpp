// PlatSystem.cpp: the machine's figures from uname, getifaddrs, sysconf and cpuid.
#include "Platform/System/PlatSystem.h"

#include <cpuid.h>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/utsname.h>
#include <unistd.h>

unsigned PlatSystemGetComputerName(char* dest, unsigned chars) {
    if (!chars) return 0;
    dest[0] = 0;
    struct utsname name;
    if (uname(&name) != 0) return 0;
    unsigned length = (unsigned)strnlen(name.nodename, sizeof(name.nodename));
    if (length > chars - 1) length = chars - 1;
    memcpy(dest, name.nodename, length);
    dest[length] = 0;
    return length;
}

unsigned PlatSystemGetIpv4Addresses(uint32_t* addresses, unsigned max) {
    struct ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return 0;
    unsigned count = 0;
    for (struct ifaddrs* entry = list; entry && count < max; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
        if (!(entry->ifa_flags & IFF_UP) || (entry->ifa_flags & IFF_LOOPBACK)) continue;
        struct sockaddr_in address;
        memcpy(&address, entry->ifa_addr, sizeof(address));
        addresses[count++] = address.sin_addr.s_addr;
    }
    freeifaddrs(list);
    return count;
}

unsigned PlatSystemGetProcessorCount() {
    long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? (unsigned)count : 1;
}

void PlatSystemGetCpuId(PlatCpuId* cpu) {
    *cpu = {};
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(0, &eax, &ebx, &ecx, &edx)) {
        // The vendor text is spread over ebx, edx, ecx in that order.
        memcpy(cpu->vendor, &ebx, 4);
        memcpy(cpu->vendor + 4, &edx, 4);
        memcpy(cpu->vendor + 8, &ecx, 4);
    }
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) cpu->signature = eax;
}

bool PlatSystemGetOsVersion(unsigned* major, unsigned* minor) {
    *major = *minor = 0;
    struct utsname name;
    if (uname(&name) != 0) return false;
    const char* p = name.release;
    if (*p < '0' || *p > '9') return false;
    while (*p >= '0' && *p <= '9') *major = *major * 10 + (unsigned)(*p++ - '0');
    if (*p == '.')
        for (++p; *p >= '0' && *p <= '9';) *minor = *minor * 10 + (unsigned)(*p++ - '0');
    return true;
}

bool PlatSystemIs64Bit() {
    return sizeof(void*) == 8;
}
