// AtnTest.cpp: the automatic tournament windows over scripted tournaments on a fake clock near its wrap: the
// instance chosen and remembered, the party list asked on the 5-second timer, the open state announced, the
// way back when a tournament vanishes, the list's order and first selection, the description's month row,
// and the parties filled plainly and in pairs by the tournament's state; and the window from its registry row
// on the frame harness's fake clock: its pages, instances, timer, pairs and closing.
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDropList.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Engine/Text/Text.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Pref/PrefLocal.h"
#include "Vq/Pref/Tests/PrefQuietSeams.h"
#include "Vq/Ui/Controls/UiCtlDropMenu.h"
#include "Vq/Ui/Game/AutoTourn/AtnContext.h"
#include "Vq/Ui/Game/AutoTourn/AtnFrame.h"
#include "Vq/Ui/Game/AutoTourn/AtnLocal.h"
#include "Vq/Ui/Game/AutoTourn/AtnMain.h"
#include "Vq/Ui/Game/AutoTourn/AtnPartyList.h"
#include "Vq/Ui/Game/AutoTourn/AtnTournament.h"
#include "Vq/Ui/Game/Controls/GmCtlSelection.h"
#include "Vq/Ui/Game/GmContextParts.h"
#include "Vq/Ui/Game/GmDialog.h"
#include "Vq/UiMsg/UiMsg.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// The scripted state behind the fake calls: a test edits these fields directly and the code under
// test sees the change at its next call. What the code sends out is collected in sent, in order,
// and its logged errors are counted.
struct AtnWorld {
    std::vector<AtnTournament> tournaments;
    std::map<uint32_t, uint32_t> own;
    uint32_t instanceState = 1;
    std::vector<AtnParty> parties;
    std::vector<std::string> sent; // "parties 7 2", "open 1"
    unsigned errors = 0;
};
// The fake calls are lambdas without captures and the log handler is a plain function, so they
// reach the running test's world through this pointer. Each fixture sets it in SetUp and clears it
// in TearDown.
AtnWorld* s_atn = nullptr;

// Counts only errors whose text begins with "Atn", so errors logged by other modules do not
// disturb the tests' counts. The letters are compared in turn, which stops at the terminator of a
// shorter text.
unsigned AtnTestLog(unsigned severity, const wchar* text) {
    if (severity == LOG_ERROR && s_atn && text[0] == u'A' && text[1] == u't' && text[2] == u'n') ++s_atn->errors;
    return 0;
}

AtnCalls AtnTestCalls() {
    AtnCalls c = {};
    // The pointer leads into the tournaments vector, so adding or removing a tournament can
    // invalidate it. An unknown id gives null, which is how a test makes a tournament vanish.
    c.tournament = [](uint32_t id) -> const AtnTournament* {
        for (const AtnTournament& t : s_atn->tournaments)
            if (t.id == id) return &t;
        return nullptr;
    };
    c.tournamentAt = [](unsigned i) -> const AtnTournament* { return i < s_atn->tournaments.size() ? &s_atn->tournaments[i] : nullptr; };
    c.count = [] { return (unsigned)s_atn->tournaments.size(); };
    // 0 stands for no instance of the player's own. The count() check comes first because
    // operator[] would insert an entry for an unknown id.
    c.ownInstance = [](uint32_t id) { return s_atn->own.count(id) ? s_atn->own[id] : 0u; };
    // One state answers for every tournament and instance; 0 plays the time before the parties
    // have arrived.
    c.instanceState = [](uint32_t, uint32_t) { return s_atn->instanceState; };
    // The same parties are served whichever tournament and instance are asked for, so tests tell
    // requests apart by the sent lines and not by the rows.
    c.party = [](uint32_t, uint32_t, unsigned i) -> const AtnParty* { return i < s_atn->parties.size() ? &s_atn->parties[i] : nullptr; };
    c.requestParties = [](uint32_t id, uint32_t instance) {
        s_atn->sent.push_back("parties " + std::to_string(id) + " " + std::to_string(instance));
    };
    c.broadcastOpen = [](uint32_t open) { s_atn->sent.push_back("open " + std::to_string(open)); };
    c.agentName = [](uint32_t) -> const wchar* { return nullptr; };
    return c;
}

