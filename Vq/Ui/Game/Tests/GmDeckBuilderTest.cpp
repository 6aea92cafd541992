// GmDeckBuilderTest.cpp: the deck builder's skills pane over a scripted character, account and mission and
// a recording skill list: what it lists for the character, a hero and a sealed deck, the no-skills text and
// the notice, the selections remembered per user, the broadcasts that change the list, and server data it
// refuses.
#include "Vq/Ui/Game/GmDeckBuilder.h"

#include "Base/Rtl/BitArray.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Text/Text.h"
#include "Vq/Char/CharMsgUi.h"
#include "Vq/Char/Cli/ChCliMorale.h"
#include "Vq/Char/Cli/ChCliSkill.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Game/Controls/GmCtlSkList.h"
#include "Vq/Ui/Game/GmDeckBuilderLocal.h"
#include "Vq/Ui/Game/Tests/GmSkTestWorld.h"
#include "Vq/UiMsg/UiMsg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

// Skill ids run from 1 to 11 in row order. Zero is no skill here: it reads as an empty bar slot or
// no selection, and the sealed-deck test deals one to see it left out. The expected lists rely on
// this order, because the unlocks of a hero are listed by ascending id.
enum : uint32_t {
    DK_COMMON = 1,   // profession 0
    DK_PRIMARY,      // profession 3
    DK_SECONDARY,    // profession 5
    DK_OTHER,        // profession 7
    DK_SEC_ELITE,    // profession 5, elite
    DK_TITLED,       // profession 3, a title skill
    DK_BARRED,       // profession 3, flag 0x2000000
    DK_RELATED_FROM, // profession 3, related DK_RELATED_TO
    DK_RELATED_TO,   // profession 3
    DK_RELATED_KEEP, // profession 3, related DK_RELATED_TO, uses it itself
    DK_PRIM_ELITE,   // profession 3, elite
};
constexpr uint32_t DK_PLAYER = GMSK_PLAYER, DK_HERO = GMSK_HERO, DK_HERO2 = 20, DK_STRANGER = GMSK_OTHER;

// The skill list as the pane drives it.
struct DkList {
    std::vector<uint32_t> entries;
    // A selected value of 0 means nothing is selected. prefType starts at 99, which marks a list
    // that has not yet been told its preference type.
    uint32_t selected = 0, agent = 0, prefType = 99;
    std::u16string header;
};
// Keyed by frame id, with the record created on first use. The map outlives the frames, so a
// record can still be read after its pane is destroyed, and SetUp has to clear it between tests.
std::map<uint32_t, DkList>& DkLists() {
    static std::map<uint32_t, DkList> lists;
    return lists;
}
// Installed as the skill list's frame procedure through skillListProc. Depending on the message,
// msg is either the value itself (a skill, an agent, a preference type) or a pointer to data, so
// each case casts it its own way.
int32_t DkListProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    DkList& list = DkLists()[hdr->frameId];
    switch (hdr->msgId) {
    case GM_CTL_SKILL_LIST_MSG_CLEAR:
        // Clearing also drops the selection, so after a refill the pane has to send SELECT again
        // to bring a remembered skill back.
        list.entries.clear(), list.selected = 0;
        return 0;
    case GM_CTL_SKILL_LIST_MSG_ADD:
        // Duplicates are kept, because the pane sends one ADD for each copy the character holds.
        list.entries.push_back(((const SkillListEntryData*)msg)->skillId);
        return 0;
    case GM_CTL_SKILL_LIST_MSG_REMOVE:
        // Searches from the end and erases one match only: removing 2 from {2, 2, 4} leaves {2,
        // 4}. Testing i before the decrement keeps the unsigned index from wrapping on an empty
        // list.
        for (size_t i = list.entries.size(); i-- > 0;)
            if (list.entries[i] == msg) {
                list.entries.erase(list.entries.begin() + (long)i);
                break;
            }
        return 0;
    case GM_CTL_SKILL_LIST_MSG_IS_EMPTY:
        *(uint32_t*)result = list.entries.empty();
        return 0;
    case GM_CTL_SKILL_LIST_MSG_GET_SELECTION:
        *(SkillListSelection*)result = {list.selected, 0};
        return 0;
    case GM_CTL_SKILL_LIST_MSG_SELECT:
        // Only a skill that is listed can become selected. For any other id the earlier selection
        // stays as it was.
        for (uint32_t skill : list.entries)
            if (skill == msg) list.selected = skill;
        return 0;
    case GM_CTL_SKILL_LIST_MSG_SET_AGENT:
        list.agent = (uint32_t)msg;
        return 0;
    case GM_CTL_SKILL_LIST_MSG_SET_PREF_TYPE:
        list.prefType = (uint32_t)msg;
        return 0;
    case GM_CTL_SKILL_LIST_MSG_SET_HEADER:
        list.header = (const wchar*)msg;
        return 0;
    default:
        // Everything the recorder does not handle goes to the base procedure, so the list still
        // behaves as an ordinary frame.
        return FrameCallBaseProc(hdr, msg, result);
    }
}

