// PyCliFlowTest.cpp: the party protocol against the game peer over loopback: the peer builds the player's
// party and makes the player its leader, and the windows see it; the requests the party windows send (enter,
// cancel, battle and mission entries, the mission choices) reach the peer as the records the client's
// descriptions give, and the peer's answers reach the state and the windows.
#include "Vq/Mission/Tests/GameFlowTest.h"

#include "Vq/Party/Cli/PartyCli.h"
#include "Vq/Party/Cli/PartyCliMsg.h"
#include "Vq/UiMsg/UiMsg.h"

#include "Net/Msg/MsgLocal.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t PY_FLOW_PARTY = 5;
constexpr uint32_t PY_FLOW_BATTLE = 1;

// Copies a text the record points to (null: none).
std::u16string PyFlowText(const wchar* text) {
    return text ? std::u16string(text) : std::u16string();
}

class PyCliFlowTest : public GameFlowTest {
protected:
    GameFlowUi ReadUi(uint32_t id, uintptr_t msg) override {
        switch (id) {
        case UI_MSG_PARTY_OWN: {
            const auto* own = (const PartyUiWords2*)msg;
            return {id, {own->a, own->b}, {}};
        }
        case UI_MSG_PARTY_INVITE_ENDED:
        case UI_MSG_PARTY_PLAYER_REMOVED: {
            const auto* words = (const PartyUiWords2*)msg;
            return {id, {words->a, words->b}, {}};
        }
        case UI_MSG_PARTY_PLAYER_ADDED:
        case UI_MSG_PARTY_PLAYER_OPTION: {
            // The party and the player's id and flags.
            const auto* added = (const PartyUiEntry*)msg;
            const auto* player = (const PartyPlayer*)added->entry;
            return {id, {added->party, player->playerId, player->flags}, {}};
        }
        case UI_MSG_PARTY_LOCK:
        case UI_MSG_PARTY_ENTERED:
        case UI_MSG_PARTY_MODE:
        case UI_MSG_PARTY_INVITE_SENT:
        case UI_MSG_PARTY_INVITE_RECEIVED:
            return {id, {((const PartyUiWord*)msg)->value}, {}};
        case UI_MSG_PARTY_CODE:
        case UI_MSG_PARTY_CANCEL_CODE: {
            const auto* code = (const PartyUiCode*)msg;
            return {id, {code->code}, PyFlowText(code->text)};
        }
        case UI_MSG_PARTY_REQUEST_RESULT: {
            const auto* result = (const PartyUiResult*)msg;
            return {id, {result->code, result->kind}, PyFlowText(result->text)};
        }
        case UI_MSG_PARTY_MISSION_CHOICES: {
            // The mission count, the missions, then the triples' words.
            const auto* choices = (const PartyMissionChoices*)msg;
            std::vector<uint32_t> words = {choices->missions->Count()};
            words.insert(words.end(), choices->missions->Ptr(),
                         choices->missions->Ptr() + choices->missions->Count());
            words.insert(words.end(), choices->triples->Ptr(),
                         choices->triples->Ptr() + choices->triples->Count());
            return {id, words, {}};
        }
        default:
            return {id, {}, {}};
        }
    }

    void EnterWithParty() {
        ASSERT_NO_FATAL_FAILURE(
            Enter({UI_MSG_PARTY_OWN, UI_MSG_PARTY_LEADER, UI_MSG_PARTY_LOCK, UI_MSG_PARTY_ENTERED,
                   UI_MSG_PARTY_CODE, UI_MSG_PARTY_CANCEL_CODE, UI_MSG_PARTY_REQUEST_RESULT,
                   UI_MSG_PARTY_MISSION_CHOICES, UI_MSG_PARTY_BATTLES, UI_MSG_PARTY_MODE}));
        // The party is built (nothing shown while it is), then named the player's own with the player
        // leading it.
        ASSERT_NO_FATAL_FAILURE(
            Play({PeerCharRecord(PARTY_SRV_BUILD_BEGIN).Word(PY_FLOW_PARTY).Step(0),
                  PeerCharRecord(PARTY_SRV_PLAYER_ADD).Word(PY_FLOW_PARTY).Word(PLAYER_ID).Word(2).Step(0),
                  PeerCharRecord(PARTY_SRV_BUILD_END).Word(PY_FLOW_PARTY).Step(0),
                  PeerCharRecord(PARTY_SRV_OWN).Word(PY_FLOW_PARTY).Word(1).Step(0)},
                 2));
    }
};

