// PtRosterFlowTest.cpp: the own party's roster against the game peer's parties over loopback: the client and
// a second account's bare connection each lead a party of their own; the client invites the other player by
// name, the roster lists the sent invitation; the other player accepts and the roster lists both players and
// no invitation; the client removes him and the roster lists the client alone.
#include "Vq/Ui/Game/Tests/GmFlowFixture.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Frame/Frame.h"
#include "Net/Msg/MsgLocal.h"
#include "Net/Peers/PeerGame.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Mission/Cli/MissionCliMsg.h"
#include "Vq/Party/Cli/PartyCli.h"
#include "Vq/Party/Cli/PartyCliMsg.h"
#include "Vq/Ui/Game/Party/PtButtons.h"
#include "Vq/Ui/Game/Party/PtLocal.h"
#include "Vq/Ui/Game/Party/PtRoster.h"
#include "Vq/Ui/Game/Party/PtUtil.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr uint32_t PT_FLOW_PLAYER = 2, PT_FLOW_OTHER = 8;
int s_ptFlowOtherFd = -1;

bool PtFlowBridge(NtSocket* socket, const void* data, unsigned bytes) {
    if (socket != (NtSocket*)&s_ptFlowOtherFd) return IoSocketSend(socket, data, bytes);
    return write(s_ptFlowOtherFd, data, bytes) == (ssize_t)bytes;
}

class PtRosterFlowTest : public GmFlowTest {
protected:
    void TearDown() override {
        if (m_frames) OnGameThread([] { FrameSystemShutdown(); });
        if (m_other) MsgConnDestroy(m_other, false, 0);
        if (s_ptFlowOtherFd >= 0) close(s_ptFlowOtherFd);
        s_ptFlowOtherFd = -1;
        MsgTestSetSocketSend(nullptr);
        GmFlowTest::TearDown();
    }
    // The second account ("Bo Second") connected to the game peer and encrypted. It only sends: what it is
    // sent stays unread, since the channel's rows are the client's, whose handlers it must not run.
    void ConnectOther() {
        PeerAuthAccount other = {};
        memset(other.sessionKey, 0x42, 16);
        PeerAuthCharacter character = {u"Bo Second", {}, 0, {}};
        memset(character.id, 0xB1, 16);
        other.characters.push_back(character);
        PeerGameAddAccount(m_game, &other);
        MsgTestSetSocketSend(PtFlowBridge);
        s_ptFlowOtherFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in name = {};
        name.sin_family = AF_INET;
        name.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        name.sin_port = htons((uint16_t)m_port);
        ASSERT_EQ(connect(s_ptFlowOtherFd, (sockaddr*)&name, sizeof(name)), 0);
        uint8_t hello[64] = {0x00, 0x05, 0x0C, 0x00};
        memset(hello + 24, 0x42, 16);
        memset(hello + 40, 0xB1, 16);
        ASSERT_EQ(write(s_ptFlowOtherFd, hello, sizeof(hello)), (ssize_t)sizeof(hello));
        unsigned blobBytes = 0;
        const uint8_t* blob = MsgGetServerKeyBlob(&blobBytes);
        m_other = MsgConnCreate((NtSocket*)&s_ptFlowOtherFd, MSG_CHANNEL_GAME, nullptr, blobBytes, blob, 0,
                                nullptr);
        ASSERT_NE(m_other, nullptr);
        // Why one read at a time: the seed comes alone, and nothing else is sent before the party player.
        while (MsgConnGetMode(m_other) != MSGCONN_MODE_ENCRYPTED) {
            pollfd wait = {s_ptFlowOtherFd, POLLIN, 0};
            ASSERT_EQ(poll(&wait, 1, 20000), 1);
            char data[256];
            const ssize_t n = read(s_ptFlowOtherFd, data, sizeof(data));
            ASSERT_GT(n, 0);
            ASSERT_TRUE(MsgConnRecv(m_other, data, (unsigned)n, nullptr));
        }
        ASSERT_TRUE(PumpUntil([&] { return PeerGameHellos(m_game) >= 2; }));
    }
    // Frames until the roster counts players and sent invitations so.
    bool RosterShows(uint32_t players, uint32_t invitesOut) {
        return PumpUntil(
            [&] {
                PtRosterCounts counts = {};
                OnGameThread([&] { PtRosterGetCounts(m_roster, &counts); });
                if (counts.count[PT_MEMBER_PLAYER] == players &&
                    counts.count[PT_MEMBER_INVITE_OUT] == invitesOut)
                    return true;
                Frame();
                return false;
            },
            0);
    }