// The game state as the scripted calls report it. The defaults describe a plain outpost: no
// mission flags, no sealed deck, empty bars and an account whose unlocks have arrived.
struct DkWorld {
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> professions;
    std::map<uint32_t, std::vector<uint32_t>> heroOwn; // a hero agent: its own skills
    std::vector<uint32_t> heroOrder;                   // agents in hero-list order
    // For this agent heroSkills succeeds but reports found as false, a hero whose record is
    // absent. An agent that is merely not in heroOwn makes the call itself return false.
    uint32_t heroWithoutRecord = 0;
    std::vector<std::pair<uint32_t, uint32_t>> inventory; // skill, copies
    TBitArray characterUnlocked, accountUnlocked;
    // When false, accountUnlocked returns null rather than an empty set, which the pane has to
    // tell apart.
    bool accountSent = true;
    uint32_t playerFlags = 0;
    // Keyed by agent and slot. A pair that is not present reads as 0, an empty slot.
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> bar;
    uint32_t mapKind = 0, chapter5 = 0, missionFlags = 0, missionType = 0;
    bool sealedMission = false;
    // The deal returned whatever the seed, count and weights are; dealtWith keeps the arguments of
    // the latest call so that tests can check them separately.
    std::vector<uint32_t> dealt;
    GmDeckSealed dealtWith = {};
    std::map<uint32_t, uint32_t> flags, values;
    std::vector<uint32_t> chat;
    // Slot 0 belongs to the player and slots 1 to 7 to the heroes with index 0 to 6.
    uint32_t slots[8] = {};
    std::vector<std::u16string> errors;
};
// The lambdas in DkCalls capture nothing and reach the current test's world through this pointer.
// It is null outside a test, hence the check in DkLog.
DkWorld* s_dk;

GmDeckCalls DkCalls() {
    // Starting from the default calls means that any call not replaced below keeps its normal
    // behaviour.
    GmDeckCalls c = GmDeckDefaultCalls();
    c.skillListProc = DkListProc;
    c.controlledAgent = [] { return DK_PLAYER; };
    // Text ids 4000 and up stand for agent names, so a test can build the expected header from the
    // agent id alone.
    c.agentName = [](uint32_t agent) { return TextGet(4000 + agent); };
    c.professions = [](uint32_t agent, uint32_t* primary, uint32_t* secondary) {
        *primary = s_dk->professions[agent].first, *secondary = s_dk->professions[agent].second;
    };
    // Three outcomes: true with found set and the skills filled in, true with found cleared when
    // the record is absent, and false when the agent is no hero.
    c.heroSkills = [](uint32_t agent, bool* found, std::vector<uint32_t>* skills) {
        // The comma expression clears found and then returns true. This check comes before the
        // heroOwn lookup, so it wins even for an agent listed there.
        if (agent == s_dk->heroWithoutRecord) return *found = false, true;
        const auto it = s_dk->heroOwn.find(agent);
        if (it == s_dk->heroOwn.end()) return false;
        *found = true, *skills = it->second;
        return true;
    };
    // Position in the hero list, or -1 for an agent not in it. The pane's selection slot is
    // derived from this index.
    c.heroIndex = [](uint32_t agent) {
        for (size_t i = 0; i < s_dk->heroOrder.size(); ++i)
            if (s_dk->heroOrder[i] == agent) return (int)i;
        return -1;
    };
    // The iterator is a plain index that starts at 0 and moves on only after an entry has been
    // handed out; false ends the walk and leaves the outputs untouched.
    c.inventoryNext = [](unsigned* iterator, uint32_t* skill, uint32_t* copies) {
        if (*iterator >= s_dk->inventory.size()) return false;
        *skill = s_dk->inventory[*iterator].first, *copies = s_dk->inventory[*iterator].second;
        ++*iterator;
        return true;
    };
    c.characterUnlocked = []() -> const TBitArray* { return &s_dk->characterUnlocked; };
    c.accountUnlocked = []() -> const TBitArray* {
        return s_dk->accountSent ? &s_dk->accountUnlocked : nullptr;
    };
    c.playerFlags = [] { return s_dk->playerFlags; };
    c.barSkill = [](uint32_t agent, uint32_t slot) {
        const auto it = s_dk->bar.find({agent, slot});
        return it == s_dk->bar.end() ? 0u : it->second;
    };
    c.mapKind = [] { return s_dk->mapKind; };
    c.chapter5 = [] { return s_dk->chapter5; };
    c.missionFlags = [] { return s_dk->missionFlags; };
    c.missionType = [] { return s_dk->missionType; };
    c.sealedMission = [] { return s_dk->sealedMission; };
    c.sealedDeal = [](uint32_t seed, uint32_t count, const uint32_t* weights, std::vector<uint32_t>* out) {
        // The call is not told the scope, so the last field is recorded as 0. Scope is applied by
        // the collecting code after the deal, which is why the tests judge it from the listed
        // skills.
        s_dk->dealtWith = {seed, count, {weights[0], weights[1], weights[2], weights[3], weights[4]}, 0};
        *out = s_dk->dealt;
    };
    c.prefFlag = [](uint32_t pref) { return s_dk->flags[pref]; };
    c.prefSetFlag = [](uint32_t pref, uint32_t value) {
        // The value is stored before the broadcast, so a frame that reads the preference while
        // handling the message already sees the new one.
        s_dk->flags[pref] = value;
        const PrefMsg message = {pref, value};
        FrameBroadcastMsg(PREF_MSG_FLAG, (uintptr_t)&message, nullptr);
    };
    c.prefValue = [](uint32_t pref) { return s_dk->values[pref]; };
    // Only the message type is kept; the text is not examined.
    c.chatCoded = [](uint32_t type, const wchar*) { s_dk->chat.push_back(type); };
    // The slots live in the world and not in the pane, so selections survive a change of agent and
    // the pane's destruction.
    c.selectionSlots = []() -> uint32_t* { return s_dk->slots; };
    return c;
}