// A second player of the peer's party protocol beside the client: a bare connection of another account that
// only sends (what it is sent stays unread: the channel's rows are the client's, whose handlers it must not
// run).
class PyCliPartyPeerFlowTest : public PyCliFlowTest {
protected:
    static constexpr uint32_t OTHER_PLAYER = 8;

    void TearDown() override {
        if (m_other) MsgConnDestroy(m_other, false, 0);
        if (m_otherFd >= 0) close(m_otherFd);
        MsgTestSetSocketSend(nullptr);
        PyCliFlowTest::TearDown();
    }
    static bool Bridge(NtSocket* socket, const void* data, unsigned bytes) {
        if (socket != (NtSocket*)&s_otherFd) return IoSocketSend(socket, data, bytes);
        return write(s_otherFd, data, bytes) == (ssize_t)bytes;
    }
    // The other account ("Bo Second") connected to the game peer, encrypted, and made a party player.
    void ConnectOther() {
        PeerAuthAccount other = {};
        memset(other.sessionKey, 0x42, 16);
        PeerAuthCharacter character = {u"Bo Second", {}, 0, {}};
        memset(character.id, 0xB1, 16);
        other.characters.push_back(character);
        PeerGameAddAccount(m_game, &other);
        MsgTestSetSocketSend(Bridge);
        m_otherFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        s_otherFd = m_otherFd;
        sockaddr_in name = {};
        name.sin_family = AF_INET;
        name.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        name.sin_port = htons((uint16_t)m_port);
        ASSERT_EQ(connect(m_otherFd, (sockaddr*)&name, sizeof(name)), 0);
        uint8_t hello[64] = {0x00, 0x05, 0x0C, 0x00};
        memset(hello + 24, 0x42, 16);
        memset(hello + 40, 0xB1, 16);
        ASSERT_EQ(write(m_otherFd, hello, sizeof(hello)), (ssize_t)sizeof(hello));
        unsigned blobBytes = 0;
        const uint8_t* blob = MsgGetServerKeyBlob(&blobBytes);
        m_other =
            MsgConnCreate((NtSocket*)&s_otherFd, MSG_CHANNEL_GAME, nullptr, blobBytes, blob, 0, nullptr);
        ASSERT_NE(m_other, nullptr);
        // Why one read at a time: the seed comes alone, and nothing else is sent before the party player.
        while (MsgConnGetMode(m_other) != MSGCONN_MODE_ENCRYPTED) {
            pollfd wait = {m_otherFd, POLLIN, 0};
            ASSERT_EQ(poll(&wait, 1, 20000), 1);
            char data[256];
            const ssize_t n = read(m_otherFd, data, sizeof(data));
            ASSERT_GT(n, 0);
            ASSERT_TRUE(MsgConnRecv(m_other, data, (unsigned)n, nullptr));
        }
        ASSERT_TRUE(PumpUntil([&] { return PeerGameHellos(m_game) >= 2; }));
    }
    // The other player sends id {value}.
    void OtherSends(uint32_t id, uint32_t value) {
        const uint32_t record[2] = {id, value};
        MsgConnSendStruct(m_other, sizeof(record), record);
        MsgConnFlush(m_other);
    }

    MsgConn* m_other = nullptr;
    int m_otherFd = -1;
    static inline int s_otherFd = -1;
};

