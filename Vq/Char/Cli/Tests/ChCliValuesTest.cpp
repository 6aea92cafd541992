// ChCliValuesTest.cpp: the value store: stat deltas shown once after the actions queued before them, with
// their floating numbers and stat 9's chat line; the server's full stat set; faction points, display flags,
// titles and tiers with the ids the store refuses; text entries and keyed values; the dialogue partner and
// its notices; and the dialogue texts with the ignore list, player names and the speaker's gender.
#include "Vq/Char/Cli/ChCliValues.h"
#include "Vq/Char/Cli/ChCliLocal.h"
#include "Vq/Char/Cli/Tests/ChCliTestObject.h"

#include "Base/Rtl/Exe/File.h"
#include "Engine/Text/Tests/TextTestPack.h"
#include "Engine/Text/Text.h"
#include "Vq/AgentView/AvChar.h"
#include "Vq/AgentView/AvManager.h"
#include "Vq/Char/CharData.h"
#include "Vq/Download/Download.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

// The store's UI messages as the test context records them (also read by the message tests).
const bool s_chValuesLayouts = ChCliTestUiRegister({
    {CHAR_UI_STAT, "w"},
    {CHAR_UI_TITLE, "w"},
    {CHAR_UI_CONTROLLED_VALUE, "w"},
    {CHAR_UI_FACTION_VALUE_1, "w"},
    {CHAR_UI_FACTION_VALUE_1 + 1, "w"},
    {CHAR_UI_FACTION_VALUE_1 + 2, "w"},
    {CHAR_UI_FACTION_VALUE_1 + 3, "w"},
    {CHAR_UI_VISIBILITY, "ww"},
    {CHAR_UI_EFFECT_VALUES, "ww"},
    {CHAR_UI_KEYED_VALUE, "ww"},
    {CHAR_UI_MAP_POINT, "wwww"},
    {CHAR_UI_TEXT_ENTRY, "tw"},
    {CHAR_UI_TEXT_ENTRIES_CLEAR, ""},
    {CHAR_UI_DIALOGUE_SPEECH, "tw"},
    {CHAR_UI_DIALOGUE_TEXT, "wttww"},
    {CHAR_UI_DIALOGUE_WHISPER, "tttw"},
    {CHAR_UI_DIALOGUE_PLAYER, "wtw"},
    {CHAR_UI_DIALOGUE_NOTICE, "wwww"}, // the head every notice starts with
});

namespace {

std::vector<std::pair<uint32_t, std::u16string>> g_chValuesChat;
std::vector<std::u16string> g_chValuesIgnored;
std::vector<std::pair<uint32_t, uint32_t>> g_chValuesDownloads; // {file id, flags}
std::vector<std::vector<uint32_t>> g_chValuesTails;             // the notices' words after the head

// The words after the head of the dialogue notices of kinds 7 (choice), 10 (choices), 12 and 13 (extra).
int32_t ChValuesNoticeTail(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId != CHAR_UI_DIALOGUE_NOTICE) return FrameCallBaseProc(hdr, msg, result);
    const auto* head = (const CharUiDialogueHead*)msg;
    if (head->kind == 10) {
        const auto* r = (const CharUiDialogueChoices*)msg;
        std::vector<uint32_t> words = {r->count};
        for (unsigned i = 0; i < r->count; ++i)
            words.insert(words.end(), {r->choices[i].value, r->choices[i].flag});
        g_chValuesTails.push_back(words);
    } else if (head->kind == 12 || head->kind == 13) {
        const auto* r = (const CharUiDialogueWords*)msg;
        g_chValuesTails.push_back({r->words[0], r->words[1], r->words[2]});
    } else if (head->kind == 8) {
        const auto* r = (const CharUiDialogueList*)msg;
        std::vector<uint32_t> words = {r->count};
        words.insert(words.end(), r->values, r->values + r->count);
        g_chValuesTails.push_back(words);
    } else if (head->kind == 9) {
        const auto* r = (const CharUiDialogueFloat*)msg;
        std::vector<uint32_t> words = {(uint32_t)(r->value * 2), r->count};
        words.insert(words.end(), r->values, r->values + r->count);
        g_chValuesTails.push_back(words);
    } else if (head->kind == 7) {
        const auto* r = (const CharUiDialogueChoice*)msg;
        std::vector<uint32_t> words = {(uint32_t)r->scale, r->count, r->first};
        words.insert(words.end(), r->values, r->values + r->count);
        g_chValuesTails.push_back(words);
    }
    return 0;
}