// Collects only Error lines that begin with GmDeckSkills, so errors logged by other modules do not
// upset the counts. The rfind from position 0 is a prefix test.
unsigned DkLog(unsigned severity, const wchar* text) {
    if (severity == LOG_ERROR && s_dk && std::u16string(text).rfind(u"GmDeckSkills", 0) == 0)
        s_dk->errors.push_back(text);
    return 0;
}

TBitArray DkBits(std::initializer_list<uint32_t> bits) {
    TBitArray out;
    for (uint32_t bit : bits) out.SetBit(bit);
    return out;
}

// Tests either call Collect, which runs the collecting function without any frame, or open a Pane
// and watch its recording list. Both read m_world through the scripted calls, so a test changes
// the world first and then triggers a fill by setting the agent or broadcasting.
class GmDeckBuilderTest : public GmSkFrameTest {
protected:
    static void TearDownTestSuite() { TearDownSuite(); }
    // The skill table is set up once for the whole suite, so tests must not depend on changing it.
    static void SetUpTestSuite() {
        auto row = [](unsigned id, uint8_t profession, uint32_t flags = 0) {
            ConstSkillData r = SkTestRow(id, 4, flags);
            r.profession = profession;
            return r;
        };
        ConstSkillData titled = row(DK_TITLED, 3);
        titled.title = 2;
        // Both skills name the same related skill and differ only in the use-related flag, which
        // is what decides whether a PvP mission swaps them.
        ConstSkillData from = row(DK_RELATED_FROM, 3), keep = row(DK_RELATED_KEEP, 3, SKILLFLAG_USE_RELATED);
        from.relatedSkill = keep.relatedSkill = DK_RELATED_TO;
        ASSERT_NO_FATAL_FAILURE(
            SetUpSuite("GmDeckBuilderTest",
                       {row(DK_COMMON, 0), row(DK_PRIMARY, 3), row(DK_SECONDARY, 5), row(DK_OTHER, 7),
                        row(DK_SEC_ELITE, 5, SKILLFLAG_ELITE), titled, row(DK_BARRED, 3, 0x2000000), from,
                        row(DK_RELATED_TO, 3), keep, row(DK_PRIM_ELITE, 3, SKILLFLAG_ELITE)}));
    }
    // The world is reset and s_dk set before the calls are installed, since any call may read
    // them. m_calls is a member because its address is handed over and must stay valid until
    // TearDown withdraws it.
    void SetUp() override {
        GmSkFrameTest::SetUp();
        m_world = DkWorld{};
        s_dk = &m_world;
        m_world.professions[DK_PLAYER] = {3, 5};
        m_world.professions[DK_HERO] = {3, 5};
        m_world.professions[DK_HERO2] = {3, 0};
        // The static records carry over from the previous test and would be picked up again if a
        // frame id were reused.
        DkLists().clear();
        m_calls = DkCalls();
        GmDeckSetCallsForTest(&m_calls);
        LogAddHandler(DkLog);
    }
    void TearDown() override {
        // Panes go first, while the calls and the world still stand, because a pane writes its
        // selection into the slots as it is destroyed. The validity check skips panes that a test
        // destroyed itself.
        InContext([this] {
            for (uint32_t frame : m_frames)
                if (FrameIsValid(frame)) FrameDestroy(frame);
        });
        LogRemoveHandler(DkLog);
        GmSkFrameTest::TearDown();
        GmDeckSetCallsForTest(nullptr);
        // Cleared last, since the scripted calls dereference it.
        s_dk = nullptr;
    }
    // The default settings are all zero, which means no sealed deck, so the character's inventory
    // is used.
    std::vector<uint32_t> Collect(uint32_t agent, GmDeckSealed sealed = {}) {
        std::vector<uint32_t> skills;
        InContext([&] { GmDeckSkillsCollect(agent, sealed, &skills); });
        return skills;
    }
    uint32_t Pane(uint32_t agent) {
        uint32_t pane = 0;
        InContext([&] {
            // The child code grows with the number of panes made, so several panes can stand side
            // by side in one test.
            pane = FrameCreate(0, 0x300, 40 + (uint32_t)m_frames.size(), GmDeckSkillsProc, 0, nullptr);
            FrameSetRect(pane, {0, 0}, {400, 500});
            FrameSendMsg(pane, GM_DECK_SKILLS_MSG_SET_AGENT, agent, nullptr);
        });
        m_frames.push_back(pane);
        return pane;
    }
    void SetAgent(uint32_t pane, uint32_t agent) {
        InContext([&] { FrameSendMsg(pane, GM_DECK_SKILLS_MSG_SET_AGENT, agent, nullptr); });
    }
    // The reference stays valid when further panes are opened, because std::map does not move its
    // values on insertion.
    DkList& ListOf(uint32_t pane) { return DkLists()[FrameGetChild(pane, GM_DECK_SKILLS_CHILD_LIST)]; }
    uint32_t Child(uint32_t pane, uint32_t code) {
        uint32_t child = 0;
        InContext([&] { child = FrameGetChild(pane, code); });
        return child;
    }
    bool Visible(uint32_t frame) {
        unsigned visible = 0;
        InContext([&] { visible = FrameIsVisible(frame); });
        return visible != 0;
    }
    // The words are passed as the raw message record, so they must follow its field order. An
    // empty vector sends a null pointer.
    void Broadcast(unsigned msgId, std::vector<uint32_t> words) {
        InContext([&] { FrameBroadcastMsg(msgId, words.empty() ? 0 : (uintptr_t)words.data(), nullptr); });
    }
    uint32_t DragAllowed(uint32_t pane) {
        // 99 is neither answer, so a notification that the pane leaves unanswered shows up as a
        // failure.
        uint32_t allowed = 99;
        InContext([&] {
            // Sent in the list's name, the way the list asks its pane whether a skill may be
            // dragged out.
            FrameNotify(FrameGetChild(pane, GM_DECK_SKILLS_CHILD_LIST), GM_CTL_SKILL_LIST_NOTIFY_DRAG_ALLOW,
                        0, (uintptr_t)&allowed);
        });
        return allowed;
    }

