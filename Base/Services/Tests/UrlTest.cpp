// UrlTest.cpp: the URL table's address forms by language, search encoding, the DNS host names, and that only
// web addresses reach the browser.
#include "Base/Services/Url.h"
#include "Base/Services/DnsName.h"

#include "Base/Rtl/Log.h"
#include "Base/Services/UrlLocal.h"
#include "Platform/Browser/PlatBrowserFake.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Lives outside the fixture because the log handler is a plain function with no object to reach.
// SetUp empties it, so a test counts its own errors.
std::vector<std::u16string> s_urlErrors;

unsigned RecordUrlError(unsigned severity, const wchar* text) {
    if (severity == LOG_ERROR) s_urlErrors.push_back(text);
    return 0;
}

// Gives every site its own address, so an expected string shows which site was chosen, and puts a
// fake browser in the real one's place. The language is not set here: it outlives a test, so each
// test sets or clears it first.
class Url : public testing::Test {
protected:
    void SetUp() override {
        UrlSetSite(URL_SITE_WEB, "https://web.test");
        UrlSetSite(URL_SITE_ACCOUNT, "https://account.test");
        UrlSetSite(URL_SITE_NEWS, "https://news.test");
        UrlSetSite(URL_SITE_HELP, "https://help.test");
        UrlSetSite(URL_SITE_WIKI, "https://wiki.test");
        UrlSetSite(URL_SITE_STORE, "https://store.test");
        UrlSetSite(URL_SITE_PASSWORD_ENGLISH, "https://pw.test/en");
        UrlSetSite(URL_SITE_PASSWORD_FRENCH, "https://pw.test/fr");
        UrlSetSite(URL_SITE_PASSWORD_JAPANESE, "https://partner.test/pw");
        UrlSetBrowser(&m_browser);
        s_urlErrors.clear();
        LogAddHandler(RecordUrlError);
    }
    // The fake browser is a member and dies with the fixture, so its pointer has to be withdrawn
    // here. The sites keep their test addresses.
    void TearDown() override {
        LogRemoveHandler(RecordUrlError);
        UrlSetBrowser(nullptr);
    }
    // Returns a std::string so that EXPECT_EQ compares characters and not pointers. The buffer has
    // room for the longest address in these tests.
    static std::string Build(unsigned id, const char* page = "") {
        char url[256];
        UrlBuild(id, page, sizeof(url), url);
        return url;
    }

    CPlatBrowserFake m_browser;
};

