// MissionCliTeamsTest.cpp: the match's teams and score board through the server's messages: the lookups the
// windows and the character module make, the refused messages that leave the teams as they were, and the
// score clocks across the millisecond wrap.
#include "Engine/Text/Text.h"
#include "Vq/Char/Cli/ChCliModules.h"
#include "Vq/Mission/Cli/Tests/MissionCliMatchTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint32_t TEAM_A = 0x41414141;
constexpr uint32_t TEAM_B = 0x42424242;

std::u16string TeamsTestCoded(const wchar* coded) {
    // Null becomes visible text because building a std::u16string from a null pointer is
    // undefined. It also lets two missing names compare equal and a missing name differ from an
    // empty one.
    return coded ? std::u16string(coded) : u"(null)";
}

// Every answer about parties 0 to 9 and the party count: two equal digests, one team state as seen.
std::u16string TeamsTestDigest() {
    std::u16string digest;
    // The 32 bits go in raw as two UTF-16 units, so a digest serves for comparison and is not
    // readable text. The comma parts one value from the next.
    auto add = [&](uint32_t value) { digest += std::u16string((const char16_t*)&value, 2) + u","; };
    add(MissionCliGetTeamPartyCount());
    for (uint32_t party = 0; party < 10; ++party) {
        add(MissionCliGetTeamValue(party));
        add(MissionCliGetTeamPartyStatus(party));
        add(MissionCliGetTeamPartyNumber1(party));
        add(MissionCliGetTeamPartyNumber2(party));
        const uint32_t* cape = MissionCliGetTeamPartyCape(party);
        // A party without a cape still adds TEAM_CAPE_VALUES entries, all 0xFFFFFFFF, so a null
        // cape differs from a cape of zeros and the later values keep their places.
        for (unsigned i = 0; i < TEAM_CAPE_VALUES; ++i) add(cape ? cape[i] : 0xFFFFFFFF);
        digest += TeamsTestCoded(MissionCliGetTeamPartyName(party));
    }
    // Three indexes for each token also catch a change in a team's order or size that leaves the
    // values of the single parties alone.
    for (uint32_t token : {TEAM_A, TEAM_B})
        for (unsigned index = 0; index < 3; ++index) add(MissionCliFindTeam(token, index));
    return digest;
}

} // namespace

using MissionTeamsTest = MissionMatchTest;

TEST_F(MissionTeamsTest, PartiesOfOneTeamInArrivalOrder) {
    ASSERT_EQ(ServerSends(Party(3, TEAM_A)), 1);
    ASSERT_EQ(ServerSends(Party(5, TEAM_A)), 1);
    EnterGame();
    EXPECT_EQ(MissionCliValidateTeam(TEAM_A), 1u);
    EXPECT_EQ(MissionCliValidateTeam(TEAM_B), 0u);
    // The index counts only the parties with this token, and the answer is the party's number:
    // index 1 gives 5 because party 5 came second. An index past the team's last party gives 0, as
    // an unknown team does.
    EXPECT_EQ(MissionCliFindTeam(TEAM_A, 0), 3u);
    EXPECT_EQ(MissionCliFindTeam(TEAM_A, 1), 5u);
    EXPECT_EQ(MissionCliFindTeam(TEAM_A, 2), 0u);
    EXPECT_EQ(MissionCliFindTeam(TEAM_B, 0), 0u);
    EXPECT_EQ(MissionCliGetTeamPartyCount(), 2u);
    // The character module reaches the teams through its hook table.
    EXPECT_EQ(CharCliModMissionFindTeam(TEAM_A, 1), 5u);

    // Party 4 arrives last on purpose. Sorted by party number the tokens would read A, B, A for
    // parties 3, 4, 5; in arrival order they read A, A, B.
    ASSERT_EQ(ServerSends(Party(4, TEAM_B)), 1);
    TArray<uint32_t> tokens;
    MissionCliGetTeamTokens(&tokens);
    // The list holds one token for each party, not for each team, so TEAM_A stands in it twice.
    ASSERT_EQ(tokens.Count(), 3u);
    EXPECT_EQ(tokens[0], TEAM_A);
    EXPECT_EQ(tokens[1], TEAM_A);
    EXPECT_EQ(tokens[2], TEAM_B);
    EXPECT_EQ(MissionCliFindTeam(TEAM_B, 0), 4u);
}

