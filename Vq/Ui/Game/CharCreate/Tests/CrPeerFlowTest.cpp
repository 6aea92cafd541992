// CrPeerFlowTest.cpp: character creation's traffic against the game and account peers over loopback: the
// preview requests (96, 132) and the create request (139) as the bytes the client writes, the game peer's
// creation session answering them (the profession change and item updates, the created character with its
// summary or the refusal), and the created character joining the account at both peers so that its play
// transaction holds and the game peer takes a hello with its id.
#include "Vq/Ui/Game/Tests/GmFlowFixture.h"

#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameLocal.h"
#include "Net/FileCli/FcCli.h"
#include "Net/Msg/MsgLocal.h"
#include "Net/Msg/Tests/MsgTestSupport.h"
#include "Net/Peers/PeerCreateAnswers.h"
#include "Net/Peers/PeerFile.h"
#include "Net/Peers/PeerSummary.h"
#include "Vq/Const/ConstItem.h"
#include "Vq/Char/Cli/ChCliMorale.h"
#include "Vq/Char/Cli/CharCliRequest.h"
#include "Vq/Download/Download.h"
#include "Vq/Item/Cli/ItCliMsg.h"
#include "Vq/Item/Cli/ItCliRequest.h"
#include "Vq/Item/Cli/ItemCli.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Mission/Cli/MissionCliClock.h"
#include "Vq/Mission/Cli/MissionCliMsg.h"
#include "Vq/Ui/Controls/UiNameCreator.h"
#include "Vq/Ui/Game/CharCreate/CharCreate.h"
#include "Vq/Ui/Game/CharCreate/CrContext.h"
#include "Vq/Ui/Game/CharCreate/CrDoll.h"
#include "Vq/Ui/UiGame.h"
#include "Vq/UiMsg/UiMsg.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// What the client broadcast of the creation session's answers: the id and the words the test reads.
struct CrPeerUi {
    uint32_t id;
    std::vector<uint32_t> words;
    std::u16string name;
    std::vector<uint8_t> summary;
};
std::vector<CrPeerUi> s_crPeerUi;
// The creation context the answers go to, as the creation screen hands them on; null: none.
CrContext* s_crPeerContext = nullptr;

int32_t CrPeerListener(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (msg && hdr->msgId == UI_MSG_CHAR_04E) {
        const CharUiProfession& change = *(const CharUiProfession*)msg;
        s_crPeerUi.push_back({hdr->msgId, {change.agent, change.primary}, {}, {}});
        if (s_crPeerContext && change.agent == PEER_CHAR_AGENT)
            s_crPeerContext->OnProfessionChanged(change.primary);
    } else if (msg && (hdr->msgId == ITEM_UI_MATCH || hdr->msgId == UI_MSG_MISSION_097)) {
        s_crPeerUi.push_back({hdr->msgId, {*(const uint32_t*)msg}, {}, {}});
        if (s_crPeerContext && hdr->msgId == ITEM_UI_MATCH) {
            s_crPeerContext->OnItemRemoved(*(const uint32_t*)msg);
            s_crPeerContext->OnItemAdded(*(const uint32_t*)msg);
        }
    } else if (msg && hdr->msgId == UI_MSG_CHAR_CREATE_DATA) {
        const MissionUiCharCreate& created = *(const MissionUiCharCreate*)msg;
        CrPeerUi ui = {hdr->msgId, {created.id[0], created.count}, created.name ? created.name : u"", {}};
        if (created.summary) ui.summary.assign(created.summary, created.summary + created.count);
        s_crPeerUi.push_back(ui);
    }
    return FrameCallBaseProc(hdr, msg, result);
}

std::vector<uint32_t> CrPeerRecordWords(const PeerGameStep& step) {
    std::vector<uint32_t> words;
    for (size_t at = 0; at + 4 <= step.record.size(); at += 4) {
        uint32_t word;
        memcpy(&word, step.record.data() + at, 4);
        words.push_back(word);
    }
    return words;
}

// The words of the answer's profession changes and item updates, one after the other.
std::vector<uint32_t> CrPeerWords(const std::vector<PeerGameStep>& steps) {
    std::vector<uint32_t> words;
    for (const PeerGameStep& step : steps) {
        const std::vector<uint32_t> record = CrPeerRecordWords(step);
        if (record.empty() || (record[0] != CHAR_SRV_PROFESSIONS && record[0] != ITEM_SRV_UI_MATCH)) continue;
        words.insert(words.end(), record.begin(), record.end());
    }
    return words;
}

std::string CrPeerRecord(const std::vector<uint32_t>& words) {
    return std::string((const char*)words.data(), 4 * words.size());
}