class ChCliValuesTest : public ChCliTestObject {
protected:
    void SetUp() override {
        ChCliTestObject::SetUp();
        g_chValuesChat.clear();
        g_chValuesIgnored.clear();
        g_charCliModuleHooks.commDisplayCodedText = [](uint32_t channel, const wchar* coded) {
            g_chValuesChat.push_back({channel, coded});
        };
        g_chValuesDownloads.clear();
        g_charCliDownloadQueue = [](uint32_t count, const uint32_t* ids, uint32_t flags) {
            for (uint32_t i = 0; i < count; ++i) g_chValuesDownloads.push_back({ids[i], flags});
        };
        g_charCliModuleHooks.friendIsIgnored = [](const wchar* name) -> uint32_t {
            for (const std::u16string& ignored : g_chValuesIgnored)
                if (ignored == name) return 1;
            return 0;
        };
    }
    void TearDown() override {
        g_charCliDownloadQueue = DownloadQueueFiles;
        ChCliTestObject::TearDown();
    }
    static std::vector<std::vector<uint32_t>> Words(unsigned id) {
        std::vector<std::vector<uint32_t>> words;
        for (const ChCliTestMsg& msg : Messages(id)) words.push_back(msg.words);
        return words;
    }
    static unsigned EffectCount(uint32_t agent) {
        unsigned count = 0;
        const IAgentView::CChar* view = AvManagerFindChar(agent);
        for (auto* e = view->m_effectQueue.Head(); e; e = view->m_effectQueue.Next(e)) ++count;
        return count;
    }
    // The display text of coded strings through the fixture's English game texts, decoded in the default
    // context as the windows' text service does; the test's own archive and context are current again after.
    // The text pack lives until after TearDown, which closes the test's archive before the pack's end stops
    // the file pool.
    std::vector<std::u16string> Shown(const std::vector<std::u16string>& coded) {
        constexpr unsigned perFile = 4096;
        std::vector<std::u16string> shown(coded.size(), u"<not decoded>");
        PropContext* const context = PropContextGet();
        PropContextSet(nullptr);
        if (!m_pack) {
            m_pack.emplace(perFile, 0);
            const uint32_t last = PackEnglishGameTexts().rbegin()->first;
            for (unsigned file = 0; file <= last / perFile; ++file)
                m_pack->AddFile(LANGUAGE_ENGLISH, PackEnglishGameTextFile(file, perFile));
            m_pack->Register();
        }
        ArchiveSetDefault(m_pack->Archive());
        struct Sink {
            static void Collect(void* param, const wchar* text) { *(std::u16string*)param = text; }
        };
        for (size_t i = 0; i < coded.size(); ++i) TextDecode(coded[i].c_str(), Sink::Collect, &shown[i]);
        m_pack->PumpAll();
        ArchiveSetDefault(ScratchArchive());
        PropContextSet(context);
        return shown;
    }
    // A player with a name and the gender field of its appearance word.
    static void AddPlayer(uint32_t player, const wchar* name, uint32_t gender) {
        const uint32_t data[CHAR_DATA_WORDS] = {0, 0, 0, CharDataAppearancePack(6, gender), 0, 0, 0, 0};
        CharCliPlayerSet(player, 0, data, name);
    }

    std::optional<CTextTestPack> m_pack;
};

} // namespace

// The HUD's experience bar, the salvage dialog's title read and the display-name page ask before any map was
// entered, outside the module's contexts.
TEST(ChCliValuesWithoutState, StatsReadZero) {
    ASSERT_EQ(CharCliGetContext(), nullptr);
    EXPECT_EQ(CharCliGetStat(1), 0u);
    EXPECT_EQ(CharCliTitleGetValue(0), 0u);
    EXPECT_EQ(CharCliGetSelf(), nullptr);
    EXPECT_FALSE(CharCliHasPartyMode());
}

