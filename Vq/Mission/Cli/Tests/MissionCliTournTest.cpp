// MissionCliTournTest.cpp: the tournament schedule through the server's messages: the batch that replaces the
// table the windows read, the messages the schedule cannot take, the stages with their matches and the
// throttled stage request, and the reminder of the next tournament that concerns the player.
#include "Vq/Mission/Cli/MissionCliTourn.h"
#include "Base/Rtl/Time.h"
#include "Engine/Text/Text.h"
#include "Vq/AgentView/AvModules.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Mission/Cli/MissionCliModules.h"
#include "Vq/Mission/Cli/Tests/MissionCliTestContext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const bool g_missionTournTestUi = MissionTestUiRegister({
    {UI_MSG_TOURN_NOTES, 0},
    {UI_MSG_TOURN_TABLE, 0},
    {UI_MSG_TOURN_STAGE, 2},
    {UI_MSG_TOURN_REMINDER, 0}, // kept as TournTestReminder
});

// A reminder as the HUD saw it.
struct TournTestReminder {
    std::u16string text; // u"(null)" for none
    uint32_t kind, id, seconds;
};

// What the party module answers.
bool g_tournTestEntryState, g_tournTestHasEntry, g_tournTestLeader;

uint32_t TournTestMissionOfType(uint32_t type) {
    for (uint32_t m = 0; m < MISSIONS; ++m)
        if (ConstMissionGetClientData(m).type == type) return m;
    return MISSIONS;
}

class MissionTournTest : public MissionCliTestContext {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(MissionCliTestContext::SetUp());
        ASSERT_NO_FATAL_FAILURE(MissionTestLoadMissionTypes({{1, 4}, {2, 15}, {3, 1}}));
        g_missionTestUiHook = [this](unsigned id, uintptr_t msg) {
            if (id != UI_MSG_TOURN_REMINDER) return;
            const auto* r = (const MissionUiTournReminder*)msg;
            m_reminders.push_back(
                {r->text ? std::u16string(r->text) : u"(null)", r->kind, r->tournamentId, r->seconds});
        };
        g_tournTestEntryState = g_tournTestHasEntry = g_tournTestLeader = false;
        g_missionCliModuleHooks.partyTestEntryState = [] { return g_tournTestEntryState; };
        g_missionCliModuleHooks.partyHasEntryState = [] { return g_tournTestHasEntry; };
        g_missionCliModuleHooks.partyIsLeader = [] { return g_tournTestLeader; };
    }
    void TearDown() override {
        g_missionCliModuleHooks = {};
        MissionTestLoadMissionTypes({});
        MissionCliTestContext::TearDown();
    }

    // The current map becomes one of a mission of type (false when the tables have none).
    bool EnterMissionOfType(uint32_t type) {
        const uint32_t mission = TournTestMissionOfType(type);
        if (mission == MISSIONS) return false;
        m_context->mission = mission;
        m_context->map = MISSION_MAP_OUTPOST;
        return true;
    }

    // A tournament whose start is startsIn seconds away, in state, with the given map rule and score.
    static std::string Tourn(uint32_t id, uint32_t startsIn = 30, uint32_t state = 1, uint32_t mapRule = 2,
                             uint16_t messageId = MISSION_SRV_TOURN_ADD, uint32_t nameText = 700,
                             uint32_t number1 = 3, uint32_t kind = 1, uint32_t number2 = 4) {
        // Why: field 5 is how long ago the start offset counts from; 100 s here.
        return MsgTestWire(messageId)
            .U32(id)
            .U8(mapRule)
            .U32(nameText)
            .U32(4)
            .U32(100)
            .U32(6)
            .U32(7)
            .U32(100 + startsIn)
            .U8(9)
            .U8(10)
            .U8(number1)
            .U8(kind)
            .U8(number2)
            .U16(14)
            .U16(15)
            .U16(16)
            .U16(17)
            .U16(18)
            .U32(19)
            .U8(20)
            .U8(21)
            .U32(22)
            .U8(state);
    }
    static std::string Note(uint32_t id, uint32_t value = 1, uint32_t kind = 4,
                            const std::u16string& name = u"Note",
                            uint16_t messageId = MISSION_SRV_TOURN_NOTE_ADD) {
        return MsgTestWire(messageId).U32(id).U16(value).U8(kind).Text(name);
    }
    static std::string NoteRemove(uint32_t id, uint32_t value) {
        return MsgTestWire(MISSION_SRV_TOURN_NOTE_REMOVE).U32(id).U16(value);
    }
    static std::string ById(uint16_t messageId, uint32_t id) { return MsgTestWire(messageId).U32(id); }
    static std::string Bare(uint16_t messageId) { return MsgTestWire(messageId); }
    static std::string Match(uint32_t field1, const std::u16string& name = u"Team",
                             const std::u16string& tag = u"TG", uint32_t field4 = 4) {
        MsgTestWire wire(MISSION_SRV_TOURN_MATCH);
        wire.U16(field1).Text(name).Text(tag).U16(field4);
        for (uint32_t v : {5u, 6u, 7u, 8u}) wire.U8(v);
        wire.U16(9).U16(10);
        for (uint32_t v : {11u, 12u, 13u, 14u}) wire.U8(v);
        wire.U16(15).U16(16).U32(17).U32(18).U32(19).U8(20);
        return wire;
    }
    static std::string Stage(uint32_t id, uint32_t stage, uint32_t value) {
        return MsgTestWire(MISSION_SRV_TOURN_STAGE).U32(id).U16(stage).U8(value);
    }

    void Send(const std::string& wire) { ASSERT_EQ(ServerSends(wire), 1); }
    static size_t UiCount(unsigned id) { return Messages(id).size(); }
    // The ids of the current table, in index order.
    static std::vector<uint32_t> Ids() {
        std::vector<uint32_t> ids;
        uint32_t cursor = 0;
        while (const MissionCliTournRecord* r = MissionCliTournNext(&cursor)) ids.push_back(r->id);
        return ids;
    }
    // The reminder's text of a state-1 tournament named by text 700.
    static std::u16string State1Text(uint32_t nameText = 700) {
        return TextFormat(59884, TEXT_PARAM_SEGMENT1, TextGet(nameText));
    }

    std::vector<TournTestReminder> m_reminders;
};

