// Connections: default levels, ramps, volume, level tables, the mixing loops and the pool.
#include "SmxDspTestUnits.h"

#include <cmath>
#include <random>

using namespace SmxTest;

// Checks how a connection turns default levels, caller tables and volume into target levels, and
// how mixing moves its current levels there while adding to the output. The fixture's tests hang a
// source under the graph's root and read both level tables directly, rows being output channels
// and columns input channels. The mixing loops are compared on plain buffers without a graph, and
// the pool test sets up its own system and pools.
class SmxConnection : public GraphFixture {
protected:
    // Uses EXPECT because ASSERT needs a function returning void, so after a failed add the caller
    // may get a null connection.
    DSPConnection* connect(DSPI* input) {
        DSPConnection* c = nullptr;
        EXPECT_EQ(root->addInputNow(input, true, nullptr, &c, false), RESULT_OK);
        return c;
    }
    float target(DSPConnection* c, int r, int k) { return c->targetLevels[r][k].load(); }
    float current(DSPConnection* c, int r, int k) { return c->currentLevels[r][k].load(); }
};

TEST_F(SmxConnection, DefaultLevelsForPanZero) {
    DSPConnection* c = connect(source(1));
    ASSERT_EQ(c->setDefaultLevels(0, 2, 1, SPEAKERS_2), RESULT_OK);
    // Equal power: 0.7071 squared, twice, makes 1. The linear mode below splits the amplitude
    // instead, 0.5 + 0.5.
    EXPECT_NEAR(target(c, 0, 0), 0.7071f, 1e-4);
    EXPECT_NEAR(target(c, 1, 0), 0.7071f, 1e-4);
    ASSERT_EQ(c->setDefaultLevels(0, 2, 1, SPEAKERS_2_LINEAR), RESULT_OK);
    EXPECT_FLOAT_EQ(target(c, 0, 0), 0.5f);
    EXPECT_FLOAT_EQ(target(c, 1, 0), 0.5f);

    // Six channels folded to two: FL + 0.707 C - 0.872 BL - 0.49 BR and FR + 0.707 C + 0.49 BL + 0.872 BR.
    ASSERT_EQ(c->setDefaultLevels(0, 2, 6, SPEAKERS_2), RESULT_OK);
    // Column 3 is zero here and in the right row, so that input reaches neither side.
    const float left[] = {1, 0, 0.707f, 0, -0.872f, -0.49f};
    const float right[] = {0, 1, 0.707f, 0, 0.49f, 0.872f};
    for (int k = 0; k < 6; ++k) {
        EXPECT_FLOAT_EQ(target(c, 0, k), left[k]) << k;
        EXPECT_FLOAT_EQ(target(c, 1, k), right[k]) << k;
    }
    // The fold above left 1 and 0.707 in row 0, so zeros here show that the call overwrites old
    // levels.
    ASSERT_EQ(c->setDefaultLevels(0, 2, 3, 99), RESULT_OK); // unknown mode: all zero
    for (int k = 0; k < 3; ++k) EXPECT_EQ(target(c, 0, k), 0.0f);

    DSPFilter loose;
    DSPConnection* orphan = nullptr;
    // Taken straight from the pool and never linked into the graph, so the test has to hand it
    // back itself.
    ASSERT_EQ(system.dspConnectionPool.alloc(&orphan, false), RESULT_OK);
    orphan->initialise();
    orphan->input = &loose; // no system
    EXPECT_EQ(orphan->setDefaultLevels(0, 2, 1, SPEAKERS_2), RESULT_NOT_CREATED);
    system.dspConnectionPool.free(orphan, false);
}

TEST_F(SmxConnection, VolumeRampEndsExactly) {
    DSPConnection* c = connect(source(1));
    c->setIdentity();
    ASSERT_EQ(c->setVolume(0.5f), RESULT_OK);
    // The ramp lasts 64 frames, so each step is (0.5 - 1) / 64 = -1/128.
    EXPECT_EQ(c->rampRemaining.load(), 64);
    EXPECT_FLOAT_EQ(c->rampIncrements[0][0].load(), -1.0f / 128);
    std::vector<float> src(2 * 64, 1.0f), dst(2 * 64, 0.0f);
    c->mix(dst.data(), src.data(), 2, 2, 10);
    EXPECT_FLOAT_EQ(current(c, 0, 0), 1.0f - 10.0f / 128);
    // 10 + 54 frames use up the ramp, and the levels must then equal the target exactly, not just
    // nearly.
    c->mix(dst.data(), src.data(), 2, 2, 54);
    EXPECT_EQ(c->rampRemaining.load(), 0);
    EXPECT_EQ(current(c, 0, 0), 0.5f);
    EXPECT_EQ(current(c, 1, 1), 0.5f);

    // Accepted but clamped to -1; negative volumes are kept as such.
    EXPECT_EQ(c->setVolume(-1.5f), RESULT_OK);
    EXPECT_EQ(c->volume.load(), -1.0f);
}

TEST_F(SmxConnection, TinyChangeStartsNoRampAndVolumeZeroAddsNothing) {
    DSPConnection* c = connect(source(1));
    c->setIdentity();
    const float levels[] = {1.0f + 1e-8f, 0, 0, 1.0f};
    c->setLevels(levels, 2);
    EXPECT_EQ(c->rampRemaining.load(), 0);

    c->setVolume(0.0f);
    std::vector<float> src(2 * 128, 1.0f), dst(2 * 128, 0.0f);
    c->mix(dst.data(), src.data(), 2, 2, 64); // the ramp down
    // Mixing adds to the destination, so an unchanged copy after the next mix proves that levels
    // of zero contribute nothing.
    std::vector<float> after(dst.begin(), dst.end());
    c->mix(dst.data(), src.data(), 2, 2, 64);
    EXPECT_EQ(dst, after);
}

