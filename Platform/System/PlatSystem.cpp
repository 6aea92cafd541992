// PlatSystem.cpp: the machine's figures from uname, getifaddrs, sysconf and cpuid.
#include "Platform/System/PlatSystem.h"

#include <cerrno>
#include <cpuid.h>
#include <cstdlib>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/random.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <x86intrin.h>

unsigned PlatSystemGetComputerName(char* dest, unsigned chars) {
    if (!chars) return 0;
    // Emptied first, so a failing uname still leaves a valid string.
    dest[0] = 0;
    struct utsname name;
    if (uname(&name) != 0) return 0;
    unsigned length = (unsigned)strnlen(name.nodename, sizeof(name.nodename));
    // One place is kept for the terminator: with chars 8 at most 7 characters are copied, with
    // chars 1 none.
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
        // getifaddrs may list an interface without an address, so the pointer is tested before the
        // family. An interface with several IPv4 addresses has an entry for each.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
        if (!(entry->ifa_flags & IFF_UP) || (entry->ifa_flags & IFF_LOOPBACK)) continue;
        struct sockaddr_in address;
        // Copied instead of cast, so the generic address is not read through a pointer of another
        // type.
        memcpy(&address, entry->ifa_addr, sizeof(address));
        addresses[count++] = address.sin_addr.s_addr;
    }
    freeifaddrs(list);
    return count;
}

unsigned PlatSystemGetProcessorCount() {
    long count = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf gives -1 on failure; 1 keeps callers that divide by the count or size arrays with it
    // working.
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
    // The signature stays 0 when the processor does not report leaf 1.
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) cpu->signature = eax;
}

bool PlatSystemGetOsVersion(unsigned* major, unsigned* minor) {
    *major = *minor = 0;
    struct utsname name;
    if (uname(&name) != 0) return false;
    const char* p = name.release;
    // Without a leading digit there is no major number, and both results stay 0.
    if (*p < '0' || *p > '9') return false;
    while (*p >= '0' && *p <= '9') *major = *major * 10 + (unsigned)(*p++ - '0');
    // A release with no dot after its first number still succeeds, with minor 0.
    if (*p == '.')
        for (++p; *p >= '0' && *p <= '9';) *minor = *minor * 10 + (unsigned)(*p++ - '0');
    return true;
}

bool PlatSystemIs64Bit() {
    return sizeof(void*) == 8;
}

bool PlatSystemCpuIdLeaf(unsigned leaf, uint32_t regs[4]) {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // An unreported leaf leaves the four variables untouched, so the zeros set above are what the
    // caller gets.
    bool known = __get_cpuid(leaf, &eax, &ebx, &ecx, &edx);
    regs[0] = eax, regs[1] = ebx, regs[2] = ecx, regs[3] = edx;
    return known;
}

uint64_t PlatSystemReadTsc() {
    return __rdtsc();
}

unsigned PlatSystemGetOsBuild() {
    struct utsname name;
    if (uname(&name) != 0) return 0;
    const char* p = name.release;
    // Stops just behind the second dot: for "6.1.27-x" p then points at "27". Anything but digits
    // and dots before that point gives 0, as in "6.1-x"; a release that ends early leaves p at the
    // terminator and build at 0.
    for (int dots = 0; *p && dots < 2; ++p)
        if (*p == '.')
            ++dots;
        else if (*p < '0' || *p > '9')
            return 0;
    unsigned build = 0;
    while (*p >= '0' && *p <= '9') build = build * 10 + (unsigned)(*p++ - '0');
    return build;
}

unsigned PlatSystemGetUserName(char* dest, unsigned bytes) {
    if (!bytes) return 0;
    dest[0] = 0;
    struct passwd entry;
    struct passwd* found = nullptr;
    char buffer[4096];
    const char* name = nullptr;
    // The effective user is looked up, the same identity PlatSystemIsAdmin tests. The name found
    // points into buffer, so it must be copied before this function returns.
    if (getpwuid_r(geteuid(), &entry, buffer, sizeof(buffer), &found) == 0 && found && found->pw_name)
        name = found->pw_name;
    else
        name = getenv("USER");
    if (!name) return 0;
    unsigned length = (unsigned)strnlen(name, bytes - 1);
    memcpy(dest, name, length);
    dest[length] = 0;
    return length;
}

bool PlatSystemIsAdmin() {
    return geteuid() == 0;
}

bool PlatSystemGetRandom(void* dest, unsigned bytes) {
    unsigned char* out = (unsigned char*)dest;
    unsigned got = 0;
    while (got < bytes) {
        // getrandom may deliver fewer bytes than asked for, so the loop continues behind those
        // received.
        ssize_t count = getrandom(out + got, bytes - got, 0);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) {
            // Clears what earlier rounds delivered too, so a caller never gets a partly random
            // buffer.
            memset(dest, 0, bytes);
            return false;
        }
        got += (unsigned)count;
    }
    return true;
}
