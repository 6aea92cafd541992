// AtnFlowTest.cpp: the automatic tournament window against the game peer over loopback on the fixture map:
// the peer's table (367, 369, 368) and the player's instance (373) fill the tournament list in start order;
// the view button asks for the player's instance (150) and the peer's party list (376, 377) shows in pairs,
// the one-way opponent after them.
#include "Vq/Ui/Game/Tests/GmFlowFixture.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Text/Text.h"
#include "Net/Peers/PeerTourn.h"
#include "Vq/Mission/Cli/MissionCliMsg.h"
#include "Vq/Ui/Game/AutoTourn/AtnFrame.h"
#include "Vq/Ui/Game/GmDialog.h"

#include <string>
#include <vector>

namespace {

// Drives the window's frame on the game thread while a scripted peer feeds it. The helpers read
// the window back as short strings, so a test can poll them until the peer's messages have
// arrived.
class AtnFlowTest : public GmFlowTest {
protected:
    // The frame system is shut down only if a test got as far as starting it: one that stops after
    // Enter() leaves m_frames false. The base TearDown comes last because OnGameThread is still
    // needed here.
    void TearDown() override {
        PeerTournClear();
        if (m_frames) OnGameThread([] { FrameSystemShutdown(); });
        GmFlowTest::TearDown();
    }
    // Once a code finds no child, frame stays 0 for the rest of the path, so a result of 0 means
    // some step was absent.
    uint32_t Child(std::initializer_list<uint32_t> path) {
        uint32_t frame = m_window;
        OnGameThread([&] {
            for (uint32_t code : path) frame = frame ? FrameGetChild(frame, code) : 0;
        });
        return frame;
    }
    // The item codes of a frame list, in order.
    std::vector<uint32_t> Items(uint32_t list) {
        // The toolkit calls are made directly, so the caller must already be on the game thread.
        std::vector<uint32_t> codes;
        uint32_t item = 0, code = 0;
        // The code just returned is the cursor for the next step, and an item of 0 ends the walk.
        for (CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_REL_FIRST, 0, &item, &code); item;
             CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_REL_NEXT, code, &item, &code))
            codes.push_back(code);
        return codes;
    }
    // Child() makes its own trip to the game thread, so the view is looked up before the second
    // trip starts.
    std::string Entries() {
        std::string out;
        const uint32_t view = Child({ATN_CHILD_PAGE, ATN_PAGE_CHILD_LIST, ATN_LIST_CHILD_VIEW});
        OnGameThread([&] {
            for (uint32_t code : Items(CtlViewGetPage(view))) out += (out.empty() ? "" : " ") + std::to_string(code);
        });
        return out;
    }
    // The rows as "ordinal/sequence" by category ("category: ..."); the ordinal read from the row's text.
    std::string Rows() {
        std::string out;
        const uint32_t view = Child({ATN_CHILD_VIEW, ATN_VIEW_CHILD_PARTIES, ATN_PARTIES_CHILD_LIST});
        OnGameThread([&] {
            const uint32_t page = CtlViewGetPage(view);
            for (uint32_t category : Items(page)) {
                const uint32_t rows = FrameGetChild(CtlFrameListGetItemFrameId(page, category), ATN_CATEGORY_CHILD_ROWS);
                out += (out.empty() ? "" : " ") + std::to_string(category) + ":";
                for (uint32_t code : Items(rows)) {
                    const uint32_t row = CtlFrameListGetItemFrameId(rows, code);
                    TArray<wchar> ordinal;
                    CtlTextGetCodedText(FrameGetChild(row, ATN_ROW_CHILD_ORDINAL), &ordinal);
                    unsigned n = 0;
                    // The row holds only text, so its number is found by formatting 1 to 9 and
                    // comparing; n stays 0 if none matches.
                    for (unsigned i = 1; i <= 9 && !n; ++i)
                        if (std::u16string(ordinal.Ptr()) == std::u16string(TextFormat(4, TEXT_PARAM_NUM1, i))) n = i;
                    out += " " + std::to_string(n) + "/" + std::to_string(AtnPartyRowGetSequence(row));
                }
            }
        });
        return out;
    }

    uint32_t m_window = 0;
    bool m_frames = false;
};

