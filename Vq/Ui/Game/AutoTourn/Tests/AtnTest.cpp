// AtnTest.cpp: the automatic tournament windows over scripted tournaments on a fake clock near its wrap: the
// instance chosen and remembered, the party list asked on the 5-second timer, the open state announced, the
// way back when a tournament vanishes, the list's order and first selection, the description's month row,
// and the parties filled plainly and in pairs by the tournament's state.
#include "Base/Rtl/Log.h"
#include "Vq/Ui/Game/AutoTourn/AtnContext.h"
#include "Vq/Ui/Game/AutoTourn/AtnLocal.h"
#include "Vq/Ui/Game/AutoTourn/AtnMain.h"
#include "Vq/Ui/Game/AutoTourn/AtnPartyList.h"
#include "Vq/Ui/Game/AutoTourn/AtnTournament.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

struct AtnWorld {
    std::vector<AtnTournament> tournaments;
    std::map<uint32_t, uint32_t> own;
    uint32_t instanceState = 1;
    std::vector<AtnParty> parties;
    std::vector<std::string> sent; // "parties 7 2", "open 1"
    unsigned errors = 0;
};
AtnWorld* s_atn = nullptr;

unsigned AtnTestLog(unsigned severity, const wchar* text) {
    if (severity == LOG_ERROR && s_atn && text[0] == u'A' && text[1] == u't' && text[2] == u'n') ++s_atn->errors;
    return 0;
}

AtnCalls AtnTestCalls() {
    AtnCalls c = {};
    c.tournament = [](uint32_t id) -> const AtnTournament* {
        for (const AtnTournament& t : s_atn->tournaments)
            if (t.id == id) return &t;
        return nullptr;
    };
    c.tournamentAt = [](unsigned i) -> const AtnTournament* { return i < s_atn->tournaments.size() ? &s_atn->tournaments[i] : nullptr; };
    c.count = [] { return (unsigned)s_atn->tournaments.size(); };
    c.ownInstance = [](uint32_t id) { return s_atn->own.count(id) ? s_atn->own[id] : 0u; };
    c.instanceState = [](uint32_t, uint32_t) { return s_atn->instanceState; };
    c.party = [](uint32_t, uint32_t, unsigned i) -> const AtnParty* { return i < s_atn->parties.size() ? &s_atn->parties[i] : nullptr; };
    c.requestParties = [](uint32_t id, uint32_t instance) {
        s_atn->sent.push_back("parties " + std::to_string(id) + " " + std::to_string(instance));
    };
    c.broadcastOpen = [](uint32_t open) { s_atn->sent.push_back("open " + std::to_string(open)); };
    return c;
}

class AtnTest : public testing::Test {
protected:
    void SetUp() override {
        s_atn = &m_world;
        m_calls = AtnTestCalls();
        AtnSetCallsForTest(&m_calls);
        AtnContextEmpty();
        LogAddHandler(AtnTestLog);
    }
    void TearDown() override {
        LogRemoveHandler(AtnTestLog);
        AtnContextEmpty();
        AtnSetCallsForTest(nullptr);
        s_atn = nullptr;
    }
    AtnTournament& Tournament(uint32_t id, uint32_t start, uint32_t instances) {
        AtnTournament t = {};
        t.id = id, t.startTime = start, t.instances = instances, t.type = 1, t.period = 2, t.n1 = 4, t.n2 = 1;
        m_world.tournaments.push_back(t);
        return m_world.tournaments.back();
    }
    void Party(int32_t opponent, uint32_t status = 1, uint32_t group = 1) {
        AtnParty party = {};
        party.name = u"P", party.tag = u"", party.opponent = opponent, party.status = status, party.group = group;
        m_world.parties.push_back(party);
    }
    static std::string Rows(const AtnPartyFill& fill) {
        std::string out;
        for (const AtnRow& row : fill.rows) {
            if (!out.empty()) out += " ";
            out += std::to_string(row.category) + ":" + std::to_string(row.party) + "/" + std::to_string(row.sequence);
        }
        return out;
    }

    AtnWorld m_world;
    AtnCalls m_calls;
    static constexpr uint32_t NEAR_WRAP = 0xFFFFF000u;
};

} // namespace