TEST_F(MissionTeamsTest, NamesNumbersAndCapesByFlag) {
    // The party has to come before its account or guild message, and with the matching flag: those
    // messages only fill in a party that is already there and are refused otherwise.
    ASSERT_EQ(ServerSends(Party(3, TEAM_A, TEAM_PARTY_FLAG_ACCOUNT, 2, 4)), 1);
    ASSERT_EQ(ServerSends(Account(3, 1500, 12, u"Account")), 1);
    ASSERT_EQ(ServerSends(Party(5, TEAM_B, TEAM_PARTY_FLAG_GUILD | TEAM_PARTY_FLAG_CAPE, 9)), 1);
    ASSERT_EQ(ServerSends(Guild(5, 1800, 30, u"Guild", u"ABCDE")), 1);
    // The literal is split because a hex escape takes every hex digit after it: written in one
    // piece, \x01b would be a single character and the b would be lost.
    ASSERT_EQ(ServerSends(Party(6, TEAM_B, 0, 0, 2,
                                u"Bo\x01"
                                u"b")),
              1);
    EnterGame();

    EXPECT_EQ(TeamsTestCoded(MissionCliGetTeamPartyName(3)),
              TeamsTestCoded(TextFormat(8, TEXT_PARAM_STR1, u"Account")));
    // A five-character tag keeps four.
    EXPECT_EQ(TeamsTestCoded(MissionCliGetTeamPartyName(5)),
              TeamsTestCoded(TextFormat(2654, TEXT_PARAM_STR1, u"Guild", TEXT_PARAM_STR1 + 1, u"ABCD")));
    // A character no literal may hold is not kept, so the name formats.
    EXPECT_EQ(TeamsTestCoded(MissionCliGetTeamPartyName(6)),
              TeamsTestCoded(TextFormat(2656, TEXT_PARAM_STR1, u"Bob")));
    // Party 7 never arrived. Its name is still a usable coded string, not null, so a window can
    // show it without a check.
    EXPECT_EQ(TeamsTestCoded(MissionCliGetTeamPartyName(7)), TeamsTestCoded(TextGet(3)));

    EXPECT_EQ(MissionCliGetTeamPartyNumber1(3), 1500u);
    EXPECT_EQ(MissionCliGetTeamPartyNumber2(3), 12u);
    EXPECT_EQ(MissionCliGetTeamPartyNumber1(5), 1800u);
    EXPECT_EQ(MissionCliGetTeamPartyNumber2(5), 30u);
    EXPECT_EQ(MissionCliGetTeamPartyNumber1(6), 0u);
    // Party 3 has no cape flag, so the answer is null, not a row of zeros; callers must test the
    // pointer before reading values.
    EXPECT_EQ(MissionCliGetTeamPartyCape(3), nullptr);
    const uint32_t* cape = MissionCliGetTeamPartyCape(5);
    ASSERT_NE(cape, nullptr);
    // The 600 does not fit in a byte, so a value cut to eight bits anywhere on the way would show
    // here as 88.
    EXPECT_EQ(std::vector<uint32_t>(cape, cape + TEAM_CAPE_VALUES),
              (std::vector<uint32_t>{1, 2, 3, 4, 5, 600, 7}));

    EXPECT_EQ(MissionCliGetTeamValue(3), 2u);
    EXPECT_EQ(MissionCliGetTeamValue(5), 7u); // colour 9 is past the table: its last colour
    EXPECT_EQ(MissionCliGetTeamValue(7), 0u);
    EXPECT_EQ(MissionCliGetTeamPartyStatus(3), 4u);
    EXPECT_EQ(MissionCliGetTeamPartyStatus(7), TEAM_PARTY_STATUS_NONE);
    EXPECT_TRUE(g_missionTestErrors.empty());
}