TEST_F(Url, AddressesByLanguage) {
    struct Case {
        int language;
        unsigned id;
        const char* page;
        const char* expected;
    };
    // Languages without a page of their own fall back to English: Italian gives "/en" for id 4,
    // and Korean gives "/hc/en/" for the article of id 39. An empty page for id 20 selects
    // Main_Page, while "Guild:X" takes its place; id 40 drops the page it is given.
    const Case cases[] = {
        {URL_LANGUAGE_FRENCH, 4, "", "https://web.test/fr"},
        {URL_LANGUAGE_FRENCH, 24, "", "https://news.test/herald/default.php?id=1&lang=fr"},
        {URL_LANGUAGE_ITALIAN, 4, "", "https://web.test/en"},
        {URL_LANGUAGE_ITALIAN, 24, "", "https://news.test/herald/default.php?id=1&lang=en"},
        {URL_LANGUAGE_GERMAN, 40, "ignored", "https://news.test/herald/default.php?id=11&lang=de"},
        {URL_LANGUAGE_ENGLISH, 1, "", "https://help.test/hc/en-us/"},
        {URL_LANGUAGE_SPANISH, 39, "", "https://help.test/hc/es/articles/115015910888-Error-Code-45"},
        {URL_LANGUAGE_KOREAN, 39, "", "https://help.test/hc/en/articles/115015910888-Error-Code-45"},
        {URL_LANGUAGE_ENGLISH, 20, "", "https://wiki.test/wiki/Main_Page"},
        {URL_LANGUAGE_ENGLISH, 20, "Guild:X", "https://wiki.test/wiki/Guild:X"},
        {URL_LANGUAGE_ENGLISH, 3, "", "https://wiki.test/wiki/List_of_fansites"},
        {URL_LANGUAGE_ENGLISH, 11, "", "https://account.test/password-reset"},
        {URL_LANGUAGE_ENGLISH, 10, "", "https://account.test/"},
        {URL_LANGUAGE_ENGLISH, 15, "", "https://help.test/hc/en-us/articles/360001804087"},
        {URL_LANGUAGE_ENGLISH, 17, "", "https://help.test/hc"},
        {URL_LANGUAGE_ENGLISH, 48, "", "https://store.test/"},
        {URL_LANGUAGE_FRENCH, 18, "", "https://pw.test/fr"},
        {URL_LANGUAGE_JAPANESE, 18, "", "https://partner.test/pw"},
        {URL_LANGUAGE_POLISH, 18, "", "https://pw.test/en"},
        {URL_LANGUAGE_RUSSIAN, 51, "", "https://news.test/herald/default.php?id=23&lang=en"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // The language is read when the address is built, so it has to be set before Build.
        UrlSetLanguage(c.language);
        EXPECT_EQ(Build(c.id, c.page), c.expected);
    }
}

TEST_F(Url, UnknownLanguagesSelectEnglish) {
    for (int language : {11, -5}) {
        // French comes first so that a rejected value which merely left the old language in place
        // would be caught: the result would end in "/fr".
        UrlSetLanguage(URL_LANGUAGE_FRENCH);
        UrlSetLanguage(language);
        EXPECT_EQ(Build(4), "https://web.test/en") << language;
    }
}

TEST_F(Url, AddressIsCutToTheBuffer) {
    UrlSetLanguage(URL_LANGUAGE_ENGLISH);
    char url[12];
    UrlGet(4, sizeof(url), url);
    EXPECT_STREQ(url, "https://web");
}

TEST_F(Url, SearchIsEncoded) {
    UrlSetLanguage(URL_LANGUAGE_ENGLISH);
    char url[256];
    // The space becomes "+", and "&" becomes "%26", as a bare "&" would start another query
    // parameter.
    UrlBuildSearch(u"a b&c", sizeof(url), url);
    EXPECT_STREQ(url, "https://wiki.test/wiki/?search=a+b%26c");
    UrlBuildSearch(u"\u00E9_9", sizeof(url), url);
    EXPECT_STREQ(url, "https://wiki.test/wiki/?search=%C3%A9_9");
}

// Before start-up sets a language, an address that names one is a logged Error and an empty result, never
// an end of the process; addresses that name none are built as usual.
TEST_F(Url, AddressesBeforeALanguageAreEmpty) {
    // An earlier test in the same process may have left a language set.
    UrlClearLanguage();
    const struct {
        unsigned id;
        const char* expected;
    } cases[] = {
        {4, ""},  // web site
        {24, ""}, // news
        {40, ""}, // news with any page
        {1, ""},  // help
        {39, ""}, // help article
        {20, "https://wiki.test/wiki/Main_Page"},
        {11, "https://account.test/password-reset"},
        {48, "https://store.test/"},
        {18, "https://pw.test/en"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // Cleared for each case, and the count is read before UrlOpen runs, so the expected single
        // error is the one from Build.
        s_urlErrors.clear();
        EXPECT_EQ(Build(c.id), c.expected);
        EXPECT_EQ(s_urlErrors.size(), c.expected[0] ? 0u : 1u);
        EXPECT_EQ(UrlOpen(c.id), c.expected[0] != 0);
    }
    // The four cases with an address reached the browser; the five empty ones did not.
    EXPECT_EQ(m_browser.opened.size(), 4u);
    UrlSetLanguage(URL_LANGUAGE_GERMAN);
    EXPECT_EQ(Build(4), "https://web.test/de");
}

// The search is cut byte-wise: its page part ("?search=" and the escaped text) at 255 bytes, the whole at the
// buffer, even inside an escape; characters past U+FFFF and lone surrogates are escaped as UTF-8.
TEST_F(Url, SearchIsCutAndEscapesEveryCharacter) {
    UrlSetLanguage(URL_LANGUAGE_ENGLISH);
    const std::string prefix = "https://wiki.test/wiki/?search=";
    const std::u16string longText(300, u'a');
    // The first case keeps 247 of its 300 letters, because "?search=" takes 8 of the 255 bytes.
    // The second has room for two characters after the prefix, so "%C3%A9" ends as "%C". The lone
    // surrogate is written as U+FFFD, which is EF BF BD in UTF-8.
    const struct {
        const char16_t* text;
        unsigned chars;
        std::string expected;
    } cases[] = {
        {longText.c_str(), 1024, prefix + std::string(255 - 8, 'a')},
        {u"\u00E9", (unsigned)prefix.size() + 3, prefix + "%C"},
        {u"ab", 10, "https://w"},
        {u"\U0001F600", 256, prefix + "%F0%9F%98%80"},
        {u"\xD800x", 256, prefix + "%EF%BF%BDx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        // As large as the largest chars in the table; the smaller values make the cut come earlier
        // than the array's end.
        char url[1024];
        UrlBuildSearch(c.text, c.chars, url);
        EXPECT_EQ(std::string(url), c.expected);
    }
}

TEST_F(Url, EmptySearchIsNoAddress) {
    UrlSetLanguage(URL_LANGUAGE_ENGLISH);
    // The old text shows that an empty search writes an empty string and does not just leave the
    // buffer alone.
    char url[64] = "untouched";
    UrlBuildSearch(u"", sizeof(url), url);
    EXPECT_STREQ(url, "");
}

TEST(UrlEncode, EncodingsThatDoNotFitAreLeftOut) {
    struct Case {
        const char* source;
        unsigned chars;
        const char* expected;
    };
    // "a&" needs 5 bytes: the letter, three for "%26" and the terminator. With 4 the escape is
    // dropped whole, whereas UrlBuildSearch may cut inside one. The byte 0xFF is escaped as it
    // stands, though it is not valid UTF-8.
    const Case cases[] = {
        {"a b&c", 64, "a+b%26c"}, {"a&", 4, "a"}, {"a&", 5, "a%26"}, {"", 1, ""}, {"\xFF/", 64, "%FF%2F"},
    };
    for (const Case& c : cases) {
        char dest[64];
        UrlEncode(dest, c.source, c.chars);
        EXPECT_STREQ(dest, c.expected) << c.source;
    }
    // Worst case, with every character escaped: 3 * 3 bytes and the terminator.
    EXPECT_EQ(UrlEncodeSize("abc"), 10u);
}

TEST_F(Url, OnlyWebAddressesAreOpened) {
    UrlSetLanguage(URL_LANGUAGE_ENGLISH);
    EXPECT_TRUE(UrlOpen(20));
    EXPECT_TRUE(UrlOpenAddress("HTTP://example.test/x"));
    EXPECT_TRUE(UrlOpenAddressW(u"https://example.test/\u00E9"));
    // The scheme is accepted in capitals and passed on unchanged; the wide address arrives as
    // UTF-8.
    const std::vector<std::string> opened = {"https://wiki.test/wiki/Main_Page", "HTTP://example.test/x",
                                             "https://example.test/\xC3\xA9"};
    EXPECT_EQ(m_browser.opened, opened);
    EXPECT_TRUE(s_urlErrors.empty());

    // "http:/x" lacks the second slash, and "-h" has no scheme at all.
    for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "steam://run/1", "-h", "http:/x",
                                "ftp://example.test"}) {
        EXPECT_FALSE(UrlOpenAddress(refused)) << refused;
    }
    EXPECT_FALSE(UrlOpenAddressW(u"file:///tmp/x"));
    EXPECT_EQ(m_browser.opened.size(), 3u);
    // Six refusals from the loop and one from the wide form, each logged once.
    EXPECT_EQ(s_urlErrors.size(), 7u);

    // A web address passes the check, but the browser's own failure still has to reach the caller.
    m_browser.result = false;
    EXPECT_FALSE(UrlOpenAddress("https://example.test/"));
}

TEST(UrlSites, ASiteIsSetOnlyOnceTheDeploymentNamesIt) {
    // This test has no fixture, and sites set by earlier tests would still be there.
    UrlResetSites();
    UrlSetLanguage(URL_LANGUAGE_FRENCH);
    EXPECT_FALSE(UrlIsSiteSet(URL_ID_WIKI));
    UrlSetSite(URL_SITE_WIKI, "");
    EXPECT_FALSE(UrlIsSiteSet(URL_ID_WIKI)); // an empty value configures nothing
    UrlSetSite(URL_SITE_WIKI, "https://wiki.test");
    EXPECT_TRUE(UrlIsSiteSet(URL_ID_WIKI));
    EXPECT_TRUE(UrlIsSiteSet(3));   // a wiki page of the table
    EXPECT_FALSE(UrlIsSiteSet(48)); // the store
    // The password page is the language's own site.
    UrlSetSite(URL_SITE_PASSWORD_ENGLISH, "https://pw.test/en");
    // French is selected, so the English password site does not count for id 18.
    EXPECT_FALSE(UrlIsSiteSet(18));
    UrlSetSite(URL_SITE_PASSWORD_FRENCH, "https://pw.test/fr");
    EXPECT_TRUE(UrlIsSiteSet(18));
    UrlResetSites();
    EXPECT_FALSE(UrlIsSiteSet(URL_ID_WIKI));
    char url[256];
    UrlGet(URL_ID_WIKI, sizeof(url), url);
    EXPECT_STREQ(url, "https://wiki.tarnholm.invalid/wiki/Main_Page"); // the placeholder back
    UrlClearLanguage();
}

TEST(DnsName, HostNames) {
    DnsNameSetBase(0, "maker.test");
    DnsNameSetBase(1, "platform.test");
    struct Case {
        unsigned base;
        const wchar* prefix;
        unsigned number;
        int index;
        unsigned flags;
        const char16_t* expected;
    };
    // Flag 1 adds the closing dot. Index 1 is left out unless flag 2 is set too, as in
    // "Auth1.1.maker.test."; index 2 appears without any flag.
    const Case cases[] = {
        {0, u"Auth", 1, 1, 0, u"Auth1.maker.test"},       {0, u"Auth", 1, 1, 3, u"Auth1.1.maker.test."},
        {1, u"File", 12, 1, 1, u"File12.platform.test."}, {0, u"File", 3, 2, 0, u"File3.2.maker.test"},
        {0, u"File", 3, 123, 0, u"File3.12.maker.test"}, // the index part holds two digits at most
    };
    for (const Case& c : cases) {
        wchar dest[128];
        DnsNameBuild(c.base, c.prefix, c.number, c.index, 128, dest, c.flags);
        EXPECT_EQ(std::u16string(dest), c.expected);
    }
    // Seven characters and the terminator: the name is cut, not refused.
    wchar cut[8];
    DnsNameBuild(0, u"Auth", 1, 1, 8, cut, 0);
    EXPECT_EQ(std::u16string(cut), u"Auth1.m");
}

TEST(UrlDeathTest, MisuseAsserts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    char url[64];
    UrlSetLanguage(URL_LANGUAGE_ENGLISH);
    // Id 21 asserts on a page name, unlike id 40, which ignores one.
    EXPECT_EXIT(UrlBuild(21, "page", sizeof(url), url), testing::ExitedWithCode(1), "pageName");
    EXPECT_EXIT(UrlGet(0, sizeof(url), url), testing::ExitedWithCode(1), "urlId != URL_ID_NONE");
    // Id 51 still builds an address above, so 52 is the first past the table.
    EXPECT_EXIT(UrlGet(52, sizeof(url), url), testing::ExitedWithCode(1), "urlId < arrsize");
    wchar name[16];
    EXPECT_EXIT(DnsNameBuild(2, u"Auth", 1, 1, 16, name, 0), testing::ExitedWithCode(1), "dnsBase");
}

} // namespace