class AtnTest : public testing::Test {
protected:
    // The world and the fake calls are in place before the context is created, so whatever the
    // context asks is answered by the script.
    void SetUp() override {
        s_atn = &m_world;
        m_calls = AtnTestCalls();
        AtnSetCallsForTest(&m_calls);
        AtnContextCreate();
        LogAddHandler(AtnTestLog);
    }
    // Undoes SetUp in reverse. The world pointer is cleared last, after the log handler and the
    // fake calls that read it are gone.
    void TearDown() override {
        LogRemoveHandler(AtnTestLog);
        AtnContextDestroy();
        AtnSetCallsForTest(nullptr);
        s_atn = nullptr;
    }
    // The defaults put the tournament in state 2: period 2 with n2 1 below n1 4. The returned
    // reference points into the vector, so another call to Tournament() can leave it dangling;
    // adding parties does not touch it.
    AtnTournament& Tournament(uint32_t id, uint32_t start, uint32_t instances) {
        AtnTournament t = {};
        t.id = id, t.startTime = start, t.instances = instances, t.type = 1, t.period = 2, t.n1 = 4, t.n2 = 1;
        m_world.tournaments.push_back(t);
        return m_world.tournaments.back();
    }
    // The opponent is the zero-based position of another party in this list, in the order of the
    // Party() calls; -1 names none. Group 0 keeps a party out of category 1.
    void Party(int32_t opponent, uint32_t status = 1, uint32_t group = 1) {
        AtnParty party = {};
        party.name = u"P", party.tag = u"", party.opponent = opponent, party.status = status, party.group = group;
        m_world.parties.push_back(party);
    }
    // Writes each row as "category:party/sequence", so "1:5/2" is party 5 in category 1 with
    // sequence 2.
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
    // This lies 4096 ms before the 32-bit clock returns to zero, so NEAR_WRAP + 6000 is 1904.
    // Intervals therefore have to be taken by unsigned subtraction and not by comparing times.
    static constexpr uint32_t NEAR_WRAP = 0xFFFFF000u;
};

} // namespace

// Passing 0 as the instance leaves the choice to the window. The steps go through the fallbacks
// one at a time, then shrink the instance count under a remembered choice.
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
    // Instances given outright are remembered per tournament: viewing 8 at instance 1 in between
    // does not disturb the 3 kept for 7.
    window.ShowTournament(7, 3, NEAR_WRAP);
    window.ShowTournament(8, 1, NEAR_WRAP);
    window.ShowTournament(7, 0, NEAR_WRAP);
    EXPECT_EQ(window.GetInstance(), 3u); // the one last viewed
    m_world.tournaments[0].instances = 3;  // the last instance is still one of them
    window.ShowTournament(7, 0, NEAR_WRAP);
    EXPECT_EQ(window.GetInstance(), 3u);
    // With 3 out of range and no instance of the player's own for 7, the choice falls through to
    // 1, and that 1 replaces the remembered 3 in the context.
    m_world.tournaments[0].instances = 2;  // the remembered instance is beyond the count now
    window.ShowTournament(7, 0, NEAR_WRAP);
    EXPECT_EQ(window.GetInstance(), 1u);
    EXPECT_EQ(AtnContextGetInstance(7), 1u);
    // Ids past the mission module's bound are not remembered.
    EXPECT_FALSE(AtnContextSetInstance(1024, 5));
    EXPECT_EQ(AtnContextGetInstance(1024), 0u);
    // The refused id is the only thing logged as an error; the out-of-range remembered instance is
    // handled silently.
    EXPECT_EQ(m_world.errors, 1u);
}

// The expected lines are the whole record, so an extra request or a missing one both fail. Times
// are given as offsets from NEAR_WRAP.
TEST_F(AtnTest, PartyListIsAskedAtMostOncePerFiveSecondsAndTheOpenStateIsAnnounced) {
    Tournament(7, 0, 2);
    CAtnWindow window;
    window.Create(NEAR_WRAP, false);
    window.OnTimer(NEAR_WRAP + 6000); // the page asks nothing
    // Showing the tournament asks at once and starts the interval at 6000.
    window.ShowTournament(7, 2, NEAR_WRAP + 6000);
    // 1000 and 4999 ms after the request are both too early; the call at 11000 is exactly 5000 ms
    // after it and asks again.
    for (uint32_t at : {1000u, 4999u}) window.OnTimer(NEAR_WRAP + 6000 + at);
    window.OnTimer(NEAR_WRAP + 11000); // across the clock's wrap
    // The arrival restarts the interval although nothing was asked at that moment. So 16000, a
    // full 5000 ms after the last request but only 4000 after the arrival, stays quiet, and 17000
    // asks.
    window.OnPartiesArrived(7, 2, NEAR_WRAP + 12000);
    window.OnTimer(NEAR_WRAP + 16000); // restarted at 12000
    window.OnTimer(NEAR_WRAP + 17000);
    window.Destroy();
    // A second Destroy() announces nothing more: "open 0" is expected once.
    window.Destroy();
    EXPECT_EQ(m_world.sent, (std::vector<std::string>{"open 1", "parties 7 2", "parties 7 2", "parties 7 2", "open 0"}));
}