TEST_F(AtnTest, InstanceIsGivenRememberedOwnOrOne) {
    Tournament(7, 0, 4);
    Tournament(8, 0, 3);
    m_world.own[8] = 2;
    CAtnWindow window;
    window.Create(NEAR_WRAP, false);
    window.ShowTournament(7, 0, NEAR_WRAP);
    EXPECT_EQ(window.GetInstance(), 1u); // no own instance: 1
    window.ShowTournament(8, 0, NEAR_WRAP);
    EXPECT_EQ(window.GetInstance(), 2u); // the own instance
    window.ShowTournament(7, 3, NEAR_WRAP);
    window.ShowTournament(8, 1, NEAR_WRAP);
    window.ShowTournament(7, 0, NEAR_WRAP);
    EXPECT_EQ(window.GetInstance(), 3u); // the one last viewed
    m_world.tournaments[0].instances = 3;  // the last instance is still one of them
    window.ShowTournament(7, 0, NEAR_WRAP);
    EXPECT_EQ(window.GetInstance(), 3u);
    m_world.tournaments[0].instances = 2;  // the remembered instance is beyond the count now
    window.ShowTournament(7, 0, NEAR_WRAP);
    EXPECT_EQ(window.GetInstance(), 1u);
    EXPECT_EQ(AtnContextGetInstance(7), 1u);
    // Ids past the mission module's bound are not remembered.
    EXPECT_FALSE(AtnContextSetInstance(1024, 5));
    EXPECT_EQ(AtnContextGetInstance(1024), 0u);
    EXPECT_EQ(m_world.errors, 1u);
}

TEST_F(AtnTest, PartyListIsAskedAtMostOncePerFiveSecondsAndTheOpenStateIsAnnounced) {
    Tournament(7, 0, 2);
    CAtnWindow window;
    window.Create(NEAR_WRAP, false);
    window.OnTimer(NEAR_WRAP + 6000); // the page asks nothing
    window.ShowTournament(7, 2, NEAR_WRAP + 6000);
    for (uint32_t at : {1000u, 4999u}) window.OnTimer(NEAR_WRAP + 6000 + at);
    window.OnTimer(NEAR_WRAP + 11000); // across the clock's wrap
    window.OnPartiesArrived(7, 2, NEAR_WRAP + 12000);
    window.OnTimer(NEAR_WRAP + 16000); // restarted at 12000
    window.OnTimer(NEAR_WRAP + 17000);
    window.Destroy();
    window.Destroy();
    EXPECT_EQ(m_world.sent, (std::vector<std::string>{"open 1", "parties 7 2", "parties 7 2", "parties 7 2", "open 0"}));
}

TEST_F(AtnTest, VanishedTournamentReturnsToTheListOrClosesASingleWindow) {
    Tournament(7, 0, 2);
    for (bool single : {false, true}) {
        SCOPED_TRACE(single);
        CAtnWindow window;
        window.Create(0, single);
        window.ShowTournament(7, 1, 0);
        window.OnTableUpdated(10);
        EXPECT_EQ(window.GetMode(), (uint32_t)ATN_MODE_PARTIES);
        const AtnTournament kept = m_world.tournaments[0];
        m_world.tournaments.clear();
        window.OnTableUpdated(20);
        EXPECT_EQ(window.GetMode(), single ? (uint32_t)ATN_MODE_PARTIES : (uint32_t)ATN_MODE_PAGE);
        EXPECT_EQ(window.IsClosed(), single);
        m_world.tournaments.push_back(kept);
    }
}

TEST_F(AtnTest, ListOrdersByStartThenIdAndSelectsTheFirstAfterEmpty) {
    CAtnTournamentList list;
    list.Refresh();
    EXPECT_TRUE(list.GetIds().empty());
    Tournament(9, 500, 1);
    Tournament(4, 500, 1);
    Tournament(6, 100, 1);
    Tournament(0, 50, 1); // no id: skipped
    list.Refresh();
    EXPECT_EQ(list.GetIds(), (std::vector<uint32_t>{6, 4, 9}));
    EXPECT_EQ(list.GetSelection(), 6u);
    EXPECT_EQ(m_world.errors, 1u);
    list.Select(9);
    list.Select(77); // gone
    EXPECT_EQ(list.GetSelection(), 0u);
    list.Select(4);
    m_world.tournaments.clear();
    list.Refresh();
    EXPECT_TRUE(list.GetIds().empty());
    EXPECT_EQ(list.GetDetail(), 4u); // the detail keeps its last tournament
}

TEST_F(AtnTest, DescriptionScheduleAndStateFollowTypeMonthAndPeriod) {
    AtnTournament t = {};
    t.type = 1;
    t.secondTime = (31 + 28 + 10) * 86400u; // 2001-03-11
    EXPECT_EQ(AtnGetMonth(t.secondTime), 3u);
    AtnDescription d = AtnGetDescription(t);
    EXPECT_EQ(d.first, 10660u);
    EXPECT_EQ(d.second, 88057u);
    EXPECT_EQ(d.third, 10690u);
    EXPECT_EQ(d.nested[0], 10666u);
    EXPECT_EQ(d.nested[1], 41564u);
    EXPECT_EQ(d.nested[2], 39732u);
    EXPECT_EQ(AtnGetMonth(0), 1u);
    EXPECT_EQ(AtnGetMonth(365 * 86400u + 59 * 86400u), 3u); // 2002-03-01
    EXPECT_EQ(AtnGetMonth(0xFFFFFFFFu), 2u);                 // 2137-02-07
    t.type = 2;                                              // another type speaks as type 1
    EXPECT_EQ(AtnGetDescription(t).first, 10660u);
    t.type = 0;
    d = AtnGetDescription(t);
    EXPECT_EQ(d.first, 76871u);
    EXPECT_EQ(d.second, 76873u);
    EXPECT_EQ(d.third, 76875u);
    const uint32_t schedules[] = {59861, 59862, 73510, 73510, 73511, 59879, 0};
    for (uint32_t period = 0; period < std::size(schedules); ++period) EXPECT_EQ(AtnGetScheduleText(period), schedules[period]);
    EXPECT_EQ(AtnGetPeriodText(4), 73497u);
    EXPECT_EQ(AtnGetPeriodText(9), 73496u);
    struct StateCase {
        uint32_t period, n1, n2, state;
    };
    for (const StateCase& c : {StateCase{1, 4, 0, 0}, StateCase{2, 4, 0, 1}, StateCase{2, 4, 3, 2}, StateCase{2, 4, 4, 3}}) {
        t.period = c.period, t.n1 = c.n1, t.n2 = c.n2;
        EXPECT_EQ(AtnGetTournamentState(t), c.state);
    }
}

