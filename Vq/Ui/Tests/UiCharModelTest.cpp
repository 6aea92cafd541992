// UiCharModelTest.cpp: the shared character lights (held by count, scaled by the texture mode seen at
// creation), the stance chosen from the weapon in hand, and one equipment slot applied to a composite.
#include "Vq/Ui/UiCharModel.h"
#include "Vq/Ui/UiCharModelLocal.h"

#include "Engine/Gr/GrLightLocal.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

// The item module, composite and model as the tests script them.
struct UiCharFake {
    // The call table takes plain functions, so everything the fakes read or record is static and
    // outlives a test; SetUp has to empty it.
    static inline std::map<uint32_t, ItemCliData> items;
    static inline std::map<uint32_t, std::pair<unsigned, unsigned>> sequences; // animation id: count, first
    struct SlotCall {
        unsigned slot;
        uint32_t item, dye;
        // Lets a whole list of recorded calls be compared at once, so the number of calls, their
        // order and their arguments all count.
        bool operator==(const SlotCall&) const = default;
    };
    static inline std::vector<SlotCall> slots;
    struct Play {
        unsigned index;
        uint32_t flags;
    };
    static inline std::vector<Play> plays;
    static inline unsigned texMode = 0;

    // Validate and GetData answer from the same map, so an id that no test has put there is both
    // refused and without data.
    static uint32_t Validate(uint32_t item) { return items.count(item) ? 1 : 0; }
    static const ItemCliData* GetData(uint32_t item) {
        auto found = items.find(item);
        return found == items.end() ? nullptr : &found->second;
    }
    static void SetSlotItem(HComposite, unsigned slot, uint32_t item, uint32_t dye) { slots.push_back({slot, item, dye}); }
    // An animation the model lacks is reported as count 0 with first 0, not by leaving the outputs
    // untouched.
    static void Find(HModel, uint32_t id, unsigned* count, unsigned* first) {
        auto found = sequences.find(id);
        *count = found == sequences.end() ? 0 : found->second.first;
        *first = found == sequences.end() ? 0 : found->second.second;
    }
    static void PlayIndex(HModel, unsigned index, uint32_t flags) { plays.push_back({index, flags}); }
    static unsigned TexMode() { return texMode; }
};
// The entries are matched to the members of UiCharModelCalls by position, so a new or moved member
// there needs the same change here.
const UiCharModelCalls s_uiCharFakeCalls = {UiCharFake::Validate, UiCharFake::GetData,   UiCharFake::SetSlotItem,
                                            UiCharFake::Find,     UiCharFake::PlayIndex, UiCharFake::TexMode};

// The fakes ignore both handles, so the values need not point at anything; they must not be passed
// to a call that looks behind them.
HModel const UI_CHAR_TEST_MODEL = (HModel)(uintptr_t)0x1000;
HComposite const UI_CHAR_TEST_COMPOSITE = (HComposite)(uintptr_t)0x2000;

class UiCharModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        UiCharFake::items.clear();
        UiCharFake::sequences.clear();
        UiCharFake::slots.clear();
        UiCharFake::plays.clear();
        UiCharFake::texMode = 0;
        UiCharModelSetCallsForTest(&s_uiCharFakeCalls);
    }
    // The holders' count belongs to the module and not to the fixture. The lights test ends with
    // two holders, and a failed ASSERT can leave some too, so the count is run down here before
    // the fake calls are taken away.
    void TearDown() override {
        while (UiCharModelGetLightRefCountForTest()) UiCharModelReleaseLights();
        UiCharModelSetCallsForTest(nullptr);
    }
    // Fields other than type and flags stay zero, and a second call with the same id replaces the
    // first item.
    static void Item(uint32_t id, uint8_t type, uint32_t flags = 0) {
        ItemCliData data = {};
        data.type = type;
        data.flags = flags;
        UiCharFake::items[id] = data;
    }
};

