// UiLanguageTest.cpp: the interface and audio languages over a scripted world (UI state, territories, game
// master, the user's language) whose outward calls are recorded in order: the territory rules as one
// table, what a change tells whom, the peek and its end, overrides, the best language, and the string
// files handed to the text module; then the real calls once, over frames of the toolkit's harness.
#include "Vq/Ui/UiLanguage.h"

#include "Base/Os/Win32/OsSysInfo.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Exe/Tests/ExeScratchArchive.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Base/Services/Url.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Engine/Text/Text.h"
#include "Vq/Const/ConstText.h"
#include "Vq/Download/Download.h"
#include "Vq/Lang/Lang.h"
#include "Vq/Pref/Pref.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// The scripted world and the record of every outward call, as "what value" strings.
struct UiLangWorld {
    uint32_t state = 10;
    int32_t install = -1;
    uint32_t account = 0;
    uint32_t gameMaster = 0;
    unsigned user = 0;
    std::vector<std::string> calls;
    void (*downloadFunc)(uint32_t) = nullptr;
    unsigned stringsPerFile = 0;
    // The file-id table handed out by the textFileIds seam; null rows are languages without files.
    const wchar* const* fileIds[LANGUAGES] = {};
    std::vector<uint32_t> queued; // the ids of the last download request, then its flags
    std::vector<std::string> errors;
};
UiLangWorld* g_uiLangWorld;

void UiLangRecord(const std::string& call) {
    g_uiLangWorld->calls.push_back(call);
}

UiLanguageSeams UiLangSeams() {
    UiLanguageSeams s = {};
    s.uiState = [] { return g_uiLangWorld->state; };
    s.installTerritory = [] { return g_uiLangWorld->install; };
    s.accountTerritory = [] { return g_uiLangWorld->account; };
    s.isGameMaster = [] { return g_uiLangWorld->gameMaster; };
    s.userLanguage = [] { return g_uiLangWorld->user; };
    s.setPref = [](uint32_t pref, uint32_t value) {
        UiLangRecord("pref " + std::to_string(pref) + "=" + std::to_string(value));
    };
    s.textSetLanguage = [](unsigned l) { UiLangRecord("text " + std::to_string(l)); };
    s.accountSetLanguage = [](uint32_t l) { UiLangRecord("account " + std::to_string(l)); };
    s.osSetLanguage = [](unsigned l) { UiLangRecord("os " + std::to_string(l)); };
    s.urlSetLanguage = [](int l) { UiLangRecord("url " + std::to_string(l)); };
    s.missionSetLanguage0 = [](uint32_t l) { UiLangRecord("mission0 " + std::to_string(l)); };
    s.missionSetLanguage1 = [](uint32_t l) { UiLangRecord("mission1 " + std::to_string(l)); };
    s.frameSetLanguage = [](uint32_t l, uint32_t flags) {
        UiLangRecord("frame " + std::to_string(l) + "/" + std::to_string(flags));
    };
    s.textSetDownloadFunc = [](void (*func)(uint32_t), unsigned perFile) {
        g_uiLangWorld->downloadFunc = func;
        g_uiLangWorld->stringsPerFile = perFile;
    };
    s.textSetLanguageFiles = [](unsigned language, unsigned count, const wchar* const* ids) {
        std::string call = "files " + std::to_string(language) + ":" + std::to_string(count);
        // The table's own strings must reach the text module, not copies that die with the call.
        if (count) call += ids == g_uiLangWorld->fileIds[language] ? " table" : " other";
        UiLangRecord(call);
    };
    s.downloadQueueFiles = [](uint32_t count, const uint32_t* ids, uint32_t flags) {
        g_uiLangWorld->queued.assign(ids, ids + count);
        g_uiLangWorld->queued.push_back(flags);
    };
    s.textFileIds = [](unsigned language) { return g_uiLangWorld->fileIds[language]; };
    return s;
}

