// GuildFlowTest.cpp: the guild dialog against the game peer over loopback: the peer makes the client's
// character the leader of its guild (280 and the members), the dialog opened by the game view's registry row
// lists them on the roster page; a member invitation goes out as 181 and the peer's 306 {id, 0} ends the
// transaction while its 295 adds the invited character's row to category 1. Drawn headless by GL ES 3, the
// roster page of the peer's guild equals the page drawn over the same members set directly, and differs from
// one whose member of type 3 is offline. With an alliance the peer seeds, the leader's removal of a member
// guild and withdrawal of an invitation end with the guild gone from the client's alliance, and the lead
// handed to an officer makes the character an officer.
#include "Vq/Ui/Game/Tests/GmFlowView.h"

#include "Base/Rtl/Str.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameLocal.h"
#include "Net/Peers/PeerFile.h"
#include "Net/Peers/PeerGuildAnswers.h"
#include "Tools/Pack/Pack.h"
#include "Vq/Guild/Cli/GuildCli.h"
#include "Vq/Guild/Cli/GuildCliMsg.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Mission/Cli/MissionCliMsg.h"
#include "Vq/Ui/Game/GmDialog.h"
#include "Vq/Ui/Game/Guild/GuildContext.h"
#include "Vq/Ui/Game/Guild/GuildDialog.h"
#include "Vq/Ui/Game/Guild/GuildLocal.h"
#include "Vq/Ui/Game/Guild/GuildMember.h"
#include "Vq/Ui/Game/Guild/GuildTransaction.h"

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint8_t GUILD_FLOW_GUID[GUILD_ID_BYTES] = {0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68,
                                                     0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x70};

// The type and name of each row of a member list, category by category in their order.
using GuildFlowRows = std::vector<std::pair<uint32_t, std::u16string>>;

class GuildFlowTest : public GmFlowViewTest {
protected:
    GuildFlowTest() { m_drawn = false; } // the fixtures that draw say so
    void TearDown() override {
        if (m_frames) {
            OnGameThread([this] {
                if (m_dialog && FrameIsValid(m_dialog)) FrameDestroy(m_dialog);
                GuildSetCallsForTest(nullptr);
                GuildContextDestroy();
            });
        }
        GmFlowViewTest::TearDown();
    }
    void FramesGone() override { PeerGuildSetResult(nullptr, 0); }
    // The character in the peer's guild, its leader, beside an online member of type 3.
    void Join(std::vector<PeerGuildAlly> allies = {}) {
        ASSERT_NO_FATAL_FAILURE(Enter());
        // The toolkit over the device (drawn: the GL ES 3 one, with the start-up content a log-in brings).
        StartFrames();
        OnGameThread([] { GuildContextCreate(); });
        // The player in an outpost: the dialog's travel button asks the mission's type.
        ASSERT_NO_FATAL_FAILURE(TellMap(PEER_CHAR_PLAYER, 148, MISSION_MAP_OUTPOST));
        PeerGuildAnswersInstall(m_game);
        PeerGuildSetup setup = {};
        setup.index = 4;
        memcpy(setup.guid, GUILD_FLOW_GUID, sizeof setup.guid);
        setup.name = u"Ember Court";
        setup.tag = u"EC";
        setup.status = 40;
        setup.player = u"Second Hero";
        setup.rank = 5;
        setup.members = {{u"Old Hand", 3, 1}};
        setup.allies = std::move(allies);
        ASSERT_TRUE(PeerGameScriptStart(m_game, PeerGuildSeed(setup), GM_FLOW_START_MS + m_ms));
        ASSERT_TRUE(PumpUntil(
            [&] {
                bool ready = false;
                OnGameThread([&] { ready = GuildCliGetHistoryFlag() != 0; });
                if (!ready) Frame();
                return ready;
            },
            0));
    }
    void Open() {
        OnGameThread([this] {
            const GmDialogRow& row = GmDialogGetRow(GUILD_UI_DIALOG_ROW);
            m_dialog = FrameCreate(0, row.frameStyle, GM_DIALOG_CHILD_FIRST + GUILD_UI_DIALOG_ROW,
                                   row.frameProc, 0, row.name);
            // Drawn, the dialog fills the root, which the picture shows whole.
            MathVec2 size = {500, 600};
            if (m_gl) FrameGetRootSize(&size);
            FrameSetRect(m_dialog, {0, 0}, size);
        });
    }
    static uint32_t FindMembers(uint32_t frame) {
        if (!frame) return 0;
        if (GuildMembersGetList(frame)) return frame;
        for (uint32_t child = FrameGetRelated(frame, FRAME_REL_CHILD_FIRST, 0); child;
             child = FrameGetRelated(frame, FRAME_REL_CHILD_NEXT, child))
            if (const uint32_t found = FindMembers(child)) return found;
        return 0;
    }
    // The roster page's rows as the member list holds them (game thread).
    GuildFlowRows Rows() {
        GuildFlowRows rows;
        OnGameThread([&] {
            const CGuildMemberList* list = GuildMembersGetList(FindMembers(m_dialog));
            if (!list) return;
            for (const GuildMemberCategory& category : list->Categories())
                for (const GuildMemberRow& row : category.rows) rows.push_back({category.type, row.charName});
        });
        return rows;
    }
    uint32_t m_dialog = 0;
};

} // namespace