    DkWorld m_world;
    GmDeckCalls m_calls;
    std::vector<uint32_t> m_frames;
};

} // namespace

TEST_F(GmDeckBuilderTest, TheCharacterListsItsInventoryByCopyAndProfessionAndMapsRelatedSkillsInPvpMissions) {
    using V = std::vector<uint32_t>;
    struct Case {
        const char* what;
        uint32_t secondary, missionFlags, missionType;
        std::vector<std::pair<uint32_t, uint32_t>> inventory;
        V listed;
    };
    const Case cases[] = {
        {"two copies, two entries; another profession's skill left out",
         5,
         0,
         0,
         {{DK_COMMON, 1}, {DK_PRIMARY, 2}, {DK_SECONDARY, 1}, {DK_OTHER, 1}},
         {DK_COMMON, DK_PRIMARY, DK_PRIMARY, DK_SECONDARY}},
        {"no secondary: nothing left out",
         0,
         0,
         0,
         {{DK_OTHER, 1}, {DK_SECONDARY, 1}},
         {DK_OTHER, DK_SECONDARY}},
        {"outside PvP missions a skill stands for itself",
         5,
         0,
         0,
         {{DK_RELATED_FROM, 1}, {DK_RELATED_KEEP, 1}},
         {DK_RELATED_FROM, DK_RELATED_KEEP}},
        {"mission flag 0x40000: the related skill, unless the skill uses it itself",
         5,
         0x40000,
         0,
         {{DK_RELATED_FROM, 1}, {DK_RELATED_KEEP, 1}},
         {DK_RELATED_TO, DK_RELATED_KEEP}},
        {"mission type 4 as well", 5, 0, 4, {{DK_RELATED_FROM, 1}}, {DK_RELATED_TO}},
    };
    for (const Case& c : cases) {
        // The primary profession stays 3. With secondary 5 a profession 7 skill is dropped, while
        // with secondary 0 the same skill is kept.
        m_world.professions[DK_PLAYER] = {3, c.secondary};
        m_world.missionFlags = c.missionFlags, m_world.missionType = c.missionType;
        m_world.inventory = c.inventory;
        EXPECT_EQ(Collect(DK_PLAYER), c.listed) << c.what;
    }
    // Agent 0 lists nothing although the inventory still holds the last case's skill.
    EXPECT_EQ(Collect(0), V{});
    EXPECT_TRUE(m_world.errors.empty());
}