TEST_F(UiCharModelTest, LightsLiveWhileHeldAndScaleByTheTextureModeSeenAtCreation) {
    // The count is compared with this starting value and not with zero, because other handles may
    // be open already.
    const unsigned handlesBefore = HandleGetLiveCount();
    UiCharModelAcquireLights();
    UiCharModelAcquireLights();
    ASSERT_TRUE(UiCharModelGetLightForTest(0));
    const CIGrLight* first = IGrLightFromHandle(UiCharModelGetLightForTest(0));
    EXPECT_EQ(first->m_type, GR_LIGHT_DIRECTIONAL);
    // With texture mode 0 the factor is used whole: 134 * 0.347 / 255 is about 0.182.
    EXPECT_FLOAT_EQ(first->m_diffuse[0], 134 * 0.347f / 255);
    EXPECT_FLOAT_EQ(first->m_ambient[0], 112.0f / 255);
    UiCharModelReleaseLights();
    EXPECT_TRUE(UiCharModelGetLightForTest(1)) << "one holder is left";
    EXPECT_TRUE(UiCharModelGetLightZone());
    UiCharModelReleaseLights();
    EXPECT_FALSE(UiCharModelGetLightForTest(0));
    EXPECT_FALSE(UiCharModelGetLightZone());
    EXPECT_EQ(HandleGetLiveCount(), handlesBefore) << "both lights and the zone are closed";

    // The mode changes while no lights exist, so the next acquire creates them under mode 1. The
    // second light's diffuse is then half of 0.323232, about 0.1616.
    UiCharFake::texMode = 1;
    UiCharModelAcquireLights();
    const CIGrLight* halved = IGrLightFromHandle(UiCharModelGetLightForTest(1));
    EXPECT_FLOAT_EQ(halved->m_diffuse[0], 255 * 0.323232f * 0.5f / 255);
    UiCharFake::texMode = 0; // a later holder does not rescale lights that exist
    UiCharModelAcquireLights();
    EXPECT_FLOAT_EQ(IGrLightFromHandle(UiCharModelGetLightForTest(1))->m_diffuse[0], 255 * 0.323232f * 0.5f / 255);
}

TEST_F(UiCharModelTest, StanceLetters) {
    struct Case {
        char letter;
        uint32_t id;
    };
    // The ids follow the alphabet from 'a' but with shared and shifted entries, so they can't be
    // computed as 'a' plus an offset throughout. 'k' shares the id of 'j', which puts 'l' at 0x2F
    // instead of 0x30; 'v' shares that of 'q', which moves 'w' down by two; and 'z' comes before
    // 'y'.
    const Case cases[] = {
        {'a', 0x8985FC25}, {'j', 0x8985FC2E}, {'k', 0x8985FC2E}, {'l', 0x8985FC2F}, {'q', 0x8985FC34},
        {'s', 0x8985FC36}, {'u', 0x8985FC38}, {'v', 0x8985FC34}, {'w', 0x8985FC39}, {'y', 0x8985FC3B},
        {'z', 0x8985FC3A}, {0, UI_CHAR_STANCE_FALLBACK},
    };
    for (const Case& c : cases) EXPECT_EQ(UiCharModelStanceAnimation(c.letter), c.id) << c.letter;
    EXPECT_STREQ(UiCharModelStanceLetters(12), "wstuhcr");
    // Types 0, 37 and 23 get the same default order, which starts with 'u' where type 12 starts
    // with 'w'.
    EXPECT_STREQ(UiCharModelStanceLetters(0), "usthbcr");
    EXPECT_STREQ(UiCharModelStanceLetters(37), "usthbcr");
    EXPECT_STREQ(UiCharModelStanceLetters(23), "usthbcr");
}