// The second argument of Create() marks a window opened for a single tournament. Such a window has
// no list to go back to, so it closes and keeps its mode, where the ordinary one switches to the
// page.
TEST_F(AtnTest, VanishedTournamentReturnsToTheListOrClosesASingleWindow) {
    Tournament(7, 0, 2);
    for (bool single : {false, true}) {
        SCOPED_TRACE(single);
        CAtnWindow window;
        window.Create(0, single);
        window.ShowTournament(7, 1, 0);
        // The tournament is still in the table, so this update must leave the parties on screen.
        window.OnTableUpdated(10);
        EXPECT_EQ(window.GetMode(), (uint32_t)ATN_MODE_PARTIES);
        // A copy, because clear() destroys the original; it is put back at the end for the second
        // pass.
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
    // Refreshing an empty table first matters: the later refresh then finds no selection and has
    // to pick the first entry itself.
    list.Refresh();
    EXPECT_TRUE(list.GetIds().empty());
    Tournament(9, 500, 1);
    Tournament(4, 500, 1);
    Tournament(6, 100, 1);
    // With start 50 it would come first if it were kept. Dropping it logs the one error expected
    // below.
    Tournament(0, 50, 1); // no id: skipped
    list.Refresh();
    // 6 starts at 100 and leads; 4 and 9 share 500, so the lower id goes first although 9 was
    // added before it.
    EXPECT_EQ(list.GetIds(), (std::vector<uint32_t>{6, 4, 9}));
    EXPECT_EQ(list.GetSelection(), 6u);
    EXPECT_EQ(m_world.errors, 1u);
    list.Select(9);
    // An id that is not in the list clears the selection to 0 instead of leaving it on 9.
    list.Select(77); // gone
    EXPECT_EQ(list.GetSelection(), 0u);
    list.Select(4);
    m_world.tournaments.clear();
    list.Refresh();
    EXPECT_TRUE(list.GetIds().empty());
    // Emptying the table clears the list but not the detail, so the two can name different
    // tournaments.
    EXPECT_EQ(list.GetDetail(), 4u); // the detail keeps its last tournament
}

TEST_F(AtnTest, DescriptionScheduleAndStateFollowTypeMonthAndPeriod) {
    AtnTournament t = {};
    t.type = 1;
    // Times count seconds from the start of 2001: 31 + 28 days reach March 1 and 10 more give
    // March 11, hence month 3.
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
    // A full year plus 59 days: the month must be worked out within its own year, not from the
    // total number of days.
    EXPECT_EQ(AtnGetMonth(365 * 86400u + 59 * 86400u), 3u); // 2002-03-01
    EXPECT_EQ(AtnGetMonth(0xFFFFFFFFu), 2u);                 // 2137-02-07
    t.type = 2;                                              // another type speaks as type 1
    EXPECT_EQ(AtnGetDescription(t).first, 10660u);
    // Type 0 has a set of texts of its own, unlike type 2, which shares those of type 1.
    t.type = 0;
    d = AtnGetDescription(t);
    EXPECT_EQ(d.first, 76871u);
    EXPECT_EQ(d.second, 76873u);
    EXPECT_EQ(d.third, 76875u);
    // Indexed by period. Periods 2 and 3 share a text, and 6 has none and gives 0, whereas
    // AtnGetPeriodText answers even 9 with a text.
    const uint32_t schedules[] = {59861, 59862, 73510, 73510, 73511, 59879, 0};
    for (uint32_t period = 0; period < std::size(schedules); ++period) EXPECT_EQ(AtnGetScheduleText(period), schedules[period]);
    EXPECT_EQ(AtnGetPeriodText(4), 73497u);
    EXPECT_EQ(AtnGetPeriodText(9), 73496u);
    struct StateCase {
        uint32_t period, n1, n2, state;
    };
    // Period 1 gives state 0. In period 2 the state follows n2: 0 gives 1, a value below n1 gives
    // 2 (3 of 4), and reaching n1 gives 3 (4 of 4).
    for (const StateCase& c : {StateCase{1, 4, 0, 0}, StateCase{2, 4, 0, 1}, StateCase{2, 4, 3, 2}, StateCase{2, 4, 4, 3}}) {
        t.period = c.period, t.n1 = c.n1, t.n2 = c.n2;
        EXPECT_EQ(AtnGetTournamentState(t), c.state);
    }
}

// Covers the reasons a party stays unpaired: a one-way opponent, status 5, an opponent outside the
// list and one from the other group. Sequence 4 marks an unpaired row; pairs take 0 and 1, then 2
// and 3.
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
    // The pairs 0-1 and 5-6 lead category 1. Then come 2, 3, 4 and 7 in list order; 3 and 4 name
    // each other, but their status 5 keeps them apart. Category 2 holds all nine parties in list
    // order, and party 8 appears only there.
    EXPECT_EQ(Rows(fill), "1:0/0 1:1/1 1:5/2 1:6/3 1:2/4 1:3/4 1:4/4 1:7/4 "
                          "2:0/4 2:1/4 2:2/4 2:3/4 2:4/4 2:5/4 2:6/4 2:7/4 2:8/4");
    // The opponent 40 of party 7 is the one error; the -1 of party 8 is an ordinary "none" and
    // logs nothing.
    EXPECT_EQ(m_world.errors, 1u);
    EXPECT_TRUE(fill.headerShown);
    EXPECT_EQ(AtnGetRowColour(2, 2), 0xFFA0A0A0u); // state 2 greys category 2
    EXPECT_EQ(AtnGetRowColour(1, 2), 0xFFF0F0F0u);
    EXPECT_EQ(AtnGetCategoryHeading(2, 2), 73509u);

    // t still refers to the scripted tournament, so each change here moves the next fill to
    // another state. With n2 at 9 category 1 is gone and category 2 remains.
    t.n2 = 9; // state 3, plain
    EXPECT_EQ(Rows(AtnFillParties(7, 1, 1)), "2:0/4 2:1/4 2:2/4 2:3/4 2:4/4 2:5/4 2:6/4 2:7/4 2:8/4");
    t.period = 1; // state 0: one category without heading
    fill = AtnFillParties(7, 1, ATN_SORT_PAIRED);
    // State 0 does not sort by group: all nine parties, party 8 included, are in category 0.
    EXPECT_EQ(fill.rows.size(), 9u);
    EXPECT_EQ(fill.rows[0].category, 0u);
    EXPECT_FALSE(fill.headerShown);
    m_world.instanceState = 0; // before the parties arrive
    // Without data the fill has no rows, although the scripted parties are still there, and offers
    // a text instead. That text depends on the state: period 1 here and period 2 below give
    // different ones.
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
    // The two name each other, but only party 0 is of group 1. Pairing them would give it sequence
    // 0 with no partner in the category, so it keeps 4.
    EXPECT_EQ(Rows(AtnFillParties(7, 1, ATN_SORT_PAIRED)), "1:0/4");
}