    // The peer's record of message id once it came (empty when it never did).
    std::string Record(uint32_t id) {
        EXPECT_TRUE(PumpUntil([&] { return Count(id) > 0; }, GM_FLOW_FRAME_MS)) << "message " << id;
        return PeerGameLast(m_game, id);
    }
    static std::string Words(std::initializer_list<uint32_t> words) {
        std::string record;
        for (uint32_t word : words) record.append((const char*)&word, 4);
        return record;
    }

    bool m_frames = false;
    MsgConn* m_other = nullptr;
    uint32_t m_roster = 0;
};

TEST_F(PtRosterFlowTest, TheOtherPlayerInvitedJoinsAndIsRemovedAgain) {
    ASSERT_NO_FATAL_FAILURE(Enter());
    OnGameThread([&] { FrameSystemInit(m_device); });
    m_frames = true;
    // The client's player in an outpost, where the roster lists invitations (played before the other
    // connection comes, as a script goes to the newest).
    const PeerGameStep mapInfo = PeerCharRecord(MISSION_SRV_MAP_INFO)
                                     .Word(PT_FLOW_PLAYER)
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
            if (player != PT_FLOW_PLAYER) Frame();
            return player == PT_FLOW_PLAYER;
        },
        0));
    ASSERT_NO_FATAL_FAILURE(ConnectOther());
    ASSERT_TRUE(PeerGameSetPartyPlayer(m_game, u"Second Hero", PT_FLOW_PLAYER));
    ASSERT_TRUE(PumpUntil([&] {
        uint32_t own = 0;
        OnGameThread([&] { own = PartyCliGetOwnPartyId(); });
        return own == 1;
    }));
    ASSERT_TRUE(PeerGameSetPartyPlayer(m_game, u"Bo Second", PT_FLOW_OTHER));
    OnGameThread([&] { m_roster = FrameCreate(0, 0, 1, PtRosterProc, 0, nullptr); });
    ASSERT_NE(m_roster, 0u);
    ASSERT_TRUE(RosterShows(1, 0));

    // The name typed into the invite panel and the invite button clicked.
    OnGameThread([&] {
        const uint32_t invite = FrameCreate(0, 0, 2, PtInviteProc, 0, nullptr);
        const uint32_t edit = FrameGetChild(invite, PT_INVITE_CHILD_EDIT);
        CtlEditSetText(edit, u"Bo Second");
        FrameNotify(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
        CtlBtnClick(FrameGetChild(invite, PT_INVITE_CHILD_BUTTON));
    });
    std::u16string name = u"Bo Second";
    name.resize(PARTY_NAME_CHARS, u'\0');
    EXPECT_EQ(Record(PARTY_CLI_INVITE_NAME),
              Words({PARTY_CLI_INVITE_NAME}) + std::string((const char*)name.data(), 2 * name.size()));
    ASSERT_TRUE(RosterShows(1, 1));
    const uint32_t accept[2] = {PARTY_CLI_ACCEPT_INVITE, 1};
    MsgConnSendStruct(m_other, sizeof(accept), accept);
    MsgConnFlush(m_other);
    ASSERT_TRUE(RosterShows(2, 0));
    PtRosterCounts counts = {};
    OnGameThread([&] { PtRosterGetCounts(m_roster, &counts); });
    EXPECT_EQ(counts.total, 2u);

    // The other player selected and the remove button clicked.
    OnGameThread([&] {
        const uint32_t remove = FrameCreate(0, 0, 3, PtButtonsProc, PARTY_BUTTON_REMOVE, nullptr);
        const PartySelection other = {PT_MEMBER_PLAYER, 1, PT_FLOW_OTHER};
        FrameSendMsg(remove, PT_BUTTONS_MSG_SET_SELECTION, (uintptr_t)&other, nullptr);
        CtlBtnClick(remove);
    });
    EXPECT_EQ(Record(PARTY_CLI_KICK_PLAYER), Words({PARTY_CLI_KICK_PLAYER, PT_FLOW_OTHER}));
    ASSERT_TRUE(RosterShows(1, 0));
}

} // namespace