TEST_F(GuildFlowTest, AnInvitedCharacterJoinsTheRosterWhenThePeerAnswers) {
    ASSERT_NO_FATAL_FAILURE(Join());
    OnGameThread([] {
        EXPECT_EQ(GuildCliGetOwnGuildIndex(), 4u);
        EXPECT_EQ(GuildCliGetOwnRank(), 5u);
    });
    Open();
    EXPECT_EQ(Rows(), (GuildFlowRows{{5, u"Second Hero"}, {3, u"Old Hand"}}));

    // The leader invites a member: 181 {id, name, kind 2} out, the transaction pending until the peer's 306.
    uint32_t id = 0;
    OnGameThread([&] { id = GuildTransactionBegin(10, GuildOperandText(u"New Blood"), u"New Blood"); });
    ASSERT_NE(id, 0u);
    ASSERT_FALSE(Heard(GUILD_CLI_INVITE).empty());
    std::u16string name = u"New Blood";
    name.resize(GUILD_NAME_CHARS, u'\0');
    const uint32_t head[2] = {GUILD_CLI_INVITE, id}, kind = 2;
    const std::string sent = std::string((const char*)head, sizeof head) +
                             std::string((const char*)name.data(), name.size() * 2) +
                             std::string((const char*)&kind, sizeof kind);
    EXPECT_EQ(PeerGameLast(m_game, GUILD_CLI_INVITE), sent);

    ASSERT_TRUE(PumpUntil(
        [&] {
            bool pending = true;
            OnGameThread([&] { pending = GuildTransactionIsPending(id); });
            const bool shown = Rows().size() == 3;
            if (pending || !shown) Frame();
            return !pending && shown;
        },
        0));
    EXPECT_EQ(Rows(), (GuildFlowRows{{5, u"Second Hero"}, {3, u"Old Hand"}, {1, u"New Blood"}}));

    // A refusal ends the next one alike and adds nobody.
    PeerGuildSetResult(m_game, 26);
    OnGameThread([&] { id = GuildTransactionBegin(10, GuildOperandText(u"Late Comer"), u"Late Comer"); });
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(PumpUntil(
        [&] {
            bool pending = true;
            OnGameThread([&] { pending = GuildTransactionIsPending(id); });
            if (pending) Frame();
            return !pending;
        },
        0));
    EXPECT_EQ(Rows().size(), 3u);
}

// The peer's alliance reaches the client as it seeds it; the leader's removal of a member guild (185) and
// withdrawal of a guild's invitation (191 kind 0) each end with the peer's 279 taking the guild out; handing
// the lead to an officer (179) makes the character an officer.
TEST_F(GuildFlowTest, TheLeadersAllianceAndLeadRequestsChangeWhatThePeerTells) {
    PeerGuildAlly crown = {21, {0xA2}, u"Ash Crown", u"AC", 40, 2}, pact = {22, {0xA3}, u"Iron Pact", u"IP", 30, 1};
    ASSERT_NO_FATAL_FAILURE(Join({crown, pact}));
    OnGameThread([] {
        EXPECT_EQ(GuildCliGetAllianceRank(21), 2u);
        EXPECT_EQ(GuildCliGetAllianceRank(22), 1u);
        EXPECT_TRUE(GuildCliIsAllianceLeader());
        EXPECT_EQ(std::u16string(GuildCliGetGuildName(21)), u"Ash Crown");
    });
    Open(); // the dialog keeps the transactions
    const auto done = [&](uint32_t id, const std::function<bool()>& changed) {
        return PumpUntil(
            [&] {
                bool pending = true, now = false;
                OnGameThread([&] {
                    pending = GuildTransactionIsPending(id);
                    now = changed();
                });
                if (pending || !now) Frame();
                return !pending && now;
            },
            0);
    };
    uint32_t id = 0;
    OnGameThread([&] { id = GuildTransactionBegin(12, GuildOperandIndex(21), u"Ash Crown"); });
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(done(id, [] { return GuildCliGetAllianceRank(21) == 0; })) << "removed from the alliance";
    OnGameThread([&] { id = GuildTransactionBegin(17, GuildOperandText(u"Iron Pact"), u"Iron Pact"); });
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(done(id, [] { return GuildCliGetAllianceRank(22) == 0; })) << "its invitation withdrawn";

    // The officer the peer is told to make leader: the character becomes an officer.
    const std::string promote = [] {
        const uint32_t head[2] = {GUILD_CLI_MEMBER_189, 1};
        std::u16string name = u"Old Hand";
        name.resize(GUILD_PLAYER_CHARS, u'\0');
        return std::string((const char*)head, sizeof head) + std::string((const char*)name.data(), name.size() * 2);
    }();
    ASSERT_TRUE(PeerGameScriptStart(m_game, PeerGuildAnswer(promote), GM_FLOW_START_MS + m_ms));
    OnGameThread([&] { id = GuildTransactionBegin(1, GuildOperandText(u"Old Hand"), u"Old Hand"); });
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(done(id, [] { return GuildCliGetOwnRank() == 4; })) << "the lead handed on";
}