TEST_F(ChCliValuesTest, StatDeltasAreShownOnceAfterTheActionsQueuedBeforeThem) {
    Controlled();
    AvCharQueueAction(AGENT, 0, 0, 0); // an attack begins: it holds what is deferred behind it
    const unsigned effects = EffectCount(AGENT);
    CharCliStatAdd(1, 3);
    CharCliStatAdd(1, 4);
    CharCliStatAdd(3, (uint32_t)-2); // a negative delta shows no number
    CharCliStatAdd(7, 5);            // stat 7 has no number
    EXPECT_EQ(EffectCount(AGENT), effects + 2);
    EXPECT_TRUE(Messages(CHAR_UI_STAT).empty());
    EXPECT_EQ(CharCliGetStat(1), 0u);

    AvManagerFindChar(AGENT)->Flush();
    EXPECT_EQ(Words(CHAR_UI_STAT), (std::vector<std::vector<uint32_t>>{{1}, {3}, {7}}));
    EXPECT_EQ(CharCliGetStat(1), 7u);
    EXPECT_EQ(CharCliGetStat(3), (uint32_t)-2);
    EXPECT_TRUE(g_chValuesChat.empty());

    // Nothing queued: the flush runs at once.
    ClearMessages();
    CharCliStatAdd(1, 1);
    EXPECT_EQ(Words(CHAR_UI_STAT), (std::vector<std::vector<uint32_t>>{{1}}));
}

TEST_F(ChCliValuesTest, Stat9ShowsAChatLineColouredByItsValue) {
    const std::pair<uint32_t, uint32_t> cases[] = {{10, 5}, {11, 10}, {15, 10}, {16, 15}};
    uint32_t shown = 0;
    std::vector<std::u16string> lines;
    for (const auto& [value, colour] : cases) {
        SCOPED_TRACE(value);
        g_chValuesChat.clear();
        CharCliStatAdd(9, value - shown);
        shown = value;
        ASSERT_EQ(g_chValuesChat.size(), 1u);
        EXPECT_EQ(g_chValuesChat[0].first, 10u);
        EXPECT_EQ(g_chValuesChat[0].second, std::u16string(TextFormat(84410, 1u, value, 2u, colour)));
        lines.push_back(g_chValuesChat[0].second);
    }
    EXPECT_EQ(Shown(lines), (std::vector<std::u16string>{u"Now 10 (colour 5)", u"Now 11 (colour 10)",
                                                         u"Now 15 (colour 10)", u"Now 16 (colour 15)"}));
}

TEST_F(ChCliValuesTest, TheFullStatSetAnnouncesOnlyAChangedShownValue) {
    uint32_t values[CHAR_STATS] = {};
    CharCliStatSetAll(values); // all zero
    values[2] = 40;
    CharCliStatSetAll(values); // the first nonzero value
    CharCliStatSetAll(values); // unchanged
    EXPECT_TRUE(Messages(CHAR_UI_STAT).empty());
    EXPECT_EQ(CharCliGetStat(2), 40u);
    values[2] = 41;
    values[4] = 1;
    CharCliStatSetAll(values);
    EXPECT_EQ(Words(CHAR_UI_STAT), (std::vector<std::vector<uint32_t>>{{2}}));
    // A delta after the set starts from the server's value.
    CharCliStatAdd(2, 1);
    EXPECT_EQ(CharCliGetStat(2), 42u);
}