TEST_F(GmDeckBuilderTest, AHeroListsItsOwnSkillsFirstAndEachUnlockedOneOnce) {
    using V = std::vector<uint32_t>;
    m_world.heroOwn[DK_HERO] = {DK_PRIMARY, DK_RELATED_TO};
    // Of these eight unlocks four are dropped: DK_PRIMARY is already an own skill, DK_OTHER has
    // profession 7, DK_TITLED has a title and DK_BARRED carries the barring flag.
    m_world.accountUnlocked = DkBits({DK_COMMON, DK_PRIMARY, DK_SECONDARY, DK_OTHER, DK_TITLED, DK_BARRED,
                                      DK_RELATED_FROM, DK_PRIM_ELITE});
    m_world.characterUnlocked = DkBits({DK_OTHER, DK_SECONDARY});
    // Own skills, then the account's unlocks of its professions without a title or barring flag.
    EXPECT_EQ(Collect(DK_HERO),
              (V{DK_PRIMARY, DK_RELATED_TO, DK_COMMON, DK_SECONDARY, DK_RELATED_FROM, DK_PRIM_ELITE}));
    // Where related skills are listed, the unlock that stands for an own skill is not listed again.
    m_world.missionFlags = 0x40000;
    // DK_RELATED_FROM now resolves to DK_RELATED_TO, which the hero already owns, so it drops out
    // and the list shrinks from six to five.
    EXPECT_EQ(Collect(DK_HERO), (V{DK_PRIMARY, DK_RELATED_TO, DK_COMMON, DK_SECONDARY, DK_PRIM_ELITE}));
    m_world.missionFlags = 0;
    // The player's flag bit 1 picks the character's own unlocked set.
    m_world.playerFlags = 0x2;
    // The character's set holds only DK_OTHER and DK_SECONDARY, and the first is again refused for
    // its profession.
    EXPECT_EQ(Collect(DK_HERO), (V{DK_PRIMARY, DK_RELATED_TO, DK_SECONDARY}));
    EXPECT_TRUE(m_world.errors.empty());

    // Server data the list cannot use: logged, and what can be listed is.
    const struct {
        const char* what;
        uint32_t agent;
        V listed;
    } refused[] = {
        {"a hero without its record", DK_HERO2, {}},
        {"an agent that is no hero", DK_STRANGER, {}},
        {"no unlocked set yet: the own skills alone", DK_HERO, {DK_PRIMARY, DK_RELATED_TO}},
    };
    // Player flags go back to 0 so that the account set is asked for, which now answers null.
    m_world.playerFlags = 0, m_world.accountSent = false, m_world.heroWithoutRecord = DK_HERO2;
    for (const auto& c : refused) {
        m_world.errors.clear();
        EXPECT_EQ(Collect(c.agent), c.listed) << c.what;
        // Exactly one line for each refusal; the errors are cleared per case so the counts do not
        // add up.
        EXPECT_EQ(m_world.errors.size(), 1u) << c.what;
    }
}