TEST_F(MissionTournTest, ABatchHidesItsTableUntilItEnds) {
    Send(Tourn(5));
    EXPECT_EQ(UiCount(UI_MSG_TOURN_TABLE), 1u);
    Send(Tourn(2));
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{2, 5}));
    Send(Note(5, 9));

    AllMessages().clear();
    Send(Bare(MISSION_SRV_TOURN_BATCH_BEGIN));
    Send(Tourn(7));
    Send(Tourn(1000));
    // The windows still read the old table, and hear of nothing; the notes went with the batch's start.
    EXPECT_EQ(UiCount(UI_MSG_TOURN_TABLE), 0u);
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{2, 5}));
    EXPECT_EQ(MissionCliTournGetCount(), 2u);
    EXPECT_NE(MissionCliTournGet(5), nullptr);
    EXPECT_EQ(MissionCliTournGet(7), nullptr);
    EXPECT_EQ(MissionCliTournGetNoteValue(5), 0u);

    Send(Bare(MISSION_SRV_TOURN_BATCH_END));
    std::vector<unsigned> order;
    for (const MissionTestMsg& msg : AllMessages())
        if (msg.id == UI_MSG_TOURN_NOTES || msg.id == UI_MSG_TOURN_TABLE) order.push_back(msg.id);
    EXPECT_EQ(order, (std::vector<unsigned>{UI_MSG_TOURN_NOTES, UI_MSG_TOURN_TABLE}));
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{7, 1000}));
    EXPECT_EQ(MissionCliTournGetCount(), 2u);
    EXPECT_EQ(MissionCliTournGet(5), nullptr);

    // Out of a batch again: a change is heard at once.
    Send(Tourn(8));
    EXPECT_EQ(UiCount(UI_MSG_TOURN_TABLE), 2u);
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{7, 8, 1000}));
    EXPECT_TRUE(g_missionTestErrors.empty());
}