TEST_F(AtnTest, RowTextsByStatusBonusAndCategory) {
    // Pairs of status and expected text. 0, 11 and 14 share 100298, so a gap between known
    // statuses is treated like a value past the last one.
    const uint32_t statuses[][2] = {{1, 61760}, {5, 63121}, {10, 63122}, {11, 100298}, {13, 63247}, {14, 100298}, {0, 100298}};
    for (const auto& s : statuses) EXPECT_EQ(AtnGetStatusText(s[0]), s[1]);
    AtnParty party = {};
    // Every slot gets a value of its own, 1 to 6 in scoreA and 10 to 60 in scoreB, so a result
    // shows where it was read.
    for (uint32_t i = 0; i < 6; ++i) party.scoreA[i] = i + 1, party.scoreB[i] = 10 * (i + 1);
    uint32_t x[3], y[2];
    // Category 1 reads scoreB: 50 and 60 match its last two slots. Category 2 reads scoreA, where
    // 5 matches slot 4 and 3 matches slot 2.
    AtnGetScores(party, 1, x, y);
    EXPECT_EQ(x[0], 50u);
    EXPECT_EQ(y[0], 60u);
    AtnGetScores(party, 2, x, y);
    EXPECT_EQ(x[0], 5u);
    EXPECT_EQ(x[2], 3u);
    EXPECT_EQ(y[1], 5u);
    EXPECT_EQ(AtnGetNameWrapText(party, 0), 0u);
    EXPECT_EQ(AtnGetNameWrapText(party, 1), 64873u);
    // A bonus changes the answer for the same second argument: 0 gave no wrapping text before and
    // gives 61757 now.
    party.bonus = 2;
    EXPECT_EQ(AtnGetNameWrapText(party, 0), 61757u);
}