TEST_F(GmDeckBuilderTest, ASealedDeckListsTheDealtSkillsByScopeAndChapter5ListsTheBar) {
    using V = std::vector<uint32_t>;
    // The 0 in the deal is never listed, which accounts for the 1 subtracted from the expected
    // size below.
    const V dealt = {DK_COMMON, 0, DK_PRIMARY, DK_SECONDARY, DK_OTHER, DK_SEC_ELITE, DK_PRIM_ELITE};
    struct Case {
        const char* what;
        uint32_t scope;
        size_t padding; // common skills added to the deal, to pass 1,000
        V listed;
    };
    // The last two cases sit on either side of the limit: seven skills plus 993 or 994 common ones
    // make 1,000 or 1,001.
    const Case cases[] = {
        {"scope 0: no other profession, no elite of the secondary",
         0,
         0,
         {DK_COMMON, DK_PRIMARY, DK_SECONDARY, DK_PRIM_ELITE}},
        {"a nonzero scope: every dealt skill",
         1,
         0,
         {DK_COMMON, DK_PRIMARY, DK_SECONDARY, DK_OTHER, DK_SEC_ELITE, DK_PRIM_ELITE}},
        {"1,000 dealt: still every skill", 1, 1000 - dealt.size(), {}},
        {"1,001 dealt: as for scope 0", 1, 1001 - dealt.size(), {}},
    };
    // Three copies in the inventory would show up in the counts below if the sealed deck were
    // mixed with it instead of replacing it.
    m_world.inventory = {{DK_OTHER, 3}};
    for (const Case& c : cases) {
        m_world.dealt = dealt;
        m_world.dealt.insert(m_world.dealt.end(), c.padding, DK_COMMON);
        const V got = Collect(DK_PLAYER, {77, 20, {1, 2, 3, 4, 5}, c.scope});
        if (!c.padding) {
            EXPECT_EQ(got, c.listed) << c.what;
        } else {
            const bool all = m_world.dealt.size() <= 1000;
            EXPECT_EQ(std::count(got.begin(), got.end(), DK_OTHER), all ? 1 : 0) << c.what;
            // At 1,000 dealt only the 0 is missing, giving 999. At 1,001 DK_OTHER and DK_SEC_ELITE
            // go too, giving 998.
            EXPECT_EQ(got.size(), m_world.dealt.size() - 1 - (all ? 0 : 2)) << c.what;
        }
    }
    EXPECT_EQ(m_world.dealtWith.seed, 77u);
    EXPECT_EQ(m_world.dealtWith.count, 20u);
    EXPECT_EQ(m_world.dealtWith.weights[4], 5u);
    // A hero never gets the sealed deck.
    m_world.heroOwn[DK_HERO] = {DK_OTHER};
    // With no unlocks the hero's own skill is all that can be listed, so anything from the deal
    // would stand out.
    m_world.accountUnlocked = {};
    EXPECT_EQ(Collect(DK_HERO, {77, 20, {}, 0}), V{DK_OTHER});

    // Chapter-5 missions: the bar's skills from slot 7 down, for any agent.
    m_world.chapter5 = 1;
    // Slot 6 is read before slot 0, so DK_OTHER comes first.
    m_world.bar[{DK_HERO, 0}] = DK_PRIMARY, m_world.bar[{DK_HERO, 6}] = DK_OTHER;
    EXPECT_EQ(Collect(DK_HERO), (V{DK_OTHER, DK_PRIMARY}));
    // A bar skill outside the skill table is left out with an Error line.
    m_world.bar[{DK_HERO, 3}] = SKILLS + 4;
    EXPECT_EQ(Collect(DK_HERO), (V{DK_OTHER, DK_PRIMARY}));
    EXPECT_EQ(m_world.errors.size(), 1u);
}

TEST_F(GmDeckBuilderTest, ThePaneShowsTheNoSkillsTextForAnEmptyListAndFollowsTheInventory) {
    // A pane without an agent has an empty list, and its header uses text 3 in place of an agent's
    // name.
    const uint32_t pane = Pane(0);
    DkList& list = ListOf(pane);
    EXPECT_EQ(list.prefType, SKILL_LIST_PREF_TYPE_DECK);
    EXPECT_TRUE(list.entries.empty());
    // The no-skills text is created and removed as the list changes, so its existence is tested
    // rather than its visibility.
    EXPECT_NE(Child(pane, GM_DECK_SKILLS_CHILD_EMPTY), 0u);
    std::u16string header;
    InContext([&] { header = TextFormat(44160, TEXT_PARAM_SEGMENT1, TextGet(3)); });
    EXPECT_EQ(list.header, header);

    m_world.inventory = {{DK_PRIMARY, 1}};
    SetAgent(pane, DK_PLAYER);
    EXPECT_EQ(list.entries, std::vector<uint32_t>{DK_PRIMARY});
    EXPECT_EQ(list.agent, DK_PLAYER);
    EXPECT_EQ(Child(pane, GM_DECK_SKILLS_CHILD_EMPTY), 0u);
    InContext([&] { header = TextFormat(44160, TEXT_PARAM_SEGMENT1, TextGet(4000 + DK_PLAYER)); });
    EXPECT_EQ(list.header, header);

    // The inventory's broadcasts: a new skill is added, a lost one removed; the no-skills text follows.
    Broadcast(CHAR_UI_SKILL_KNOWN, {DK_COMMON, 0, 0xFFFFFFFF});
    EXPECT_EQ(list.entries, (std::vector<uint32_t>{DK_PRIMARY, DK_COMMON}));
    Broadcast(CHAR_UI_SKILL_COPY_LOST, {DK_PRIMARY, 0, 0});
    Broadcast(CHAR_UI_SKILL_COPY_LOST, {DK_COMMON, 0, 0});
    EXPECT_TRUE(list.entries.empty());
    EXPECT_NE(Child(pane, GM_DECK_SKILLS_CHILD_EMPTY), 0u);
    // A reset fills the list again from the inventory.
    m_world.inventory = {{DK_SECONDARY, 2}};
    Broadcast(CHAR_UI_SKILL_KNOWN_BITS, {});
    EXPECT_EQ(list.entries, (std::vector<uint32_t>{DK_SECONDARY, DK_SECONDARY}));
    // A sealed deck the character module stored deals it: seed from the message, 20 skills, weights 1. A
    // record whose first word is not the stored seed (a tournament stage, which shares the id) changes
    // nothing.
    m_world.dealt = {DK_COMMON};
    m_world.values[PREF_VALUE_SEALED_SEED] = 99;
    Broadcast(CHAR_UI_TEMPLATE_MODE, {98, 3});
    EXPECT_EQ(list.entries, (std::vector<uint32_t>{DK_SECONDARY, DK_SECONDARY}));
    Broadcast(CHAR_UI_TEMPLATE_MODE, {99});
    EXPECT_EQ(list.entries, std::vector<uint32_t>{DK_COMMON});
    EXPECT_EQ(m_world.dealtWith.seed, 99u);
    EXPECT_EQ(m_world.dealtWith.count, 20u);
    EXPECT_EQ(m_world.dealtWith.weights[0], 1u);
    // Settings that are all zero end the sealed deck, and the list returns to the inventory.
    const GmDeckSealed settings = {0, 0, {}, 0};
    InContext([&] {
        FrameBroadcastMsg(GM_CTL_SKILL_LIST_UI_MSG_SEALED_SETTINGS, (uintptr_t)&settings, nullptr);
    });
    EXPECT_EQ(list.entries, (std::vector<uint32_t>{DK_SECONDARY, DK_SECONDARY}));
    // A skill id outside the table from the server changes nothing.
    Broadcast(CHAR_UI_SKILL_KNOWN, {SKILLS, 0, 0xFFFFFFFF});
    EXPECT_EQ(list.entries.size(), 2u);
    EXPECT_EQ(m_world.errors.size(), 1u);
}