TEST_F(MissionTournTest, RecordsKeepTheirFieldsAndChangeById) {
    Send(Tourn(3, 30, 2, 1, MISSION_SRV_TOURN_ADD, 701, 11, 2, 12));
    const MissionCliTournRecord* r = MissionCliTournGet(3);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->id, 3u);
    EXPECT_EQ(r->mapRule, 1u);
    EXPECT_EQ(r->nameText, 701u);
    EXPECT_EQ(r->startOffset, 130u);
    EXPECT_EQ(TimeGetSeconds() - r->baseTime, 100u); // field 5 seconds before the receipt
    EXPECT_EQ(r->score.number1, 11u);
    EXPECT_EQ(r->score.kind, 2u);
    EXPECT_EQ(r->score.number2, 12u);
    EXPECT_EQ(r->field19, 19u);
    EXPECT_EQ(r->field20, 20u);
    EXPECT_EQ(r->field21, 21u);
    EXPECT_EQ(r->field22, 22u);
    EXPECT_EQ(r->state, 2u);

    // 372 replaces, 371 empties the stages and the first note, 370 removes the record and its first note.
    Send(Tourn(3, 30, 3, 2, MISSION_SRV_TOURN_REPLACE));
    EXPECT_EQ(MissionCliTournGet(3)->state, 3u);
    EXPECT_EQ(MissionCliTournGetCount(), 1u);
    Send(Match(1));
    Send(Stage(3, 0, 5));
    EXPECT_EQ(MissionCliTournGetMatchCount(3, 0), 1u);
    Send(Note(3, 7));
    Send(Note(3, 8));
    Send(ById(MISSION_SRV_TOURN_CLEAR_STAGES, 3));
    EXPECT_EQ(MissionCliTournGetMatchCount(3, 0), 0u);
    EXPECT_EQ(MissionCliTournGetNoteValue(3), 8u);
    Send(ById(MISSION_SRV_TOURN_REMOVE, 3));
    EXPECT_EQ(MissionCliTournGet(3), nullptr);
    EXPECT_EQ(MissionCliTournGetCount(), 0u);
    EXPECT_EQ(MissionCliTournGetNoteValue(3), 0u);
    EXPECT_TRUE(g_missionTestErrors.empty());
}

TEST_F(MissionTournTest, NotesAreFoundFirstFirst) {
    Send(Note(4, 10, 4, u"First"));
    Send(Note(4, 20));
    Send(Note(6, 30));
    EXPECT_EQ(UiCount(UI_MSG_TOURN_NOTES), 3u);
    EXPECT_EQ(MissionCliTournGetNoteValue(4), 10u);
    // 375 changes the first note of the id; nothing without one, but the windows still hear of it.
    Send(Note(4, 11, 1, u"Changed", MISSION_SRV_TOURN_NOTE_UPDATE));
    EXPECT_EQ(MissionCliTournGetNoteValue(4), 11u);
    Send(Note(9, 99, 1, u"None", MISSION_SRV_TOURN_NOTE_UPDATE));
    EXPECT_EQ(MissionCliTournGetNoteValue(9), 0u);
    EXPECT_EQ(UiCount(UI_MSG_TOURN_NOTES), 5u);
    // 374 with a value removes the first note with that value; with 0 the first of the id; unmatched,
    // nothing.
    Send(NoteRemove(4, 20));
    EXPECT_EQ(MissionCliTournGetNoteValue(4), 11u);
    Send(NoteRemove(4, 0));
    EXPECT_EQ(MissionCliTournGetNoteValue(4), 0u);
    const size_t heard = UiCount(UI_MSG_TOURN_NOTES);
    Send(NoteRemove(6, 31));
    EXPECT_EQ(MissionCliTournGetNoteValue(6), 30u);
    EXPECT_EQ(UiCount(UI_MSG_TOURN_NOTES), heard);
}