// The server may name a party's flag before the information it stands for arrives.
TEST_F(MissionTeamsTest, FlagsBeforeTheirInformation) {
    const uint32_t all = TEAM_PARTY_FLAG_ACCOUNT | TEAM_PARTY_FLAG_GUILD | TEAM_PARTY_FLAG_CAPE;
    ASSERT_EQ(ServerSends(Party(3, TEAM_A, all)), 1);
    ASSERT_EQ(ServerSends(Party(4, TEAM_A, TEAM_PARTY_FLAG_GUILD | TEAM_PARTY_FLAG_CAPE)), 1);
    EnterGame();
    EXPECT_EQ(MissionCliGetTeamPartyNumber1(3), 0u);
    EXPECT_EQ(MissionCliGetTeamPartyNumber2(4), 0u);
    EXPECT_EQ(MissionCliGetTeamPartyCape(3), nullptr);
    // Party 3 has both the account and the guild flag and gets the account text 8, so the account
    // form goes before the guild form 2654. The missing names format as empty strings.
    EXPECT_EQ(TeamsTestCoded(MissionCliGetTeamPartyName(3)),
              TeamsTestCoded(TextFormat(8, TEXT_PARAM_STR1, u"")));
    EXPECT_EQ(TeamsTestCoded(MissionCliGetTeamPartyName(4)),
              TeamsTestCoded(TextFormat(2654, TEXT_PARAM_STR1, u"", TEXT_PARAM_STR1 + 1, u"")));
}

// Messages the teams cannot take: an Error line naming the handler, the teams as they were.
TEST_F(MissionTeamsTest, RefusedMessagesLeaveTheTeams) {
    // Party 3 has the account flag alone and party 5 the guild flag without it, so each wrong-flag
    // case below meets a party that exists. Party 9 stays absent, yet lies inside the digest's
    // range.
    ASSERT_EQ(ServerSends(Party(3, TEAM_A, TEAM_PARTY_FLAG_ACCOUNT, 1, 0, u"Three")), 1);
    ASSERT_EQ(ServerSends(Account(3, 10, 11, u"Acct")), 1);
    ASSERT_EQ(ServerSends(Party(5, TEAM_B, TEAM_PARTY_FLAG_GUILD | TEAM_PARTY_FLAG_CAPE, 2)), 1);
    ASSERT_EQ(ServerSends(Guild(5, 20, 21, u"Guild", u"TAG")), 1);
    EnterGame();
    const std::u16string before = TeamsTestDigest();

    struct Case {
        const char* what;
        std::string wire;
        const char* handler;
    };
    const Case cases[] = {
        {"429 for a party already in", Party(3, TEAM_B, 0, 3, 1, u"Again"), "MissionRecvTeamParty"},
        {"428 for a missing party", Account(9, 1, 2, u"Nobody"), "MissionRecvTeamAccount"},
        {"428 without the account flag", Account(5, 1, 2, u"Other"), "MissionRecvTeamAccount"},
        {"430 for a missing party", Guild(9, 1, 2, u"Nobody", u"NO"), "MissionRecvTeamGuild"},
        {"430 without the guild flag", Guild(3, 1, 2, u"Other", u"OT"), "MissionRecvTeamGuild"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The count is taken anew for each case because error lines pile up through the loop and
        // two of the handlers are named twice; exactly one more line is expected each time.
        const unsigned errors = Errors(c.handler);
        // A refused message also returns 1, since the connection stays. The result alone therefore
        // cannot tell a refusal from success; the error count and the digest do.
        EXPECT_EQ(ServerSends(c.wire), 1);
        EXPECT_EQ(Errors(c.handler), errors + 1);
        EXPECT_EQ(TeamsTestDigest(), before);
    }
}

// A score entry's clock, started near the 32-bit wrap of the millisecond tick.
TEST_F(MissionTeamsTest, ScoreClocksAcrossTheWrap) {
    ClockTo(5000);
    ASSERT_EQ(ServerSends(Score(1, SCORE_FLAG_TIMED, 60000)), 1);
    ASSERT_EQ(ServerSends(Score(2, SCORE_FLAG_TIMED, 0)), 1);
    ASSERT_EQ(ServerSends(Score(3, SCORE_FLAG_RUNNING, 60000)), 1); // never timed
    // Elapsed time survives the wrap when it is an unsigned 32-bit difference: from 0xFFFFEC78 to
    // 0x00002710 is 15000 ms, although the later tick is the smaller number.
    Tick(15000);
    EXPECT_EQ(MissionCliGetScoreTime(1), 45000u);
    EXPECT_EQ(MissionCliGetScoreTime(2), 15000u); // a limit of 0 counts up
    EXPECT_EQ(MissionCliGetScoreTime(3), 0u);
    // No entry was sent for 0 or 200, and both read 0. A time of 0 can thus mean no entry, an
    // untimed one or a clock that has run out.
    EXPECT_EQ(MissionCliGetScoreTime(0), 0u);
    EXPECT_EQ(MissionCliGetScoreTime(200), 0u);

    // The stop carries the elapsed time, and it replaces what the client measured: 60000 - 20000
    // leaves 40000, though only 15000 ms had passed here. The next 5000 ms change nothing.
    ASSERT_EQ(ServerSends(ScoreIndex(MISSION_SRV_SCORE_STOP, 1, 20000)), 1);
    Tick(5000);
    EXPECT_EQ(MissionCliGetScoreTime(1), 40000u);
    ASSERT_EQ(ServerSends(ScoreIndex(MISSION_SRV_SCORE_STOP, 1, 1000)), 1); // stopped already: kept
    EXPECT_EQ(MissionCliGetScoreTime(1), 40000u);
    // Resuming goes on from the time held at the stop and does not restart the limit: 40000 less
    // one second gives 39000.
    ASSERT_EQ(ServerSends(ScoreIndex(MISSION_SRV_SCORE_RESUME, 1, 0)), 1);
    Tick(1000);
    EXPECT_EQ(MissionCliGetScoreTime(1), 39000u);
    ASSERT_EQ(ServerSends(ScoreIndex(MISSION_SRV_SCORE_RESUME, 1, 0)), 1); // running already: kept
    EXPECT_EQ(MissionCliGetScoreTime(1), 39000u);
    // This brings the elapsed time to exactly 60000. One second later the plain difference would
    // be -1000, a huge unsigned value, so the remaining time has to stop at 0.
    Tick(39000);
    EXPECT_EQ(MissionCliGetScoreTime(1), 0u);
    Tick(1000);
    EXPECT_EQ(MissionCliGetScoreTime(1), 0u); // past the limit

    ASSERT_EQ(ServerSends(ScoreIndex(MISSION_SRV_SCORE_RESUME, 3, 0)), 1); // an untimed entry never runs
    Tick(1000);
    EXPECT_EQ(MissionCliGetScoreTime(3), 0u);
}

namespace {

// The entry record of UI_MSG_SCORE_ENTRY_SET, copied while it is valid.
struct TeamsTestScoreSeen {
    uint32_t index;
    uint32_t flags, limit, number1, number2, value3, value4;
    std::u16string text1, text2;
};
// Global because the frame procedure is a plain function without a capture. It outlives a test, so
// the test that uses it clears it first.
std::vector<TeamsTestScoreSeen> g_teamsTestScores;

int32_t TeamsTestScoreProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // The frame's other messages go on to the base procedure; only the subscribed one is consumed
    // here.
    if (hdr->msgId != UI_MSG_SCORE_ENTRY_SET) return FrameCallBaseProc(hdr, msg, result);
    const auto* set = (const MissionUiScoreSet*)msg;
    const MissionUiScoreEntry* e = set->entry;
    g_teamsTestScores.push_back(
        {set->index, e->flags, e->limit, e->number1, e->number2, e->value3, e->value4, e->text1, e->text2});
    return 0;
}

} // namespace