unsigned UiLangLogHandler(unsigned severity, const wchar* text) {
    if (severity == LOG_ERROR && g_uiLangWorld) {
        char line[LOG_MAX_CHARS * 3 + 1];
        StrToUtf8(line, text, sizeof(line));
        g_uiLangWorld->errors.push_back(line);
    }
    return 0;
}

class UiLanguageTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_uiLangWorld = &world;
        const UiLanguageSeams seams = UiLangSeams();
        UiLanguageSetSeamsForTest(&seams);
        UiLanguageResetForTest();
        LogAddHandler(UiLangLogHandler);
    }
    void TearDown() override {
        LogRemoveHandler(UiLangLogHandler);
        UiLanguageSetSeamsForTest(nullptr);
        UiLanguageResetForTest();
        g_uiLangWorld = nullptr;
    }
    // Sets both uses in a world that allows them and forgets what that told.
    void Start(uint32_t text, uint32_t audio) {
        UiLanguageSet(text, LANGUAGE_USE_TEXT);
        UiLanguageSet(audio, LANGUAGE_USE_AUDIO);
        world.calls.clear();
    }
    using Calls = std::vector<std::string>;
    UiLangWorld world;
};

// What a set of use 0 to language L tells, in order.
std::vector<std::string> UiLangTextSetCalls(uint32_t l) {
    const std::string v = std::to_string(l);
    return {"pref " + std::to_string(PREF_VALUE_LANGUAGE) + "=" + v,
            "text " + v,
            "account " + v,
            "os " + v,
            "url " + v,
            "mission0 " + v,
            "frame " + v + "/0"};
}

std::vector<std::string> UiLangAudioSetCalls(uint32_t l) {
    return {"mission1 " + std::to_string(l),
            "pref " + std::to_string(PREF_VALUE_LANGUAGE_AUDIO) + "=" + std::to_string(l)};
}

// ---- The territory rules ----

struct UiLangRuleCase {
    const char* name;
    uint32_t state;
    int32_t install;
    uint32_t account;
    uint32_t gameMaster;
    uint32_t language;
    unsigned use;
    bool allowed;
    uint32_t reason;
};

constexpr uint32_t UI_LANG_INTERNATIONAL = (uint32_t)-2;

