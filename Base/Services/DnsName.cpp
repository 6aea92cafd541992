// DnsName.cpp: the server host-name builder over the configured base domains.
#include "Base/Services/DnsName.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Str.h"

namespace {

// Placeholders under the reserved ".invalid" domain: a deployment sets the real ones.
char s_dnsBaseNames[DNS_BASES][DNS_BASE_CHARS] = {"corvane.invalid", "platform.publisher.invalid"};

} // namespace

void DnsNameSetBase(unsigned dnsBase, const char* domain) {
    ASSERT(dnsBase < DNS_BASES);
    ASSERT(domain);
    StrCopy(s_dnsBaseNames[dnsBase], domain, DNS_BASE_CHARS);
}

void DnsNameBuild(unsigned dnsBase, const wchar* prefix, unsigned number, int index, unsigned destChars,
                  wchar* dest, unsigned flags) {
    if (dnsBase >= arrsize(s_dnsBaseNames)) ASSERT_TEXT("(unsigned)dnsBase < arrsize(s_dnsBaseNames)");
    ASSERT(prefix);
    ASSERT(dest);
    wchar indexPart[4] = {};
    if (index != 1 || (flags & DNS_NAME_ALWAYS_INDEX))
        StrPrintf(indexPart, arrsize(indexPart), u".%d", index);
    StrPrintf(dest, destChars, u"%s%u%s.%S%s", prefix, number, indexPart, s_dnsBaseNames[dnsBase],
              (flags & DNS_NAME_FULLY_QUALIFIED) ? u"." : u"");
}
