// VqIni.cpp: the deployment's settings file, kept in one text profile.
#include "Vq/Main/VqIni.h"

#include "Base/Os/Win32/OsPath.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Path.h"
#include "Base/Rtl/Str.h"
#include "Base/Services/DnsName.h"
#include "Base/Services/Profile.h"
#include "Base/Services/Url.h"
#include "Net/Msg/Msg.h"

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

// The text of a Network key as UTF-8; false when absent.
bool NetworkUtf8(const wchar* key, char* dest, unsigned bytes) {
    const wchar* value = VqIniGetString(u"Network", key, nullptr);
    if (!value) return false;
    StrToUtf8(dest, value, bytes);
    return true;
}

// Each problem with the key material is one Error line that names the section and the key, never its
// value (it is key material), and ends with this.
constexpr char KEY_FAILS[] = "; the servers' connections fail";

// The key blob: 136 bytes as hex digits, blanks between them allowed.
bool ReadKeyBlob(uint8_t* blob) {
    char text[2 * MSG_KEY_BLOB_BYTES + 64];
    if (!NetworkUtf8(u"ServerKey", text, sizeof(text))) {
        LogMsg(LOG_ERROR, "VqIniApplyKeys: [Network] ServerKey is missing%s", KEY_FAILS);
        return false;
    }
    const char* cursor = text;
    if (!StrParseHex(&cursor, MSG_KEY_BLOB_BYTES, blob, " ") || *cursor) {
        LogMsg(LOG_ERROR, "VqIniApplyKeys: [Network] ServerKey is not %u bytes as hex digits%s",
               MSG_KEY_BLOB_BYTES, KEY_FAILS);
        return false;
    }
    return true;
}

// The mixing words: the key's ten values (the profile's list form), 8 hex digits each.
bool ReadMixWords(uint32_t* words) {
    const unsigned count = ProfileGetValueCount(Profile(), u"Network", u"ServerKeyMix");
    if (!count) {
        LogMsg(LOG_ERROR, "VqIniApplyKeys: [Network] ServerKeyMix is missing%s", KEY_FAILS);
        return false;
    }
    if (count != MSG_RC4_MIX_WORDS) {
        LogMsg(LOG_ERROR,
               "VqIniApplyKeys: [Network] ServerKeyMix has %u values, not %u words of 8 hex digits%s", count,
               MSG_RC4_MIX_WORDS, KEY_FAILS);
        return false;
    }
    for (unsigned n = 0; n < MSG_RC4_MIX_WORDS; ++n) {
        char text[32];
        StrToUtf8(text, ProfileGetString(Profile(), u"Network", u"ServerKeyMix", u"", n), sizeof(text));
        const char* cursor = text;
        uint8_t bytes[4];
        if (!StrParseHex(&cursor, 4, bytes, nullptr) || *cursor) {
            LogMsg(LOG_ERROR, "VqIniApplyKeys: [Network] ServerKeyMix word %u is not 8 hex digits%s", n + 1,
                   KEY_FAILS);
            return false;
        }
        words[n] = (uint32_t)bytes[0] << 24 | (uint32_t)bytes[1] << 16 | (uint32_t)bytes[2] << 8 | bytes[3];
    }
    return true;
}

// The Web section's key of each configured site, in EUrlSite order.
constexpr const wchar* WEB_SITE_KEYS[] = {
    u"WebSite",
    u"AccountSite",
    u"NewsSite",
    u"HelpSite",
    u"WikiSite",
    u"StoreSite",
    u"RelatedSite",
    u"PasswordHelp",
    u"PasswordHelpFrench",
    u"PasswordHelpGerman",
    u"PasswordHelpItalian",
    u"PasswordHelpSpanish",
    u"PasswordHelpJapanese",
};
static_assert(sizeof(WEB_SITE_KEYS) / sizeof(WEB_SITE_KEYS[0]) == URL_SITES, "one key for each site");

void ApplyWebSites() {
    for (unsigned site = 0; site < URL_SITES; ++site) {
        const wchar* value = VqIniGetString(u"Web", WEB_SITE_KEYS[site], nullptr);
        if (!value) continue;
        char narrow[URL_SITE_CHARS];
        StrToUtf8(narrow, value, sizeof(narrow));
        UrlSetSite(site, narrow);
    }
}

} // namespace

bool VqIniApplyKeys() {
    // Why cleared first: a connection must never run on key material left from an earlier setting.
    MsgSetKeyBlob(0, nullptr);
    MsgSetRc4Mix(nullptr);
    if (!VqIniGetString(u"Network", u"ServerKey", nullptr) &&
        !VqIniGetString(u"Network", u"ServerKeyMix", nullptr)) {
        LogMsg(LOG_ERROR, "VqIniApplyKeys: [Network] has no ServerKey or ServerKeyMix%s", KEY_FAILS);
        return false;
    }
    uint8_t blob[MSG_KEY_BLOB_BYTES];
    uint32_t mix[MSG_RC4_MIX_WORDS];
    // Why one line at most: the first problem found is the one to fix, and the connections fail either way.
    if (!ReadKeyBlob(blob) || !ReadMixWords(mix)) return false;
    MsgSetKeyBlob(sizeof(blob), blob);
    MsgSetRc4Mix(mix);
    return true;
}

bool VqIniLoad(const wchar* path) {
    VqIniReset();
    // Why the check first: a deployment may have no settings file, which is no error.
    if (!PathIsFile(path) || !ProfileLoad(Profile(), path)) {
        LogMsg(LOG_DEBUG, u"VqIniLoad: no settings file %s; every setting reads its default",
               PathShow(path).text);
        return false;
    }
    ApplyNetwork();
    ApplyWebSites();
    VqIniApplyKeys();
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

int32_t VqIniGetPostProcess() {
    const wchar* text = VqIniGetString(u"Graphics", u"PostProcess", nullptr);
    if (!text) return -1;
    if (!StrCmp(text, u"1")) return 1;
    if (!StrCmp(text, u"0")) return 0;
    LogMsg(LOG_ERROR, u"VqIniGetPostProcess: %s is neither 0 nor 1; the preference stays as it is", text);
    return -1;
}

uint32_t VqIniGetRunDownloadedProgram() {
    const wchar* text = VqIniGetString(u"Update", u"RunDownloadedProgram", u"0");
    if (!StrCmp(text, u"1")) return 1;
    // Why: anything but a plain 1 keeps downloaded programs from running; a typo must not turn it on.
    if (StrCmp(text, u"0"))
        LogMsg(LOG_ERROR, u"VqIniGetRunDownloadedProgram: %s is neither 0 nor 1; it stays off", text);
    return 0;
}