const UiLangRuleCase UI_LANG_RULE_CASES[] = {
    // Availability comes first, whatever the state.
    {"text 7 before log-in, territory 5", 10, 5, 0, 0, 7, 0, false, LANGUAGE_REFUSED_UNAVAILABLE},
    {"text 7 in game, account 5", 3, -1, 5, 0, 7, 0, false, LANGUAGE_REFUSED_UNAVAILABLE},
    {"text 7 for a game master", 3, -1, 0, 1, 7, 0, false, LANGUAGE_REFUSED_UNAVAILABLE},
    {"text 12: no string files", 3, -1, 0, 0, 12, 0, false, LANGUAGE_REFUSED_UNAVAILABLE},
    {"text 18: no language", 3, -1, 0, 0, 18, 0, false, LANGUAGE_REFUSED_UNAVAILABLE},
    {"text 17", 3, -1, 0, 0, 17, 0, true, 0},
    {"text 8", 10, -1, 0, 0, 8, 0, true, 0},
    {"audio 6 is not spoken", 3, -1, 0, 0, 6, 1, false, LANGUAGE_REFUSED_UNAVAILABLE},
    {"audio 8 is not spoken", 10, -1, 0, 0, 8, 1, false, LANGUAGE_REFUSED_UNAVAILABLE},
    // Before log-in (states 1 and 10) the installation's territory rules, without a reason.
    {"log-in, territory 5: text 0 refused", 1, 5, 0, 0, 0, 0, false, 0},
    {"log-in, territory 6: text 3 refused", 1, 6, 0, 0, 3, 0, false, 0},
    {"none, territory 5: audio 7", 10, 5, 0, 0, 7, 1, true, 0},
    {"none, territory 6: audio 0", 10, 6, 0, 0, 0, 1, true, 0},
    {"none, territory 5: audio 3 refused", 10, 5, 0, 0, 3, 1, false, 0},
    {"log-in, territory 5: a game master is not asked yet", 1, 5, 0, 1, 3, 1, false, 0},
    {"none, no territory: audio 7", 10, -1, 0, 0, 7, 1, true, 0},
    {"log-in, territory 0: audio 7", 1, 0, 0, 0, 7, 1, true, 0},
    {"log-in, territory 2: text 6", 1, 2, 5, 0, 6, 0, true, 0},
    // After log-in: game master, store, account territory.
    {"game: account 5 text 0", 3, -1, 5, 0, 0, 0, false, LANGUAGE_REFUSED_TERRITORY_5_6},
    {"game: account 6 audio 3", 3, -1, 6, 0, 3, 1, false, LANGUAGE_REFUSED_TERRITORY_5_6},
    {"game: account 5 audio 0", 3, -1, 5, 0, 0, 1, true, 0},
    {"game: account 6 audio 7", 3, -1, 6, 0, 7, 1, true, 0},
    {"game: account 0 audio 7", 3, 5, 0, 0, 7, 1, false, LANGUAGE_REFUSED_TERRITORY_7},
    {"game: international audio 7", 3, -1, UI_LANG_INTERNATIONAL, 0, 7, 1, false,
     LANGUAGE_REFUSED_TERRITORY_7},
    {"game: international text 3", 3, -1, UI_LANG_INTERNATIONAL, 0, 3, 0, true, 0},
    {"game: game master, account 0, audio 7", 3, -1, 0, 1, 7, 1, true, 0},
    {"game: game master, account 5, text 3", 3, 5, 5, 1, 3, 0, true, 0},
    {"game: account 2 text 6 outside the store", 3, -1, 2, 0, 6, 0, true, 0},
    {"store: text 6", 6, -1, 0, 0, 6, 0, false, LANGUAGE_REFUSED_STORE},
    {"store: text 17", 6, -1, 0, 0, 17, 0, false, LANGUAGE_REFUSED_STORE},
    {"store: text 10", 6, -1, 0, 0, 10, 0, true, 0},
    {"store: account 5 text 3", 6, -1, 5, 0, 3, 0, false, LANGUAGE_REFUSED_TERRITORY_5_6},
    {"store: game master text 6", 6, -1, 0, 1, 6, 0, true, 0},
    {"store: audio 7 account 0", 6, -1, 0, 0, 7, 1, false, LANGUAGE_REFUSED_TERRITORY_7},
};

TEST_F(UiLanguageTest, CheckFollowsTheTerritoryRules) {
    for (const UiLangRuleCase& c : UI_LANG_RULE_CASES) {
        SCOPED_TRACE(c.name);
        world.state = c.state;
        world.install = c.install;
        world.account = c.account;
        world.gameMaster = c.gameMaster;
        uint32_t reason = 99;
        EXPECT_EQ(UiLanguageCheck(c.language, c.use, &reason), c.allowed);
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(UiLanguageCheck(c.language, c.use, nullptr), c.allowed);
        // TrySet agrees, and sets only what it allows.
        reason = 99;
        EXPECT_EQ(UiLanguageTrySet(c.language, c.use, &reason), c.allowed);
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(UiLanguageGetChosen(c.use), c.allowed ? c.language : 0u);
        UiLanguageResetForTest();
    }
    EXPECT_TRUE(world.errors.empty());
}