TEST_F(MissionTeamsTest, ScoreEntriesReplacedAndRemoved) {
    g_teamsTestScores.clear();
    // The frame must subscribe before the first score is sent, or that entry's broadcast is
    // missed. The context's own listener keeps only words, not the texts checked below.
    FrameSubscribeMsg(FrameCreate(0, 0, 0, TeamsTestScoreProc, 0, nullptr), UI_MSG_SCORE_ENTRY_SET);
    ASSERT_EQ(ServerSends(Score(4, SCORE_FLAG_TIMED, 9000, u"first", u"")), 1);
    ASSERT_EQ(ServerSends(Score(4, 0, 5000, u"second", u"two")), 1);
    ASSERT_EQ(g_teamsTestScores.size(), 2u);
    // The reference holds only until another score message arrives, since push_back may move the
    // vector's elements; its last use comes before entry 5 is sent.
    const TeamsTestScoreSeen& seen = g_teamsTestScores[0];
    EXPECT_EQ(seen.index, 4u);
    EXPECT_EQ(seen.flags, SCORE_FLAG_TIMED); // as the server sent it
    EXPECT_EQ(seen.limit, 9000u);
    EXPECT_EQ(seen.text1, u"first");
    EXPECT_EQ(seen.text2, u"");
    EXPECT_EQ(std::vector<uint32_t>({seen.number1, seen.number2, seen.value3, seen.value4}),
              (std::vector<uint32_t>{11, 22, 3, 4}));
    EXPECT_EQ(g_teamsTestScores[1].text2, u"two");
    ASSERT_EQ(Messages(UI_MSG_SCORE_ENTRY_SET).size(), 2u);
    EXPECT_EQ(Messages(UI_MSG_SCORE_ENTRY_SET)[1].words, std::vector<uint32_t>{4});
    EXPECT_EQ(MissionCliGetScoreTime(4), 0u); // the replacement is not timed

    ASSERT_EQ(ServerSends(Score(5, SCORE_FLAG_TIMED, 9000)), 1);
    ASSERT_EQ(ServerSends(ScoreIndex(MISSION_SRV_SCORE_REMOVE, 5, 0)), 1);
    // No time has passed since entry 5 was set with a limit of 9000, so it would read 9000 if it
    // were still on the board.
    EXPECT_EQ(MissionCliGetScoreTime(5), 0u);
    // One removal in all, for entry 5: replacing entry 4 earlier broadcast a second set message
    // and no removal.
    ASSERT_EQ(Messages(UI_MSG_SCORE_ENTRY_REMOVED).size(), 1u);
    EXPECT_EQ(Messages(UI_MSG_SCORE_ENTRY_REMOVED)[0].words, std::vector<uint32_t>{5});
    ASSERT_EQ(ServerSends(ScoreIndex(MISSION_SRV_SCORE_REMOVE, 5, 0)), 1);   // gone already
    ASSERT_EQ(ServerSends(ScoreIndex(MISSION_SRV_SCORE_REMOVE, 200, 0)), 1); // past the board
    EXPECT_EQ(Messages(UI_MSG_SCORE_ENTRY_REMOVED).size(), 1u);
}

