// Url.cpp: the URL table, the address forms of its entry types, search encoding and opening addresses.
#include "Base/Services/Url.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Utf.h"
#include "Base/Services/UrlLocal.h"
#include "Platform/Browser/PlatBrowser.h"

#include <algorithm>

namespace {

// The most bytes of a search address's page part ("?search=" and the escaped text).
constexpr unsigned URL_SEARCH_PAGE_CHARS = 255;

// How an entry's address is formed.
enum EUrlType : unsigned {
    URL_TYPE_WEB_SITE = 0, // web site: "/" text "/" language, or "/" language
    URL_TYPE_ACCOUNT = 1,  // account site: "/" text
    URL_TYPE_NEWS = 2,     // news page: "/herald/default.php?id=" text "&lang=" language; no page name
    URL_TYPE_FIXED = 3,    // a fixed address: the site of the entry and the text as its path; no page name
    URL_TYPE_HELP = 4,     // help centre: "/hc/" language code "/" text; no page name
    URL_TYPE_WIKI = 5,     // wiki: "/wiki/" page name, else text, else "Main_Page"
    URL_TYPE_PASSWORD = 6, // the password-help page of the language
    URL_TYPE_NEWS_ANY = 7, // as URL_TYPE_NEWS, but a page name is allowed and ignored
    URL_TYPE_NONE = 8,     // entry 0: never built
};

struct urlData {
    unsigned type;
    unsigned site; // of URL_TYPE_FIXED entries
    const char* text;
};

constexpr urlData s_urls[] = {
    {URL_TYPE_NONE, 0, ""},                                             // 0
    {URL_TYPE_HELP, 0, ""},                                             // 1
    {URL_TYPE_HELP, 0, ""},                                             // 2
    {URL_TYPE_WIKI, 0, "List_of_fansites"},                             // 3
    {URL_TYPE_WEB_SITE, 0, ""},                                         // 4
    {URL_TYPE_WIKI, 0, "Category:Guides"},                              // 5
    {URL_TYPE_HELP, 0, ""},                                             // 6
    {URL_TYPE_HELP, 0, ""},                                             // 7
    {URL_TYPE_HELP, 0, ""},                                             // 8
    {URL_TYPE_HELP, 0, ""},                                             // 9
    {URL_TYPE_FIXED, URL_SITE_ACCOUNT, "/"},                            // 10
    {URL_TYPE_ACCOUNT, 0, "password-reset"},                            // 11
    {URL_TYPE_FIXED, URL_SITE_ACCOUNT, "/"},                            // 12
    {URL_TYPE_HELP, 0, ""},                                             // 13
    {URL_TYPE_HELP, 0, ""},                                             // 14
    {URL_TYPE_FIXED, URL_SITE_HELP, "/hc/en-us/articles/360001804087"}, // 15
    {URL_TYPE_HELP, 0, ""},                                             // 16
    {URL_TYPE_FIXED, URL_SITE_HELP, "/hc"},                             // 17
    {URL_TYPE_PASSWORD, 0, ""},                                         // 18
    {URL_TYPE_WIKI, 0, "Game_updates"},                                 // 19
    {URL_TYPE_WIKI, 0, ""},                                             // 20
    {URL_TYPE_NEWS, 0, "2"},                                            // 21
    {URL_TYPE_NEWS, 0, "4"},                                            // 22
    {URL_TYPE_NEWS, 0, "5"},                                            // 23
    {URL_TYPE_NEWS, 0, "1"},                                            // 24
    {URL_TYPE_NEWS, 0, "3"},                                            // 25
    {URL_TYPE_FIXED, URL_SITE_ACCOUNT, "/"},                            // 26
    {URL_TYPE_FIXED, URL_SITE_ACCOUNT, "/"},                            // 27
    {URL_TYPE_FIXED, URL_SITE_ACCOUNT, "/"},                            // 28
    {URL_TYPE_FIXED, URL_SITE_ACCOUNT, "/"},                            // 29
    {URL_TYPE_FIXED, URL_SITE_ACCOUNT, "/"},                            // 30
    {URL_TYPE_FIXED, URL_SITE_ACCOUNT, "/"},                            // 31
    {URL_TYPE_FIXED, URL_SITE_ACCOUNT, "/"},                            // 32
    {URL_TYPE_FIXED, URL_SITE_ACCOUNT, "/"},                            // 33
    {URL_TYPE_FIXED, URL_SITE_ACCOUNT, "/"},                            // 34
    {URL_TYPE_FIXED, URL_SITE_ACCOUNT, "/"},                            // 35
    {URL_TYPE_FIXED, URL_SITE_ACCOUNT, "/"},                            // 36
    {URL_TYPE_FIXED, URL_SITE_ACCOUNT, "/"},                            // 37
    {URL_TYPE_FIXED, URL_SITE_RELATED, "/"},                            // 38
    {URL_TYPE_HELP, 0, "articles/115015910888-Error-Code-45"},          // 39
    {URL_TYPE_NEWS_ANY, 0, "11"},                                       // 40
    {URL_TYPE_NEWS_ANY, 0, "12"},                                       // 41
    {URL_TYPE_NEWS_ANY, 0, "13"},                                       // 42
    {URL_TYPE_NEWS_ANY, 0, "14"},                                       // 43
    {URL_TYPE_NEWS_ANY, 0, "15"},                                       // 44
    {URL_TYPE_NEWS_ANY, 0, "16"},                                       // 45
    {URL_TYPE_NEWS_ANY, 0, "17"},                                       // 46
    {URL_TYPE_NEWS_ANY, 0, "18"},                                       // 47
    {URL_TYPE_FIXED, URL_SITE_STORE, "/"},                              // 48
    {URL_TYPE_NEWS_ANY, 0, "20"},                                       // 49
    {URL_TYPE_NEWS_ANY, 0, "21"},                                       // 50
    {URL_TYPE_NEWS_ANY, 0, "23"},                                       // 51
};
static_assert(arrsize(s_urls) == URL_IDS, "one entry for each URL id");

// Only French, German and Spanish have pages of their own.
constexpr const char* s_languageAbbrev[] = {"en", "en", "fr", "de", "en", "es", "en", "en", "en", "en", "en"};

// Placeholders under the reserved ".invalid" domain: a deployment sets the real sites.
struct UrlSites {
    char site[URL_SITES][URL_SITE_CHARS];
};
constexpr UrlSites URL_PLACEHOLDERS = {{
    "https://www.tarnholm.invalid",
    "https://account.corvane.invalid",
    "https://news.tarnholm.invalid",
    "https://help.tarnholm.invalid",
    "https://wiki.tarnholm.invalid",
    "https://store.tarnholm.invalid",
    "https://achievements.corvane.invalid",
    "https://support.publisher.invalid/password/en",
    "https://support.publisher.invalid/password/fr",
    "https://support.publisher.invalid/password/de",
    "https://support.publisher.invalid/password/it",
    "https://support.publisher.invalid/password/es",
    "https://support.partner.invalid/password-reminder",
}};
UrlSites s_siteTable = URL_PLACEHOLDERS;
char (&s_sites)[URL_SITES][URL_SITE_CHARS] = s_siteTable.site;

// Which sites a deployment set; the others still hold their placeholders.
bool s_siteSet[URL_SITES] = {};

int s_language = URL_LANGUAGE_INVALID;
CPlatBrowser* s_browser = nullptr;

const char* Abbrev() {
    if (URL_LANGUAGE_INVALID == s_language) ASSERT_TEXT("URL_LANGUAGE_INVALID != language");
    if ((unsigned)s_language >= arrsize(s_languageAbbrev))
        ASSERT_TEXT("(unsigned)language < arrsize(s_languageAbbrev)");
    return s_languageAbbrev[s_language];
}

unsigned PasswordSite() {
    switch (s_language) {
    case URL_LANGUAGE_FRENCH:
        return URL_SITE_PASSWORD_FRENCH;
    case URL_LANGUAGE_GERMAN:
        return URL_SITE_PASSWORD_GERMAN;
    case URL_LANGUAGE_ITALIAN:
        return URL_SITE_PASSWORD_ITALIAN;
    case URL_LANGUAGE_SPANISH:
        return URL_SITE_PASSWORD_SPANISH;
    case URL_LANGUAGE_JAPANESE:
        return URL_SITE_PASSWORD_JAPANESE;
    default:
        return URL_SITE_PASSWORD_ENGLISH;
    }
}

const char* PasswordPage() {
    return s_sites[PasswordSite()];
}

bool IsWebAddress(const char* address) {
    return !StrCmpI(address, "http://", 7) || !StrCmpI(address, "https://", 8);
}

CPlatBrowser* Browser() {
    return s_browser ? s_browser : PlatBrowserSystem();
}

} // namespace