TEST_F(UiLanguageTest, SevenIsNeverTheTextLanguage) {
    for (uint32_t state : {1u, 2u, 3u, 6u, 10u})
        for (int32_t territory : {-2, -1, 0, 1, 2, 5, 6})
            for (uint32_t gameMaster : {0u, 1u}) {
                world.state = state;
                world.install = territory;
                world.account = (uint32_t)territory;
                world.gameMaster = gameMaster;
                uint32_t reason = 0;
                EXPECT_FALSE(UiLanguageTrySet(7, LANGUAGE_USE_TEXT, &reason));
                EXPECT_EQ(reason, LANGUAGE_REFUSED_UNAVAILABLE);
            }
    EXPECT_TRUE(world.calls.empty());
    EXPECT_TRUE(UiLanguageIsSeven(7));
    EXPECT_FALSE(UiLanguageIsSeven(0));
    EXPECT_FALSE(UiLanguageIsSeven(17));
}

// ---- What a change tells ----

TEST_F(UiLanguageTest, SetTellsEveryoneOnceAndNothingForTheCurrentValue) {
    UiLanguageSet(3, LANGUAGE_USE_TEXT);
    EXPECT_EQ(world.calls, UiLangTextSetCalls(3));
    world.calls.clear();
    UiLanguageSet(3, LANGUAGE_USE_TEXT);
    EXPECT_EQ(world.calls, Calls{}); // above all, nothing to the account server

    UiLanguageSet(4, LANGUAGE_USE_AUDIO);
    EXPECT_EQ(world.calls, UiLangAudioSetCalls(4));
    world.calls.clear();
    UiLanguageSet(4, LANGUAGE_USE_AUDIO);
    EXPECT_EQ(world.calls, Calls{});

    UiLanguageSet(17, LANGUAGE_USE_TEXT);
    EXPECT_EQ(world.calls, UiLangTextSetCalls(17));
    EXPECT_EQ(UiLanguageGet(LANGUAGE_USE_TEXT), 17u);
    EXPECT_EQ(UiLanguageGet(LANGUAGE_USE_AUDIO), 4u);
}

TEST_F(UiLanguageTest, TheFirstSetTellsEvenTheStartingValue) {
    // The operating-system layer and the web addresses start in the user's language: an interface that
    // comes up in language 0 must still reach them.
    UiLanguageSet(0, LANGUAGE_USE_TEXT);
    EXPECT_EQ(world.calls, UiLangTextSetCalls(0));
    world.calls.clear();
    UiLanguageSet(0, LANGUAGE_USE_AUDIO);
    EXPECT_EQ(world.calls, UiLangAudioSetCalls(0));
    world.calls.clear();
    EXPECT_TRUE(UiLanguageTrySet(0, LANGUAGE_USE_TEXT, nullptr));
    EXPECT_EQ(world.calls, Calls{});
}

TEST_F(UiLanguageTest, SetOfAnotherLanguageEndsTheOverride) {
    Start(3, 2);
    UiLanguagePeek();
    ASSERT_EQ(UiLanguageGet(LANGUAGE_USE_TEXT), 0u);
    UiLanguageSetOverride(5, 5, LANGUAGE_USE_AUDIO);
    ASSERT_EQ(UiLanguageGet(LANGUAGE_USE_AUDIO), 5u);
    world.calls.clear();
    UiLanguageSet(4, LANGUAGE_USE_TEXT);
    EXPECT_EQ(world.calls, UiLangTextSetCalls(4));
    EXPECT_EQ(UiLanguageGet(LANGUAGE_USE_TEXT), 4u);
    EXPECT_EQ(UiLanguageGet(LANGUAGE_USE_AUDIO), 5u); // the other use keeps its own
    UiLanguageSet(1, LANGUAGE_USE_AUDIO);
    EXPECT_EQ(UiLanguageGet(LANGUAGE_USE_AUDIO), 1u);
    // Setting the current value is no change: an override stays.
    UiLanguagePeek();
    world.calls.clear();
    UiLanguageSet(4, LANGUAGE_USE_TEXT);
    EXPECT_EQ(world.calls, Calls{});
    EXPECT_EQ(UiLanguageGet(LANGUAGE_USE_TEXT), 0u);
}

