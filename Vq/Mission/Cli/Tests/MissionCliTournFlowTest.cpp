// MissionCliTournFlowTest.cpp: the tournament schedule and the match notices against the game peer over
// loopback: the peer publishes a tournament, the client asks for a stage (150) and the peer's matches (376)
// and stage end (377) reach the getters and the windows; a stage asked for again is throttled, then sent with
// the stage's value, and afresh once stale. The notice pieces (431) the peer sends show as one notice at its
// end (378).
#include "Vq/Mission/Tests/GameFlowTest.h"

#include "Vq/Mission/Cli/MissionCliClock.h"
#include "Vq/Mission/Cli/MissionCliTourn.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr uint32_t TOURN_FLOW_ID = 7;
constexpr uint32_t TOURN_FLOW_STAGE = 2;
constexpr uint32_t TOURN_FLOW_STAGE_VALUE = 9;

// Message 369: the tournament, its fields in the description's order.
PeerGameStep TournFlowAdd() {
    PeerCharRecord record(MISSION_SRV_TOURN_ADD);
    record.Word(TOURN_FLOW_ID).Word(2).Word(1000).Word(4).Word(0).Word(6).Word(7).Word(3600);
    record.Word(9).Word(10).Word(1).Word(0).Word(2).Word(14).Word(15).Word(16).Word(17).Word(18);
    record.Word(19).Word(20).Word(21).Word(22).Word(0);
    return record.Step(0);
}

// Message 376: one match of the stage that follows.
PeerGameStep TournFlowMatch(const std::u16string& name, const std::u16string& tag, uint32_t field1) {
    PeerCharRecord record(MISSION_SRV_TOURN_MATCH);
    record.Word(field1).Text(name).Text(tag).Word(0xffff);
    for (unsigned i = 0; i < 16; ++i) record.Word(i);
    return record.Step(0);
}

class MissionCliTournFlowTest : public GameFlowTest {
protected:
    GameFlowUi ReadUi(uint32_t id, uintptr_t msg) override {
        switch (id) {
        case UI_MSG_TOURN_STAGE: {
            const auto* stage = (const MissionUiTournStage*)msg;
            return {id, {stage->tournamentId, stage->stage}, {}};
        }
        case UI_MSG_NOTICE: {
            const auto* notice = (const MissionUiNotice*)msg;
            return {id, {notice->color}, notice->text ? notice->text : u""};
        }
        default:
            return {id, {}, {}};
        }
    }
};