namespace {

// The window from its registry row over the same scripted tournaments, on the frame harness's fake clock.
class AtnWindowTest : public FrameTest {
protected:
    // The preference seams are set before PrInitialize runs, so the preferences start on them, and
    // the fake calls are in place before a test opens the window.
    void SetUp() override {
        FrameTest::SetUp();
        OpenWindow();
        // The sort mode is a preference: each test starts its own store.
        PrefResetForTest();
        m_prefSeams = PrefQuietSeams();
        m_prefSeams.localCopyPath = u"AtnTestMissing.dat";
        PrefSetSeams(&m_prefSeams);
        InContext([] { PrInitialize(); });
        s_atn = &m_world;
        m_calls = AtnTestCalls();
        AtnSetCallsForTest(&m_calls);
        AtnContextCreate();
        LogAddHandler(AtnTestLog);
    }
    // The window goes first, while the fake calls and the context still exist, because closing it
    // announces "open 0" through them. Some tests have already closed it, hence the validity
    // check.
    void TearDown() override {
        InContext([this] {
            if (m_window && FrameIsValid(m_window)) FrameDestroy(m_window);
        });
        LogRemoveHandler(AtnTestLog);
        AtnContextDestroy();
        AtnSetCallsForTest(nullptr);
        s_atn = nullptr;
        PrefResetForTest();
        PrefSetSeams(nullptr);
        FrameTest::TearDown();
    }
    AtnTournament& Tournament(uint32_t id, uint32_t start, uint32_t instances, uint32_t n2 = 1) {
        AtnTournament t = {};
        t.id = id, t.startTime = start, t.instances = instances, t.type = 1, t.period = 2, t.n1 = 4, t.n2 = n2;
        t.descriptionText = 100298;
        m_world.tournaments.push_back(t);
        return m_world.tournaments.back();
    }
    void Party(int32_t opponent, uint32_t status = 1, uint32_t group = 1) {
        AtnParty party = {};
        party.name = u"P", party.tag = u"", party.opponent = opponent, party.status = status, party.group = group;
        // One-based position in the list. Rows() formats the same number to find out which party a
        // row shows, so the two must agree.
        party.ordinal = (uint32_t)m_world.parties.size() + 1;
        m_world.parties.push_back(party);
    }
    // The window is created from the registry row, so a wrong frame procedure or name there fails
    // here. A fatal assertion leaves only this helper, so tests wrap the call in
    // ASSERT_NO_FATAL_FAILURE.
    void Open() {
        unsigned dialog = GM_DIALOGS;
        for (unsigned d = 0; d < GM_DIALOGS; ++d)
            if (std::u16string(GmDialogGetRow(d).name) == u"AutoTourn") dialog = d;
        ASSERT_LT(dialog, (unsigned)GM_DIALOGS);
        ASSERT_EQ(GmDialogGetRow(dialog).frameProc, &AutoTourn);
        InContext([&] {
            const GmDialogRow& row = GmDialogGetRow(dialog);
            m_window = FrameCreate(0, row.frameStyle, GM_DIALOG_CHILD_FIRST + dialog, row.frameProc, 0, row.name);
            FrameSetRect(m_window, {0, 0}, {600, 500});
        });
        ASSERT_NE(m_window, 0u);
    }
    // Tests also call this from inside an InContext block, so it relies on such blocks being able
    // to nest.
    uint32_t Child(std::initializer_list<uint32_t> path) {
        uint32_t frame = m_window;
        InContext([&] {
            for (uint32_t code : path) frame = frame ? FrameGetChild(frame, code) : 0;
        });
        return frame;
    }
    void Click(std::initializer_list<uint32_t> path) {
        const uint32_t button = Child(path);
        InContext([&] { CtlBtnClick(button); });
    }
    // Validity is asked first, since a closed window has no children to look at. The view child
    // alone tells the two modes apart: if it is hidden, the page counts as shown.
    std::string Shown() {
        std::string out;
        InContext([&] {
            if (!FrameIsValid(m_window)) out = "closed";
            else out = FrameIsShown(FrameGetChild(m_window, ATN_CHILD_VIEW)) ? "parties" : "page";
        });
        return out;
    }
    // The tournament list's ids, the selected one in brackets.
    std::string Entries() {
        std::string out;
        const uint32_t view = Child({ATN_CHILD_PAGE, ATN_PAGE_CHILD_LIST, ATN_LIST_CHILD_VIEW});
        InContext([&] {
            const uint32_t page = CtlViewGetPage(view);
            uint32_t selected = 0, item = 0, code = 0;
            // If nothing is selected, selected keeps 0, which no entry carries because tournaments
            // without an id are skipped.
            CtlFrameListGetSelection(page, &selected);
            for (CtlFrameListGetRelatedItem(page, CTL_FRAMELIST_REL_FIRST, 0, &item, &code); item;
                 CtlFrameListGetRelatedItem(page, CTL_FRAMELIST_REL_NEXT, code, &item, &code)) {
                if (!out.empty()) out += " ";
                out += code == selected ? "[" + std::to_string(code) + "]" : std::to_string(code);
            }
        });
        return out;
    }
    // The party rows as "category:party/sequence" (the party known by its ordinal's text), the greyed rows
    // marked with "~".
    std::string Rows() {
        std::string out;
        const uint32_t view = Child({ATN_CHILD_VIEW, ATN_VIEW_CHILD_PARTIES, ATN_PARTIES_CHILD_LIST});
        InContext([&] {
            const uint32_t page = CtlViewGetPage(view);
            uint32_t category = 0, categoryCode = 0;
            // Two nested walks: the outer one over the categories, the inner one over the rows of
            // each. Each walk uses the last code as its cursor.
            for (CtlFrameListGetRelatedItem(page, CTL_FRAMELIST_REL_FIRST, 0, &category, &categoryCode); category;
                 CtlFrameListGetRelatedItem(page, CTL_FRAMELIST_REL_NEXT, categoryCode, &category, &categoryCode)) {
                const uint32_t rows = FrameGetChild(category, ATN_CATEGORY_CHILD_ROWS);
                uint32_t row = 0, rowCode = 0;
                for (CtlFrameListGetRelatedItem(rows, CTL_FRAMELIST_REL_FIRST, 0, &row, &rowCode); row;
                     CtlFrameListGetRelatedItem(rows, CTL_FRAMELIST_REL_NEXT, rowCode, &row, &rowCode)) {
                    TArray<wchar> ordinal;
                    CtlTextGetCodedText(FrameGetChild(row, ATN_ROW_CHILD_ORDINAL), &ordinal);
                    int party = -1;
                    // The ordinal is compared as text against each party's number, because the row
                    // shows nothing else that identifies it. -1 is left if none matches.
                    for (unsigned i = 0; i < m_world.parties.size() && party < 0; ++i)
                        if (std::u16string(ordinal.Ptr()) == std::u16string(TextFormat(4, TEXT_PARAM_NUM1, i + 1))) party = (int)i;
                    if (!out.empty()) out += " ";
                    out += std::to_string(categoryCode) + ":" + std::to_string(party) + "/" +
                           std::to_string(AtnPartyRowGetSequence(row));
                    // The greyed state is read from the colour of the name text, the same
                    // 0xFFA0A0A0 that AtnGetRowColour gives.
                    if (CtlTextGetColor(FrameGetChild(row, ATN_ROW_CHILD_NAME)) == 0xFFA0A0A0u) out += "~";
                }
            }
        });
        return out;
    }
    void Broadcast(uint32_t msgId, const void* record) {
        InContext([&] { FrameBroadcastMsg(msgId, (uintptr_t)record, nullptr); });
    }
    unsigned Asked() {
        unsigned count = 0;
        // rfind with position 0 matches only at the start of the line, so the "open" lines are not
        // counted.
        for (const std::string& line : m_world.sent) count += line.rfind("parties", 0) == 0;
        return count;
    }
    // Moves the clock in passes of 250 ms so that timers fire close to their due time. A wait that
    // is no multiple of 250 is rounded up.
    void Wait(uint32_t ms) {
        for (uint32_t t = 0; t < ms; t += 250) RunPass(250);
    }

