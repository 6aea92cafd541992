// GmControlledAppearanceTest.cpp: the doll, dye and inventory windows read the controlled player's appearance
// from the composites' summary of the controlled figure (the composite fixture on the recording back end):
// the appearance word, and the inventory's silhouettes by its sex bit; without a controlled figure, 0 and the
// usual silhouettes.
#include "Vq/Composite/Tests/CpsModelTestSupport.h"

#include "Vq/Ui/Game/GmAgentDollLocal.h"
#include "Vq/Ui/Game/GmDyeLocal.h"
#include "Vq/Ui/Game/Inventory/InvLocal.h"

namespace {

class GmControlledAppearanceTest : public CpsModelFixture {
protected:
    void TearDown() override {
        CpsSetControlled(nullptr);
        CpsModelFixture::TearDown();
    }
};

TEST_F(GmControlledAppearanceTest, TheWindowsReadTheControlledFiguresSummary) {
    ASSERT_NO_FATAL_FAILURE(Start(PackCpsFixtureDesc()));
    const GmAgentDollCalls doll = GmAgentDollDefaultCalls();
    const GmDyeCalls dye = GmDyeDefaultCalls();
    const InvCalls inventory = InvDefaultCalls();
    EXPECT_EQ(doll.controlledAppearance(), 0u);
    EXPECT_EQ(dye.controlledAppearance(), 0u);
    EXPECT_FALSE(inventory.altSilhouettes());
    const struct {
        unsigned sex;
        bool altSilhouettes;
    } cases[] = {{0, false}, {1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sex);
        const uint32_t appearance = CpsTestAppearance(PACK_CPS_PROFESSIONS[0], PACK_CPS_RACE, c.sex, 2);
        CpsSetControlled(Player(appearance));
        EXPECT_EQ(doll.controlledAppearance(), appearance);
        EXPECT_EQ(dye.controlledAppearance(), appearance);
        EXPECT_EQ(inventory.altSilhouettes(), c.altSilhouettes);
    }
}

} // namespace