TEST_F(ChCliValuesTest, FactionPointsVisibilityAndSingleValues) {
    struct FactionCase {
        uint32_t stat1, stat3, expected;
    };
    for (const FactionCase& c :
         {FactionCase{5, 5, 4}, FactionCase{5, 4, 0}, FactionCase{5, 6, 1}, FactionCase{1, 0xFFFFFFFF, 1}}) {
        uint32_t values[CHAR_STATS] = {};
        values[1] = c.stat1;
        values[3] = c.stat3;
        CharCliStatSetAll(values);
        EXPECT_EQ(CharCliCompareFactionPoints(), c.expected) << c.stat1 << " " << c.stat3;
    }
    CharCliSetFactionValue3(77);
    EXPECT_EQ(CharCliGetFactionValue3(), 77u);
    EXPECT_EQ(Words(CHAR_UI_FACTION_VALUE_1 + 2), (std::vector<std::vector<uint32_t>>{{77}}));

    CharCliSetVisibility(0x0F, 0xFF);
    CharCliSetVisibility(0x30, 0x03); // bits 0 and 1 cleared, 4 and 5 set, 2 and 3 kept
    EXPECT_EQ(CharCliGetEquipDisplayFlags(), 0x3Cu);
    EXPECT_EQ(Words(CHAR_UI_VISIBILITY), (std::vector<std::vector<uint32_t>>{{0xFF, 0x0F}, {0x03, 0x3C}}));
    EXPECT_EQ(CharCliTestVisibility(1), 0u);
    EXPECT_EQ(CharCliTestVisibility(5), 1u);

    CharCliSetEffectValues(3, 4);
    EXPECT_EQ(CharCliGetEffectValueA(), 3u);
    EXPECT_EQ(CharCliGetEffectValueB(), 4u);
    CharCliSetMapPoint({1.5f, -2}, 3);
    EXPECT_EQ(CharCliGetMapPoint().x, 1.5f);
    EXPECT_EQ(CharCliGetMapPoint().plane, 3u);
    // The party mode follows the value of 112, on and off again.
    EXPECT_FALSE(CharCliHasPartyMode());
    CharCliSetControlledValue(1);
    EXPECT_TRUE(CharCliHasPartyMode());
    CharCliSetControlledValue(0);
    EXPECT_FALSE(CharCliHasPartyMode());
    EXPECT_EQ(Words(CHAR_UI_CONTROLLED_VALUE), (std::vector<std::vector<uint32_t>>{{1}, {0}}));
    CharCliReset();
    EXPECT_EQ(CharCliGetEquipDisplayFlags(), 0u);
    EXPECT_EQ(CharCliGetEffectValueA(), 0u);
}

TEST_F(ChCliValuesTest, TitlesTakeProgressOnlyWithASecondText) {
    const uint32_t words[CHAR_TITLE_WORDS] = {1, 0, 3, 4, 5, 6, 7, 8, 9};
    CharCliTitleSet(2, words, u"Name", u"Second");
    CharCliTitleSet(5, words, u"Other", nullptr);
    CharCliTitleSet(6, words, u"Empty", u""); // an empty second text, as the wire brings it, is none
    EXPECT_EQ(Words(CHAR_UI_TITLE), (std::vector<std::vector<uint32_t>>{{2}, {5}, {6}}));
    unsigned iterator = 0;
    EXPECT_EQ(CharCliEnumTitles(&iterator), 0xFFFFFFFFu); // no progress yet

    ClearMessages();
    CharCliTitleSetValue(2, 30);
    CharCliTitleSetValue(5, 30); // no second text: ignored
    CharCliTitleSetValue(6, 30); // an empty one: ignored
    CharCliTitleSetValue(9, 30); // no title: ignored
    EXPECT_EQ(Words(CHAR_UI_TITLE), (std::vector<std::vector<uint32_t>>{{2}}));
    EXPECT_EQ(CharCliTitleGetValue(2), 30u);
    EXPECT_EQ(CharCliTitleGetValue(5), 0u);
    EXPECT_EQ(CharCliTitleGetValue(6), 0u);
    EXPECT_EQ(CharCliTitleGetValue(400), 0u);
    EXPECT_EQ(std::u16string(CharCliTitleGetName(2)), u"Name");
    EXPECT_EQ(std::u16string(CharCliTitleGetText2(2)), u"Second");
    iterator = 0;
    EXPECT_EQ(CharCliEnumTitles(&iterator), 2u);
    EXPECT_EQ(CharCliEnumTitles(&iterator), 0xFFFFFFFFu);

    // Ids that would grow the tables without bound are refused.
    CharCliTitleSet(CHAR_TITLE_LIMIT, words, u"N", u"T");
    CharCliTitleTierSet(CHAR_TITLE_LIMIT, 0, 0, u"N");
    EXPECT_EQ(ChCliTestErrorCount("CharCliTitleSet"), 1u);
    EXPECT_EQ(ChCliTestErrorCount("CharCliTitleTierSet"), 1u);
    EXPECT_EQ(m_context->titleTiers.Count(), 0u);
}

