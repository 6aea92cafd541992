// VnFactionTest.cpp: the faction donation page over a scripted guild and character: the status text by
// standing, the donate button against the points and the typed name, the request and its outcomes.
#include "Vq/Ui/Game/Vendor/VnFaction.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Vq/Ui/Game/Vendor/Tests/VnUnlockTestWorld.h"
#include "Vq/Ui/Game/Vendor/VnFrame.h"
#include "Vq/Ui/Game/Vendor/VnGuildLocal.h"

namespace {

// Runs the donation page on a scripted guild, whose state the guild calls read through Current()
// because their lambdas capture nothing. SetUp installs the calls but creates no page: a test
// first adjusts the world and then calls Open, so the page is built from that state. Typing,
// clicking and broadcasts then drive it, and accepted donations collect in sent. The choice of
// status text is also tested alone, as a function of plain values.
struct VnFactionWorld {
    uint32_t guild = 4, allegiance = 4, allianceFaction = 0, alliancePoints = 7000;
    const wchar* leader = u"Lions";
    std::vector<uint32_t> sent;
    bool refuse = false;
    static VnFactionWorld*& Current() {
        static VnFactionWorld* s_world;
        return s_world;
    }
};

class VnFactionTest : public VnUnlockTest {
protected:
    void SetUp() override {
        VnUnlockTest::SetUp();
        VnFactionWorld::Current() = &m_faction;
        // Starting from the default table leaves the calls that are not replaced below in working
        // order.
        m_guildCalls = VnGuildDefaultCalls();
        m_guildCalls.ownGuild = [] { return VnFactionWorld::Current()->guild; };
        m_guildCalls.allegiance = [] { return VnFactionWorld::Current()->allegiance; };
        m_guildCalls.allianceFaction = [](uint32_t* faction, uint32_t* points) {
            *faction = VnFactionWorld::Current()->allianceFaction;
            *points = VnFactionWorld::Current()->alliancePoints;
        };
        m_guildCalls.allianceLeaderName = [] { return VnFactionWorld::Current()->leader; };
        m_guildCalls.sendFaction = [](uint32_t faction) {
            // A refusal returns before recording, so sent holds only the donations that were
            // accepted for sending.
            if (VnFactionWorld::Current()->refuse) return false;
            VnFactionWorld::Current()->sent.push_back(faction);
            return true;
        };
        VnGuildSetCallsForTest(&m_guildCalls);
        // The bracketed part is not in the name the player has to type, which is just Rook, nor in
        // the one the status shows.
        m_unlockCalls.playingName = [] { return (const wchar*)u"Rook [Ally]"; };
        m_unlock.stats[1] = 5000;
    }
    // The guild lambdas dereference Current(), so it becomes null only after the base teardown has
    // run and the calls are detached.
    void TearDown() override {
        VnUnlockTest::TearDown();
        VnGuildSetCallsForTest(nullptr);
        VnFactionWorld::Current() = nullptr;
    }
    void Open(uint32_t faction = 0) {
        const VnServiceRecord record = {
            CHAR_TRANSACTION_GUILD_ADJUST_FACTION, {0, 0, 0}, faction, 0, nullptr};
        InContext([&] {
            m_page = FrameCreate(m_parent, 0, 10, VnServicePageProc(CHAR_TRANSACTION_GUILD_ADJUST_FACTION),
                                 (uintptr_t)&record, nullptr);
            FrameSetRect(m_page, {0, 0}, {600, 500});
        });
    }
    uint32_t Child(uint32_t code) { return FrameGetChild(m_page, code); }
    // The text is set before the change notification, so a handler that reads the edit finds the
    // new name.
    void Type(const wchar* name) {
        const uint32_t edit = FrameGetChild(Child(VN_FACTION_CHILD_PROMPT), VN_FACTION_PROMPT_CHILD_EDIT);
        InContext([&] {
            CtlEditSetText(edit, name);
            FrameNotify(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
        });
    }
    bool Shown(uint32_t code) { return FrameIsShown(Child(code)) != 0; }
    // Two conditions hold the button back in different ways: too few points hide it, while a wrong
    // name or a pending request leaves it shown but disabled.
    bool Donatable() {
        return Shown(VN_FACTION_CHILD_DONATE) && FrameIsEnabled(Child(VN_FACTION_CHILD_DONATE));
    }
    void Click() {
        InContext([&] { CtlBtnClick(Child(VN_FACTION_CHILD_DONATE)); });
    }
    // The stat is changed before the broadcast, so a page that reads it on the message gets the
    // new value.
    void Points(uint32_t points) {
        m_unlock.stats[1] = points;
        Broadcast(UI_MSG_CHAR_066, {1});
    }

    VnFactionWorld m_faction;
    VnGuildCalls m_guildCalls = {};
    uint32_t m_page = 0;
};

} // namespace

// The order of the checks matters: the character's side comes first, then guild membership, then
// the alliance's faction, and the points last. The early rows carry 9000 points, so a check made
// too late would show as a text about points.
TEST(VnFactionStatus, TextByStanding) {
    struct Case {
        uint32_t faction, allegiance;
        bool inGuild;
        uint32_t allianceFaction, points, want;
    } cases[] = {
        {0, 1, false, 1, 9000, 1013}, {1, 0, true, 1, 9000, 31191},  // the other side, before anything else
        {0, 4, false, 0, 9000, 1017}, {1, 1, false, 1, 9000, 31195}, // no guild
        {0, 0, true, 1, 9000, 1015},  {1, 4, true, 4, 9000, 31193},  // the alliance is of the other faction
        {0, 4, true, 0, 5000, 1011},  {1, 4, true, 1, 5000, 31190},  {0, 4, true, 0, 4999, 1016},
        {0, 4, true, 0, 2500, 1016},  {1, 4, true, 1, 2500, 31194},  {0, 4, true, 0, 2499, 1014},
        {1, 4, true, 1, 0, 31192},
    };
    // The points have two thresholds, both inclusive. For faction 0, 5000 gives 1011, 4999 and
    // 2500 give 1016, and 2499 gives 1014; faction 1 uses 31190, 31194 and 31192 for the same
    // ranges.
    for (const Case& c : cases)
        EXPECT_EQ(VnFactionStatusText(c.faction, c.allegiance, c.inGuild, c.allianceFaction, c.points),
                  c.want)
            << "faction " << c.faction << " allegiance " << c.allegiance << " guild " << c.inGuild
            << " alliance " << c.allianceFaction << " points " << c.points;
}

TEST_F(VnFactionTest, BelowFiveThousandPointsNoDonateButton) {
    m_unlock.stats[1] = 4999;
    Open();
    EXPECT_FALSE(Shown(VN_FACTION_CHILD_DONATE));
    EXPECT_FALSE(Shown(VN_FACTION_CHILD_PROMPT));
    EXPECT_TRUE(Shown(VN_FACTION_CHILD_TITLE)) << "eligible all the same";
    // The status names the standing with the names quoted for the markup.
    EXPECT_EQ(MarkupOf(Child(VN_FACTION_CHILD_STATUS)), Coded([] {
                  return std::u16string(TextFormat(1016, TEXT_PARAM_NUM1, 7000u, TEXT_PARAM_NUM1 + 1, 4999u,
                                                   TEXT_PARAM_NUM1 + 2, 5000u, TEXT_PARAM_STR1,
                                                   u"<quote=4>Rook", TEXT_PARAM_STR1 + 1, u"<quote=5>Lions"));
              }));
    // The open page must react to the change, without being created again.
    Points(5000);
    EXPECT_TRUE(Shown(VN_FACTION_CHILD_DONATE));
    EXPECT_FALSE(Donatable()) << "the name is not typed yet";
}

TEST_F(VnFactionTest, TheTypedNameGatesTheDonation) {
    Open();
    // The match is exact: a prefix, a different name of equal length and a longer name all fail. A
    // wrong name after a right one must disable the button again.
    struct Step {
        const wchar* typed;
        bool want;
    } steps[] = {{u"Roo", false}, {u"Rock", false},  {u"Rook [Ally]", false},
                 {u"Rook", true}, {u"Rookx", false}, {u"rook", true}}; // the name edit capitalises words
    for (const Step& s : steps) {
        Type(s.typed);
        EXPECT_EQ(Donatable(), s.want) << "step " << (&s - steps);
    }
    // Enter with the matching name donates; the page stays open with the prompt.
    InContext([&] {
        FrameNotify(FrameGetChild(Child(VN_FACTION_CHILD_PROMPT), VN_FACTION_PROMPT_CHILD_EDIT),
                    CTL_EDIT_NOTIFY_ENTER, 0, 0);
    });
    ASSERT_EQ(m_faction.sent, std::vector<uint32_t>{0});
    EXPECT_FALSE(Donatable()) << "pending";
    Broadcast(VN_UI_TRANSACTION_DONE, {CHAR_TRANSACTION_GUILD_ADJUST_FACTION});
    EXPECT_EQ(m_closes, 0u);
    EXPECT_TRUE(Shown(VN_FACTION_CHILD_PROMPT));
    // The typed name survives the donation, so the button is enabled again without new typing.
    EXPECT_TRUE(Donatable());
    // A failure explains in a box; the button comes back.
    Click();
    Broadcast(VN_UI_TRANSACTION_FAILED, {CHAR_TRANSACTION_GUILD_ADJUST_FACTION, 3});
    EXPECT_NE(Child(VN_FACTION_CHILD_MESSAGE), 0u);
    EXPECT_TRUE(Donatable());
    // The failed donation counts too: it was sent, and its failure came afterwards by broadcast.
    EXPECT_EQ(m_faction.sent.size(), 2u);
}

TEST_F(VnFactionTest, TheOtherSideSeesNeitherTitleNorDonate) {
    // Faction 0 with allegiance 1 is the other side. The 5000 points would be enough, so the side
    // alone hides the button.
    m_faction.allegiance = 1;
    Open();
    EXPECT_FALSE(Shown(VN_FACTION_CHILD_TITLE));
    EXPECT_FALSE(Shown(VN_FACTION_CHILD_DONATE));
    EXPECT_EQ(MarkupOf(Child(VN_FACTION_CHILD_STATUS)), Coded([] {
                  return std::u16string(TextFormat(1013, TEXT_PARAM_NUM1, 7000u, TEXT_PARAM_NUM1 + 1, 5000u,
                                                   TEXT_PARAM_NUM1 + 2, 5000u, TEXT_PARAM_STR1,
                                                   u"<quote=4>Rook", TEXT_PARAM_STR1 + 1, u"<quote=5>Lions"));
              }));
}

TEST_F(VnFactionTest, ARefusedDonationExplainsAtOnce) {
    m_faction.refuse = true;
    Open();
    Type(u"Rook");
    Click();
    // The send itself failed, so no outcome will be broadcast: the page has to show the box at
    // once and must not stay pending.
    EXPECT_TRUE(m_faction.sent.empty());
    EXPECT_NE(Child(VN_FACTION_CHILD_MESSAGE), 0u);
    EXPECT_TRUE(Donatable());
}