TEST_F(AtnTest, PartiesPairMutualOpponentsAndListTheRestUnpaired) {
    AtnTournament& t = Tournament(7, 0, 1); // state 2: n2 1 below n1 4
    Party(1);          // 0 with 1
    Party(0);          // 1
    Party(0);          // 2: one-way
    Party(4, 5);       // 3 and 4 both of status 5
    Party(3, 5);       // 4
    Party(6);          // 5 with 6
    Party(5);          // 6
    Party(40);         // 7: an opponent outside the list
    Party(-1, 1, 0);   // 8: group 2
    AtnPartyFill fill = AtnFillParties(7, 1, ATN_SORT_PAIRED);
    EXPECT_EQ(Rows(fill), "1:0/0 1:1/1 1:5/2 1:6/3 1:2/4 1:3/4 1:4/4 1:7/4 "
                          "2:0/4 2:1/4 2:2/4 2:3/4 2:4/4 2:5/4 2:6/4 2:7/4 2:8/4");
    EXPECT_EQ(m_world.errors, 1u);
    EXPECT_TRUE(fill.headerShown);
    EXPECT_EQ(AtnGetRowColour(2, 2), 0xFFA0A0A0u); // state 2 greys category 2
    EXPECT_EQ(AtnGetRowColour(1, 2), 0xFFF0F0F0u);
    EXPECT_EQ(AtnGetCategoryHeading(2, 2), 73509u);

    t.n2 = 9; // state 3, plain
    EXPECT_EQ(Rows(AtnFillParties(7, 1, 1)), "2:0/4 2:1/4 2:2/4 2:3/4 2:4/4 2:5/4 2:6/4 2:7/4 2:8/4");
    t.period = 1; // state 0: one category without heading
    fill = AtnFillParties(7, 1, ATN_SORT_PAIRED);
    EXPECT_EQ(fill.rows.size(), 9u);
    EXPECT_EQ(fill.rows[0].category, 0u);
    EXPECT_FALSE(fill.headerShown);
    m_world.instanceState = 0; // before the parties arrive
    fill = AtnFillParties(7, 1, ATN_SORT_PAIRED);
    EXPECT_FALSE(fill.hasData);
    EXPECT_TRUE(fill.rows.empty());
    EXPECT_EQ(fill.emptyText, 61758u);
    t.period = 2;
    EXPECT_EQ(AtnFillParties(7, 1, 0).emptyText, 61759u);

    // A group-1 party whose opponent is of group 2 stays unpaired in category 1, which leaves group 2 out.
    m_world.instanceState = 1;
    m_world.parties.clear();
    Party(1);
    Party(0, 1, 0);
    t.n2 = 0; // state 1
    EXPECT_EQ(Rows(AtnFillParties(7, 1, ATN_SORT_PAIRED)), "1:0/4");
}

TEST_F(AtnTest, RowTextsByStatusBonusAndCategory) {
    const uint32_t statuses[][2] = {{1, 61760}, {5, 63121}, {10, 63122}, {11, 100298}, {13, 63247}, {14, 100298}, {0, 100298}};
    for (const auto& s : statuses) EXPECT_EQ(AtnGetStatusText(s[0]), s[1]);
    AtnParty party = {};
    for (uint32_t i = 0; i < 6; ++i) party.scoreA[i] = i + 1, party.scoreB[i] = 10 * (i + 1);
    uint32_t x[3], y[2];
    AtnGetScores(party, 1, x, y);
    EXPECT_EQ(x[0], 50u);
    EXPECT_EQ(y[0], 60u);
    AtnGetScores(party, 2, x, y);
    EXPECT_EQ(x[0], 5u);
    EXPECT_EQ(x[2], 3u);
    EXPECT_EQ(y[1], 5u);
    EXPECT_EQ(AtnGetNameWrapText(party, 0), 0u);
    EXPECT_EQ(AtnGetNameWrapText(party, 1), 64873u);
    party.bonus = 2;
    EXPECT_EQ(AtnGetNameWrapText(party, 0), 61757u);
}