TEST_F(ChCliValuesTest, TierValuesWithAndWithoutADecimalPlace) {
    EXPECT_EQ(std::u16string(CharCliFormatTierValue(1, 25)),
              std::u16string(TextFormat(33145, 1u, 2u, 2u, 5u)));
    EXPECT_EQ(std::u16string(CharCliFormatTierValue(0, 25)), std::u16string(TextFormat(4, 1u, 25u)));
    const std::u16string name = TextFormat(502);
    CharCliTitleTierSet(3, 1, 25, name.c_str());
    EXPECT_EQ(CharCliTitleTierGet(3)->value, 25u);
    EXPECT_EQ(std::u16string(CharCliTitleTierGetName(3, 0, false)), name);
    const std::u16string value = CharCliFormatTierValue(1, 25);
    EXPECT_EQ(std::u16string(CharCliTitleTierGetName(3, 1, true)),
              std::u16string(TextConcatFormat(TextGet(10), 33146, 10u, name.c_str(), 11u, value.c_str())));
    // The tiers stay across a reset.
    CharCliReset();
    EXPECT_EQ(CharCliTitleTierGet(3)->flags, 1u);
    // What the title window shows: tier value 25 with flag bit 0 as 2 and 5 in one text, without it as 25,
    // and the tier's name with its value behind either gender marker.
    EXPECT_EQ(
        Shown({CharCliFormatTierValue(1, 25), CharCliFormatTierValue(0, 25), CharCliFormatTierValue(1, 7),
               CharCliTitleTierGetName(3, 1, true), CharCliTitleTierGetName(3, 0, true)}),
        (std::vector<std::u16string>{u"2.5", u"25", u"0.7", u"Champion (2.5)", u"Champion (2.5)"}));
}

TEST_F(ChCliValuesTest, TierLookUpAnswersOnlyForTiersTheServerDescribed) {
    uint32_t flags = 7, rank = 7;
    EXPECT_FALSE(CharCliTitleTierFind(0, &flags, &rank)) << "no tier yet";
    CharCliTitleTierSet(3, 1, 25, u"N");
    EXPECT_FALSE(CharCliTitleTierFind(4, &flags, &rank)) << "past the last tier";
    EXPECT_EQ(flags, 7u);
    EXPECT_EQ(rank, 7u);
    ASSERT_TRUE(CharCliTitleTierFind(3, &flags, &rank));
    EXPECT_EQ(flags, 1u);
    EXPECT_EQ(rank, 25u);
}

TEST_F(ChCliValuesTest, TheLevelTableIsTheSkillPriceByCountAndTable) {
    const struct {
        uint32_t index, flag, price;
    } cases[] = {{0, 0, 50}, {0, 1, 25}, {20, 0, 1000}, {25, 1, 500}, {25, 7, 500}, {0xFFFFFFFF, 0, 1000}};
    for (const auto& c : cases)
        EXPECT_EQ(CharCliGetLevelTable(c.index, c.flag), c.price) << c.index << " " << c.flag;
}

TEST_F(ChCliValuesTest, TextEntriesAndKeyedValues) {
    CharCliTextEntryAdd(u"One", 1);
    CharCliTextEntryAdd(nullptr, 2);
    unsigned iterator = 0;
    const wchar* text = nullptr;
    uint32_t value = 0;
    ASSERT_EQ(CharCliEnumTextEntries(&iterator, &text, &value), 1u);
    EXPECT_EQ(std::u16string(text), u"One");
    ASSERT_EQ(CharCliEnumTextEntries(&iterator, &text, &value), 1u);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(value, 2u);
    EXPECT_EQ(CharCliEnumTextEntries(&iterator, &text, &value), 0u);
    EXPECT_EQ(value, 0u);
    CharCliTextEntriesClear();
    iterator = 0;
    EXPECT_EQ(CharCliEnumTextEntries(&iterator, &text, &value), 0u);
    EXPECT_EQ(Messages(CHAR_UI_TEXT_ENTRY).size(), 2u);
    EXPECT_EQ(Messages(CHAR_UI_TEXT_ENTRIES_CLEAR).size(), 1u);

    // A key set again takes the new value in place: one pair per key, however often it comes.
    EXPECT_EQ(CharCliGetKeyedValue(10), 0u);
    for (uint32_t v = 1; v <= 100; ++v) CharCliKeyedValueSet(10, v);
    CharCliKeyedValueSet(11, 7);
    EXPECT_EQ(CharCliGetKeyedValue(10), 100u);
    EXPECT_EQ(CharCliGetKeyedValue(11), 7u);
    EXPECT_EQ(Words(CHAR_UI_KEYED_VALUE).back(), (std::vector<uint32_t>{11, 7}));
    CharCliKeyedValueRemove(10);
    EXPECT_EQ(CharCliGetKeyedValue(10), 0u);
    EXPECT_EQ(CharCliGetKeyedValue(11), 7u);
}