TEST_F(SmxConnection, WideLevelTableKeepsToItsRow) {
    DSPConnection* c = connect(source(1));
    ASSERT_EQ(c->columns, 8); // maxInputChannels of the fixture
    // A 16-column table for 2 rows: the row's extra columns must not spill into the next row.
    float table[2 * 16];
    // Each entry holds its own index: row 1 must start at 16, whereas a spill from row 0 would
    // show 8 there.
    for (int i = 0; i < 32; ++i) table[i] = float(i);
    ASSERT_EQ(c->setLevels(table, 16), RESULT_OK);
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(target(c, 0, k), float(k));
        EXPECT_EQ(target(c, 1, k), float(16 + k));
    }
    float out[2 * 10];
    // With a row width of 10, row 0 fills out[0] to out[9], two more than the 8 stored columns,
    // and row 1 starts at out[10].
    ASSERT_EQ(c->getLevels(out, 10), RESULT_OK);
    EXPECT_EQ(out[8], 0.0f); // padded
    EXPECT_EQ(out[9], 0.0f);
    EXPECT_EQ(out[10], 16.0f);
    EXPECT_EQ(c->setLevels(nullptr, 2), RESULT_BAD_ARGUMENT);
    EXPECT_EQ(c->getLevels(nullptr, 2), RESULT_BAD_ARGUMENT);
}

TEST_F(SmxConnection, IsIdentity) {
    DSPConnection* c = connect(source(1));
    c->setIdentity();
    EXPECT_EQ(c->isIdentity(2, 2), RESULT_OK);
    // A shape that is not square is no identity, whatever the levels.
    EXPECT_EQ(c->isIdentity(2, 1), RESULT_MATRIX);
    c->setVolume(0.9f);
    EXPECT_EQ(c->isIdentity(2, 2), RESULT_MATRIX);
}

// Every fixed-shape, straight, diagonal and vector loop adds what the general loop adds.
TEST(SmxConnectionMix, FastLoopsEqualTheGeneralLoop) {
    struct Shape {
        int r, k;
    };
    const Shape shapes[] = {{2, 1}, {2, 2}, {6, 1}, {6, 2}, {6, 6}, {8, 1}, {8, 2}, {8, 8}, {4, 3}};
    // A fixed seed repeats the same levels and samples on each run.
    std::mt19937 random(47);
    std::uniform_real_distribution<float> value(-1, 1);
    for (bool scalar : {false, true}) {
        dspMixForceScalar(scalar);
        for (const Shape& s : shapes)
            for (int kind = 0; kind < 3; ++kind) { // full, straight, identity
                SCOPED_TRACE(testing::Message()
                             << s.r << "x" << s.k << " kind " << kind << " scalar " << scalar);
                float levels[16][16] = {};
                for (int r = 0; r < s.r; ++r)
                    for (int c = 0; c < s.k; ++c)
                        levels[r][c] = kind == 0   ? value(random)
                                       : kind == 1 ? (r == c ? value(random) : 0)
                                                   : (r == c ? 1.0f : 0.0f);
                // 37 is no multiple of 4 or 8, so frames left over after whole vectors are
                // compared too.
                const unsigned frames = 37;
                std::vector<float> src(frames * s.k), a(frames * s.r), b;
                for (float& x : src) x = value(random);
                for (float& x : a) x = value(random);
                // Both loops start from the same random output, so one that overwrote instead of
                // adding would differ.
                b = a;
                dspMixGeneral(a.data(), src.data(), s.r, s.k, frames, levels);
                dspMixFast(b.data(), src.data(), s.r, s.k, frames, levels);
                for (size_t i = 0; i < a.size(); ++i) ASSERT_FLOAT_EQ(a[i], b[i]) << i;
            }
    }
    // The last pass leaves scalar mixing forced on; this turns it off for tests that run later.
    dspMixForceScalar(false);
}

TEST(SmxConnectionPool, BlocksAndTheirLimit) {
    SystemI system;
    system.softwareChannelCount = 0;
    system.maxInputChannels = 2;
    system.dspBufferLength = 16;
    ASSERT_EQ(system.initDSP(), RESULT_OK);
    DSPConnectionPool pool;
    EXPECT_EQ(pool.init(&system, -1, 2, 2), RESULT_BAD_ARGUMENT);
    ASSERT_EQ(pool.init(&system, 300, 2, 2), RESULT_OK);
    EXPECT_EQ(pool.blockSize(), 384);
    DSPConnection* c = nullptr;
    // Fills 128 blocks of 384 connections, 49,152 in all, without freeing one.
    for (int i = 0; i < 128 * 384; ++i) ASSERT_EQ(pool.alloc(&c, false), RESULT_OK);
    EXPECT_EQ(pool.blockCount(), 128);
    EXPECT_EQ(pool.alloc(&c, false), RESULT_NOT_CREATED); // the 129th block
    // Relies on the failed alloc having left c at the last connection handed out; the next alloc
    // must reuse that slot.
    pool.free(c, false);
    DSPConnection* again = nullptr;
    EXPECT_EQ(pool.alloc(&again, false), RESULT_OK);
    EXPECT_EQ(again, c);
    pool.release();
    DSPConnectionPool small;
    ASSERT_EQ(small.init(&system, 128, 2, 2), RESULT_OK);
    // Exactly 128 gives 256, while 300 above gave 384.
    EXPECT_EQ(small.blockSize(), 256);
    small.release();
}