// What the creation screen told its parent: "9 name id-byte-0 id-byte-1" for the character to play, else the
// notice's number.
std::vector<std::string> s_crPeerNotices;

int32_t CrPeerParentProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    const FrameNotifyRecord* notify = (const FrameNotifyRecord*)msg;
    if (hdr->msgId == FRAME_MSG_NOTIFY && notify && notify->childCode == 3 &&
        notify->notifyId >= FRAME_NOTIFY_EX) {
        std::string line = std::to_string(notify->notifyId);
        if (notify->notifyId == CR_NOTIFY_PLAY && notify->wparam) {
            const UiGameCharacter& played = *(const UiGameCharacter*)notify->wparam;
            const std::u16string name = played.name ? played.name : u"";
            line += " " + std::string(name.begin(), name.end()) + " " + std::to_string(played.id[0]) + " " +
                    std::to_string(played.id[1]);
        }
        s_crPeerNotices.push_back(line);
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

// The pregame scene's character view as far as the screen asks it: the new character's slot.
int32_t CrPeerModelProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == UI_CH_CREATE_MSG_GET_SLOT && result) {
        *(int32_t*)result = 2;
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

// A preview's answer: the profession change, then the updates of the seven starting items.
std::vector<uint32_t> CrPeerPreviewAnswer(uint32_t profession) {
    std::vector<uint32_t> words = {CHAR_SRV_PROFESSIONS, PEER_CHAR_AGENT, profession, 0, 0};
    for (uint32_t slot = 0; slot < 7; ++slot) {
        const uint32_t item = 9000 + 10 * profession + slot;
        words.insert(words.end(), {ITEM_SRV_UI_MATCH, item, item});
    }
    return words;
}

} // namespace

// The session's answers as records: the profession change and the seven starting items of a preview, the
// previewed profession's item of a dyed slot; nothing for requests it cannot answer.
TEST(CrPeerAnswerTest, PreviewsAndDyesAreAnsweredWithTheProfessionAndItsStartingItems) {
    struct Case {
        const char* what;
        std::vector<uint32_t> request;
        std::vector<uint32_t> answer; // the answer's records' words, one after the other
    };
    const Case cases[] = {
        {"preview of profession 7", {CHAR_CLI_CREATE_COMMAND, 2, 7}, CrPeerPreviewAnswer(7)},
        {"dye of slot 3 after it", {ITEM_CLI_EQUIP_COLOR, 3, 5}, {ITEM_SRV_UI_MATCH, 9073, 9073}},
        {"dye of a slot without a starting item", {ITEM_CLI_EQUIP_COLOR, 7, 5}, {}},
        {"profession 11", {CHAR_CLI_CREATE_COMMAND, 1, 11}, {}},
        {"dye after the refused preview keeps profession 7",
         {ITEM_CLI_EQUIP_COLOR, 0, 1},
         {ITEM_SRV_UI_MATCH, 9070, 9070}},
        {"preview cut short", {CHAR_CLI_CREATE_COMMAND, 1}, {}},
        {"another request", {ITEM_CLI_MOVE, 1, 2}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CrPeerWords(PeerCreateAnswer(CrPeerRecord(c.request))), c.answer);
    }
    EXPECT_EQ(PeerCreateAnswer(std::string()).size(), 0u);
}

