// UiServicesTest.cpp: the UI services: web pages asked of the UI root by id or address (and refused for an
// unconfigured site), the wiki check, anchoring, skill icons over their three outside reads, territory names,
// unlock types and counts over the account counters, and link texts from the two stand-ins.
#include "Vq/Ui/UiServices.h"
#include "Vq/Ui/UiServicesLocal.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/StandIn.h"
#include "Base/Services/UrlLocal.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Vq/Account/Cli/AccountCliLocal.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Const/ConstSkill.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/UiMsg/UiMsg.h"

#include <map>
#include <string>
#include <vector>

namespace {

std::vector<std::string> s_uiServicesErrors;
std::vector<std::string> s_uiServicesStandIns;

// Keeps errors and drops the other severities. Each character is narrowed by a plain cast, so the
// captured line is faithful for ASCII text, which is enough for the prefix comparisons below.
unsigned UiServicesTestLog(unsigned severity, const wchar* text) {
    if (severity != LOG_ERROR) return 0;
    std::string line;
    for (; *text; ++text) line += (char)*text;
    s_uiServicesErrors.push_back(line);
    return 0;
}
// Joins a call into one string so that a test can compare whole calls in order: receiver
// "GmGetLinkTexts" with arguments "7" becomes "GmGetLinkTexts(7)".
void UiServicesTestRecorder(const char* receiver, const char* args) {
    s_uiServicesStandIns.push_back(std::string(receiver) + "(" + args + ")");
}

// Every site configured, as Vq.ini's [Web] section would.
void UiServicesTestSites() {
    // The position in the array is the site index passed to UrlSetSite, so the order matters. If
    // URL_SITES grew past the entries given here, the remaining ones would be null pointers.
    const char* sites[URL_SITES] = {
        "https://www.site.test",        "https://account.site.test", "https://news.site.test",
        "https://help.site.test",       "https://wiki.site.test",    "https://store.site.test",
        "https://related.site.test",    "https://pw.site.test/en",   "https://pw.site.test/fr",
        "https://pw.site.test/de",      "https://pw.site.test/it",   "https://pw.site.test/es",
        "https://partner.site.test/pw",
    };
    for (unsigned site = 0; site < URL_SITES; ++site) UrlSetSite(site, sites[site]);
}

class UiServicesTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        // The lists are file-level and still hold what an earlier test put there.
        s_uiServicesErrors.clear();
        s_uiServicesStandIns.clear();
        LogAddHandler(UiServicesTestLog);
        StandInSetRecorder(UiServicesTestRecorder);
        // Starts with no site configured; a test that needs sites sets them itself. The language
        // is set here, and the test that must do without one clears it.
        UrlResetSites();
        UrlSetLanguage(URL_LANGUAGE_ENGLISH);
        InContext([&] {
            m_listener = Create();
            FrameSubscribeMsg(m_listener, UI_MSG_OPEN_URL);
        });
        // The address is copied into a std::string, so m_opened does not depend on how long the
        // message's own pointer stays valid.
        On(m_listener, UI_MSG_OPEN_URL, [this](const FrameMsgHdr*, uintptr_t msg, void*) {
            m_opened.push_back(((const UiMsgOpenUrl*)msg)->url);
            return 0;
        });
    }
    // Undoes the process-wide settings before the harness goes down, so that later tests, the
    // plain ones included, do not run with this fixture's recorder, log handler, sites or
    // language.
    void TearDown() override {
        UiServicesSetSeamsForTest(nullptr);
        UrlResetSites();
        UrlClearLanguage();
        StandInSetRecorder(nullptr);
        LogRemoveHandler(UiServicesTestLog);
        FrameTest::TearDown();
    }
    uint32_t m_listener = 0;
    std::vector<std::string> m_opened;
};

TEST_F(UiServicesTest, EveryUrlIdAsksTheRootForItsAddress) {
    UiServicesTestSites();
    // Runs from 1 to URL_IDS - 1, the range whose two ends the death test below probes from
    // outside.
    for (unsigned urlId = 1; urlId < URL_IDS; ++urlId) {
        SCOPED_TRACE(urlId);
        m_opened.clear();
        InContext([&] { UiOpenUrl(urlId); });
        char expected[256];
        // The expected address comes from UrlGet itself, so the comparison checks that the right
        // id is passed on and broadcast once. The https prefix checks separately that a configured
        // site was used.
        UrlGet(urlId, sizeof(expected), expected);
        ASSERT_EQ(m_opened, std::vector<std::string>({expected}));
        EXPECT_EQ(m_opened[0].rfind("https://", 0), 0u);
    }
    EXPECT_TRUE(s_uiServicesErrors.empty());
}

