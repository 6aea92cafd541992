// GuildFlowTest.cpp: the guild dialog against the game peer over loopback: the peer makes the client's
// character the leader of its guild (280 and the members), the dialog opened by the game view's registry row
// lists them on the roster page; a member invitation goes out as 181 and the peer's 306 {id, 0} ends the
// transaction while its 295 adds the invited character's row to category 1.
#include "Vq/Ui/Game/Tests/GmFlowFixture.h"

#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameLocal.h"
#include "Net/Peers/PeerGuildAnswers.h"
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
#include <string>
#include <vector>

namespace {

constexpr uint8_t GUILD_FLOW_GUID[GUILD_ID_BYTES] = {0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68,
                                                     0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x70};

// The type and name of each row of a member list, category by category in their order.
using GuildFlowRows = std::vector<std::pair<uint32_t, std::u16string>>;

class GuildFlowTest : public GmFlowTest {
protected:
    void TearDown() override {
        if (m_frames) {
            OnGameThread([this] {
                if (m_dialog && FrameIsValid(m_dialog)) FrameDestroy(m_dialog);
                GuildContextDestroy();
                FrameSystemShutdown();
            });
        }
        PeerGuildSetResult(nullptr, 0);
        GmFlowTest::TearDown();
    }
    // The character in the peer's guild, its leader, beside an online member of type 3.
    void Join() {
        ASSERT_NO_FATAL_FAILURE(Enter());
        OnGameThread([&] {
            FrameSystemInit(m_device);
            GuildContextCreate();
        });
        m_frames = true;
        // The player in an outpost: the dialog's travel button asks the mission's type.
        const PeerGameStep mapInfo = PeerCharRecord(MISSION_SRV_MAP_INFO)
                                         .Word(PEER_CHAR_PLAYER)
                                         .Word(148)
                                         .Word(MISSION_MAP_OUTPOST)
                                         .Word(1)
                                         .Word(0)
                                         .Word(0)
                                         .Step(0);
        ASSERT_TRUE(PeerGameScriptStart(m_game, {mapInfo}, GM_FLOW_START_MS + m_ms));
        ASSERT_TRUE(PumpUntil(
            [&] {
                uint32_t player = 0;
                OnGameThread([&] { player = MissionCliGetPlayerId(); });
                if (player != PEER_CHAR_PLAYER) Frame();
                return player == PEER_CHAR_PLAYER;
            },
            0));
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
            m_dialog = FrameCreate(0, row.frameStyle, GM_DIALOG_CHILD_FIRST + GUILD_UI_DIALOG_ROW, row.frameProc, 0,
                                   row.name);
            FrameSetRect(m_dialog, {0, 0}, {500, 600});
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
    bool m_frames = false;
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
