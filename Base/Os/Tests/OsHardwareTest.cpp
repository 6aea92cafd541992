// OsHardwareTest.cpp: the hardware check's table, its step count per call, a full cycle on a sound
// machine, and a fault that stays found.
#include "Base/Os/Win32/OsHardware.h"
#include "Base/Os/Win32/OsHardwareLocal.h"

#include "Base/Rtl/Mem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

class OsHardwareTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_buffer.resize((size_t)OS_HW_BLOCKS * OS_HW_BLOCK_ELEMENTS);
        m_state = OsHardwareState{m_buffer.data(), {}, 0, 0xFFFFFFFF, false, 0, 0};
    }
    std::vector<double> m_buffer;
    OsHardwareState m_state{};
};

TEST(OsHardwareTable, TheFixedSeedsAndTheWorkloadAgree) {
    EXPECT_EQ(OS_HW_EXPECTED[0], 0x4C3CDF18u);
    EXPECT_EQ(OS_HW_EXPECTED[1], 0x8DCF1A5Bu);
    EXPECT_EQ(OS_HW_EXPECTED[2], 0x14E7F9A7u);
    EXPECT_EQ(OS_HW_EXPECTED[3], 0x5E5CF95Fu); // the first round where element i3 is element i1
    EXPECT_EQ(OS_HW_EXPECTED[1023], 0xDE704B71u);
    // The workload gives the whole committed table.
    std::vector<double> block(OS_HW_BLOCK_ELEMENTS);
    OsHardwareRefill(block.data());
    uint32_t seed = 0;
    for (unsigned round = 0; round < OS_HW_ROUNDS; ++round) {
        seed = OsHardwareWork(block.data(), seed);
        ASSERT_EQ(seed, OS_HW_EXPECTED[round]) << "round " << round;
    }
}

TEST_F(OsHardwareTest, AFreshCheckRunsTenStepsWhateverTheBudget) {
    EXPECT_EQ(OsHardwareRun(&m_state, 5), 10u);
    // Eight refills, then the first round's work on two blocks.
    EXPECT_EQ(m_state.round, 0u);
    EXPECT_EQ(m_state.block, 2u);
    EXPECT_FALSE(m_state.failed);
    EXPECT_EQ(m_state.totalSteps, 10u);
}

TEST_F(OsHardwareTest, TheBudgetIsSharedByTheMeasuredSpeed) {
    m_state.totalSteps = 1000;
    m_state.totalMs = 10;
    EXPECT_EQ(OsHardwareRun(&m_state, 5), 500u);
    // Totals that would overflow start again.
    m_state.totalSteps = ~0ull - 5;
    m_state.totalMs = 1;
    OsHardwareRun(&m_state, 0);
    EXPECT_EQ(m_state.totalSteps, 10u);
}

TEST_F(OsHardwareTest, ASoundMachinePassesAWholeCycle) {
    const unsigned steps = OS_HW_BLOCKS + OS_HW_BLOCKS * OS_HW_ROUNDS + OS_HW_BLOCKS;
    m_state.totalSteps = steps;
    m_state.totalMs = 1;
    EXPECT_EQ(OsHardwareRun(&m_state, 1), steps);
    EXPECT_FALSE(m_state.failed);
    // Refilled once more and back at the first round.
    EXPECT_EQ(m_state.round, 0u);
    EXPECT_EQ(m_state.block, 0u);
}

TEST_F(OsHardwareTest, AFaultIsFoundAndStays) {
    OsHardwareRun(&m_state, 0);                         // refills, then two blocks of work
    m_buffer[2 * OS_HW_BLOCK_ELEMENTS + 77] = 1e308;    // block 2 goes wrong
    m_buffer[2 * OS_HW_BLOCK_ELEMENTS + 78] = HUGE_VAL; // an infinity must not hang the scaling
    m_state.totalSteps = 8 * 1024;
    m_state.totalMs = 1;
    const unsigned done = OsHardwareRun(&m_state, 1);
    EXPECT_TRUE(m_state.failed);
    EXPECT_LT(done, 8u * 1024u);
    EXPECT_EQ(OsHardwareRun(&m_state, 1), 0u);
}

TEST(OsHardware, ThePublicCheckPasses) {
    EXPECT_TRUE(OsHardwareCheck(5));
    EXPECT_TRUE(OsHardwareCheck(5));
}

TEST(OsHardwareDeathTest, TheFailureEndsTheProcess) {
    EXPECT_EXIT(
        {
            // No display: the message box cannot appear and must not hold the test.
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            OsSetAppCaption("Tarnholm");
            OsHardwareFailure();
        },
        ::testing::ExitedWithCode(1), "");
}

} // namespace