// Each item update comes right after the item's record (the item, its model file, a type of the slot's
// equipment slot and, for a dye, the colour); a preview's items are put into the equipment bag's slot of
// their equipment slot between the two, a dyed item stays where it is.
TEST(CrPeerAnswerTest, EachUpdatedItemIsRecordedFirstWithItsModelFileAndSlot) {
    struct Case {
        const char* what;
        std::vector<uint32_t> request;
        uint32_t colour;
        bool put;
    };
    const Case cases[] = {
        {"preview of profession 4", {CHAR_CLI_CREATE_COMMAND, 1, 4}, 0, true},
        {"dye of slot 2", {ITEM_CLI_EQUIP_COLOR, 2, 6}, 6, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<PeerGameStep> steps = PeerCreateAnswer(CrPeerRecord(c.request));
        unsigned updates = 0;
        for (size_t at = 0; at < steps.size(); ++at) {
            const std::vector<uint32_t> update = CrPeerRecordWords(steps[at]);
            if (update.empty() || update[0] != ITEM_SRV_UI_MATCH) continue;
            ++updates;
            const uint32_t item = update[1];
            const uint32_t slot = item % 10;
            SCOPED_TRACE(item);
            const size_t before = c.put ? 2 : 1;
            ASSERT_GE(at, before);
            const std::vector<uint32_t> record = CrPeerRecordWords(steps[at - before]);
            ASSERT_GE(record.size(), 6u);
            EXPECT_EQ(record[0], (uint32_t)ITEM_SRV_GENERAL_DETAILS);
            EXPECT_EQ(record[1], item);
            EXPECT_EQ(record[2], PeerCreateModelFile(item));
            EXPECT_EQ(ItemCliTypeGetEquipSlot(record[3]), slot);
            EXPECT_EQ(record[5], c.colour);
            // The colour is one of the dye table's (a mixed dye): the preview's colour 0 leaves the item undyed.
            ASSERT_GE(record.size(), 9u);
            EXPECT_EQ(ConstItemColorIsDefault(record[5], record[8]), c.colour == 0);
            if (c.put) {
                const std::vector<uint32_t> put = CrPeerRecordWords(steps[at - 1]);
                ASSERT_EQ(put.size(), 5u);
                EXPECT_EQ(put[0], (uint32_t)ITEM_SRV_PUT);
                EXPECT_EQ(put[2], item);
                EXPECT_EQ(put[4], slot);
            }
        }
        EXPECT_EQ(updates, c.request[0] == CHAR_CLI_CREATE_COMMAND ? PEER_CREATE_STARTING_SLOTS : 1u);
    }
}

namespace {

class CrPeerFlowTest : public GmFlowTest {
protected:
    void TearDown() override {
        s_crPeerContext = nullptr;
        if (m_frames) OnGameThread([] { FrameSystemShutdown(); });
        CrSetCallsForTest(nullptr);
        GmFlowTest::TearDown();
    }
    // Entered as the fixture's character with the creation session installed and a frame listening to the
    // broadcasts of its answers.
    void Start() {
        ItemMsgRegister();
        ASSERT_NO_FATAL_FAILURE(Enter());
        PeerCreateAnswersInstall(m_game);
        PeerGameSetCreatePeer(m_game, m_peer);
        OnGameThread([&] {
            FrameSystemInit(m_device);
            const uint32_t frame = FrameCreate(0, 0, 0, CrPeerListener, 0, nullptr);
            for (uint32_t id :
                 {UI_MSG_CHAR_04E, (uint32_t)ITEM_UI_MATCH, UI_MSG_CHAR_CREATE_DATA, UI_MSG_MISSION_097})
                FrameSubscribeMsg(frame, id);
        });
        m_frames = true;
        s_crPeerUi.clear();
    }
    // Runs send on the game thread and returns the plain bytes it put on the game connection, which then go
    // to the peer.
    std::string Sent(const std::function<bool()>& send) {
        std::string bytes;
        bool sent = false;
        OnGameThread([&] {
            MsgConn* conn = GcGetGameConn();
            MsgConnFlush(conn);
            const unsigned before = conn->sendBytes;
            sent = send();
            bytes.assign((const char*)conn->sendBuffer + before, conn->sendBytes - before);
            MsgConnFlush(conn);
        });
        EXPECT_TRUE(sent);
        return bytes;
    }
    bool Heard(size_t count) {
        return PumpUntil([&] { return s_crPeerUi.size() >= count; }, GM_FLOW_FRAME_MS);
    }

    bool m_frames = false;
};

// The create request of "Mira Stone" with appearance 0x12345678 and the three wire flags.
const uint8_t s_crPeerAppearance[8] = {0x78, 0x56, 0x34, 0x12};
bool CrPeerSendCreate() {
    return MissionCliSendCharacterCreate(u"Mira Stone", s_crPeerAppearance, 1 | 2 | 4);
}
// Its bytes: the id, the name's length and characters, the appearance's eight bytes, the flags.
const char* const CR_PEER_CREATE_HEX =
    "8B 00 0A 00 4D 00 69 00 72 00 61 00 20 00 53 00 74 00 6F 00 6E 00 65 00 "
    "78 56 34 12 00 00 00 00 07 00 00 00";

} // namespace

TEST_F(CrPeerFlowTest, PreviewRequestsGoOutAsTheirBytesAndThePeerAnswersThem) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // 96 {chapter 2, profession 7}: the id, then two bytes.
    EXPECT_EQ(Sent([] {
                  CharCliCreateCommand(2, 7);
                  return true;
              }),
              MsgTestHex("60 00 02 07"));
    ASSERT_TRUE(Heard(1 + PEER_CREATE_STARTING_SLOTS));
    ASSERT_EQ(s_crPeerUi[0].id, UI_MSG_CHAR_04E);
    EXPECT_EQ(s_crPeerUi[0].words, std::vector<uint32_t>({PEER_CHAR_AGENT, 7}));
    for (uint32_t slot = 0; slot < PEER_CREATE_STARTING_SLOTS; ++slot) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(s_crPeerUi[1 + slot].id, (uint32_t)ITEM_UI_MATCH);
        EXPECT_EQ(s_crPeerUi[1 + slot].words, std::vector<uint32_t>({PeerCreateStartingItem(7, slot)}));
    }
    s_crPeerUi.clear();
    // 132 {equipment slot 3, colour 5}: the dyed item's update follows.
    EXPECT_EQ(Sent([] { return ItemCliSetEquipColor(3, 5); }), MsgTestHex("84 00 03 05"));
    ASSERT_TRUE(Heard(1));
    EXPECT_EQ(s_crPeerUi[0].id, (uint32_t)ITEM_UI_MATCH);
    EXPECT_EQ(s_crPeerUi[0].words, std::vector<uint32_t>({PeerCreateStartingItem(7, 3)}));
}