    AtnWorld m_world;
    AtnCalls m_calls;
    // Kept as a member because PrefSetSeams receives its address and the seams stay in use until
    // TearDown.
    PrefSeams m_prefSeams = {};
    uint32_t m_window = 0;
};

} // namespace

TEST_F(AtnWindowTest, PagesInstancesAndTheFiveSecondRefresh) {
    Tournament(9, 500, 3);
    Tournament(4, 500, 2);
    Tournament(6, 100, 4);
    m_world.own[4] = 2;
    // With no data the view shows its empty text, while the requests go out as usual.
    m_world.instanceState = 0; // no party data yet
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_EQ(Shown(), "page");
    EXPECT_EQ(Entries(), "[6] 4 9"); // by start, the equal starts by id; the first selected
    // Opening on the list announces the window but asks for no parties.
    EXPECT_EQ(m_world.sent, (std::vector<std::string>{"open 1"}));

    // The view button opens the selected tournament at instance 1 (none of the player's); its parties are asked.
    Click({ATN_CHILD_PAGE, ATN_PAGE_CHILD_VIEW});
    EXPECT_EQ(Shown(), "parties");
    EXPECT_EQ(m_world.sent.back(), "parties 6 1");
    TArray<wchar> empty;
    InContext([&] { CtlTextGetCodedText(CtlViewGetPage(Child({ATN_CHILD_VIEW, ATN_VIEW_CHILD_PARTIES, ATN_PARTIES_CHILD_EMPTY})), &empty); });
    EXPECT_EQ(std::u16string(empty.Ptr()), std::u16string(TextGet(61759))); // no party data yet

    // Asked again once per 5 seconds while the view is shown, never sooner.
    const unsigned asked = Asked();
    // The button's request started the interval. 4750 ms later it is still running; 500 more take
    // it past 5000, and just one further request is expected.
    Wait(4750);
    EXPECT_EQ(Asked(), asked);
    Wait(500);
    EXPECT_EQ(Asked(), asked + 1);
    // The instance's parties arriving restart the 5 seconds; another instance's do not.
    Wait(3000);
    // Each record is the tournament id followed by the instance: {6, 2} is not on screen, {6, 1}
    // is.
    const uint32_t other[2] = {6, 2}, shown[2] = {6, 1};
    Broadcast(UI_MSG_TOURN_STAGE, other);
    Wait(2250);
    // 3000 + 2250 ms have passed since the last check, so the next request is due in that time. It
    // comes because the message for instance 2 did not restart the interval.
    EXPECT_EQ(Asked(), asked + 2);
    Wait(3000);
    Broadcast(UI_MSG_MISSION_161, shown);
    Wait(2250);
    // The same 3000 + 2250 ms bring no request this time: the message for the shown instance,
    // halfway through, started the 5 seconds anew. The next 3000 complete them.
    EXPECT_EQ(Asked(), asked + 2);
    Wait(3000);
    EXPECT_EQ(Asked(), asked + 3);

    // The chooser picks instance 3; back on the list, tournament 4 opens at the player's own instance, and
    // tournament 6 again at the one last viewed.
    const uint32_t chooser = Child({ATN_CHILD_VIEW, ATN_VIEW_CHILD_INSTANCES});
    InContext([&] { EXPECT_EQ(CtlDropListGetCount(chooser), 4u); });
    // The notification carries a zero-based entry, so 2 picks instance 3, and the parties are
    // asked for at once.
    InContext([&] { FrameNotify(chooser, CTL_DROPLIST_NOTIFY_SELECTED, 2, 0); });
    EXPECT_EQ(m_world.sent.back(), "parties 6 3");
    Click({ATN_CHILD_VIEW, ATN_VIEW_CHILD_BACK});
    EXPECT_EQ(Shown(), "page");
    InContext([&] { CtlFrameListSelectItem(CtlViewGetPage(Child({ATN_CHILD_PAGE, ATN_PAGE_CHILD_LIST, ATN_LIST_CHILD_VIEW})), 4); });
    Click({ATN_CHILD_PAGE, ATN_PAGE_CHILD_VIEW});
    EXPECT_EQ(m_world.sent.back(), "parties 4 2");
    Click({ATN_CHILD_VIEW, ATN_VIEW_CHILD_BACK});
    InContext([&] { CtlFrameListSelectItem(CtlViewGetPage(Child({ATN_CHILD_PAGE, ATN_PAGE_CHILD_LIST, ATN_LIST_CHILD_VIEW})), 6); });
    Click({ATN_CHILD_PAGE, ATN_PAGE_CHILD_VIEW});
    EXPECT_EQ(m_world.sent.back(), "parties 6 3");
    // The page asks nothing on its timer.
    Click({ATN_CHILD_VIEW, ATN_VIEW_CHILD_BACK});
    const unsigned onPage = Asked();
    // Long enough for two requests if the timer were still asking on the page.
    Wait(11000);
    EXPECT_EQ(Asked(), onPage);

    // Others ask whether the window is open.
    uint32_t open = 0;
    // The fourth argument is where the window writes its answer; it stays 0 if nobody replies.
    InContext([&] { FrameBroadcastMsg(UI_MSG_GAME_18D, 0, &open); });
    EXPECT_EQ(open, 1u);
    // A tournament that vanishes while viewed returns to the list; closing announces the closed state.
    InContext([&] { FrameSendMsg(m_window, ATN_MSG_SHOW_TOURNAMENT, 9, nullptr); });
    EXPECT_EQ(Shown(), "parties");
    Click({ATN_CHILD_VIEW, ATN_VIEW_CHILD_CLOSE});
    EXPECT_EQ(Shown(), "closed");
    EXPECT_EQ(m_world.sent.back(), "open 0");
    EXPECT_EQ(m_world.errors, 0u);
}

