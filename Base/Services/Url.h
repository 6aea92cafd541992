// Url.h: the web addresses the interface asks for by number, built from the URL table, the player's language
// and the configured sites; the encoding of search texts; opening an address in the user's browser.
#pragma once

#include "Base/Rtl/Types.h"

class CPlatBrowser;

// URL ids run from 1 to URL_IDS - 1; 0 is none and is never built.
constexpr unsigned URL_ID_NONE = 0;
constexpr unsigned URL_IDS = 52;
constexpr unsigned URL_ID_WIKI = 20; // the wiki's start page, or a page of the caller's; searches go there

// Language indexes of UrlSetLanguage: the same numbers as OsGetLanguage.
enum : int {
    URL_LANGUAGE_INVALID = -1,
    URL_LANGUAGE_ENGLISH = 0,
    URL_LANGUAGE_KOREAN = 1,
    URL_LANGUAGE_FRENCH = 2,
    URL_LANGUAGE_GERMAN = 3,
    URL_LANGUAGE_ITALIAN = 4,
    URL_LANGUAGE_SPANISH = 5,
    URL_LANGUAGE_CHINESE_TRADITIONAL = 6,
    URL_LANGUAGE_CHINESE_SIMPLIFIED = 7,
    URL_LANGUAGE_JAPANESE = 8,
    URL_LANGUAGE_POLISH = 9,
    URL_LANGUAGE_RUSSIAN = 10,
};

// The configured sites: an origin ("https://host", no "/" at the end) for each kind of site, and whole
// addresses for the password-help pages. They are deployment settings; the defaults are placeholders.
enum EUrlSite : unsigned {
    URL_SITE_WEB,              // the product's web site
    URL_SITE_ACCOUNT,          // the maker's account site
    URL_SITE_NEWS,             // the product's news pages
    URL_SITE_HELP,             // the product's help centre
    URL_SITE_WIKI,             // the product's wiki
    URL_SITE_STORE,            // the web store
    URL_SITE_RELATED,          // the related product's achievements site
    URL_SITE_PASSWORD_ENGLISH, // the publisher's password-help page for every language without its own
    URL_SITE_PASSWORD_FRENCH,
    URL_SITE_PASSWORD_GERMAN,
    URL_SITE_PASSWORD_ITALIAN,
    URL_SITE_PASSWORD_SPANISH,
    URL_SITE_PASSWORD_JAPANESE, // the Japanese partner's password reminder
    URL_SITES,
};
constexpr unsigned URL_SITE_CHARS = 256;

// Sets a site (site < URL_SITES; a value of URL_SITE_CHARS characters or more is cut). Start-up, before the
// first address is built.
void UrlSetSite(unsigned site, const char* value);

// True when every site the address of urlId (1 to URL_IDS - 1) is built on was set with UrlSetSite to a
// non-empty value (the password page: the one of the current language); false while one is still a
// placeholder.
bool UrlIsSiteSet(unsigned urlId);

// Stores the language (0 to 10); any other value selects English. Start-up, before the first address.
void UrlSetLanguage(int language);

// Builds the address of urlId (1 to URL_IDS - 1) into dest (destChars > 0, cut to fit, always terminated).
// pageName (not null, may be empty) is the wiki page for the wiki entries; entries whose address is fixed
// assert when it is not empty. The entries that name a language (web, news, help) build an empty address and
// log an Error when none was set. Caller's thread.
void UrlBuild(unsigned urlId, const char* pageName, unsigned destChars, char* dest);
void UrlGet(unsigned urlId, unsigned destChars, char* dest); // UrlBuild with an empty page name

// The wiki's search address for a text (UTF-16, sent as UTF-8 and URL-encoded; the page part cut at 255
// characters), into dest as UrlBuild; an empty text gives an empty address.
void UrlBuildSearch(const wchar* searchText, unsigned destChars, char* dest);

// URL-encodes source into dest: ASCII letters, digits and "_" stay, a space becomes "+", every other byte
// "%XX". Stops before the first byte whose encoding does not fit with the terminator. Any thread.
void UrlEncode(char* dest, const char* source, unsigned destChars);
unsigned UrlEncodeSize(const char* source); // 3 x length + 1: always enough

// Opens an address in the user's browser; true when the browser was started (UrlOpen: false when urlId
// built no address). Only http and https addresses are opened: any other (a "file:" address, another
// handler's scheme) is refused and logged.
bool UrlOpen(unsigned urlId);
bool UrlOpenAddress(const char* address);
bool UrlOpenAddressW(const wchar* address);
