// GmSelectMissionTest.cpp: the mission selection dialog: its entries, the random mission and foe drawn from
// the seeded context generator, the double click, cancel, and the lists it refuses to open on.
#include "Vq/Ui/Game/GmSelectMission.h"

#include "Base/Rtl/Random.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDropList.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlView.h"
#include "Vq/Ui/Game/Party/Tests/PtTestWorld.h"

#include <set>

namespace {

// Drives the mission selection dialog inside the frame test world and checks which missions and
// foes it sends back. Open refills the two lists, makes the owner frame on its first call and
// creates the dialog under it. The owner's notify handler files a chosen result in m_results and
// other notifications in m_other. The dialog tests then click accept, cancel or a list entry and
// read those results, while the last test asks GmSelectMissionCanOpen directly.
class GmSelectMissionTest : public PtTest {
protected:
    // The dialog under a recording parent that keeps every result it is told of.
    uint32_t Open(std::vector<uint32_t> missions, std::vector<uint32_t> foes) {
        // Clearing first lets a test call Open again and again; the random test does so 1000
        // times. The lists are members because m_choices keeps their addresses and the dialog gets
        // only a pointer to m_choices.
        m_missions.Clear(), m_triples.Clear();
        for (uint32_t m : missions) m_missions.Add(m);
        for (uint32_t f : foes) m_triples.Add(f);
        m_choices = {&m_missions, &m_triples};
        // One owner serves every Open of a test, so the results of successive dialogs pile up in
        // the same vector.
        if (!m_owner) {
            m_owner = Create(0, 0, 60);
            m_frames.push_back(m_owner);
            On(m_owner, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr*, uintptr_t msg, void*) {
                const FrameNotifyRecord& n = *(const FrameNotifyRecord*)msg;
                // The result is copied out of wparam, so it can be read after the dialog is gone.
                // A chosen notification with a null wparam counts as something else.
                if (n.notifyId == SELECT_MISSION_NOTIFY_CHOSEN && n.wparam)
                    m_results.push_back(*(const SelectMissionResult*)n.wparam);
                else
                    m_other.push_back(n.notifyId);
                return 0;
            });
        }
        uint32_t dialog = 0;
        InContext([&] {
            dialog = FrameCreate(m_owner, 0x300, 62, SelectMission, (uintptr_t)&m_choices, nullptr);
            FrameSetRect(dialog, {0, 0}, {500, 600});
        });
        return dialog;
    }
    // The entry list is the page inside a view child, so the view is asked for it. It is 0 if
    // there is no such page.
    uint32_t List(uint32_t dialog) {
        uint32_t list = 0;
        InContext([&] { list = CtlViewGetPage(FrameGetChild(dialog, SELECT_MISSION_CHILD_LIST)); });
        return list;
    }

    TArray<uint32_t> m_missions, m_triples;
    PartyMissionChoices m_choices = {};
    uint32_t m_owner = 0;
    std::vector<SelectMissionResult> m_results;
    std::vector<unsigned> m_other;
};

} // namespace

TEST_F(GmSelectMissionTest, OneMissionGivesTheRandomEntrySelectedAndTheMission) {
    const uint32_t dialog = Open({120}, {5, 838, 839});
    EXPECT_EQ(Codes(List(dialog) ? FrameGetParent(List(dialog)) : 0, FrameGetChildCode(List(dialog))), (std::vector<uint32_t>{0, 120}));
    // 99 is no entry's code here, so the 0 checked below must have been written by the call.
    uint32_t code = 99;
    InContext([&] { EXPECT_EQ(CtlFrameListGetSelection(List(dialog), &code), 1u); });
    EXPECT_EQ(code, 0u);
}