TEST_F(GmDeckBuilderTest, EachUserGetsItsSelectionBackAndOnlyTheFirstSevenHeroesHaveASlot) {
    m_world.inventory = {{DK_COMMON, 1}, {DK_PRIMARY, 1}};
    // DK_HERO has index 6 and so uses slot 7, the last one. DK_HERO2 has index 7 and would need a
    // slot 8, which the array does not have.
    m_world.heroOrder = {30, 31, 32, 33, 34, 35, DK_HERO, DK_HERO2};
    // Both heroes own the same skills, so a selection leaking from one to the other would be
    // accepted by the list and noticed.
    m_world.heroOwn[DK_HERO] = {DK_SECONDARY, DK_OTHER};
    m_world.heroOwn[DK_HERO2] = {DK_SECONDARY, DK_OTHER};
    const uint32_t pane = Pane(DK_PLAYER);
    DkList& list = ListOf(pane);
    list.selected = DK_PRIMARY;
    SetAgent(pane, DK_HERO);
    // The old user's selection has to be saved before the list is refilled, since clearing the
    // list loses it.
    EXPECT_EQ(m_world.slots[0], (uint32_t)DK_PRIMARY);
    EXPECT_EQ(list.selected, 0u);
    list.selected = DK_OTHER;
    SetAgent(pane, DK_HERO2);
    EXPECT_EQ(m_world.slots[7], (uint32_t)DK_OTHER);
    list.selected = DK_SECONDARY; // the eighth hero keeps nothing
    SetAgent(pane, DK_HERO);
    EXPECT_EQ(list.selected, (uint32_t)DK_OTHER);
    SetAgent(pane, DK_HERO2);
    EXPECT_EQ(list.selected, 0u);
    SetAgent(pane, DK_PLAYER);
    EXPECT_EQ(list.selected, (uint32_t)DK_PRIMARY);
    // The pane going away keeps the current user's selection.
    list.selected = DK_COMMON;
    // The list record outlives the frame, and TearDown skips this pane because it is no longer
    // valid.
    InContext([&] { FrameDestroy(pane); });
    EXPECT_EQ(m_world.slots[0], (uint32_t)DK_COMMON);
}