TEST_F(MissionCliTournFlowTest, AStageTheClientAsksForIsFilledByThePeersMatchesInTheirOrder) {
    ASSERT_NO_FATAL_FAILURE(Enter({UI_MSG_TOURN_STAGE}));
    ASSERT_NO_FATAL_FAILURE(Play({TournFlowAdd()}, 0));
    ASSERT_TRUE(PumpUntil(
        [&] {
            bool known = false;
            OnGameThread([&] { known = MissionCliTournGet(TOURN_FLOW_ID) != nullptr; });
            return known;
        },
        FRAME_MS));
    ASSERT_TRUE(PeerGameSetAnswer(m_game, MISSION_CLI_TOURN_REQUEST,
                                  {TournFlowMatch(u"Red", u"RD", 1), TournFlowMatch(u"Blue", u"BLUE", 2),
                                   PeerCharRecord(MISSION_SRV_TOURN_STAGE)
                                       .Word(TOURN_FLOW_ID)
                                       .Word(TOURN_FLOW_STAGE)
                                       .Word(TOURN_FLOW_STAGE_VALUE)
                                       .Step(0)}));
    OnGameThread([] { EXPECT_EQ(MissionCliTournRequestStage(TOURN_FLOW_ID, TOURN_FLOW_STAGE), 0u); });
    ASSERT_TRUE(SawUi(UI_MSG_TOURN_STAGE));
    EXPECT_EQ(Heard(MISSION_CLI_TOURN_REQUEST),
              Words({MISSION_CLI_TOURN_REQUEST, TOURN_FLOW_ID, TOURN_FLOW_STAGE, 0}));
    EXPECT_EQ(m_ui, (std::vector<GameFlowUi>{{UI_MSG_TOURN_STAGE, {TOURN_FLOW_ID, TOURN_FLOW_STAGE}, {}}}));
    OnGameThread([] {
        ASSERT_EQ(MissionCliTournGetMatchCount(TOURN_FLOW_ID, TOURN_FLOW_STAGE), 2u);
        const MissionCliTournMatch* first = MissionCliTournGetMatch(TOURN_FLOW_ID, TOURN_FLOW_STAGE, 0);
        const MissionCliTournMatch* second = MissionCliTournGetMatch(TOURN_FLOW_ID, TOURN_FLOW_STAGE, 1);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(first->sequence, 1u);
        EXPECT_EQ(std::u16string(first->name), u"Red");
        EXPECT_EQ(first->field1, 1u);
        EXPECT_EQ(first->field4, UINT32_MAX); // 0xffff stands for none
        EXPECT_EQ(second->sequence, 2u);
        EXPECT_EQ(std::u16string(second->name), u"Blue");
        EXPECT_EQ(std::u16string(second->tag), u"BLUE");
        EXPECT_EQ(MissionCliTournGetMatchCount(TOURN_FLOW_ID, TOURN_FLOW_STAGE + 1), 0u);
    });

    // At once again: throttled, nothing sent. Past the throttle: sent with the stage's value. Stale: afresh.
    // (The fake clock makes the wait exact.)
    Pump(1, FRAME_MS);
    uint32_t wait = 0;
    OnGameThread([&] { wait = MissionCliTournRequestStage(TOURN_FLOW_ID, TOURN_FLOW_STAGE); });
    EXPECT_EQ(wait, FRAME_MS);
    Pump(1, TOURN_STAGE_THROTTLE_MS - FRAME_MS);
    m_ui.clear();
    OnGameThread([] { EXPECT_EQ(MissionCliTournRequestStage(TOURN_FLOW_ID, TOURN_FLOW_STAGE), 0u); });
    EXPECT_EQ(Heard(MISSION_CLI_TOURN_REQUEST, 2),
              Words({MISSION_CLI_TOURN_REQUEST, TOURN_FLOW_ID, TOURN_FLOW_STAGE, TOURN_FLOW_STAGE_VALUE}));
    ASSERT_TRUE(SawUi(UI_MSG_TOURN_STAGE)); // refilled: the peer answers every request
    Pump(1, TOURN_STAGE_STALE_MS + 1);
    OnGameThread([] { EXPECT_EQ(MissionCliTournRequestStage(TOURN_FLOW_ID, TOURN_FLOW_STAGE), 0u); });
    EXPECT_EQ(Heard(MISSION_CLI_TOURN_REQUEST, 3),
              Words({MISSION_CLI_TOURN_REQUEST, TOURN_FLOW_ID, TOURN_FLOW_STAGE, 0}));
    EXPECT_EQ(HeardCount(MISSION_CLI_TOURN_REQUEST), 3u);
}

TEST_F(MissionCliTournFlowTest, NoticePiecesShowAsOneNoticeAtTheirEnd) {
    ASSERT_NO_FATAL_FAILURE(Enter({UI_MSG_NOTICE}));
    ASSERT_NO_FATAL_FAILURE(Play({PeerCharRecord(MISSION_SRV_NOTICE_APPEND).Text(u"abc").Step(0),
                                  PeerCharRecord(MISSION_SRV_NOTICE_APPEND).Text(u"def").Step(0),
                                  PeerCharRecord(MISSION_SRV_NOTICE_END).Word(0).Step(0)},
                                 1));
    ASSERT_EQ(m_ui.size(), 1u);
    EXPECT_EQ(m_ui[0].text, u"abcdef");
    const uint32_t bad = m_ui[0].words[0];

    // The pieces went with the notice: the next one starts afresh, in the other colour.
    ASSERT_NO_FATAL_FAILURE(Play({PeerCharRecord(MISSION_SRV_NOTICE_APPEND).Text(u"ghi").Step(0),
                                  PeerCharRecord(MISSION_SRV_NOTICE_END).Word(1).Step(0)},
                                 1));
    ASSERT_EQ(m_ui.size(), 1u);
    EXPECT_EQ(m_ui[0].text, u"ghi");
    EXPECT_NE(m_ui[0].words[0], bad);
}

} // namespace
