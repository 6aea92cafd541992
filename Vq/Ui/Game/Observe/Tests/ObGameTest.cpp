// ObGameTest.cpp: an observable game's category, category name, collapse preference, entry icon and title
// as tables; the card's running time growing only by whole minutes across the tick wrap; the list following
// the table with a key of 0 skipped.
#include "Vq/Ui/Game/Observe/ObGame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ObGame, CategoriesAndNames) {
    struct Case {
        uint32_t type, event, category, name, eventNumber;
    };
    const Case cases[] = {
        {0, 1, 0, 2663, 0},      {0, 24, 0, 2663, 0},      {0, 0, 10, 2670, 0}, // event 0 has no name
        {0, 25, 12, 2670, 25},   {0, 100, 12, 2697, 0},    {0, 102, 12, 31743, 0},
        {1, 5, 7, 2664, 0},      {2, 0, 3, 2665, 0},       {3, 0, 4, 2666, 0},
        {4, 0, 5, 2667, 0},      {5, 0, 8, 2668, 0},       {6, 0, 9, 2669, 0},
        {7, 0, 6, 65454, 0},     {8, 0, 2, 69103, 0},      {9, 0, 1, 69104, 0},
        {10, 3, 13, 2663, 0},    {0xFFFFFFFF, 0, 13, 2663, 0}, // unknown types: the general name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.event));
        const uint32_t category = ObGameGetCategory(c.type, c.event);
        EXPECT_EQ(category, c.category);
        uint32_t number = 99;
        EXPECT_EQ(ObGameCategoryName(category, c.type, c.event, &number), c.name);
        EXPECT_EQ(number, c.eventNumber);
    }
    struct Event {
        uint32_t event, text;
    };
    for (const Event& e : {Event{1, 2684}, Event{13, 2696}, Event{14, 34457}, Event{15, 59961}, Event{19, 59957},
                           Event{20, 59966}, Event{24, 59962}, Event{101, 2698}, Event{25, 0}, Event{99, 0}})
        EXPECT_EQ(ObserveEventNameGet(e.event), e.text) << e.event;
    EXPECT_EQ(ObGameCategoryPref(0), 27u);
    EXPECT_EQ(ObGameCategoryPref(8), 35u);
    for (uint32_t category : {9u, 10u, 12u, 13u}) EXPECT_EQ(ObGameCategoryPref(category), OB_PREF_NONE);
}

TEST(ObGame, EntryIconAndTitle) {
    struct Case {
        uint32_t event, mission, missionType, iconClass, icon;
    };
    const Case cases[] = {
        {1, 0, 0, 0, 22},  {3, 0, 0, 0, 24},  {4, 0, 0, 0, 4},   {12, 0, 0, 0, 12}, {13, 0, 0, 0, 29},
        {14, 0, 0, 0, 28}, {0, 9, 3, 5, 0},   {15, 9, 16, 5, 30}, {0, 75, 1, 5, 3},  {0, 9, 1, 0, OB_ICON_NONE},
        {0, 9, 1, 6, 1},   {0, 9, 1, 7, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ObGameEntryIcon(c.event, c.mission, c.missionType, c.iconClass), c.icon) << c.event << " " << c.mission;
    bool second = false;
    EXPECT_EQ(ObGameTitleText(2, &second), OB_TEXT_TITLE);
    EXPECT_TRUE(second);
    EXPECT_EQ(ObGameTitleText(1, &second), OB_TEXT_TITLE);
    EXPECT_FALSE(second);
    for (uint32_t count : {0u, 3u}) EXPECT_EQ(ObGameTitleText(count, &second), OB_TEXT_TITLE_NONE) << count;
}

TEST(ObGame, CardTimeGrowsByWholeMinutes) {
    uint32_t minutes = 7, since = 0xFFFFF000; // near the tick wrap
    struct Step {
        uint32_t after; // ms since the start
        bool changed;
        uint32_t minutes;
    };
    const Step steps[] = {
        {30000, false, 7},   // the first check: half a minute
        {59999, false, 7},
        {60000, true, 8},    // a whole minute
        {150000, true, 9},   // 90 s later: one minute, the half dropped
        {180000, false, 9},
        {330000, true, 12},  // 180 s after the last change: three minutes
    };
    const uint32_t start = since;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.after);
        EXPECT_EQ(ObGameCardAdvance(&minutes, &since, start + s.after), s.changed);
        EXPECT_EQ(minutes, s.minutes);
    }
}

TEST(ObGame, ListFollowsTheTable) {
    std::vector<uint32_t> removed, added;
    ObGameListSync({5, 3, 9}, {9, 0, 12, 4, 12}, &removed, &added);
    EXPECT_EQ(removed, (std::vector<uint32_t>{3, 5}));
    EXPECT_EQ(added, (std::vector<uint32_t>{4, 12})) << "key order, 0 skipped, once each";
    ObGameListSync({}, {}, &removed, &added);
    EXPECT_TRUE(removed.empty() && added.empty());
}

} // namespace