TEST_F(GmSelectMissionTest, RandomEntryAndRandomFoeDrawOnlyListedChoices) {
    const std::set<uint32_t> missions = {120, 121, 300};
    // Foes are given as triples led by the foe's id: {50, 1, 2, 60, 3, 4} offers 50 and 60, and a
    // result of 1 to 4 would mean a draw that missed the start of a triple.
    const std::set<uint32_t> foes = {50, 60};
    // The fixed seed gives the same draws on each run, so the check that all choices turn up
    // cannot fail by chance.
    InContext([] { RandomSeed(12345, 678); });
    std::set<uint32_t> seenMissions, seenFoes;
    for (unsigned draw = 0; draw < 1000; ++draw) {
        const uint32_t dialog = Open({120, 121, 300}, {50, 1, 2, 60, 3, 4});
        InContext([&] { CtlBtnClick(FrameGetChild(dialog, SELECT_MISSION_CHILD_ACCEPT)); });
        ASSERT_FALSE(FrameIsValid(dialog));
    }
    ASSERT_EQ(m_results.size(), 1000u);
    for (const SelectMissionResult& result : m_results) {
        EXPECT_TRUE(missions.count(result.mission)) << result.mission;
        EXPECT_TRUE(foes.count(result.foe)) << result.foe;
        seenMissions.insert(result.mission), seenFoes.insert(result.foe);
    }
    EXPECT_EQ(seenMissions, missions); // the draws reach every choice
    EXPECT_EQ(seenFoes, foes);
}

TEST_F(GmSelectMissionTest, ChosenFoeAndDoubleClickedEntryAreSentAsTheyStand) {
    const uint32_t dialog = Open({120, 121}, {50, 1, 2, 60, 3, 4});
    InContext([&] {
        const uint32_t drop = FrameGetChild(FrameGetChild(dialog, SELECT_MISSION_CHILD_FOE), SELECT_MISSION_FOE_CHILD_DROP);
        // Selection 2 stands for the second triple, so foe 60 has to come back and not a drawn
        // one.
        CtlDropListSetSelection(drop, 2);
    });
    Press(Item(FrameGetParent(List(dialog)), FrameGetChildCode(List(dialog)), 121), 1); // a double click
    ASSERT_EQ(m_results.size(), 1u);
    EXPECT_EQ(m_results[0].mission, 121u);
    EXPECT_EQ(m_results[0].foe, 60u);
    EXPECT_FALSE(FrameIsValid(dialog));
}

TEST_F(GmSelectMissionTest, CancelReportsNoChoice) {
    const uint32_t dialog = Open({120}, {50, 1, 2});
    InContext([&] { CtlBtnClick(FrameGetChild(dialog, SELECT_MISSION_CHILD_CANCEL)); });
    EXPECT_FALSE(FrameIsValid(dialog));
    EXPECT_TRUE(m_results.empty());
}

TEST_F(GmSelectMissionTest, ChoicesWithoutAMissionOrAFoeOpenNoDialog) {
    struct Case {
        const char* what;
        std::vector<uint32_t> missions, foes;
        bool opens;
        unsigned errors;
    };
    // Each id past the table costs one error, and a list left without a mission or foe costs one
    // more: {880, 4000} gives 2 + 1 = 3, while {120, 880} gives 1 and still opens.
    const Case cases[] = {
        {"both lists", {120}, {5, 1, 2}, true, 0},
        {"an id past the table is dropped", {120, 880}, {5, 1, 2}, true, 1},
        {"only ids past the table", {880, 4000}, {5, 1, 2}, false, 3},
        {"no foe option", {120}, {}, false, 1},
        {"a foe option cut short", {120}, {5, 1}, false, 1},
        {"no mission", {}, {5, 1, 2}, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The world collects errors across calls, so each case starts its count from none.
        m_world.errors.clear();
        TArray<uint32_t> missions, foes;
        for (uint32_t m : c.missions) missions.Add(m);
        for (uint32_t f : c.foes) foes.Add(f);
        const PartyMissionChoices choices = {&missions, &foes};
        EXPECT_EQ(GmSelectMissionCanOpen(&choices), c.opens);
        EXPECT_EQ(m_world.errors.size(), c.errors);
    }
    // A null pointer is refused too; no error count is asked for here.
    EXPECT_FALSE(GmSelectMissionCanOpen(nullptr));
}