TEST_F(PyCliPartyPeerFlowTest, ThePlayerInvitesAnotherWhoJoinsAndIsRemovedAgain) {
    ASSERT_NO_FATAL_FAILURE(Enter({UI_MSG_PARTY_OWN, UI_MSG_PARTY_INVITE_SENT, UI_MSG_PARTY_INVITE_ENDED,
                                   UI_MSG_PARTY_PLAYER_ADDED, UI_MSG_PARTY_PLAYER_REMOVED, UI_MSG_PARTY_MODE,
                                   UI_MSG_PARTY_PLAYER_OPTION}));
    ASSERT_NO_FATAL_FAILURE(ConnectOther());
    // The client leads party 1 of its own, the other player party 2.
    ASSERT_TRUE(PeerGameSetPartyPlayer(m_game, u"Second Hero", PLAYER_ID));
    ASSERT_TRUE(SawUi(UI_MSG_PARTY_OWN));
    ASSERT_TRUE(PeerGameSetPartyPlayer(m_game, u"Bo Second", OTHER_PLAYER));
    OnGameThread([] {
        EXPECT_EQ(PartyCliGetOwnPartyId(), 1u);
        EXPECT_TRUE(PartyCliIsLeader());
    });
    ASSERT_TRUE(PumpUntil([&] {
        unsigned players = 0;
        OnGameThread([&] { players = PartyCliGetPlayerCount(2); });
        return players == 1;
    }));

    // Invited by name: the record the peer decoded is the request's, and the invitation is the client's.
    m_ui.clear();
    OnGameThread([] { PartyCliInviteByName(u"Bo Second"); });
    EXPECT_EQ(Heard(PARTY_CLI_INVITE_NAME),
              Words({PARTY_CLI_INVITE_NAME}) + TextBlock(u"Bo Second", PARTY_NAME_CHARS));
    ASSERT_TRUE(SawUi(UI_MSG_PARTY_INVITE_SENT));
    EXPECT_EQ(UiOf(UI_MSG_PARTY_INVITE_SENT)[0].words, std::vector<uint32_t>{2});

    // The other player accepts: the invitation ends as accepted and he joins the client's party.
    m_ui.clear();
    OtherSends(PARTY_CLI_ACCEPT_INVITE, 1);
    ASSERT_TRUE(SawUi(UI_MSG_PARTY_PLAYER_ADDED));
    ASSERT_TRUE(SawUi(UI_MSG_PARTY_PLAYER_REMOVED));
    const std::vector<GameFlowUi> joined = {{UI_MSG_PARTY_INVITE_ENDED, {2, 3}, {}},
                                            {UI_MSG_PARTY_PLAYER_ADDED, {0, OTHER_PLAYER, 0}, {}},
                                            {UI_MSG_PARTY_PLAYER_REMOVED, {2, OTHER_PLAYER}, {}}};
    EXPECT_EQ(m_ui, joined);
    OnGameThread([] {
        ASSERT_EQ(PartyCliGetPlayerCount(0), 2u);
        EXPECT_EQ(PartyCliGetPlayer(0, 0)->playerId, PLAYER_ID);
        EXPECT_EQ(PartyCliGetPlayer(0, 1)->playerId, OTHER_PLAYER);
        EXPECT_EQ(PartyCliGetPlayerCount(2), 0u);
    });

    // The ready option and the mode come back from the peer; then the client removes the other player, who
    // leads a party of his own (3) again.
    m_ui.clear();
    OnGameThread([] { PartyCliSetPlayerOption(1); });
    EXPECT_EQ(Heard(PARTY_CLI_PLAYER_OPTION), Words({PARTY_CLI_PLAYER_OPTION, 1}));
    ASSERT_TRUE(SawUi(UI_MSG_PARTY_PLAYER_OPTION));
    EXPECT_EQ(UiOf(UI_MSG_PARTY_PLAYER_OPTION)[0].words, (std::vector<uint32_t>{0, PLAYER_ID, 2}));
    OnGameThread([] { PartyCliSetMode(1); });
    EXPECT_EQ(Heard(PARTY_CLI_SET_MODE), Words({PARTY_CLI_SET_MODE, 1}));
    ASSERT_TRUE(SawUi(UI_MSG_PARTY_MODE));
    OnGameThread([] { PartyCliKickPlayer(OTHER_PLAYER); });
    EXPECT_EQ(Heard(PARTY_CLI_KICK_PLAYER), Words({PARTY_CLI_KICK_PLAYER, OTHER_PLAYER}));
    ASSERT_TRUE(SawUi(UI_MSG_PARTY_PLAYER_REMOVED));
    EXPECT_EQ(UiOf(UI_MSG_PARTY_PLAYER_REMOVED)[0].words, (std::vector<uint32_t>{0, OTHER_PLAYER}));
    ASSERT_TRUE(PumpUntil([&] {
        unsigned players = 0;
        OnGameThread([&] { players = PartyCliGetPlayerCount(3); });
        return players == 1;
    }));
    OnGameThread([] {
        ASSERT_EQ(PartyCliGetPlayerCount(0), 1u);
        EXPECT_EQ(PartyCliGetOwnPartyId(), 1u);
        EXPECT_TRUE(PartyCliIsLeader());
    });
}