TEST_F(ChCliValuesTest, DialogueNoticesCarryThePartnerAndTheNewFlagOnce) {
    CharCliDialogueOpen(40);
    EXPECT_EQ(CharCliDialogueGetPartner(), 40u);
    CharCliDialogueValue(1, 9);
    CharCliDialoguePair(2, 5, 6);
    CharCliDialogueChoices(3, 1, std::vector<uint32_t>{1}.data()); // only kind 10 is shown
    CharCliDialogueExtra(14, 1, 2, 3);                             // only kinds 12 and 13
    const uint32_t choices[] = {0x80000005, 6};
    CharCliDialogueChoices(10, 2, choices);
    EXPECT_EQ(Words(CHAR_UI_DIALOGUE_NOTICE),
              (std::vector<std::vector<uint32_t>>{{1, 40, 9, 1}, {2, 40, 0, 0}, {10, 40, 0, 0}}));

    // The records after the head, read as the windows read them.
    g_chValuesTails.clear();
    const uint32_t frame = FrameCreate(0, 0, 0, ChValuesNoticeTail, 0, nullptr);
    FrameSubscribeMsg(frame, CHAR_UI_DIALOGUE_NOTICE);
    CharCliDialogueChoices(10, 2, choices);
    CharCliDialogueExtra(12, 300, 1, 2);
    CharCliDialogueExtra(13, 300, 1, 2);
    const uint32_t rest[] = {8, 9};
    CharCliDialogueChoice(7, u"Pick", 5, 2, rest);
    CharCliDialogueList(8, 77, 2, rest);
    CharCliDialogueFloat(9, 1.5f, 2, rest);
    FrameDestroy(frame);
    EXPECT_EQ(g_chValuesTails,
              (std::vector<std::vector<uint32_t>>{
                  {2, 5, 1, 6, 0}, {300, 1, 2}, {300, 1, 0}, {1, 2, 5, 8, 9}, {2, 8, 9}, {3, 2, 8, 9}}));
}

TEST_F(ChCliValuesTest, DialogueTextsHideIgnoredPlayersAndNameTheSpeaker) {
    AddPlayer(4, u"Ann", 0);
    AddPlayer(6, u"Eve", 1);
    AddPlayer(8, u"Bad", 0);
    g_chValuesIgnored = {u"Bad"};
    const std::u16string coded = TextFormat(100, 13u, 4u); // a text naming player 4
    const std::u16string named = TextFormat(100, 10u, CharCliPlayerGetName(4));

    CharCliDialogueSpeech(4, 3, coded.c_str());
    CharCliDialogueSpeech(6, 3, coded.c_str());
    CharCliDialogueSpeech(8, 3, coded.c_str()); // ignored
    CharCliDialogueSpeech(4, 3, nullptr);       // no text: passed on without one
    m_context->controlledPlayerId = 6;
    CharCliDialogueSpeech(0, 3, coded.c_str());     // the player's own words: its gender
    CharCliDialoguePlayerText(8, 2, coded.c_str()); // ignored
    CharCliDialoguePlayerText(6, 2, coded.c_str());
    CharCliDialogueWhisper(1, u"Bad", u"TG", coded.c_str()); // ignored
    CharCliDialogueWhisper(1, u"Eve", u"TG", coded.c_str());
    CharCliDialogueText(8, 4, u"Dt", coded.c_str()); // a non-player's text: no ignore list

    const std::vector<ChCliTestMsg> speech = Messages(CHAR_UI_DIALOGUE_SPEECH);
    ASSERT_EQ(speech.size(), 4u);
    EXPECT_EQ(speech[3].text, std::u16string(TextConcatId(named.c_str(), 11)));
    EXPECT_EQ(speech[0].text, std::u16string(TextConcatId(named.c_str(), 10)));
    EXPECT_EQ(speech[1].text, std::u16string(TextConcatId(named.c_str(), 11)));
    EXPECT_EQ(speech[2].text, u"");
    EXPECT_EQ(speech[2].words, (std::vector<uint32_t>{3}));
    const std::vector<ChCliTestMsg> player = Messages(CHAR_UI_DIALOGUE_PLAYER);
    ASSERT_EQ(player.size(), 1u);
    EXPECT_EQ(player[0].words, (std::vector<uint32_t>{6, 2}));
    EXPECT_EQ(player[0].text, named);
    const std::vector<ChCliTestMsg> whisper = Messages(CHAR_UI_DIALOGUE_WHISPER);
    ASSERT_EQ(whisper.size(), 1u);
    EXPECT_EQ(whisper[0].texts, (std::vector<std::u16string>{u"Eve", named, u"TG"}));
    ASSERT_EQ(Messages(CHAR_UI_DIALOGUE_TEXT).size(), 1u);
    EXPECT_EQ(Messages(CHAR_UI_DIALOGUE_TEXT)[0].words, (std::vector<uint32_t>{8, 4, 0}));
    // What the dialogue window shows: player 4's name put in, the speaker's gender marker not shown.
    EXPECT_EQ(Shown({speech[0].text, speech[1].text, speech[3].text}),
              (std::vector<std::u16string>{u"Ann waves.", u"Ann waves.", u"Ann waves."}));
}