// The connection's end empties the match: teams, scores, watchable matches, feat lists and bars.
TEST_F(MissionTeamsTest, ResetEmptiesTheMatch) {
    ASSERT_EQ(ServerSends(Party(3, TEAM_A)), 1);
    ASSERT_EQ(ServerSends(Score(1, SCORE_FLAG_TIMED, 0)), 1);
    ASSERT_EQ(
        ServerSends(MsgTestWire(MISSION_SRV_OBSERVE_ENTRY).U32(9).U16(0).U16(0).U8(0).U8(0).U8(0).U8(0)), 1);
    ASSERT_EQ(ServerSends(MsgTestWire(MISSION_SRV_OBSERVE_END)), 1);
    ASSERT_EQ(
        ServerSends(MsgTestWire(MISSION_SRV_FEAT_LIST).U16(7).U8(0).U8(1).U8(0).U32(0).Text(u"t").U8(0)), 1);
    ASSERT_EQ(ServerSends(MsgTestWire(MISSION_SRV_BAR_CREATE)
                              .U8(2)
                              .Text(u"a")
                              .Text(u"b")
                              .U8(0)
                              .U32(0)
                              .U32(0)
                              .U32(0)
                              .U32(0)),
              1);
    // A limit of 0 counts up, so without this second the score would read 0 even if the reset had
    // kept it; now a kept entry would read 1000.
    Tick(1000);
    MissionCliResetState();
    EnterGame();
    EXPECT_EQ(MissionCliValidateTeam(TEAM_A), 0u);
    EXPECT_EQ(MissionCliGetTeamPartyCount(), 0u);
    EXPECT_EQ(MissionCliFindTeam(TEAM_A, 0), 0u);
    EXPECT_EQ(MissionCliGetScoreTime(1), 0u);
    EXPECT_EQ(MissionCliObserveGetCount(), 0u);
    EXPECT_EQ(MissionCliFeatGet(7, 1, 0), nullptr);
    MissionCliProgressRecord bar;
    EXPECT_EQ(MissionCliProgressGet(2, &bar), 0u);
    // The party can be entered again.
    ASSERT_EQ(ServerSends(Party(3, TEAM_B)), 1);
    // Had the reset kept party 3, this message would be refused as a party already in, with an
    // error line and no TEAM_B party to find.
    EXPECT_EQ(MissionCliFindTeam(TEAM_B, 0), 3u);
    EXPECT_TRUE(g_missionTestErrors.empty());
}