TEST_F(PyCliFlowTest, ThePeersPartyMakesThePlayerLeaderAndTheEnterRequestIsAnswered) {
    ASSERT_NO_FATAL_FAILURE(EnterWithParty());
    const std::vector<GameFlowUi> shown = {{UI_MSG_PARTY_OWN, {PY_FLOW_PARTY, 1}, {}},
                                           {UI_MSG_PARTY_LEADER, {}, {}}};
    EXPECT_EQ(m_ui, shown);
    OnGameThread([] {
        EXPECT_EQ(PartyCliGetOwnPartyId(), PY_FLOW_PARTY);
        EXPECT_TRUE(PartyCliIsLeader());
        ASSERT_EQ(PartyCliGetPlayerCount(0), 1u);
        EXPECT_EQ(PartyCliGetPlayer(0, 0)->playerId, PLAYER_ID);
        EXPECT_TRUE(PartyCliTestPlayerOption(0, PLAYER_ID)); // flag bit 1 as the peer sent it
        EXPECT_FALSE(PartyCliTestFlag40());
        EXPECT_FALSE(PartyCliIsBusy());
    });

    // 152 answered by 441: entered, and the membership lock taken before the windows hear of the entry.
    ASSERT_TRUE(PeerGameSetAnswer(m_game, PARTY_CLI_ENTER, {PeerCharRecord(PARTY_SRV_ENTERED).Step(0)}));
    m_ui.clear();
    OnGameThread([] { PartyCliSendEnter(); });
    ASSERT_TRUE(SawUi(UI_MSG_PARTY_ENTERED));
    EXPECT_EQ(Heard(PARTY_CLI_ENTER), Words({PARTY_CLI_ENTER}));
    const std::vector<GameFlowUi> entered = {{UI_MSG_PARTY_LOCK, {1}, {}}, {UI_MSG_PARTY_ENTERED, {1}, {}}};
    EXPECT_EQ(m_ui, entered);
    OnGameThread([] {
        EXPECT_TRUE(PartyCliTestFlag40());
        EXPECT_TRUE(PartyCliIsBusy());
    });

    // Entered, a second enter is refused at home: the windows get the code and the peer nothing more.
    m_ui.clear();
    OnGameThread([] { PartyCliSendEnter(); });
    ASSERT_TRUE(SawUi(UI_MSG_PARTY_CODE));
    EXPECT_EQ(m_ui[0].words, std::vector<uint32_t>{PARTY_RESULT_NOT_NOW});
    // Why: the connection keeps the order, so once a later request arrived an earlier one would have too.
    OnGameThread([] { PartyCliSetMode(1); });
    EXPECT_EQ(Heard(PARTY_CLI_SET_MODE), Words({PARTY_CLI_SET_MODE, 1}));
    EXPECT_EQ(HeardCount(PARTY_CLI_ENTER), 1u);

    // A party the client does not know named its own: logged and dropped, the party as it was, and the
    // connection carries the next message.
    CLogRecorder log;
    ASSERT_NO_FATAL_FAILURE(Play({PeerCharRecord(PARTY_SRV_OWN).Word(PY_FLOW_PARTY + 1).Word(0).Step(0),
                                  PeerCharRecord(PARTY_SRV_MODE).Word(1).Step(0)},
                                 1));
    EXPECT_EQ(m_ui, (std::vector<GameFlowUi>{{UI_MSG_PARTY_MODE, {1}, {}}}));
    EXPECT_EQ(log.Count(LOG_ERROR, "PartyRecvOwn"), 1u);
    OnGameThread([] {
        EXPECT_EQ(PartyCliGetOwnPartyId(), PY_FLOW_PARTY);
        EXPECT_TRUE(PartyCliIsLeader());
    });
    EXPECT_TRUE(PeerGameConnected(m_game));
}