PeerTournRecord AtnFlowTournament(uint32_t id, uint32_t startIn) {
    PeerTournRecord t = {};
    t.id = id, t.type = 1, t.mapRule = 2, t.nameText = 59773, t.descriptionText = 100298;
    t.startIn = startIn, t.secondIn = startIn + 3600, t.thirdIn = startIn + 7200;
    t.n1 = 4, t.periodKind = 2, t.n2 = 1; // state 2: group 1 in pairs, then every party
    t.instances = 3, t.detail1 = 8, t.detail2 = 16, t.prize = 500, t.ticketCount = 1, t.ticketType = 2, t.period = 2;
    return t;
}

PeerTournParty AtnFlowParty(const char16_t* name, int32_t opponent) {
    PeerTournParty p = {};
    p.name = name, p.tag = u"TG", p.opponent = opponent, p.status = 1, p.group = 1;
    for (uint32_t i = 0; i < 6; ++i) p.scoreA[i] = i, p.scoreB[i] = 10 + i;
    return p;
}

} // namespace

TEST_F(AtnFlowTest, TheWindowShowsThePeersTableAndAnInstancesPartiesInPairs) {
    Enter();
    if (HasFatalFailure()) return;
    // Instance 2 of tournament 7 holds the player; its parties: 1 and 3 play each other, 2 and 4 too, 5 names
    // 1, which plays 3.
    PeerTournSetParties(m_game, 7, 2,
                        {AtnFlowParty(u"Red", 2), AtnFlowParty(u"Blue", 3), AtnFlowParty(u"Green", 0),
                         AtnFlowParty(u"Gold", 1), AtnFlowParty(u"Grey", 0)},
                        3);
    // GM_DIALOGS doubles as "not found", which the assertion below rejects.
    unsigned dialog = GM_DIALOGS;
    for (unsigned d = 0; d < GM_DIALOGS; ++d)
        if (std::u16string(GmDialogGetRow(d).name) == u"AutoTourn") dialog = d;
    ASSERT_LT(dialog, (unsigned)GM_DIALOGS);
    OnGameThread([&] {
        FrameSystemInit(m_device);
        m_frames = true;
        const GmDialogRow& row = GmDialogGetRow(dialog);
        m_window = FrameCreate(0, row.frameStyle, GM_DIALOG_CHILD_FIRST + dialog, row.frameProc, 0, row.name);
        FrameSetRect(m_window, {0, 0}, {640, 560});
    });
    ASSERT_NE(m_window, 0u);
    // Id 7 starts at 900 and id 5 at 1800, so "7 5" proves the order by start; by id it would be
    // "5 7".
    std::vector<PeerGameStep> script = PeerTournTable({AtnFlowTournament(7, 900), AtnFlowTournament(5, 1800)});
    script.push_back(PeerTournOwnInstance(7, 2));
    ASSERT_TRUE(PeerGameScriptStart(m_game, script, GM_FLOW_START_MS + m_ms));
    ASSERT_TRUE(PumpUntil(
        [&] {
            Frame();
            return Entries() == "7 5";
        },
        0))
        << "the table, by start: " << Entries();

    // No entry is picked first: the click relies on the list having selected 7, its first entry.
    OnGameThread([&] { CtlBtnClick(FrameGetChild(FrameGetChild(m_window, ATN_CHILD_PAGE), ATN_PAGE_CHILD_VIEW)); });
    EXPECT_EQ(Heard(MISSION_CLI_TOURN_REQUEST), (std::vector<uint32_t>{7, 2, 0})); // the player's instance
    // Rows 1 and 3 form the first pair (0, 1), rows 2 and 4 the second (2, 3), and row 5 gets 4,
    // the mark of an unpaired row. Category 2 lists the five again in plain order, all with 4.
    const std::string expected = "1: 1/0 3/1 2/2 4/3 5/4 2: 1/4 2/4 3/4 4/4 5/4";
    ASSERT_TRUE(PumpUntil(
        [&] {
            Frame();
            return Rows() == expected;
        },
        0))
        << "the parties: " << Rows();
    // The detail panel names the tournament and its prize.
    TArray<wchar> title;
    OnGameThread([&] {
        CtlTextGetCodedText(FrameGetChild(FrameGetChild(FrameGetChild(m_window, ATN_CHILD_VIEW), ATN_VIEW_CHILD_DETAIL),
                                          ATN_DETAIL_CHILD_TITLE),
                            &title);
    });
    EXPECT_GT(title.Count(), 1u);
    // The window goes before TearDown shuts the frame system down.
    OnGameThread([&] { FrameDestroy(m_window); });
}