TEST_F(UiServicesTest, AnUnconfiguredSiteOpensNothing) {
    // SetUp reset the sites, so the wiki is the one site with an address here.
    UrlSetSite(URL_SITE_WIKI, "https://wiki.site.test");
    const struct {
        unsigned urlId;
        bool opens;
    } cases[] = {
        {URL_ID_WIKI, true}, // the configured wiki
        {48, false},         // the store: still its placeholder
        {4, false},          // the web site
        {18, false},         // the password page of the language
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.urlId);
        m_opened.clear();
        s_uiServicesErrors.clear();
        InContext([&] { UiOpenUrl(c.urlId); });
        EXPECT_EQ(m_opened.size(), c.opens ? 1u : 0u);
        // A refusal must log exactly one error. This is an ASSERT because the prefix check below
        // reads element 0, which an empty list does not have.
        ASSERT_EQ(s_uiServicesErrors.size(), c.opens ? 0u : 1u);
        if (!c.opens) {
            EXPECT_EQ(s_uiServicesErrors[0].rfind("UiOpenUrl: ", 0), 0u);
        }
    }
}

TEST_F(UiServicesTest, AnAddressAskedForBeforeTheLanguageIsNotOpened) {
    // All sites are configured so that the missing language is the one reason left for not opening
    // the page.
    UiServicesTestSites();
    UrlClearLanguage();
    InContext([] { UiOpenUrl(4); }); // the web site names the language
    EXPECT_TRUE(m_opened.empty());
    EXPECT_FALSE(s_uiServicesErrors.empty());
}

TEST_F(UiServicesTest, ReadyAddressesAreBroadcastAsUtf8) {
    // No site is configured here, so ready addresses go out without the site table. The wide one
    // is converted: U+00E9 becomes the two bytes C3 A9.
    InContext([] {
        UiOpenUrlText("https://a.test/x");
        UiOpenUrlWide(u"https://b.test/\u00e9");
    });
    EXPECT_EQ(m_opened, std::vector<std::string>({"https://a.test/x", "https://b.test/\xc3\xa9"}));
}

TEST(UiServicesAssert, UrlIdsOutsideOneTo51AndEmptyAddresses) {
    // The second argument is a regular expression matched against the dying process's output,
    // hence the escaped brackets in the url[0] case. Each statement dies in a child process, so
    // the checks after it still run.
    EXPECT_DEATH(UiOpenUrl(URL_ID_NONE), "urlId != URL_ID_NONE");
    EXPECT_DEATH(UiOpenUrl(URL_IDS), "urlId < URL_IDS");
    EXPECT_DEATH(UiOpenUrlText(""), "url\\[0\\]");
    EXPECT_DEATH(UiOpenUrlWide(nullptr), "url");
    EXPECT_DEATH(UiAccountFeatureGetNameTextId(UI_UNLOCK_TYPES), "No valid case for switch variable");
}

TEST(UiServicesWiki, TheWikiCheck) {
    EXPECT_EQ(UiWikiUrlCheck("https://wiki.site.test/wiki/Main_Page"), 1u);
    // "/wiki" in the path is not enough when the host is the www one.
    EXPECT_EQ(UiWikiUrlCheck("https://www.site.test/wiki"), 0u);
    EXPECT_EQ(UiWikiUrlCheck(""), 0u);
}