TEST(UiLanguageDeathTest, CallersMistakesAreFatal) {
    EXPECT_DEATH(UiLanguageSet(18, LANGUAGE_USE_TEXT), "ValidateLanguage\\(language\\)");
    EXPECT_DEATH(UiLanguageSet(7, LANGUAGE_USE_TEXT), "UiLanguageIsAvailable");
    EXPECT_DEATH(UiLanguageSet(12, LANGUAGE_USE_TEXT), "UiLanguageIsAvailable");
    EXPECT_DEATH(UiLanguageSet(8, LANGUAGE_USE_AUDIO), "UiLanguageIsAvailable");
    EXPECT_DEATH(UiLanguageGet(LANGUAGE_USES), "\\(unsigned\\)use < LANGUAGE_USES");
    EXPECT_DEATH(UiLanguageCheck(0, LANGUAGE_USES, nullptr), "\\(unsigned\\)use < LANGUAGE_USES");
    EXPECT_DEATH(UiLanguageSetOverride(18, 0, LANGUAGE_USE_TEXT), "ValidateLanguage\\(primaryLanguage\\)");
    EXPECT_DEATH(UiLanguageSetOverride(0, 18, LANGUAGE_USE_TEXT), "ValidateLanguage\\(alternateLanguage\\)");
}

// ---- The best language ----

struct UiLangBestCase {
    const char* name;
    uint32_t state;
    int32_t install;
    uint32_t account;
    unsigned user;
    uint32_t best;
};

const UiLangBestCase UI_LANG_BEST_CASES[] = {
    {"the user's language", 3, -1, 0, 8, 8},
    {"user 7 cannot be the text: the first allowed", 3, -1, 0, 7, 0},
    {"user 6 in the store: the first allowed", 6, -1, 0, 6, 0},
    {"nothing allowed (account 5): the user's language", 3, -1, 5, 3, 3},
    {"nothing allowed, user 7: never 7", 3, -1, 5, 7, 0},
    {"log-in in territory 6, user 7: never 7", 1, 6, 0, 7, 0},
    {"log-in in territory 0, user 10", 1, 0, 0, 10, 10},
};

TEST_F(UiLanguageTest, ChooseBestPrefersTheUsersLanguage) {
    for (const UiLangBestCase& c : UI_LANG_BEST_CASES) {
        SCOPED_TRACE(c.name);
        world.state = c.state;
        world.install = c.install;
        world.account = c.account;
        world.user = c.user;
        EXPECT_EQ(UiLanguageChooseBest(), c.best);
    }
    EXPECT_TRUE(world.calls.empty());
}

TEST_F(UiLanguageTest, SelectBestMakesTheAudioFollow) {
    const uint32_t system = LangGetSystemLanguage();
    LangSetSystemLanguageForTest(2);
    world.state = 3;
    world.user = 8; // not spoken: the audio takes the fallback, the system's language
    Start(0, 0);
    UiLanguageSelectBest();
    Calls expected = UiLangTextSetCalls(8);
    for (const std::string& call : UiLangAudioSetCalls(2)) expected.push_back(call);
    EXPECT_EQ(world.calls, expected);

    // A spoken interface language becomes the audio language; an audio already equal is not told again.
    world.user = 4;
    world.calls.clear();
    UiLanguageSelectBest();
    expected = UiLangTextSetCalls(4);
    for (const std::string& call : UiLangAudioSetCalls(4)) expected.push_back(call);
    EXPECT_EQ(world.calls, expected);
    world.calls.clear();
    UiLanguageSelectBest();
    EXPECT_EQ(world.calls, Calls{});
    LangSetSystemLanguageForTest(system);
}

// ---- The peek and overrides ----