// Messages the schedule cannot take: an Error line naming the handler, the schedule as it was.
TEST_F(MissionTournTest, RefusedMessagesLeaveTheSchedule) {
    Send(Tourn(3));
    Send(Note(3, 5));
    Send(Match(1));
    struct Case {
        const char* what;
        std::string wire;
        const char* handler;
    };
    const Case cases[] = {
        {"368 outside a batch", Bare(MISSION_SRV_TOURN_BATCH_END), "MissionCliRecvTournBatchEnd"},
        {"370 for a missing tournament", ById(MISSION_SRV_TOURN_REMOVE, 4), "MissionCliRecvTournRemove"},
        {"371 for a missing tournament", ById(MISSION_SRV_TOURN_CLEAR_STAGES, 4),
         "MissionCliRecvTournClearStages"},
        {"372 for a missing tournament", Tourn(4, 30, 1, 2, MISSION_SRV_TOURN_REPLACE),
         "MissionCliRecvTournReplace"},
        {"369 past the ids", Tourn(TOURN_IDS), "MissionCliRecvTournAdd"},
        {"372 past the ids", Tourn(0xFFFFFFFF, 30, 1, 2, MISSION_SRV_TOURN_REPLACE),
         "MissionCliRecvTournReplace"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const unsigned errors = MissionTestErrorCount(c.handler);
        AllMessages().clear();
        Send(c.wire);
        EXPECT_EQ(MissionTestErrorCount(c.handler), errors + 1);
        EXPECT_EQ(Ids(), (std::vector<uint32_t>{3}));
        EXPECT_EQ(MissionCliTournGetNoteValue(3), 5u);
        EXPECT_TRUE(AllMessages().empty());
    }
    // The match still waits for its stage.
    Send(Stage(3, 1, 0));
    EXPECT_EQ(MissionCliTournGetMatchCount(3, 1), 1u);

    // A batch begun twice keeps the first: what it built so far becomes the table.
    Send(Bare(MISSION_SRV_TOURN_BATCH_BEGIN));
    Send(Tourn(9));
    Send(Bare(MISSION_SRV_TOURN_BATCH_BEGIN));
    EXPECT_EQ(MissionTestErrorCount("MissionCliRecvTournBatchBegin"), 1u);
    Send(Bare(MISSION_SRV_TOURN_BATCH_END));
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{9}));
}

TEST_F(MissionTournTest, NotesAndPendingMatchesStopAtTheirBounds) {
    Send(Tourn(1));
    for (unsigned i = 0; i < TOURN_NOTES_MAX; ++i) Send(Note(100 + i, 1 + i % 60000));
    for (unsigned i = 0; i < TOURN_PENDING_MAX; ++i) Send(Match(i));
    EXPECT_TRUE(g_missionTestErrors.empty());
    Send(Note(1, 7));
    Send(Match(9999));
    EXPECT_EQ(MissionTestErrorCount("MissionCliRecvTournNoteAdd"), 1u);
    EXPECT_EQ(MissionTestErrorCount("MissionCliRecvTournMatch"), 1u);
    EXPECT_EQ(MissionCliTournGetNoteValue(1), 0u);
    Send(Stage(1, 0, 0));
    ASSERT_EQ(MissionCliTournGetMatchCount(1, 0), TOURN_PENDING_MAX);
    EXPECT_EQ(MissionCliTournGetMatch(1, 0, TOURN_PENDING_MAX - 1)->field1, TOURN_PENDING_MAX - 1);
    // A stage past the bound: Error, and its matches go.
    Send(Match(1));
    Send(Stage(1, TOURN_STAGES, 0));
    EXPECT_EQ(MissionTestErrorCount("MissionCliRecvTournStage"), 1u);
    Send(Stage(1, 2, 0));
    EXPECT_EQ(MissionCliTournGetMatchCount(1, 2), 0u);
}