void UrlSetSite(unsigned site, const char* value) {
    ASSERT(site < URL_SITES);
    ASSERT(value);
    StrCopy(s_sites[site], value, URL_SITE_CHARS);
    s_siteSet[site] = value[0] != 0; // an empty value configures nothing
}

bool UrlIsSiteSet(unsigned urlId) {
    ASSERT(urlId != URL_ID_NONE);
    ASSERT(urlId < arrsize(s_urls));
    const urlData& urlData = s_urls[urlId];
    switch (urlData.type) {
    case URL_TYPE_WEB_SITE:
        return s_siteSet[URL_SITE_WEB];
    case URL_TYPE_ACCOUNT:
        return s_siteSet[URL_SITE_ACCOUNT];
    case URL_TYPE_NEWS:
    case URL_TYPE_NEWS_ANY:
        return s_siteSet[URL_SITE_NEWS];
    case URL_TYPE_FIXED:
        return s_siteSet[urlData.site];
    case URL_TYPE_HELP:
        return s_siteSet[URL_SITE_HELP];
    case URL_TYPE_WIKI:
        return s_siteSet[URL_SITE_WIKI];
    case URL_TYPE_PASSWORD:
        return s_siteSet[PasswordSite()];
    default:
        return false;
    }
}

void UrlSetLanguage(int language) {
    const bool known = language >= URL_LANGUAGE_ENGLISH && language <= URL_LANGUAGE_RUSSIAN;
    s_language = known ? language : URL_LANGUAGE_ENGLISH;
}