TEST_F(AtnWindowTest, AVanishedTournamentReturnsToTheListOrClosesTheWindowOpenedForIt) {
    Tournament(7, 0, 2);
    Tournament(8, 10, 2);
    ASSERT_NO_FATAL_FAILURE(Open());
    // Opened from the list, 7 is shown without tying the window to it, so its loss leads back to
    // the page, where 8 is now first and selected.
    Click({ATN_CHILD_PAGE, ATN_PAGE_CHILD_VIEW});
    ASSERT_EQ(Shown(), "parties");
    m_world.tournaments.erase(m_world.tournaments.begin());
    Broadcast(UI_MSG_TOURN_TABLE, nullptr);
    EXPECT_EQ(Shown(), "page");
    EXPECT_EQ(Entries(), "[8]");
    // The message, unlike the button, ties the window to the one tournament: the back button is
    // hidden, and losing 8 closes the window.
    InContext([&] { FrameSendMsg(m_window, ATN_MSG_SHOW_TOURNAMENT, 8, nullptr); });
    EXPECT_EQ(Shown(), "parties");
    InContext([&] { EXPECT_FALSE(FrameIsShown(Child({ATN_CHILD_VIEW, ATN_VIEW_CHILD_BACK}))); });
    m_world.tournaments.clear();
    Broadcast(UI_MSG_TOURN_TABLE, nullptr);
    EXPECT_EQ(Shown(), "closed");
    EXPECT_EQ(m_world.sent.back(), "open 0");
}

// Opened for one tournament the table no longer holds (the server's notice came late): the window closes.
TEST_F(AtnWindowTest, AWindowOpenedForATournamentAlreadyGoneCloses) {
    Tournament(8, 10, 2);
    ASSERT_NO_FATAL_FAILURE(Open());
    // The window closes on this message alone; no table update is needed to notice that 7 is
    // missing.
    InContext([&] { FrameSendMsg(m_window, ATN_MSG_SHOW_TOURNAMENT, 7, nullptr); });
    EXPECT_EQ(Shown(), "closed");
}

TEST_F(AtnWindowTest, PartiesShowInPairsThenUnpairedAndTheGreyedSecondCategory) {
    Tournament(7, 0, 1); // state 2: N2 1 below N1 4
    Party(1);            // 0 with 1
    Party(0);            // 1
    Party(0);            // 2: one-way
    Party(4, 5);         // 3 and 4 both of status 5
    Party(3, 5);         // 4
    Party(-1, 1, 0);     // 5: group 2
    ASSERT_NO_FATAL_FAILURE(Open());
    InContext([&] { FrameSendMsg(m_window, ATN_MSG_SHOW_TOURNAMENT, 7, nullptr); });
    // Parties 0 and 1 pair up, and 2, 3 and 4 follow unpaired. Party 5 is missing from category 1
    // because of its group, and all of category 2 is greyed because the tournament is in state 2.
    EXPECT_EQ(Rows(), "1:0/0 1:1/1 1:2/4 1:3/4 1:4/4 2:0/4~ 2:1/4~ 2:2/4~ 2:3/4~ 2:4/4~ 2:5/4~");
    // The sort menu opens on its two entries (drawn with their icons); the plain order is picked.
    const uint32_t menu = Child({ATN_CHILD_VIEW, ATN_VIEW_CHILD_SORT});
    // The menu hands out its button, and the button's own notification then opens it as a click
    // would.
    InContext([&] {
        uint32_t button = 0;
        FrameSendMsg(menu, UI_CTL_DROP_MENU_MSG_GET_BUTTON, (uintptr_t)&button, nullptr);
        FrameNotify(button, UI_CTL_TOGGLE_ICON_NOTIFY_ON, 0, 0);
    });
    // A pass runs before the entries are looked for. If the menu had not opened, the count below
    // would stay 0 and fail.
    RunPass(16);
    InContext([&] {
        const uint32_t open = FrameGetChild(menu, CTL_LIST_ENTRIES);
        unsigned entries = 0;
        for (uint32_t e = open ? FrameGetRelated(open, FRAME_REL_CHILD_FIRST, 0) : 0; e; e = FrameGetRelated(open, FRAME_REL_CHILD_NEXT, e))
            ++entries;
        EXPECT_EQ(entries, 2u);
    });
    // Entry 1 is the plain order: the same rows stay in the same categories, but 0 and 1 lose
    // their pair sequence and get 4. The later pick of entry 0 goes back to pairs.
    InContext([&] { FrameNotify(menu, UI_CTL_DROP_MENU_NOTIFY_PICKED, 1, 0); });
    EXPECT_EQ(Rows(), "1:0/4 1:1/4 1:2/4 1:3/4 1:4/4 2:0/4~ 2:1/4~ 2:2/4~ 2:3/4~ 2:4/4~ 2:5/4~");
    InContext([&] { FrameNotify(Child({ATN_CHILD_VIEW, ATN_VIEW_CHILD_SORT}), UI_CTL_DROP_MENU_NOTIFY_PICKED, 0, 0); });
    EXPECT_EQ(m_world.errors, 0u);
}