TEST_F(CrPeerFlowTest, TheCreatedCharacterJoinsTheAccountAndCanBePlayed) {
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_EQ(Sent(CrPeerSendCreate), MsgTestHex(CR_PEER_CREATE_HEX));
    ASSERT_TRUE(Heard(1));
    ASSERT_EQ(s_crPeerUi[0].id, UI_MSG_CHAR_CREATE_DATA);
    EXPECT_EQ(s_crPeerUi[0].name, u"Mira Stone");
    EXPECT_EQ(s_crPeerUi[0].words[0] & 0xFFFF, 0x01C0u); // the peer's first created character
    PeerSummary expected;
    expected.appearance = 0x12345678;
    expected.map = PEER_CHAR_MAP; // where it starts, which character select names as its location
    const std::vector<uint8_t> summary = PeerSummaryWrite(expected);
    EXPECT_EQ(s_crPeerUi[0].summary, summary);
    EXPECT_LE(summary.size(), 64u); // what the screen takes
    // The account peer lists it after the account's own characters, with its summary.
    const std::vector<PeerAuthCharacter> characters = PeerAuthCharacters(m_peer);
    ASSERT_EQ(characters.size(), m_account.characters.size() + 1);
    EXPECT_EQ(characters.back().name, u"Mira Stone");
    EXPECT_EQ(characters.back().summary, summary);
    // Its play transaction holds, and the game peer takes a hello carrying its id.
    uint8_t id[16] = {0xC0, 0x01};
    g_gcRecords.clear();
    const uint8_t requestId[16] = {0x52};
    const unsigned hellos = PeerGameHellos(m_game);
    const unsigned refused = PeerGameRefused(m_game);
    OnGameThread([&] { GcRequestGameServer(0x22, 1, 2, (uint32_t)-3, u"Mira Stone", id, requestId, 9); });
    const GcRecord play = WaitRecord(29);
    ASSERT_EQ(play.Word(0), 0u);
    const std::string address = play.data.substr(56, 24);
    OnGameThread([&] { GcConnectGameServer(11, 12, (const uint8_t*)address.data(), 13, 14, 15); });
    ASSERT_EQ(WaitRecord(30).Word(0), 0u);
    ASSERT_TRUE(PumpUntil([&] { return PeerGameHellos(m_game) > hellos; }, GM_FLOW_FRAME_MS));
    EXPECT_EQ(PeerGameRefused(m_game), refused);
    EXPECT_EQ(PeerGameHello(m_game).substr(40, 16), std::string((const char*)id, 16));
}

TEST_F(CrPeerFlowTest, ARefusedNameIsAnsweredWithItsCodeAndJoinsNothing) {
    ASSERT_NO_FATAL_FAILURE(Start());
    PeerGameSetCreateRefusal(m_game, 25);
    EXPECT_EQ(Sent(CrPeerSendCreate), MsgTestHex(CR_PEER_CREATE_HEX));
    ASSERT_TRUE(Heard(1));
    EXPECT_EQ(s_crPeerUi[0].id, UI_MSG_MISSION_097);
    EXPECT_EQ(s_crPeerUi[0].words, std::vector<uint32_t>({25}));
    EXPECT_EQ(PeerAuthCharacters(m_peer).size(), m_account.characters.size());
    // Without the refusal the same request makes the character.
    PeerGameSetCreateRefusal(m_game, 0);
    s_crPeerUi.clear();
    Sent(CrPeerSendCreate);
    ASSERT_TRUE(Heard(1));
    EXPECT_EQ(s_crPeerUi[0].id, UI_MSG_CHAR_CREATE_DATA);
    EXPECT_EQ(PeerAuthCharacters(m_peer).size(), m_account.characters.size() + 1);
}