TEST_F(UiLanguageTest, PeekShowsZeroOrTheBestUntilTheKeyIsUp) {
    world.state = 3;
    Start(3, 3);
    UiLanguagePeek();
    EXPECT_EQ(world.calls, (Calls{"text 0", "frame 0/3"}));
    EXPECT_EQ(UiLanguageGet(LANGUAGE_USE_TEXT), 0u);
    EXPECT_EQ(UiLanguageGetChosen(LANGUAGE_USE_TEXT), 3u);
    world.calls.clear();
    UiLanguageEndPeek();
    EXPECT_EQ(world.calls, (Calls{"text 3", "frame 3/2"}));
    EXPECT_EQ(UiLanguageGet(LANGUAGE_USE_TEXT), 3u);

    // From language 0 the peek shows the best language, with its fonts.
    Start(0, 0);
    world.user = 9;
    UiLanguagePeek();
    EXPECT_EQ(world.calls, (Calls{"text 9", "frame 9/2"}));
    EXPECT_EQ(UiLanguageGet(LANGUAGE_USE_TEXT), 9u);
    world.calls.clear();
    UiLanguageEndPeek();
    EXPECT_EQ(world.calls, (Calls{"text 0", "frame 0/2"}));
    world.calls.clear();
    UiLanguageEndPeek(); // no override left: nothing
    EXPECT_EQ(world.calls, Calls{});
}

TEST_F(UiLanguageTest, PeekFromZeroWithBestZeroChangesNothing) {
    world.state = 3;
    world.user = 0;
    Start(0, 0);
    UiLanguagePeek();
    EXPECT_EQ(world.calls, Calls{});
    EXPECT_EQ(UiLanguageGet(LANGUAGE_USE_TEXT), 0u);
    UiLanguageEndPeek();
    EXPECT_EQ(world.calls, Calls{});
}

TEST_F(UiLanguageTest, PeekAtARefusedLanguageChangesNothing) {
    // Account territory 5: no text language is allowed, so the best is the user's own, which is refused.
    world.state = 3;
    Start(0, 0);
    world.account = 5;
    world.user = 3;
    UiLanguagePeek();
    EXPECT_EQ(world.calls, Calls{});
    EXPECT_EQ(UiLanguageGet(LANGUAGE_USE_TEXT), 0u);
}

TEST_F(UiLanguageTest, EndPeekKeepsTheOverrideWhileTheChosenLanguageIsRefused) {
    world.state = 3;
    Start(6, 1);
    UiLanguagePeek();
    world.state = 6; // the store refuses 6
    world.calls.clear();
    UiLanguageEndPeek();
    EXPECT_EQ(world.calls, Calls{});
    EXPECT_EQ(UiLanguageGet(LANGUAGE_USE_TEXT), 0u);
    world.state = 3;
    UiLanguageEndPeek();
    EXPECT_EQ(world.calls, (Calls{"text 6", "frame 6/2"}));
    EXPECT_EQ(UiLanguageGet(LANGUAGE_USE_TEXT), 6u);
}

struct UiLangOverrideCase {
    const char* name;
    uint32_t primary;
    uint32_t alternate;
    unsigned use;
    uint32_t effective; // after the call
    std::vector<std::string> calls;
};

TEST_F(UiLanguageTest, SetOverrideTogglesBetweenPrimaryAndAlternate) {
    // Text chosen 3, audio chosen 2; account territory 0 refuses 7.
    const UiLangOverrideCase cases[] = {
        {"primary shown: the alternate", 3, 5, 0, 5, {"text 5", "frame 5/2"}},
        {"primary not shown: the primary", 4, 5, 0, 4, {"text 4", "frame 4/2"}},
        {"primary 0 not shown: 0 in the same fonts", 0, 5, 0, 0, {"text 0", "frame 0/3"}},
        {"both shown already", 3, 3, 0, 3, {}},
        {"refused alternate", 3, 7, 0, 3, {}},
        {"audio: nothing to the text", 2, 4, 1, 4, {}},
        {"audio: refused 7", 2, 7, 1, 2, {}},
    };
    world.state = 3;
    for (const UiLangOverrideCase& c : cases) {
        SCOPED_TRACE(c.name);
        UiLanguageResetForTest();
        Start(3, 2);
        UiLanguageSetOverride(c.primary, c.alternate, c.use);
        EXPECT_EQ(UiLanguageGet(c.use), c.effective);
        EXPECT_EQ(UiLanguageGetChosen(c.use), c.use == 0 ? 3u : 2u);
        EXPECT_EQ(world.calls, c.calls);
    }
}

