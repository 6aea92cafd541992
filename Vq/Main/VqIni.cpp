// VqIni.cpp: the deployment's settings file, kept in one text profile.
#include "Vq/Main/VqIni.h"

#include "Base/Os/Win32/OsPath.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Base/Services/DnsName.h"
#include "Base/Services/Profile.h"

namespace {

HProfile s_profile;

HProfile Profile() {
    if (!s_profile) s_profile = ProfileCreate();
    return s_profile;
}

void ApplyNetwork() {
    static const wchar* const keys[DNS_BASES] = {u"DnsBase0", u"DnsBase1"};
    for (unsigned base = 0; base < DNS_BASES; ++base) {
        const wchar* value = VqIniGetString(u"Network", keys[base], nullptr);
        if (!value) continue;
        char narrow[DNS_BASE_CHARS];
        StrToUtf8(narrow, value, sizeof(narrow));
        DnsNameSetBase(base, narrow);
    }
}

} // namespace

bool VqIniLoad(const wchar* path) {
    VqIniReset();
    // Why the check first: a deployment may have no settings file, which is no error.
    if (!PathIsFile(path) || !ProfileLoad(Profile(), path)) {
        LogMsg(LOG_DEBUG, u"VqIniLoad: no settings file %s; every setting reads its default", path);
        return false;
    }
    ApplyNetwork();
    return true;
}

const wchar* VqIniGetString(const wchar* section, const wchar* key, const wchar* defaultValue) {
    return ProfileGetString(Profile(), section, key, defaultValue, 0);
}

void VqIniSetString(const wchar* section, const wchar* key, const wchar* value) {
    ProfileSetString(Profile(), section, key, value, 0);
}

bool VqIniLookupHost(const wchar* name, NetAddr* addr, unsigned defaultPort) {
    const wchar* text = VqIniGetString(u"Hosts", name, nullptr);
    if (!text) return false;
    if (NetAddrFromString(addr, text, defaultPort)) return true;
    LogMsg(LOG_ERROR, u"VqIniLookupHost: the Hosts entry of %s is no address; the name is resolved instead",
           name);
    return false;
}

void VqIniReset() {
    if (s_profile) HandleClose(s_profile);
    s_profile = nullptr;
}

void VqIniGetWebGate(char* host, unsigned hostBytes, unsigned* spawnedPort) {
    StrToUtf8(host, VqIniGetString(u"Network", u"WebGate", u""), hostBytes);
    const wchar* text = VqIniGetString(u"Network", u"WebGatePort", u"6601");
    const wchar* end = text;
    const uint32_t port = StrToUnsigned(text, &end, 10);
    if (end == text || *end || !port || port > 65535) {
        LogMsg(LOG_ERROR, u"VqIniGetWebGate: WebGatePort %s is no port; 6601 is used", text);
        *spawnedPort = 6601;
        return;
    }
    *spawnedPort = port;
}

uint32_t VqIniGetRunDownloadedProgram() {
    const wchar* text = VqIniGetString(u"Update", u"RunDownloadedProgram", u"0");
    if (!StrCmp(text, u"1")) return 1;
    // Why: anything but a plain 1 keeps downloaded programs from running; a typo must not turn it on.
    if (StrCmp(text, u"0"))
        LogMsg(LOG_ERROR, u"VqIniGetRunDownloadedProgram: %s is neither 0 nor 1; it stays off", text);
    return 0;
}