// The creation context over the client's own senders: two professions within 50 ms and two dyes made while
// the first preview is pending reach the peer one at a time: the second profession once the first was
// answered, then the dyes, lowest colour slot first; the peer's answers settle each, and then the context can
// create.
TEST_F(CrPeerFlowTest, TheContextsPreviewsReachThePeerOneByOneInThrottleOrder) {
    ASSERT_NO_FATAL_FAILURE(Start());
    CrCalls calls = CrDefaultCalls();
    calls.setMusic = [](int32_t, int32_t) {};
    calls.setFeminine = [](unsigned) {};
    CrSetCallsForTest(&calls);
    std::unique_ptr<CrContext> context;
    OnGameThread([&] {
        context = std::make_unique<CrContext>(CrCreateParam{0, 0});
        context->SetNormal();
        context->SetNameValid(true);
        s_crPeerContext = context.get();
        context->RequestProfession(1);
        context->RequestProfession(2);
        EXPECT_TRUE(context->SetSlotColour(3, 5)); // equipment slot 6
        EXPECT_TRUE(context->SetSlotColour(1, 4)); // equipment slot 2
    });
    const auto pending = [&] {
        bool busy = true;
        OnGameThread([&] { busy = context->IsRequestPending(); });
        return busy;
    };
    bool settled = false;
    for (unsigned frame = 0; frame < 1000 && !settled; ++frame) {
        if (pending()) {
            ASSERT_TRUE(PumpUntil([&] { return !pending(); }, GM_FLOW_FRAME_MS)) << frame;
            continue;
        }
        OnGameThread([&] {
            context->Update();
            settled = !context->IsRequestPending() && context->CanCreate();
        });
        Pump(1, GM_FLOW_FRAME_MS);
    }
    EXPECT_TRUE(settled);
    // Each preview carries the colours of the seven dyed equipment slots along; the two dyes follow the
    // second.
    std::vector<uint32_t> expected;
    for (unsigned preview = 0; preview < 2; ++preview) {
        expected.push_back(CHAR_CLI_CREATE_COMMAND);
        expected.insert(expected.end(), 7, ITEM_CLI_EQUIP_COLOR);
    }
    expected.insert(expected.end(), 2, ITEM_CLI_EQUIP_COLOR);
    // Why waited for: an item update of an earlier burst may settle the last dye before the peer took it.
    std::vector<uint32_t> previews;
    PumpUntil(
        [&] {
            previews.clear();
            for (uint32_t id : PeerGameReceived(m_game))
                if (id == CHAR_CLI_CREATE_COMMAND || id == ITEM_CLI_EQUIP_COLOR) previews.push_back(id);
            return previews.size() >= expected.size();
        },
        GM_FLOW_FRAME_MS);
    EXPECT_EQ(previews, expected);
    const std::string profession = PeerGameLast(m_game, CHAR_CLI_CREATE_COMMAND);
    ASSERT_EQ(profession.size(), 12u);
    EXPECT_EQ(profession[8], 2); // the second profession last
    const std::string dye = PeerGameLast(m_game, ITEM_CLI_EQUIP_COLOR);
    ASSERT_EQ(dye.size(), 12u);
    EXPECT_EQ(dye.substr(4), CrPeerRecord({6, 5})); // slot 3's equipment slot and colour last
    // Why waited for: the item updates of a burst may settle the second preview before its profession change
    // arrives.
    EXPECT_TRUE(PumpUntil(
        [&] {
            unsigned chosen = 0;
            OnGameThread([&] { chosen = context->GetProfession(); });
            return chosen == 2;
        },
        GM_FLOW_FRAME_MS));
}