TEST_F(MissionTournTest, StagesTakeThePendingMatchesInArrivalOrder) {
    Send(Tourn(4));
    Send(Match(1, u"A name of far more than thirty-one characters", u"TAGGE", 0xffff));
    Send(Match(2));
    Send(Stage(4, 3, 6));
    const std::vector<MissionTestMsg> stages = Messages(UI_MSG_TOURN_STAGE);
    ASSERT_EQ(stages.size(), 1u);
    EXPECT_EQ(stages[0].words, (std::vector<uint32_t>{4, 3}));
    ASSERT_EQ(MissionCliTournGetMatchCount(4, 3), 2u);
    const MissionCliTournMatch* first = MissionCliTournGetMatch(4, 3, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->sequence, 1u);
    EXPECT_EQ(std::u16string(first->name), u"A name of far more than thirty-");
    EXPECT_EQ(std::u16string(first->tag), u"TAGG");
    EXPECT_EQ(first->field4, 0xFFFFFFFFu); // 0xffff is -1
    EXPECT_EQ(first->field9, 9u);
    EXPECT_EQ(first->field10, 10u);
    EXPECT_EQ(first->field15, 15u);
    EXPECT_EQ(first->field16, 16u);
    EXPECT_EQ(first->field20, 20u);
    EXPECT_EQ(MissionCliTournGetMatch(4, 3, 1)->sequence, 2u);
    EXPECT_EQ(MissionCliTournGetMatch(4, 3, 1)->field4, 4u);
    EXPECT_EQ(MissionCliTournGetMatch(4, 3, 2), nullptr);
    EXPECT_EQ(MissionCliTournGetMatchCount(4, 2), 0u);
    EXPECT_EQ(MissionCliTournGetStageValue(4, 3), 6u);
    EXPECT_EQ(MissionCliTournGetStageValue(4, 2), 0u);  // none arrived
    EXPECT_EQ(MissionCliTournGetStageValue(4, 99), 0u); // past the stages
    EXPECT_EQ(MissionCliTournGetStageValue(5, 3), 0u);  // no such tournament

    // Stage data for a tournament the schedule lacks: the waiting matches are discarded.
    Send(Match(3));
    Send(Stage(5, 0, 0));
    EXPECT_EQ(UiCount(UI_MSG_TOURN_STAGE), 1u);
    // A second fill of the stage replaces its matches.
    Send(Match(8));
    Send(Stage(4, 3, 6));
    ASSERT_EQ(MissionCliTournGetMatchCount(4, 3), 1u);
    EXPECT_EQ(MissionCliTournGetMatch(4, 3, 0)->field1, 8u);
    EXPECT_EQ(MissionCliTournGetMatch(4, 3, 0)->sequence, 1u);
    EXPECT_TRUE(g_missionTestErrors.empty());
}

TEST_F(MissionTournTest, StageRequestsAreThrottledAndStaleStagesAskedAfresh) {
    Send(Tourn(4));
    Send(Stage(4, 2, 9));
    TimeAdvance(1500);
    EXPECT_EQ(MissionCliTournRequestStage(4, 2), 1500u);
    EXPECT_TRUE(Sent().empty());

    // After 61 s across the millisecond wrap the stage is stale: value 0.
    TimeAdvance(59500);
    EXPECT_EQ(MissionCliTournRequestStage(4, 2), 0u);
    std::vector<MissionTestSent> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, (uint32_t)MISSION_CLI_TOURN_REQUEST);
    EXPECT_EQ(sent[0].words, (std::vector<uint32_t>{4, 2, 0}));
    // The request counts as the stage's time: sooner than 2 s nothing goes; later the stage's value.
    TimeAdvance(1999);
    EXPECT_EQ(MissionCliTournRequestStage(4, 2), 1999u);
    TimeAdvance(1);
    EXPECT_EQ(MissionCliTournRequestStage(4, 2), 0u);
    sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].words, (std::vector<uint32_t>{4, 2, 9}));

    // A stage not filled yet is asked with 0; a tournament not in the table, or a stage past the bound,
    // not at all.
    EXPECT_EQ(MissionCliTournRequestStage(4, 7), 0u);
    sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].words, (std::vector<uint32_t>{4, 7, 0}));
    EXPECT_EQ(MissionCliTournRequestStage(5, 0), 0u);
    EXPECT_EQ(MissionCliTournRequestStage(4, TOURN_STAGES), 0u);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(MissionTestErrorCount("MissionCliTournRequestStage"), 1u);
}