TEST_F(UiLanguageTest, OverrideBestShowsTheBestLanguage) {
    world.state = 3;
    world.user = 10;
    Start(0, 0);
    UiLanguageOverrideBest();
    EXPECT_EQ(world.calls, (Calls{"text 10", "frame 10/2"}));
    EXPECT_EQ(UiLanguageGet(LANGUAGE_USE_TEXT), 10u);
    EXPECT_EQ(UiLanguageGet(LANGUAGE_USE_AUDIO), 0u);
    world.calls.clear();
    UiLanguageOverrideBest(); // already shown
    EXPECT_EQ(world.calls, Calls{});
}

// ---- String files ----

// 99 file-id strings per language, each naming its language and index.
struct UiLangFileTable {
    std::u16string text[LANGUAGES][CONST_TEXT_FILES];
    const wchar* ptr[LANGUAGES][CONST_TEXT_FILES] = {};
    UiLangFileTable() {
        for (unsigned l = 0; l < LANGUAGES; ++l)
            for (unsigned i = 0; i < CONST_TEXT_FILES; ++i) {
                for (char ch : std::to_string(l * 1000 + i)) text[l][i].push_back((char16_t)ch);
                ptr[l][i] = text[l][i].c_str();
            }
    }
};

TEST_F(UiLanguageTest, RegisterFilesInTheirOrder) {
    static UiLangFileTable table;
    for (unsigned l = 0; l < LANGUAGES; ++l) world.fileIds[l] = table.ptr[l];
    UiLanguageRegisterFiles();
    EXPECT_EQ(world.stringsPerFile, 1024u);
    Calls expected;
    for (unsigned l : {0, 1, 2, 3, 4, 5, 6, 8, 17, 7, 9, 10})
        expected.push_back("files " + std::to_string(l) + ":99 table");
    EXPECT_EQ(world.calls, expected);
    EXPECT_TRUE(world.errors.empty());

    // The text module's download function asks for one file at a time, ahead of background requests.
    ASSERT_NE(world.downloadFunc, nullptr);
    world.downloadFunc(123456);
    EXPECT_EQ(world.queued, (std::vector<uint32_t>{123456, DOWNLOAD_FLAG_HIGH_PRIORITY}));
}

TEST_F(UiLanguageTest, RegisterFilesStopsAtAMissingFileId) {
    static UiLangFileTable table;
    const wchar* gap[CONST_TEXT_FILES];
    for (unsigned i = 0; i < CONST_TEXT_FILES; ++i) gap[i] = table.ptr[9][i];
    gap[40] = nullptr;
    gap[98] = nullptr;
    const wchar* last[CONST_TEXT_FILES];
    for (unsigned i = 0; i < CONST_TEXT_FILES; ++i) last[i] = i < 98 ? table.ptr[3][i] : nullptr;
    const wchar* none[CONST_TEXT_FILES] = {};
    for (unsigned l = 0; l < LANGUAGES; ++l) world.fileIds[l] = table.ptr[l];
    world.fileIds[9] = gap;
    world.fileIds[3] = last;
    world.fileIds[17] = none;
    world.fileIds[5] = nullptr; // a table that hands out no row at all
    UiLanguageRegisterFiles();
    Calls expected;
    for (unsigned l : {0, 1, 2, 3, 4, 5, 6, 8, 17, 7, 9, 10}) {
        const unsigned count = l == 9 ? 40 : l == 3 ? 98 : l == 17 || l == 5 ? 0 : 99;
        expected.push_back("files " + std::to_string(l) + ":" + std::to_string(count) +
                           (count ? " table" : ""));
    }
    EXPECT_EQ(world.calls, expected);
    ASSERT_EQ(world.errors.size(), 1u);
    EXPECT_NE(world.errors[0].find("UiLanguageRegisterFiles: 258 of 1188"), std::string::npos)
        << world.errors[0];
}