// The creation screen with the client's own senders and play transaction: its first preview, the six steps
// walked, a name typed and the create button: the request goes out as its bytes with the three wire flags,
// the peer's created character is played through the account peer, and the screen hands it to its parent.
TEST_F(CrPeerFlowTest, TheScreenCreatesACharacterThatIsThenPlayed) {
    ASSERT_NO_FATAL_FAILURE(Start());
    CrCalls calls = CrDefaultCalls();
    calls.setMusic = [](int32_t, int32_t) {};
    calls.setFeminine = [](unsigned) {};
    CrSetCallsForTest(&calls);
    CharCreateCalls screenCalls = CharCreateCallsGet();
    screenCalls.iconInit = [] {};
    screenCalls.iconShutdown = [] {};
    screenCalls.flushCache = [] {};
    screenCalls.playSound = [](uint32_t) {};
    screenCalls.isSteamDeck = [] { return false; };
    // Why the peer's agent: the character view's agent is the pregame scene's, which this test does not run.
    screenCalls.playerAgent = []() -> uint32_t { return PEER_CHAR_AGENT; };
    CharCreateSetCallsForTest(&screenCalls);
    s_crPeerNotices.clear();
    uint32_t parent = 0, screen = 0;
    OnGameThread([&] {
        parent = FrameCreate(0, 0, 0, CrPeerParentProc, 0, nullptr);
        const uint32_t model = FrameCreate(0, 0, 0, CrPeerModelProc, 0, nullptr);
        const CrCreateParam param = {0, model};
        screen = FrameCreate(parent, 0, 3, CharCreateProc, (uintptr_t)&param, nullptr);
        FrameSetRect(parent, {0, 0}, {1024, 768});
        FrameSetRect(screen, {0, 0}, {1024, 768});
    });
    const auto context = [] { return (CrContext*)UiChCreateGetContext(); };
    ASSERT_NE(context(), nullptr);
    // Frames until no preview is pending or waiting; an answer is waited for as long as the peer needs.
    const auto inFlight = [&] {
        bool pending = true;
        OnGameThread([&] { pending = context()->IsRequestPending(); });
        return pending;
    };
    const auto settle = [&] {
        for (unsigned frame = 0; frame < 1000; ++frame) {
            bool busy = true;
            OnGameThread([&] {
                context()->Update();
                busy = context()->IsRequestPending() ||
                       context()->GetPendingProfession() != CR_PROFESSION_NONE ||
                       context()->GetPendingSlots();
            });
            if (!busy) return true;
            if (inFlight() && !PumpUntil([&] { return !inFlight(); }, GM_FLOW_FRAME_MS)) return false;
            Pump(1, GM_FLOW_FRAME_MS);
        }
        return false;
    };
    ASSERT_TRUE(settle());
    EXPECT_GE(Count(CHAR_CLI_CREATE_COMMAND), 1u); // the chapter pane's first preview
    for (unsigned step = 0; step < 5; ++step) {
        SCOPED_TRACE(step);
        OnGameThread([&] { FrameNotify(FrameGetChild(screen, CR_PANE_NEXT), CTL_BTN_NOTIFY_CLICKED, 0, 0); });
        ASSERT_TRUE(settle());
    }
    OnGameThread([&] {
        EXPECT_EQ(context()->GetState(), 5u);
        const uint32_t entry = FrameGetChild(FrameGetChild(screen, CR_PANE_NAME), 1);
        ASSERT_NE(entry, 0u);
        CtlEditSetText(FrameGetChild(entry, UI_NAME_CREATOR_CHILD_EDIT), u"Mira Stone");
        // Why set here: the name rules' checks are the name creator's own tests; this one needs a valid name.
        context()->SetNameValid(true);
        context()->SetFlags(CR_FLAG_MODE_A | CR_FLAG_MODE_SELF_FOUND | CR_FLAG_SHOW_HELM);
    });
    const uint32_t word = context()->GetWord();
    std::string bytes;
    OnGameThread([&] {
        MsgConn* conn = GcGetGameConn();
        MsgConnFlush(conn);
        const unsigned before = conn->sendBytes;
        FrameNotify(FrameGetChild(screen, CR_PANE_CREATE), CTL_BTN_NOTIFY_CLICKED, 0, 0);
        bytes.assign((const char*)conn->sendBuffer + before, conn->sendBytes - before);
        MsgConnFlush(conn);
    });
    // 139: the name, the appearance word and a zero word, then mode A (bit 1) and self-found (bit 2).
    std::string expected =
        MsgTestHex("8B 00 0A 00 4D 00 69 00 72 00 61 00 20 00 53 00 74 00 6F 00 6E 00 65 00");
    expected.append((const char*)&word, 4);
    expected += MsgTestHex("00 00 00 00 06 00 00 00");
    EXPECT_EQ(bytes, expected);
    // The peer's 392, the play transaction (record 35) and the character handed on.
    ASSERT_TRUE(PumpUntil([] { return !s_crPeerNotices.empty(); }, GM_FLOW_FRAME_MS));
    EXPECT_EQ(s_crPeerNotices, std::vector<std::string>({"9 Mira Stone 192 1"}));
    EXPECT_EQ(PeerAuthCharacters(m_peer).back().name, u"Mira Stone");
    OnGameThread([&] { FrameDestroy(parent); });
}