// The chooser stops at 255 entries for 300 instances, and the cut is logged as one error.
TEST_F(AtnWindowTest, AnInstanceCountPastTheScheduleStagesListsTheStagesThereAre) {
    Tournament(7, 0, 300);
    ASSERT_NO_FATAL_FAILURE(Open());
    InContext([&] { FrameSendMsg(m_window, ATN_MSG_SHOW_TOURNAMENT, 7, nullptr); });
    InContext([&] { EXPECT_EQ(CtlDropListGetCount(Child({ATN_CHILD_VIEW, ATN_VIEW_CHILD_INSTANCES})), 255u); });
    EXPECT_EQ(m_world.errors, 1u);
}

TEST_F(AtnWindowTest, ATicketTypePastTheTicketTableNamesNoTicket) {
    // 31 is the last type accepted without an error and 32 the first one past it. The errors are
    // reset for each pass, so the first cannot hide the second.
    for (uint32_t ticket : {31u, 32u}) {
        SCOPED_TRACE(ticket);
        m_world.tournaments.clear();
        m_world.errors = 0;
        Tournament(7, 0, 1).ticketType = ticket;
        ASSERT_NO_FATAL_FAILURE(Open()); // the page's detail panel shows the first tournament
        EXPECT_EQ(m_world.errors != 0, ticket == 32);
        // Makes room for the next pass's window. m_window keeps the dead id after the last pass,
        // which TearDown's validity check allows for.
        InContext([&] { FrameDestroy(m_window); });
    }
}

// Works through injected mouse moves instead of messages, so the entry is found by its place on
// the screen.
TEST_F(AtnWindowTest, ThePointerOverATournamentLightsItsEntryAndLeavingPutsItOut) {
    Tournament(7, 0, 2);
    ASSERT_NO_FATAL_FAILURE(Open());
    // One pass before the geometry is read, so that the entry's size and position have been worked
    // out.
    RunPass(16);
    MathVec2 centre = {};
    uint32_t highlight = 0;
    InContext([&] {
        const uint32_t entry =
            CtlFrameListGetItemFrameId(CtlViewGetPage(Child({ATN_CHILD_PAGE, ATN_PAGE_CHILD_LIST, ATN_LIST_CHILD_VIEW})), 7);
        MathVec2 size = {};
        FrameGetGeometry(entry, nullptr, &size, nullptr, nullptr);
        // Maps the middle of the entry from its own coordinates to those used for the mouse move
        // below.
        FrameMapPoint(&centre, entry, {size.x / 2, size.y / 2}, 0);
        highlight = FrameGetChild(entry, ATN_ENTRY_CHILD_HIGHLIGHT);
    });
    ASSERT_NE(highlight, 0u);
    // The toolkit tells an entry the pointer came (1) and went (0); neither is a record to read.
    for (const MathVec2& at : {centre, MathVec2{1000, 700}}) {
        EventMouseData move = {};
        move.button = EVENT_NO_BUTTON;
        // The event takes fractions of the 1024 by 768 screen, so the pixel position is divided by
        // its size.
        move.x = at.x / 1024.0f, move.y = at.y / 768.0f;
        Inject(EVENT_MOUSE_MOVE, &move, sizeof(move));
        RunPass(16);
        uint32_t state = 0;
        InContext([&] { FrameSendMsg(highlight, GM_CTL_SELECTION_MSG_GET_STATE, 0, &state); });
        // Only the lowest bit is compared, since the state can carry other bits: 1 over the entry,
        // 0 once the pointer has left.
        EXPECT_EQ(state & 1, at.x == centre.x ? 1u : 0u) << "at " << at.x;
    }
}