TEST_F(UiLanguageTest, RegisterFilesOverTheTablesInUse) {
    // The placeholder tables name no string file: nothing to copy, nothing fatal, one Error line. The fixture
    // tables built into the program name all 99 of every language with texts: all registered, nothing logged.
    UiLanguageSeams seams = UiLangSeams();
    seams.textFileIds = nullptr; // the real table
    UiLanguageSetSeamsForTest(&seams);
    const bool named = ConstTextGetFileIds(0)[0] != nullptr;
    UiLanguageRegisterFiles();
    ASSERT_EQ(world.calls.size(), 12u);
    for (const std::string& call : world.calls)
        EXPECT_EQ(call.substr(call.find(':')), named ? ":99 other" : ":0") << call;
    EXPECT_EQ(world.errors.size(), named ? 0u : 1u);
}

// ---- The real calls ----

// The modules a change tells, for real: the text module, the operating-system layer, the frames and the
// mission module's content cache, which lives in the client's archive (the preference store is not started
// in this program, and the territories are scripted).
class UiLanguageWiringTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(m_archive.Open("UiLanguageWiringTest"));
        ArchiveSetDefault(m_archive.Archive());
        OpenWindow();
        UiLanguageSeams seams = {};
        seams.setPref = [](uint32_t, uint32_t) {};
        seams.installTerritory = [] { return (int32_t)-1; };
        UiLanguageSetSeamsForTest(&seams);
        UiLanguageResetForTest();
        m_osBefore = OsGetLanguage();
        m_textBefore = Text();
    }
    void TearDown() override {
        UiLanguageSetSeamsForTest(nullptr);
        UiLanguageResetForTest();
        InContext([this] { TextSetLanguage(m_textBefore); });
        OsSetLanguage(m_osBefore);
        UrlSetLanguage((int)m_osBefore);
        FrameTest::TearDown();
        ArchiveSetDefault(nullptr);
    }
    // The text module keeps its language per context.
    unsigned Text() {
        unsigned language = 0;
        InContext([&language] { language = TextGetLanguage(); });
        return language;
    }
    CExeScratchArchive m_archive;
    unsigned m_osBefore = 0;
    unsigned m_textBefore = 0;
};

TEST_F(UiLanguageWiringTest, ReachesTheTextModuleTheSystemLayerAndTheFrames) {
    const uint32_t frame = Create();
    InContext([frame] { FrameSubscribeMsg(frame, FRAME_MSG_LANGUAGE); });
    const std::string id = std::to_string(frame);
    LogClear();
    InContext([] { UiLanguageSet(3, LANGUAGE_USE_TEXT); });
    EXPECT_EQ(Text(), 3u);
    EXPECT_EQ(OsGetLanguage(), 3u);
    const std::string log = Log();
    EXPECT_NE(log.find(id + " LANGUAGE 3 0"), std::string::npos) << log;

    InContext(UiLanguagePeek);
    EXPECT_EQ(Text(), 0u);
    EXPECT_EQ(OsGetLanguage(), 3u); // a peek is not the system's business
    EXPECT_NE(Log().find(id + " LANGUAGE 0 1"), std::string::npos);

    InContext(UiLanguageEndPeek);
    EXPECT_EQ(Text(), 3u);
    EXPECT_NE(Log().find(id + " LANGUAGE 3 1"), std::string::npos);
}

} // namespace