TEST_F(MissionTournTest, TheReminderNamesTheNearestTournamentLowerIndexFirst) {
    ASSERT_TRUE(EnterMissionOfType(4));
    Send(Tourn(2, 90));
    Send(Tourn(6, 30));
    Send(Note(2));
    Send(Note(6));
    ASSERT_FALSE(m_reminders.empty());
    EXPECT_EQ(m_reminders.back().id, 6u);
    EXPECT_EQ(m_reminders.back().seconds, 30u);
    EXPECT_EQ(m_reminders.back().kind, TOURN_REMINDER_KIND_NOTICE);
    EXPECT_EQ(m_reminders.back().text, State1Text());

    // Both 30 s away: the lower index.
    Send(Tourn(2, 30, 1, 2, MISSION_SRV_TOURN_REPLACE, 702));
    EXPECT_EQ(m_reminders.back().id, 2u);
    EXPECT_EQ(m_reminders.back().text, State1Text(702));
    // Time runs on: the seconds left fall, to 0 once the start has passed.
    TimeAdvance(10000);
    MissionCliTournRefreshReminder();
    EXPECT_EQ(m_reminders.back().seconds, 20u);
    TimeAdvance(40000);
    MissionCliTournRefreshReminder();
    EXPECT_EQ(m_reminders.back().seconds, 0u);

    // The notes go: the reminder is removed once, with zeros.
    Send(NoteRemove(2, 0));
    Send(NoteRemove(6, 0));
    EXPECT_EQ(m_reminders.back().text, u"(null)");
    EXPECT_EQ(m_reminders.back().kind + m_reminders.back().id + m_reminders.back().seconds, 0u);
    const size_t count = m_reminders.size();
    MissionCliTournRefreshReminder();
    EXPECT_EQ(m_reminders.size(), count);
}

TEST_F(MissionTournTest, WhatTheReminderSaysByStateNoteKindAndParty) {
    ASSERT_TRUE(EnterMissionOfType(15));
    struct Case {
        const char* what;
        uint32_t state, noteKind, mapRule;
        bool entryState, hasEntry, leader;
        int text;      // 0: no reminder
        uint32_t kind; // the reminder's
    };
    const Case cases[] = {
        {"state 1", 1, 4, 2, false, false, false, 59884, TOURN_REMINDER_KIND_NOTICE},
        {"state 3", 3, 4, 2, false, false, false, 59901, TOURN_REMINDER_KIND_NOTICE},
        {"state 2, note kind 1", 2, 1, 2, true, true, true, 63053, TOURN_REMINDER_KIND_NOTICE},
        {"state 2, no entry state", 2, 4, 2, false, true, true, 61782, TOURN_REMINDER_KIND_ENTER},
        {"state 2, entry state", 2, 4, 2, true, false, false, 59885, TOURN_REMINDER_KIND_NOTICE},
        {"state 2, entry, not leader", 2, 4, 2, true, true, false, 59885, TOURN_REMINDER_KIND_NOTICE},
        {"state 2, entry and leader", 2, 12, 2, true, true, true, 59885, TOURN_REMINDER_KIND_LEADER},
        {"state 0", 0, 4, 2, false, false, false, 0, 0},
        {"state 4", 4, 4, 2, false, false, false, 0, 0},
        {"note kind 2", 1, 2, 2, false, false, false, 0, 0},
        {"note kind 3", 1, 3, 2, false, false, false, 0, 0},
        {"note kind 5", 1, 5, 2, false, false, false, 0, 0},
        {"note kind 13", 1, 13, 2, false, false, false, 0, 0},
        {"note kind 200", 1, 200, 2, false, false, false, 0, 0},
        {"maps of type 15", 1, 4, 0, false, false, false, 59884, TOURN_REMINDER_KIND_NOTICE},
        {"maps of type 4 only", 1, 4, 1, false, false, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MissionCliResetState();
        ASSERT_TRUE(EnterMissionOfType(15));
        g_tournTestEntryState = c.entryState;
        g_tournTestHasEntry = c.hasEntry;
        g_tournTestLeader = c.leader;
        m_reminders.clear();
        Send(Tourn(1, 60, c.state, c.mapRule, MISSION_SRV_TOURN_ADD, 705, 3, 2, 4));
        Send(Note(1, 8, c.noteKind, u"Name"));
        if (!c.text) {
            EXPECT_TRUE(m_reminders.empty());
            continue;
        }
        ASSERT_FALSE(m_reminders.empty());
        const TournTestReminder& r = m_reminders.back();
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.id, 1u);
        EXPECT_EQ(r.seconds, 60u);
        const wchar* name = TextGet(705);
        const wchar* kindText = ConstObserveFormatScore({3, 2, 4});
        std::u16string expected;
        if (c.state == 1)
            expected = TextFormat(59884, TEXT_PARAM_SEGMENT1, name);
        else if (c.state == 3)
            expected = TextFormat(59901, TEXT_PARAM_SEGMENT1, name, TEXT_PARAM_SEGMENT1 + 2, kindText,
                                  TEXT_PARAM_NUM1, 3u, TEXT_PARAM_NUM1 + 1, 4u);
        else
            expected = TextFormat((unsigned)c.text, TEXT_PARAM_NUM1, 3u, TEXT_PARAM_NUM1 + 1, 4u,
                                  TEXT_PARAM_SEGMENT1, name, TEXT_PARAM_STR1 + 1, u"Name",
                                  TEXT_PARAM_SEGMENT1 + 2, kindText);
        EXPECT_EQ(r.text, expected);
    }
}