TEST_F(GmDeckBuilderTest, OutsideOutpostsTheNoticeShowsAndNoSkillLeavesTheListAndTheToggleSwitchesViews) {
    m_world.inventory = {{DK_PRIMARY, 1}};
    // Edit mode is on from the start, so the first row of views below needs no click.
    m_world.flags[GM_DECK_PREF_FLAG_EDIT] = 1;
    const uint32_t outpost = Pane(DK_PLAYER);
    EXPECT_EQ(Child(outpost, GM_DECK_SKILLS_CHILD_NOTICE), 0u);
    EXPECT_EQ(DragAllowed(outpost), 1u);

    // Set before the second pane is opened, so that pane meets the new map kind from its creation.
    m_world.mapKind = 1;
    const uint32_t explorable = Pane(DK_PLAYER);
    const uint32_t notice = Child(explorable, GM_DECK_SKILLS_CHILD_NOTICE);
    ASSERT_NE(notice, 0u);
    EXPECT_EQ(DragAllowed(explorable), 0u);
    std::u16string text;
    InContext([&] {
        TArray<wchar> coded;
        CtlTextGetCodedText(notice, &coded);
        text = coded.Ptr();
    });
    std::u16string expected;
    InContext([&] { expected = TextGet(43669); });
    EXPECT_EQ(text, expected);

    // Edit mode: the list, the bar and the notice; the summary otherwise. The toggle flips the preference.
    const uint32_t list = Child(explorable, GM_DECK_SKILLS_CHILD_LIST),
                   bar = Child(explorable, GM_DECK_SKILLS_CHILD_BAR);
    const uint32_t summary = Child(explorable, GM_DECK_SKILLS_CHILD_SUMMARY);
    // Goes from edit to summary and back, so both directions of the toggle are covered. The four
    // children exist throughout; only their visibility changes.
    const struct {
        uint32_t edit;
        bool list, bar, notice, summary;
    } views[] = {{1, true, true, true, false}, {0, false, false, false, true}, {1, true, true, true, false}};
    for (const auto& v : views) {
        if (m_world.flags[GM_DECK_PREF_FLAG_EDIT] != v.edit)
            InContext([&] { CtlBtnClick(FrameGetChild(explorable, GM_DECK_SKILLS_CHILD_TOGGLE)); });
        EXPECT_EQ(m_world.flags[GM_DECK_PREF_FLAG_EDIT], v.edit);
        EXPECT_EQ(Visible(list), v.list) << v.edit;
        EXPECT_EQ(Visible(bar), v.bar) << v.edit;
        EXPECT_EQ(Visible(notice), v.notice) << v.edit;
        EXPECT_EQ(Visible(summary), v.summary) << v.edit;
    }

    // The notice and the no-skills text wear the tooltip look; the notice fades while the mouse is over the bar.
    EXPECT_TRUE(FrameHasClass(notice, UiCtlTipProc));
    // An empty inventory makes the next pane create its no-skills text.
    m_world.inventory.clear();
    const uint32_t empty = Child(Pane(DK_PLAYER), GM_DECK_SKILLS_CHILD_EMPTY);
    ASSERT_NE(empty, 0u);
    EXPECT_TRUE(FrameHasClass(empty, UiCtlTipProc));
    const struct {
        uint32_t focus, previous;
        float opacity;
    } moves[] = {{bar, 0, 0.2f}, {list, bar, 1.0f}};
    for (const auto& m : moves) {
        const FrameMsgMouseFocus focus = {m.focus, m.previous};
        InContext([&] { FrameMsgBroadcast(FRAME_MSG_MOUSE_FOCUS, (uintptr_t)&focus, nullptr); });
        // Ten passes of 100 ms give the fade a full second to reach its end value.
        for (int i = 0; i < 10; ++i) RunPass(100);
        EXPECT_NEAR(FrameGetOpacity(notice), m.opacity, 1e-4) << m.focus;
    }
}

TEST_F(GmDeckBuilderTest, TheSummaryShowsEachBarSlotAndASealedMissionTellsTheChat) {
    m_world.bar[{DK_PLAYER, 1}] = DK_PRIMARY;
    m_world.sealedMission = true;
    // Here the deck comes from the stored preferences when the pane is given its agent, so the
    // count is 30 and not the 20 used for a broadcast deck.
    m_world.values[PREF_VALUE_SEALED_SEED] = 5, m_world.values[PREF_VALUE_SEALED_COUNT] = 30;
    m_world.dealt = {DK_COMMON};
    const uint32_t pane = Pane(DK_PLAYER);
    EXPECT_EQ(m_world.chat, std::vector<uint32_t>{10});
    EXPECT_EQ(m_world.dealtWith.count, 30u);
    // The inventory is empty, so this skill can only come from the deal.
    EXPECT_EQ(ListOf(pane).entries, std::vector<uint32_t>{DK_COMMON});
    const uint32_t summary = Child(pane, GM_DECK_SKILLS_CHILD_SUMMARY);
    auto rowText = [&](uint32_t slot) {
        std::u16string text;
        InContext([&] {
            TArray<wchar> coded;
            FrameSendMsg(FrameGetChild(summary, GM_DECK_SUMMARY_CHILD_TEXT + slot),
                         CTLTEXTML_MSG_GET_CODED_TEXT, 0, &coded);
            text = coded.Ptr();
        });
        return text;
    };
    // Builds the expected line for an empty slot from the same three pieces: an opening colour
    // tag, text 58888 and the closing tag.
    std::u16string empty;
    InContext([&] {
        TArray<wchar> line;
        TextAppendFormat(&line, 8, TEXT_PARAM_STR1, u"<c=#B0B0B0>");
        TextAppendCoded(&line, TextGet(58888));
        TextAppendFormat(&line, 8, TEXT_PARAM_STR1, u"</c>");
        empty = line.Ptr();
    });
    // Slot 0 has no bar entry and shows the placeholder line. Slot 1 holds DK_PRIMARY, so its text
    // must differ and carry the label colour.
    EXPECT_EQ(rowText(0), empty);
    EXPECT_NE(rowText(1), empty);
    EXPECT_NE(rowText(1).find(std::u16string(u"<c=@Label>")), std::u16string::npos);
}