namespace {

constexpr unsigned GUILD_FLOW_WIDTH = 320, GUILD_FLOW_HEIGHT = 400;
constexpr uint32_t GUILD_FLOW_BACKGROUND = 0xFF000000;

// The members the test sets directly: name, type, online.
struct GuildFlowMember {
    const char16_t* name;
    uint32_t type, online;
};
std::map<uint32_t, GuildMemberEntry> s_guildFlowMembers; // by slot
const std::u16string s_guildFlowPlayer = u"Second Hero", s_guildFlowName = u"Ember Court",
                     s_guildFlowTag = u"EC";

void GuildFlowSetMembers(std::initializer_list<GuildFlowMember> members) {
    s_guildFlowMembers.clear();
    uint32_t slot = 1;
    for (const GuildFlowMember& m : members) {
        GuildMemberEntry& entry = s_guildFlowMembers[slot];
        StrCopy(entry.name, m.name, GUILD_PLAYER_CHARS);
        StrCopy(entry.charName, m.name, GUILD_PLAYER_CHARS);
        entry.rank = m.type;
        entry.online = m.online;
        entry.slot = slot++;
    }
}

// The guild windows' calls with the own guild, rank and members set by the test; the rest as the module
// holds them.
GuildCalls GuildFlowDirectCalls() {
    GuildCalls c = GuildDefaultCalls();
    c.isReady = [] { return true; };
    c.ownGuildIndex = []() -> uint32_t { return 4; };
    c.ownRank = []() -> uint32_t { return 5; };
    c.memberName = []() -> const wchar* { return s_guildFlowPlayer.c_str(); };
    c.guildName = [](uint32_t index) -> const wchar* {
        return index == 4 ? s_guildFlowName.c_str() : nullptr;
    };
    c.guildTag = [](uint32_t index) -> const wchar* { return index == 4 ? s_guildFlowTag.c_str() : nullptr; };
    c.guildStatus = [](uint32_t index) -> uint32_t { return index == 4 ? 40 : 0; };
    c.nextMember = [](uint32_t* cursor) -> const GuildMemberEntry* {
        auto it = s_guildFlowMembers.lower_bound(*cursor);
        if (it == s_guildFlowMembers.end()) return nullptr;
        *cursor = it->first + 1;
        return &it->second;
    };
    return c;
}

class GuildCaptureFlowTest : public GuildFlowTest {
protected:
    GuildCaptureFlowTest() {
        m_drawn = true;
        m_width = GUILD_FLOW_WIDTH;
        m_height = GUILD_FLOW_HEIGHT;
        m_background = GUILD_FLOW_BACKGROUND;
    }
    // A dialog opened afresh on the roster page and drawn at once, then closed (the game thread).
    GlPicture Draw() {
        Open();
        const GlPicture picture = Render();
        OnGameThread([&] {
            FrameDestroy(m_dialog);
            m_dialog = 0;
        });
        return picture;
    }
};

} // namespace

TEST_F(GuildCaptureFlowTest, TheRosterPageDrawsThePeersGuildAsItsMembersSetDirectly) {
    ASSERT_NO_FATAL_FAILURE(Join());
    Open();
    uint32_t id = 0;
    OnGameThread([&] { id = GuildTransactionBegin(10, GuildOperandText(u"New Blood"), u"New Blood"); });
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(PumpUntil(
        [&] {
            const bool shown = Rows().size() == 3;
            if (!shown) Frame();
            return shown;
        },
        0));
    OnGameThread([&] {
        FrameDestroy(m_dialog);
        m_dialog = 0;
    });
    const GlPicture peerRun = Draw();
    EXPECT_FALSE(peerRun.Covered(GUILD_FLOW_BACKGROUND).Empty());

    // The same guild set directly draws the same; with the member of type 3 offline, not the same.
    const GuildCalls direct = GuildFlowDirectCalls();
    OnGameThread([&] { GuildSetCallsForTest(&direct); });
    GuildFlowSetMembers({{u"Second Hero", 5, 1}, {u"Old Hand", 3, 1}, {u"New Blood", 1, 0}});
    const GlPicture same = Draw();
    GuildFlowSetMembers({{u"Second Hero", 5, 1}, {u"Old Hand", 3, 0}, {u"New Blood", 1, 0}});
    const GlPicture offline = Draw();
    OnGameThread([] { GuildSetCallsForTest(nullptr); });
    ASSERT_EQ(same.width, peerRun.width);
    EXPECT_TRUE(same.rgba == peerRun.rgba);
    EXPECT_FALSE(offline.rgba == peerRun.rgba);
    if (same.rgba != peerRun.rgba || offline.rgba == peerRun.rgba) {
        peerRun.SavePng("GuildCaptureFlow-peer");
        same.SavePng("GuildCaptureFlow-direct");
        offline.SavePng("GuildCaptureFlow-offline");
    }
}