void UrlBuild(unsigned urlId, const char* pageName, unsigned chars, char* buffer) {
    ASSERT(urlId != URL_ID_NONE);
    ASSERT(urlId < arrsize(s_urls));
    ASSERT(pageName);
    ASSERT(chars > 0);
    ASSERT(buffer);
    const urlData& urlData = s_urls[urlId];
    // Why: an alert or a help key may ask before start-up has set the language; that must not end the
    // program, and an address in the wrong language would be worse than none.
    const bool namesLanguage = urlData.type == URL_TYPE_WEB_SITE || urlData.type == URL_TYPE_NEWS ||
                               urlData.type == URL_TYPE_NEWS_ANY || urlData.type == URL_TYPE_HELP;
    if (namesLanguage && s_language == URL_LANGUAGE_INVALID) {
        LogMsg(LOG_ERROR, "UrlBuild: address %u asked for before a language was set; none built", urlId);
        buffer[0] = 0;
        return;
    }
    switch (urlData.type) {
    case URL_TYPE_WEB_SITE:
        if (urlData.text[0])
            StrPrintf(buffer, chars, "%s/%s/%s", s_sites[URL_SITE_WEB], urlData.text, Abbrev());
        else
            StrPrintf(buffer, chars, "%s/%s", s_sites[URL_SITE_WEB], Abbrev());
        break;
    case URL_TYPE_ACCOUNT:
        StrPrintf(buffer, chars, "%s/%s", s_sites[URL_SITE_ACCOUNT], urlData.text);
        break;
    case URL_TYPE_NEWS:
        ASSERT(!pageName[0]);
        [[fallthrough]];
    case URL_TYPE_NEWS_ANY:
        StrPrintf(buffer, chars, "%s/herald/default.php?id=%s&lang=%s", s_sites[URL_SITE_NEWS], urlData.text,
                  Abbrev());
        break;
    case URL_TYPE_FIXED:
        ASSERT(!pageName[0]);
        StrPrintf(buffer, chars, "%s%s", s_sites[urlData.site], urlData.text);
        break;
    case URL_TYPE_HELP:
        ASSERT(!pageName[0]);
        StrPrintf(buffer, chars, "%s/hc/%s/%s", s_sites[URL_SITE_HELP],
                  s_language == URL_LANGUAGE_ENGLISH ? "en-us" : Abbrev(), urlData.text);
        break;
    case URL_TYPE_WIKI:
        StrPrintf(buffer, chars, "%s/wiki/%s", s_sites[URL_SITE_WIKI],
                  pageName[0]       ? pageName
                  : urlData.text[0] ? urlData.text
                                    : "Main_Page");
        break;
    case URL_TYPE_PASSWORD:
        StrCopy(buffer, PasswordPage(), chars);
        break;
    default:
        ASSERT_NO_CASE(urlData.type);
    }
}