// The server's values at their extremes: the name's control characters are left out of the literal.
TEST_F(MissionTournTest, TheReminderTakesAnyServerValues) {
    ASSERT_TRUE(EnterMissionOfType(4));
    Send(Tourn(TOURN_IDS - 1, 0, 2, 2, MISSION_SRV_TOURN_ADD, 0xFFFFFFFF, 255, 255, 255));
    Send(Note(TOURN_IDS - 1, 0xFFFF, 12,
              u"a\x01[b]\\"
              u"c"));
    ASSERT_EQ(m_reminders.size(), 1u);
    EXPECT_EQ(m_reminders[0].kind, TOURN_REMINDER_KIND_ENTER);
    EXPECT_EQ(
        m_reminders[0].text,
        std::u16string(TextFormat(61782, TEXT_PARAM_NUM1, 255u, TEXT_PARAM_NUM1 + 1, 255u,
                                  TEXT_PARAM_SEGMENT1, TextGet(0xFFFFFFFF), TEXT_PARAM_STR1 + 1, u"a[b]\\c",
                                  TEXT_PARAM_SEGMENT1 + 2, ConstObserveFormatScore({255, 255, 255}))));
    EXPECT_NE(TextValidateCoded(m_reminders[0].text.c_str()), 0);
}

TEST_F(MissionTournTest, NoReminderOffTheTournamentMapsOrDuringABatch) {
    // No map at all: the mission's type is not read.
    Send(Tourn(1));
    Send(Note(1));
    EXPECT_TRUE(m_reminders.empty());
    ASSERT_TRUE(EnterMissionOfType(4));
    MissionCliTournRefreshReminder();
    ASSERT_EQ(m_reminders.size(), 1u);
    // During a batch the shown reminder stays as it is.
    Send(Bare(MISSION_SRV_TOURN_BATCH_BEGIN));
    Send(Tourn(2, 5));
    Send(Note(2));
    EXPECT_EQ(m_reminders.size(), 1u);
    Send(Bare(MISSION_SRV_TOURN_BATCH_END));
    ASSERT_EQ(m_reminders.size(), 2u);
    EXPECT_EQ(m_reminders.back().id, 2u);
    // A map of another type: the reminder stays too.
    ASSERT_TRUE(EnterMissionOfType(1));
    MissionCliTournRefreshReminder();
    EXPECT_EQ(m_reminders.size(), 2u);
}

TEST_F(MissionTournTest, TheResetFreesTheScheduleNotesAndWaitingMatches) {
    Send(Tourn(1));
    Send(Note(1, 3));
    Send(Match(1));
    Send(Bare(MISSION_SRV_TOURN_BATCH_BEGIN));
    Send(Tourn(2));
    AllMessages().clear();
    MissionCliResetState();
    EXPECT_TRUE(AllMessages().empty());
    EXPECT_EQ(MissionCliTournGetCount(), 0u);
    EXPECT_TRUE(Ids().empty());
    EXPECT_EQ(MissionCliTournGetNoteValue(1), 0u);
    // Not batching any more; the waiting match is gone.
    Send(Tourn(1));
    EXPECT_EQ(UiCount(UI_MSG_TOURN_TABLE), 1u);
    Send(Stage(1, 0, 0));
    EXPECT_EQ(MissionCliTournGetMatchCount(1, 0), 0u);
    Send(Bare(MISSION_SRV_TOURN_BATCH_BEGIN));
    Send(Bare(MISSION_SRV_TOURN_BATCH_END));
    EXPECT_TRUE(g_missionTestErrors.empty());
}

} // namespace