TEST(UiServicesAnchor, TheNearerEdgeOrTheCentre) {
    // Gaps are measured to the edges of an 800 by 600 parent, with y growing upwards. For offset
    // 340, 480 and size 100, 100 the gaps are 340 left, 360 right, 480 bottom and 20 top: across,
    // that is close enough to the centre for no pin, while up it pins to the top. With noCentre
    // the smaller gap, left, is pinned too. A frame past the edge has a negative gap, here 800 -
    // 750 - 100 = -50, which still pins right.
    const struct {
        const char* what;
        MathVec2 offset, size;
        uint32_t noCentre, anchor;
    } cases[] = {
        {"centred", {350, 250}, {100, 100}, 0, 0},
        {"centred, no centre: ties go near", {350, 250}, {100, 100}, 1, FRAME_PIN_LEFT | FRAME_PIN_BOTTOM},
        {"bottom left", {10, 20}, {100, 100}, 0, FRAME_PIN_LEFT | FRAME_PIN_BOTTOM},
        {"top right", {680, 470}, {100, 100}, 0, FRAME_PIN_RIGHT | FRAME_PIN_TOP},
        {"near the centre horizontally, at the top", {340, 480}, {100, 100}, 0, FRAME_PIN_TOP},
        {"near the centre, no centre", {340, 480}, {100, 100}, 1, FRAME_PIN_LEFT | FRAME_PIN_TOP},
        {"filling the parent", {0, 0}, {800, 600}, 0, FRAME_PIN_LEFT | FRAME_PIN_BOTTOM},
        {"off the far edge", {750, -40}, {100, 100}, 0, FRAME_PIN_RIGHT | FRAME_PIN_BOTTOM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(UiChooseAnchor(c.offset, c.size, {800, 600}, c.noCentre), c.anchor);
    }
}

// ---- Skill icons

struct UiServicesIconWorld {
    // The values the seams answer with, next to the arguments they were asked with. The seam
    // lambdas capture nothing, so they reach this through the file-level s_iconWorld.
    uint32_t regional, feature, pref;
    std::vector<unsigned> features, prefs;
};
UiServicesIconWorld s_iconWorld;

TEST(UiServicesIcons, RegionalAndHdIconsEachNeedTheirSwitches) {
    // A skill with all three icons, and one with its regular icon only.
    static ConstSkillData full = {}, plain = {};
    // Distinct ids make a wrong pick visible. The icons left out of plain stay 0 and mean that the
    // skill has none.
    full.iconFileId = 1001, full.iconAltFileId = 1002, full.iconHdFileId = 1003;
    plain.iconFileId = 2001;
    const UiServicesSeams seams = {
        [] { return s_iconWorld.regional; },
        [](unsigned feature) {
            s_iconWorld.features.push_back(feature);
            return s_iconWorld.feature;
        },
        [](uint32_t pref) {
            s_iconWorld.prefs.push_back(pref);
            return s_iconWorld.pref;
        },
        [](unsigned skill) -> const ConstSkillData* { return skill == 1 ? &full : &plain; },
    };
    UiServicesSetSeamsForTest(&seams);
    const ConstSkillData& f = full;
    const ConstSkillData& p = plain;
    // HD wins when the caller asks for it and both feature and preference are on; otherwise
    // regional art, if switched on, and then the regular icon. The plain skill falls back to 2001
    // in each row.
    const struct {
        const char* what;
        uint32_t regional, feature, pref, hd;
        uint32_t fullIcon, plainIcon;
    } cases[] = {
        {"regular", 0, 1, 1, 0, f.iconFileId, p.iconFileId},
        {"regional art", 1, 0, 0, 0, f.iconAltFileId, p.iconFileId},
        {"HD with feature and preference", 0, 1, 1, 1, f.iconHdFileId, p.iconFileId},
        {"HD over regional", 1, 1, 1, 1, f.iconHdFileId, p.iconFileId},
        {"HD asked, feature off", 0, 0, 1, 1, f.iconFileId, p.iconFileId},
        {"HD asked, feature off, regional", 1, 0, 1, 1, f.iconAltFileId, p.iconFileId},
        {"HD asked, preference off", 0, 1, 0, 1, f.iconFileId, p.iconFileId},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Replaces the whole object, which also empties the two argument lists for this case.
        s_iconWorld = {c.regional, c.feature, c.pref, {}, {}};
        EXPECT_EQ(UiGetSkillIconFile(1, c.hd), c.fullIcon);
        EXPECT_EQ(UiGetSkillIconFile(2, c.hd), c.plainIcon);
        // These loops check whatever was asked; they pass on an empty list, so they do not demand
        // that a read took place.
        for (unsigned feature : s_iconWorld.features) EXPECT_EQ(feature, (unsigned)CLIENT_FEATURE_HD_UI);
        for (uint32_t pref : s_iconWorld.prefs) EXPECT_EQ(pref, 97u); // the flag row "HdUi"
    }
    UiServicesSetSeamsForTest(nullptr);
    // Without the seam the skill table answers: its regular icon where nothing else is asked.
    s_iconWorld = {0, 0, 0, {}, {}};
    // The null last member leaves the skill lookup to the real table while the other three reads
    // stay faked. HD is asked for, but feature and preference are 0.
    const UiServicesSeams world = {seams.useRegionalArt, seams.featureEnabled, seams.prefFlag, nullptr};
    UiServicesSetSeamsForTest(&world);
    EXPECT_EQ(UiGetSkillIconFile(10, 1), ConstSkillGetData(10)->iconFileId);
    // Done by hand because this plain TEST has no fixture TearDown, and world is a local.
    UiServicesSetSeamsForTest(nullptr);
}

TEST(UiServicesTables, TerritoryNames) {
    // 100298 is the answer for values without a name of their own, such as 7 and the gap at -1.
    // Values 5 and 6 share one text.
    const std::map<int32_t, uint32_t> cases = {
        {-2, 2575}, {0, 2576}, {1, 2580}, {2, 2578},   {3, 2581},
        {4, 2579},  {5, 2577}, {6, 2577}, {7, 100298}, {-1, 100298},
    };
    for (const auto& [territory, text] : cases) EXPECT_EQ(UiGetTerritoryTextId(territory), text) << territory;
}

TEST(UiServicesTables, UnlockTypesOfCountersAndTheirNames) {
    // Two counters can feed one type: 2 and 44 give 3, 3 and 45 give 4. Counters that belong to no
    // type give 5, one past the last type.
    const std::map<uint32_t, unsigned> types = {{2, 3}, {44, 3}, {3, 4}, {45, 4}, {4, 2},
                                                {5, 0}, {36, 1}, {0, 5}, {1, 5},  {46, 5}};
    for (const auto& [counter, type] : types)
        EXPECT_EQ(UiAccountFeatureGetUnlockType(counter), type) << counter;
    // Indexed by unlock type. Types 3 and 4, which have two counters each, take their names from
    // counters 2 and 3.
    const uint32_t features[UI_UNLOCK_TYPES] = {5, 36, 4, 2, 3};
    for (unsigned type = 0; type < UI_UNLOCK_TYPES; ++type)
        EXPECT_EQ(UiAccountFeatureGetNameTextId(type), ConstAccountGetFeatureName(features[type])) << type;
    EXPECT_NE(UiAccountFeatureGetNameTextId(1), 100298u); // feature 36 has a name
}

TEST_F(UiServicesTest, UnlockCountsAreTheAccountCountersAvailableAmounts) {
    // The account module's counters as its handler of the server's counter message keeps them: {message id,
    // counter, total, used}.
    const uint32_t counters[][4] = {
        {15, 5, 4, 1}, {15, 36, 2, 2}, {15, 4, 1, 3}, {15, 44, 5, 2}, {15, 2, 1, 0}, {15, 45, 2, 0},
    };
    std::vector<uint32_t> counts;
    InContext([&] {
        // A failed ASSERT leaves just the lambda; counts then stays empty and the comparison at
        // the end fails as well.
        ASSERT_NE(AcctCliGetContext(), nullptr);
        for (const auto& record : counters) AcctCliRecvCounter(record, nullptr);
        for (unsigned type = 0; type < UI_UNLOCK_TYPES; ++type)
            counts.push_back(UiAccountFeatureCountUnlocks(type));
        // The counters live in the account module, so they are cleared while the context is still
        // current.
        AccountCliReset();
    });
    // 0: 4 - 1; 1: all used; 2: used above total; 3: counters 44 and 2 added; 4: 45 and the absent 3.
    EXPECT_EQ(counts, std::vector<uint32_t>({3, 0, 0, 4, 2}));
}

TEST_F(UiServicesTest, LinkTextsAskTheAccountScreensForLink42AndTheGameWindowsForTheRest) {
    // Stale values prove that both outputs are written, not merely left alone.
    const wchar* text = u"stale";
    uint32_t value = 99;
    InContext([&] { UiGetLinkTexts(42, &text, &value); });
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(value, 0u);
    text = u"stale";
    value = 99;
    InContext([&] { UiGetLinkTexts(7, &text, &value); });
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(s_uiServicesStandIns,
              std::vector<std::string>({"UiAccountGetLinkTexts(42)", "GmGetLinkTexts(7)"}));
}

} // namespace