void UrlGet(unsigned urlId, unsigned destChars, char* dest) {
    UrlBuild(urlId, "", destChars, dest);
}

void UrlEncode(char* dest, const char* source, unsigned destChars) {
    ASSERT(dest);
    ASSERT(source);
    ASSERT(destChars > 0);
    unsigned used = 0;
    for (const uint8_t* p = (const uint8_t*)source; *p; ++p) {
        uint8_t byte = *p;
        bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                     (byte >= '0' && byte <= '9') || byte == '_';
        unsigned width = plain || byte == ' ' ? 1 : 3;
        if (used + width >= destChars) break;
        if (plain) {
            dest[used++] = (char)byte;
        } else if (byte == ' ') {
            dest[used++] = '+';
        } else {
            dest[used++] = '%';
            dest[used++] = StrHexDigit(byte >> 4);
            dest[used++] = StrHexDigit(byte);
        }
    }
    dest[used] = 0;
}

unsigned UrlEncodeSize(const char* source) {
    return ArrayCheckCount(3 * (uint64_t)StrLen(source) + 1, 1);
}

void UrlBuildSearch(const wchar* searchText, unsigned destChars, char* dest) {
    ASSERT(searchText);
    ASSERT(destChars > 0);
    // Why: the text is the player's; an empty one searches for nothing.
    if (!searchText[0]) {
        dest[0] = 0;
        return;
    }
    // The wiki's address, then "?search=" and the text as UTF-8 escaped like UrlEncode, written in one pass
    // straight into dest. The page part is cut at URL_SEARCH_PAGE_CHARS bytes and the whole at destChars - 1,
    // both byte-wise (an escape may be cut, as the formatted page always was).
    StrPrintf(dest, destChars, "%s/wiki/", s_sites[URL_SITE_WIKI]);
    unsigned used = StrLen(dest);
    const unsigned end = std::min(destChars - 1, used + URL_SEARCH_PAGE_CHARS);
    for (const char* p = "?search="; *p && used < end; ++p) dest[used++] = *p;
    const auto put = [&](uint8_t byte) {
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') || byte == '_';
        if (plain) {
            dest[used++] = (char)byte;
        } else if (byte == ' ') {
            dest[used++] = '+';
        } else {
            const char escape[3] = {'%', StrHexDigit(byte >> 4), StrHexDigit(byte)};
            for (unsigned i = 0; i < 3 && used < end; ++i) dest[used++] = escape[i];
        }
    };
    unsigned available = StrLen(searchText);
    while (available && used < end) {
        if (searchText[0] < 0x80) {
            put((uint8_t)searchText[0]);
            ++searchText, --available;
            continue;
        }
        uint32_t codePoint;
        const unsigned units = Utf16Decode(searchText, available, &codePoint);
        char bytes[4];
        const unsigned length = Utf8Encode(codePoint, bytes);
        for (unsigned i = 0; i < length && used < end; ++i) put((uint8_t)bytes[i]);
        searchText += units, available -= units;
    }
    dest[used] = 0;
}

bool UrlOpenAddress(const char* address) {
    ASSERT(address);
    ASSERT(address[0]);
    // Why: an address may come from chat or other players; any scheme but the web's could start an arbitrary
    // handler or open a local file. The address itself is not logged: it may carry a token.
    if (!IsWebAddress(address)) {
        LogMsg(LOG_ERROR,
               "UrlOpenAddress: only http and https addresses are opened; another kind was refused");
        return false;
    }
    return Browser()->Open(address);
}

bool UrlOpenAddressW(const wchar* address) {
    ASSERT(address);
    TArray<char> utf8;
    utf8.SetCount(StrUtf8Bytes(address));
    StrToUtf8(utf8.Ptr(), address, utf8.Count());
    return UrlOpenAddress(utf8.Ptr());
}

bool UrlOpen(unsigned urlId) {
    char url[256];
    UrlGet(urlId, arrsize(url), url);
    if (!url[0]) return false; // UrlBuild logged why
    return UrlOpenAddress(url);
}

void UrlSetBrowser(CPlatBrowser* browser) {
    s_browser = browser;
}

void UrlResetSites() {
    s_siteTable = URL_PLACEHOLDERS;
    for (bool& set : s_siteSet) set = false;
}

void UrlClearLanguage() {
    s_language = URL_LANGUAGE_INVALID;
}