TEST_F(UiCharModelTest, StanceTakesTheFirstAnimationTheModelHas) {
    struct Case {
        const char* what;
        uint8_t itemType; // 0: no item
        std::vector<std::pair<uint32_t, unsigned>> animations; // id, first sequence (two sequences each)
        unsigned option;
        unsigned index;
        uint32_t flags;
    };
    // The winner is decided by the order of the letters, not by the id or the order in the row.
    // With no item, 'u' (0x8985FC38, index 4) beats 's' (0x8985FC36, index 2) although its id is
    // higher. Option 0 goes with flags 0x10 and option 1 with 0x12.
    const Case cases[] = {
        {"type 22 with only 's'", 22, {{0x8985FC36, 7}}, 0, 7, 0x10},
        {"'r' before 's' for type 22", 22, {{0x8985FC36, 7}, {0x8985FC35, 3}}, 0, 3, 0x10},
        {"none of the stance animations", 22, {}, 0, 0, 0x10},
        {"the fallback after the seven letters", 5, {{UI_CHAR_STANCE_FALLBACK, 9}}, 0, 9, 0x10},
        {"no item plays 'u' first", 0, {{0x8985FC38, 4}, {0x8985FC36, 2}}, 0, 4, 0x10},
        {"an unlisted type plays the default", 3, {{0x8985FC36, 2}}, 1, 2, 0x12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UiCharFake::items.clear();
        UiCharFake::sequences.clear();
        UiCharFake::plays.clear();
        if (c.itemType) Item(50, c.itemType);
        // Each animation has two sequences, and the index expected is the first of them.
        for (auto [id, first] : c.animations) UiCharFake::sequences[id] = {2, first};
        UiCharModelPlayStance(UI_CHAR_TEST_MODEL, c.itemType ? 50 : 0, c.option);
        // One play is expected even when the model has none of the animations, and the check must
        // stop the test here because the next lines read element 0.
        ASSERT_EQ(UiCharFake::plays.size(), 1u);
        EXPECT_EQ(UiCharFake::plays[0].index, c.index);
        EXPECT_EQ(UiCharFake::plays[0].flags, c.flags);
    }
}

TEST_F(UiCharModelTest, ApplySlot) {
    using Slot = UiCharFake::SlotCall;
    Item(10, 22);                        // a bow in the main hand
    Item(11, 24, UI_CHAR_ITEM_TWO_HANDED); // a two-handed staff
    Item(12, 26);                        // an off-hand focus
    Item(13, 0);                         // armour
    // The sequence index tells the stances apart in the table below: 1 means 's' was played and 2
    // means 'c'.
    UiCharFake::sequences[0x8985FC36] = {1, 1}; // 's': both the bow's and the staff's first choice there
    UiCharFake::sequences[0x8985FC25 + 2] = {1, 2}; // 'c': the focus's first choice
    // Each dye is 100 plus its slot, so a dye taken from the wrong slot shows up in the recorded
    // call.
    const uint32_t dyes[UI_CHAR_MODEL_SLOTS] = {100, 101, 102, 103, 104, 105, 106, 107, 108};
    struct Case {
        const char* what;
        // Slots a row doesn't list are zero, which means empty.
        uint32_t items[UI_CHAR_MODEL_SLOTS];
        bool withDyes;
        unsigned slot;
        uint32_t options;
        std::vector<Slot> slots;
        std::vector<unsigned> stances;
    };
    // Slot 0 or 1 brings both hands into play, the off hand going on first; the other slots set
    // one item and play no stance. In the second row item 12 goes on with dye 101 and plays 2,
    // then item 10 goes on with dye 100 and plays 1. An unknown item becomes 0 but keeps its dye
    // (102), while a hidden or emptied slot gets dye 0 as well.
    const Case cases[] = {
        {"two hands empty the off hand", {11, 12}, true, 0, 0, {{1, 0, 0}, {0, 11, 100}}, {1}},
        {"off hand applied ends in the main hand's stance", {10, 12}, true, 1, 0, {{1, 12, 101}, {0, 10, 100}}, {2, 1}},
        {"main hand applied", {10, 12}, false, 0, 0, {{1, 12, 0}, {0, 10, 0}}, {1}},
        {"unknown items go on as empty", {99, 98, 97}, true, 2, 0, {{2, 0, 102}}, {}},
        {"hide bit 1 empties slot 4", {0, 0, 0, 0, 13}, true, 4, UI_CHAR_HIDE_SLOT4, {{4, 0, 0}}, {}},
        {"hide bit 1 leaves slot 3", {0, 0, 0, 13}, true, 3, UI_CHAR_HIDE_SLOT4, {{3, 13, 103}}, {}},
        {"hide bit 4 empties slot 7", {0, 0, 0, 0, 0, 0, 0, 13}, true, 7, UI_CHAR_HIDE_SLOT7, {{7, 0, 0}}, {}},
        {"hide bit 8 empties slot 8", {0, 0, 0, 0, 0, 0, 0, 0, 13}, true, 8, UI_CHAR_HIDE_SLOT8, {{8, 0, 0}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UiCharFake::slots.clear();
        UiCharFake::plays.clear();
        // Null dyes are allowed and give dye 0 in every call, as the third row expects.
        UiCharModelApplySlot(UI_CHAR_TEST_COMPOSITE, UI_CHAR_TEST_MODEL, c.items, c.withDyes ? dyes : nullptr,
                             c.slot, c.options);
        EXPECT_EQ(UiCharFake::slots, c.slots);
        std::vector<unsigned> stances;
        for (const UiCharFake::Play& play : UiCharFake::plays) stances.push_back(play.index);
        EXPECT_EQ(stances, c.stances);
    }
}

} // namespace