namespace {

// The doll against the peers with the real downloader: the game peer's item records name the starting items'
// model files, which the file peer serves.
constexpr uint32_t CR_PEER_DEP_TABLE_FILE_ID = 0x00F00002;
constexpr unsigned CR_PEER_DOLL_PROFESSION = 3;
constexpr uint32_t CR_PEER_TORSO = 2;             // the torso's equipment slot
constexpr unsigned CR_PEER_TORSO_COLOUR_SLOT = 1; // and its colour slot
constexpr unsigned CR_PEER_BODY_STEP = 4;         // the step that shows every slot but the head
const uint8_t s_crPeerModelBytes[16] = {0x4D, 0x4F, 0x44, 0x4C, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
unsigned s_crPeerFilePort = 0;
// What the model frame wears, by equipment slot.
uint32_t s_crPeerWorn[9] = {};

// Every file-server name leads to the file peer.
bool CrPeerFileOverride(const wchar* name, NetAddr* addr, unsigned) {
    if (std::u16string(name).rfind(u"File", 0) != 0) return false;
    *addr = {};
    addr->family = NET_ADDR_FAMILY_INET;
    addr->addr = 0x0100007F; // 127.0.0.1 in network order
    NetAddrSetPort(s_crPeerFilePort, addr);
    return true;
}

int32_t CrPeerWearingProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == CR_MODEL_MSG_EQUIPMENT && msg) {
        const uint32_t* equipment = (const uint32_t*)msg;
        if (equipment[1] < 9) s_crPeerWorn[equipment[1]] = equipment[0];
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

class CrPeerDollFlowTest : public CrPeerFlowTest {
protected:
    void SetUp() override {
        CrPeerFlowTest::SetUp();
        if (HasFatalFailure()) return;
        for (uint32_t slot = 0; slot < PEER_CREATE_STARTING_SLOTS; ++slot) {
            const uint32_t item = PeerCreateStartingItem(CR_PEER_DOLL_PROFESSION, slot);
            m_content.push_back(
                {PeerCreateModelFile(item), s_crPeerModelBytes, sizeof(s_crPeerModelBytes), nullptr, 0});
        }
        PeerFileOptions options = {};
        options.depFileId = CR_PEER_DEP_TABLE_FILE_ID;
        m_filePeer = PeerFileCreate(&options);
        PeerFileAddContent(m_filePeer, CR_PEER_DEP_TABLE_FILE_ID, nullptr, 0, 0, nullptr, 0, m_content.data(),
                           (unsigned)m_content.size());
        s_crPeerFilePort = PeerFilePort(m_filePeer);
        FcSrvSetHostOverride(CrPeerFileOverride);
        // The downloader's archive, in a folder of its own.
        char folder[] = "/tmp/CrPeerDoll.XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_downloadFolder = folder;
        const std::string base = m_downloadFolder + "/Vq";
        wchar wide[MAX_PATH];
        StrFromUtf8(wide, base.c_str(), MAX_PATH);
        DnArchiveTestSetBase(wide);
    }
    void TearDown() override {
        CrPeerFlowTest::TearDown();
        // Why after: the file client lets go of the client context on its quit.
        if (m_downloading) DownloadShutdown();
        if (m_archiveOpen) DnArchiveRelease();
        DnArchiveTestSetBase(nullptr);
        FcSrvSetHostOverride(nullptr);
        if (m_filePeer) PeerFileDestroy(m_filePeer);
        std::error_code error;
        if (!m_downloadFolder.empty()) std::filesystem::remove_all(m_downloadFolder, error);
    }
    // Entered, the downloader's archive the default one and the downloader started as the client starts it;
    // a creation context on the body step and its doll pane, dressing a recording model frame.
    void StartDoll() {
        ASSERT_NO_FATAL_FAILURE(Start());
        CrCalls calls = CrDefaultCalls();
        calls.setMusic = [](int32_t, int32_t) {};
        calls.setFeminine = [](unsigned) {};
        m_calls = calls;
        CrSetCallsForTest(&m_calls);
        for (uint32_t& item : s_crPeerWorn) item = 0;
        // Why on this thread: the default archive belongs to the process's default properties.
        m_archiveOpen = DnArchiveOpen(1) == 1;
        ASSERT_TRUE(m_archiveOpen);
        OnGameThread([&] {
            DownloadSetEnabled(1);
            DownloadAttachArchive(0, 0);
            const uint32_t model = FrameCreate(0, 0, 0, CrPeerWearingProc, 0, nullptr);
            m_context = std::make_unique<CrContext>(CrCreateParam{0, model});
            m_context->SetNormal();
            m_context->SetState(CR_PEER_BODY_STEP);
            s_crPeerContext = m_context.get();
            m_doll = FrameCreate(0, 0, CR_PANE_DOLL, CrDollProc, (uintptr_t)m_context.get(), u"Doll");
            FrameSetRect(m_doll, {0, 0}, {400, 400});
        });
        m_downloading = true;
    }
    // A pass of the client: the loading progress read (which runs what waits for the downloads) and the
    // frames prepared, then the connections' traffic.
    void Pass() {
        OnGameThread([] {
            uint32_t bytes = 0;
            DownloadGetProgress(&bytes);
            float seconds = GM_FLOW_FRAME_MS / 1000.0f;
            FrameMsgBroadcast(FRAME_MSG_PREPARE, (uintptr_t)&seconds, nullptr);
        });
        Pump(1, GM_FLOW_FRAME_MS);
    }
    // Passes until the context has no preview pending or waiting.
    bool Settle() {
        for (unsigned pass = 0; pass < 1000; ++pass) {
            bool busy = true;
            OnGameThread([&] {
                m_context->Update();
                busy = m_context->IsRequestPending() ||
                       m_context->GetPendingProfession() != CR_PROFESSION_NONE ||
                       m_context->GetPendingSlots();
            });
            if (!busy) return true;
            const auto answered = [&] {
                bool pending = true;
                OnGameThread([&] { pending = m_context->IsRequestPending(); });
                if (pending) Pass();
                return !pending;
            };
            if (!PumpUntil(answered, 0)) return false;
            Pass();
        }
        return false;
    }
    bool HasIcon(uint32_t equipSlot) {
        uint32_t icon = 0;
        OnGameThread(
            [&] { icon = FrameGetChild(FrameGetChild(m_doll, CR_DOLL_CHILD_DOWNLOAD), equipSlot + 1); });
        return icon != 0;
    }
    void CloseDoll() {
        OnGameThread([&] {
            FrameDestroy(m_doll);
            s_crPeerContext = nullptr;
            m_context.reset();
        });
    }

    std::vector<PeerContentFile> m_content;
    PeerFile* m_filePeer = nullptr;
    std::string m_downloadFolder;
    bool m_archiveOpen = false;
    bool m_downloading = false;
    CrCalls m_calls = {};
    std::unique_ptr<CrContext> m_context;
    uint32_t m_doll = 0;
};

} // namespace

// On the body step the profession's starting items come as records naming their model files; the torso's
// file is held at the file peer, so its icon shows in the strip while the others go on. The player dyes the
// torso: the dyed item's record and update arrive, the icon stays; once the file is let go the doll wears it.
TEST_F(CrPeerDollFlowTest, TheDyedTorsosFileDownloadsWithItsIconShownThenTheDollWearsIt) {
    ASSERT_NO_FATAL_FAILURE(StartDoll());
    const uint32_t torso = PeerCreateStartingItem(CR_PEER_DOLL_PROFESSION, CR_PEER_TORSO);
    const uint32_t torsoFile = PeerContentFileId(PeerCreateModelFile(torso));
    PeerFileHoldFile(m_filePeer, torsoFile);
    CLogRecorder log;
    OnGameThread([&] { m_context->RequestProfession(CR_PEER_DOLL_PROFESSION); });
    ASSERT_TRUE(Settle());
    // The legs' file comes (not held), the torso waits with its icon shown.
    const uint32_t legs = PeerCreateStartingItem(CR_PEER_DOLL_PROFESSION, 3);
    ASSERT_TRUE(PumpUntil(
        [&] {
            Pass();
            return s_crPeerWorn[3] == legs;
        },
        0))
        << "the legs' item is worn once its file is in";
    EXPECT_TRUE(HasIcon(CR_PEER_TORSO));
    EXPECT_EQ(s_crPeerWorn[CR_PEER_TORSO], 0u);

    OnGameThread([&] { EXPECT_TRUE(m_context->SetSlotColour(CR_PEER_TORSO_COLOUR_SLOT, 5)); });
    ASSERT_TRUE(Settle());
    const std::string dye = PeerGameLast(m_game, ITEM_CLI_EQUIP_COLOR);
    ASSERT_EQ(dye.size(), 12u);
    EXPECT_EQ(dye.substr(4), CrPeerRecord({CR_PEER_TORSO, 5}));
    uint32_t colour = 0;
    OnGameThread([&] {
        const ItemCliData* data = ItemCliGetData(torso);
        colour = data ? data->dyeColor : 0;
    });
    EXPECT_EQ(colour, 5u) << "the dyed item's record arrived";
    for (unsigned pass = 0; pass < 3; ++pass) Pass();
    EXPECT_TRUE(HasIcon(CR_PEER_TORSO)) << "the dyed item's file is still on the way";
    EXPECT_EQ(s_crPeerWorn[CR_PEER_TORSO], 0u);

    PeerFileReleaseFile(m_filePeer, torsoFile);
    EXPECT_TRUE(PumpUntil(
        [&] {
            Pass();
            return s_crPeerWorn[CR_PEER_TORSO] == torso;
        },
        0))
        << "the doll wears the dyed torso once its file is in";
    // Each file was asked for once.
    const PeerFileStats stats = PeerFileGetStats(m_filePeer);
    unsigned torsoRequests = 0;
    for (const PeerFileRequest& request : stats.requests) torsoRequests += request.fileId == torsoFile;
    EXPECT_EQ(torsoRequests, 1u);
    EXPECT_EQ(log.Count(LOG_ERROR, "Invalid item id"), 0u) << log.Text(LOG_ERROR);
    CloseDoll();
}