TEST_F(ChCliValuesTest, AWantedFileIsQueuedOnceUntilAReset) {
    CharCliDownloadRequest(0x1234);
    CharCliDownloadRequest(0x99);
    CharCliDownloadRequest(0x1234);
    const uint32_t flags = DOWNLOAD_FLAG_HIGH_PRIORITY | DOWNLOAD_FLAG_NO_DEPENDENCIES;
    EXPECT_EQ(g_chValuesDownloads,
              (std::vector<std::pair<uint32_t, uint32_t>>{{0x1234, flags}, {0x99, flags}}));
    CharCliReset();
    CharCliDownloadRequest(0x1234);
    EXPECT_EQ(g_chValuesDownloads.size(), 3u);
}

TEST_F(ChCliValuesTest, SoundsThatEndedLeaveTheListAndBadFilesAreRefused) {
    // Without a sound device a request never plays: each new one finds the earlier ended.
    CharCliPlaySound({1, 2}, 0, 4);
    EXPECT_EQ(CharCliSoundCount(), 1u);
    CharCliPlaySound({1, 2}, 0, 5);
    CharCliPlaySound({1, 2}, 0, 6);
    EXPECT_EQ(CharCliSoundCount(), 1u);
    EXPECT_TRUE(g_chCliTestErrors.empty());
    const uint32_t before = CharCliSoundCount();
    CharCliPlaySound({1, 2}, 0, 0);
    CharCliPlaySound({1, 2}, 0, FILE_ID_MAX + 1);
    EXPECT_EQ(ChCliTestErrorCount("CharCliPlaySound"), 2u);
    EXPECT_EQ(CharCliSoundCount(), before);
    CharCliReset();
    EXPECT_EQ(CharCliSoundCount(), 0u);
}

TEST_F(ChCliValuesTest, TheControlledCharacterActedRecentlyFor2500Ms) {
    EXPECT_EQ(CharCliControlledRecentlyActed(), 0u); // no controlled character
    EXPECT_EQ(CharCliControlledTestFlag(), 0u);
    ChCliBase* self = Controlled();
    self->m_flags |= CHAR_OBJ_HELD;
    EXPECT_EQ(CharCliControlledTestFlag(), 1u);
    self->m_flags &= ~CHAR_OBJ_HELD;
    EXPECT_EQ(CharCliControlledRecentlyActed(), 0u); // it has not moved yet
    AdvanceSync(100);
    self->Stop();
    EXPECT_EQ(CharCliControlledRecentlyActed(), 1u);
    AdvanceSync(2499);
    EXPECT_EQ(CharCliControlledRecentlyActed(), 1u);
    AdvanceSync(1);
    EXPECT_EQ(CharCliControlledRecentlyActed(), 0u);
}

// Why: the game view's camera asks for the controlled character's facing outside a map too, where no property
// context holds the module's state.
TEST(ChCliValuesNoStateTest, TheControlledCharacterQueriesAnswerNoneWithoutTheModulesState) {
    ASSERT_EQ(CharCliGetContext(), nullptr);
    EXPECT_EQ(CharCliControlledGetDirection().x, 0.0f);
    EXPECT_EQ(CharCliControlledGetDirection().y, 0.0f);
    EXPECT_EQ(CharCliControlledRecentlyActed(), 0u);
    EXPECT_EQ(CharCliControlledTestFlag(), 0u);
    EXPECT_EQ(CharCliControlledGetBundle(), 0u);
    EXPECT_EQ(CharCliControlledSetDirection({1, 0}), 0u);
}