TEST_F(PyCliFlowTest, CancelBattleAndMissionRequestsGoOutWholeAndTheirResultsClearThePendingRequest) {
    ASSERT_NO_FATAL_FAILURE(EnterWithParty());
    ASSERT_TRUE(PeerGameSetAnswer(m_game, PARTY_CLI_ENTER, {PeerCharRecord(PARTY_SRV_ENTERED).Step(0)}));
    OnGameThread([] { PartyCliSendEnter(); });
    ASSERT_TRUE(SawUi(UI_MSG_PARTY_ENTERED));
    ASSERT_NO_FATAL_FAILURE(Play({PeerCharRecord(PARTY_SRV_BATTLE_ADD)
                                      .Word(PY_FLOW_BATTLE)
                                      .Word(0)
                                      .Text(u"Arena")
                                      .Word(5)
                                      .Word(2)
                                      .Word(0)
                                      .Step(0)},
                                 1));
    EXPECT_EQ(m_ui[0].id, UI_MSG_PARTY_BATTLES);

    // 163 answered by 470: the code reaches the windows and the cancel is no longer pending, so a second
    // cancel goes out too.
    ASSERT_TRUE(PeerGameSetAnswer(m_game, PARTY_CLI_CANCEL_ENTRY,
                                  {PeerCharRecord(PARTY_SRV_CANCEL_CODE).Word(9).Step(0)}));
    m_ui.clear();
    OnGameThread([] { PartyCliCancelEntry(); });
    ASSERT_TRUE(SawUi(UI_MSG_PARTY_CANCEL_CODE));
    EXPECT_EQ(Heard(PARTY_CLI_CANCEL_ENTRY), Words({PARTY_CLI_CANCEL_ENTRY}));
    EXPECT_EQ(UiOf(UI_MSG_PARTY_CANCEL_CODE)[0].words, std::vector<uint32_t>{9});
    OnGameThread([] { PartyCliCancelEntry(); });
    ASSERT_TRUE(SawUi(UI_MSG_PARTY_CANCEL_CODE, 2));
    EXPECT_EQ(HeardCount(PARTY_CLI_CANCEL_ENTRY), 2u);

    // 164, 165 and 166 each answered by 483: the result reaches the windows as a code result, and the next
    // request of the kind may go (each is refused at home while one is pending).
    struct PyFlowRequest {
        uint32_t id;
        uint32_t code;
        void (*send)();
        std::string record;
    };
    const PyFlowRequest requests[] = {
        {PARTY_CLI_JOIN_BATTLE, 12, [] { PartyCliJoinBattle(PY_FLOW_BATTLE, u"Ready"); },
         Words({PARTY_CLI_JOIN_BATTLE, PY_FLOW_BATTLE}) + TextBlock(u"Ready", PARTY_BATTLE_TEXT_CHARS)},
        {PARTY_CLI_ENTER_MISSION, 13, [] { PartyCliEnterMission(3); }, Words({PARTY_CLI_ENTER_MISSION, 3})},
        {PARTY_CLI_ENTER_MISSION_CHOICE, 14, [] { PartyCliEnterMissionChoice(MISSION, 0x10203, 4); },
         Words({PARTY_CLI_ENTER_MISSION_CHOICE, MISSION, 0x10203, 4})},
    };
    m_ui.clear();
    for (const PyFlowRequest& request : requests) {
        SCOPED_TRACE(request.id);
        ASSERT_TRUE(PeerGameSetAnswer(m_game, request.id,
                                      {PeerCharRecord(PARTY_SRV_REQUEST_CODE).Word(request.code).Step(0)}));
        const size_t before = UiCount(UI_MSG_PARTY_REQUEST_RESULT);
        OnGameThread([&] { request.send(); });
        ASSERT_TRUE(SawUi(UI_MSG_PARTY_REQUEST_RESULT, before + 1));
        EXPECT_EQ(Heard(request.id), request.record);
        EXPECT_EQ(UiOf(UI_MSG_PARTY_REQUEST_RESULT).back().words,
                  (std::vector<uint32_t>{request.code, PARTY_RESULT_KIND_CODE}));
    }
    // One result each: the peer's battles, which offered nothing here, sent no refusal of the join beside the
    // scripted answer (it came before the answer on the connection, so it would be in by now); and nothing
    // pending is left: no request was refused at home on the way.
    EXPECT_EQ(UiCount(UI_MSG_PARTY_REQUEST_RESULT), std::size(requests));
    for (const GameFlowUi& result : UiOf(UI_MSG_PARTY_REQUEST_RESULT))
        EXPECT_NE(result.words[0], (uint32_t)PARTY_RESULT_BUSY);
}

