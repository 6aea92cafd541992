// WebLinkFuzz.cpp: the web link's address over arbitrary guild names and in-range link values: nothing may
// assert, and an address is either refused (empty) or shorter than 256 characters, on the configured wiki or
// web site, with a guild name escaped to URL-safe characters only.
//
// Input: byte 0 the link type (modulo 6); bytes 1 to 4 the value, little-endian, taken modulo the type's
// range; byte 5 the mission map (modulo 2); the rest the guild name's UTF-16 units, little-endian, cut at
// the first 0 unit (an empty name becomes "a").
#include "Base/Rtl/Str.h"
#include "Base/Services/Url.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Const/ConstSkill.h"
#include "Vq/Ui/Controls/UiCtlLinkLocal.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const char WEB_LINK_FUZZ_WIKI[] = "https://wiki.fuzz.test";
const char WEB_LINK_FUZZ_WEB[] = "https://www.fuzz.test";

uint32_t WebLinkFuzzRange(uint32_t type) {
    switch (type) {
    case UI_LINK_TYPE_URL:
        return URL_IDS - 1; // 1 to 51 below
    case UI_LINK_TYPE_QUEST:
        return UI_CTL_WEB_LINK_CHALLENGES;
    case UI_LINK_TYPE_MISSION:
        return MISSIONS;
    case UI_LINK_TYPE_SKILL:
        return SKILLS;
    case UI_LINK_TYPE_PROFESSION:
        return CHAR_PROFESSIONS;
    default:
        return 1;
    }
}

bool WebLinkFuzzUrlSafe(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '+' || c == '%';
}

} // namespace

int WebLinkFuzzOneInput(const uint8_t* data, size_t size) {
    if (size < 6 || size > 4096) return 0;
    static const bool s_setUp = [] {
        UrlSetLanguage(URL_LANGUAGE_ENGLISH);
        UrlSetSite(URL_SITE_WIKI, WEB_LINK_FUZZ_WIKI);
        UrlSetSite(URL_SITE_WEB, WEB_LINK_FUZZ_WEB);
        return true;
    }();
    (void)s_setUp;
    const uint32_t type = data[0] % UI_LINK_TYPES;
    uint32_t value =
        (uint32_t)data[1] | (uint32_t)data[2] << 8 | (uint32_t)data[3] << 16 | (uint32_t)data[4] << 24;
    value %= WebLinkFuzzRange(type);
    if (type == UI_LINK_TYPE_URL) value += 1;
    std::vector<wchar> name;
    for (size_t i = 6; i + 1 < size; i += 2) {
        const wchar unit = (wchar)(data[i] | data[i + 1] << 8);
        if (!unit) break;
        name.push_back(unit);
    }
    if (name.empty()) name.push_back(u'a');
    name.push_back(0);

    const UiCtlWebLinkTarget target = {type, type == UI_LINK_TYPE_GUILD ? 0 : value, data[5] % 2u,
                                       name.data()};
    char url[UI_CTL_WEB_LINK_URL_CHARS];
    memset(url, 'x', sizeof(url));
    const bool made = UiCtlWebLinkBuildUrl(target, url);
    const size_t length = strnlen(url, sizeof(url));
    if (length == sizeof(url)) abort(); // unterminated
    if (!made) {
        if (length) abort(); // a refused link leaves no address behind
        return 0;
    }
    if (!length) abort();
    const char* site = type == UI_LINK_TYPE_URL ? nullptr : WEB_LINK_FUZZ_WIKI;
    if (site && strncmp(url, site, strlen(site)) != 0) abort();
    if (type == UI_LINK_TYPE_GUILD) {
        const char* guild = strstr(url, "/wiki/Guild:");
        if (!guild) abort();
        for (const char* c = guild + 12; *c; ++c)
            if (!WebLinkFuzzUrlSafe(*c)) abort();
    }
    return 0;
}