TEST_F(PyCliFlowTest, TheMissionChoicesAreAskedForOnceAndShownAgainFromTheCache) {
    ASSERT_NO_FATAL_FAILURE(EnterWithParty());
    ASSERT_TRUE(PeerGameSetAnswer(m_game, PARTY_CLI_MISSION_CHOICES,
                                  {PeerCharRecord(PARTY_SRV_MISSION_CHOICES)
                                       .Halves({10, 300})
                                       .Repeat(1)
                                       .Word(1)
                                       .Word(2)
                                       .Word(3)
                                       .Step(0)}));
    m_ui.clear();
    OnGameThread([] { PartyCliShowMissionChoices(); });
    ASSERT_TRUE(SawUi(UI_MSG_PARTY_MISSION_CHOICES));
    EXPECT_EQ(Heard(PARTY_CLI_MISSION_CHOICES), Words({PARTY_CLI_MISSION_CHOICES}));
    const std::vector<uint32_t> choices = {2, 10, 300, 1, 2, 3};
    EXPECT_EQ(UiOf(UI_MSG_PARTY_MISSION_CHOICES)[0].words, choices);

    // The second call shows the cached choices at once and sends nothing.
    OnGameThread([] { PartyCliShowMissionChoices(); });
    ASSERT_EQ(UiCount(UI_MSG_PARTY_MISSION_CHOICES), 2u);
    EXPECT_EQ(UiOf(UI_MSG_PARTY_MISSION_CHOICES)[1].words, choices);
    // Why: the connection keeps the order, so once a later request arrived an earlier one would have too.
    OnGameThread([] { PartyCliSetMode(0); });
    EXPECT_EQ(Heard(PARTY_CLI_SET_MODE), Words({PARTY_CLI_SET_MODE, 0}));
    EXPECT_EQ(HeardCount(PARTY_CLI_MISSION_CHOICES), 1u);
}

} // namespace
