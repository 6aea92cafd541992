// Speaker mix matrices: every speaker mode and input layout against a table of entries written out by hand,
// the layouts without a matrix, the channel-mask kinds and the row count.
#include "Smx/src/SmxPan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

using namespace Smx;

namespace {

// Distinct levels so that a level landing in the wrong place shows.
constexpr float FL = 0.9f, FR = 0.8f, C = 0.7f, LFE = 0.6f, BL = 0.5f, BR = 0.4f, SL = 0.3f, SR = 0.2f;
// The order is part of the test: speakerMixMatrix gets its levels by position, and the same order
// numbers the output rows of mode 6, so row 4 there is BL.
const float LEVELS[8] = {FL, FR, C, LFE, BL, BR, SL, SR};
// Left level folded down with centre and back as a root of summed squares: sqrt(0.81 + 0.245 +
// 0.0625) is about 1.057. It lies above 1, so a matrix that clamped its entries to 1 would fail.
const float PL = std::sqrt(FL * FL + 0.5f * C * C + 0.25f * BL * BL);
// The right-hand counterpart: sqrt(0.64 + 0.245 + 0.04) is about 0.962. It differs from PL, so
// swapped sides show.
const float PR = std::sqrt(FR * FR + 0.5f * C * C + 0.25f * BR * BR);

// One expected cell of a matrix. The row counts from 0 while the input counts from 1, so a new
// entry must keep the two apart; ExpectMatrix takes the 1 off again.
struct Entry {
    int row;
    int input; // 1-based, as the inputs are numbered in the layouts' descriptions
    float level;
};

// One call and its expected result. The cases are brace-initialized by position, so the order of
// these fields must not change without the tables.
struct MatrixCase {
    // Not a number of speakers: mode 3 has four output rows and mode 6 has eight.
    int mode;
    int channels;
    // The value speakerMixMatrix must return, which is also the number of columns in each row it
    // writes. It can differ from channels: stereo into one speaker, {1, 2, 1}, comes back as a
    // single column.
    int count;
    std::vector<Entry> entries; // every other entry is 0
};

// Output rows: 2 and 7: L 0, R 1; 4 speakers: FL 0, FR 1, BL 2, BR 3; 5: FL 0, FR 1, C 2, BL 3, BR 4;
// 6: FL, FR, C, LFE, BL, BR; 8: FL, FR, C, LFE, BL, BR, SL, SR.
const std::vector<MatrixCase>& Cases() {
    // Built on the first call, when a test is already running, so PL and PR have their values by
    // then.
    static const std::vector<MatrixCase> cases = {
        // One speaker.
        {1, 1, 1, {{0, 1, PL}}},
        {1, 2, 1, {{0, 1, PL}}},
        {1, 4, 4, {{0, 1, FL}, {0, 3, 0.5f * BL}}},
        {1, 6, 6, {{0, 1, FL}, {0, 2, FR}, {0, 3, C}, {0, 4, LFE}, {0, 5, BL}, {0, 6, BR}}},
        {1,
         8,
         8,
         {{0, 1, FL}, {0, 2, FR}, {0, 3, C}, {0, 4, LFE}, {0, 5, BL}, {0, 6, BR}, {0, 7, SL}, {0, 8, SR}}},
        // Two speakers.
        {2, 1, 1, {{0, 1, PL}, {1, 1, PR}}},
        {2, 2, 2, {{0, 1, PL}, {1, 2, PR}}},
        {2, 4, 4, {{0, 1, FL}, {0, 3, 0.5f * BL}, {1, 2, FR}, {1, 4, 0.5f * BR}}},
        {2,
         6,
         6,
         {{0, 1, FL},
          {0, 3, 0.5f * C},
          {0, 4, 0.5f * LFE},
          {0, 5, 0.5f * BL},
          {1, 2, FR},
          {1, 3, 0.5f * C},
          {1, 4, 0.5f * LFE},
          {1, 6, 0.5f * BR}}},
        {2,
         8,
         8,
         {{0, 1, FL},
          {0, 3, 0.5f * C},
          {0, 4, 0.5f * LFE},
          {0, 5, 0.5f * BL},
          {0, 7, 0.75f * SL},
          {1, 2, FR},
          {1, 3, 0.5f * C},
          {1, 4, 0.5f * LFE},
          {1, 6, 0.5f * BR},
          {1, 8, 0.75f * SR}}},
        // Four speakers.
        {3, 1, 1, {{0, 1, FL + C}, {1, 1, FR + C}, {2, 1, BL}, {3, 1, BR}}},
        {3, 2, 2, {{0, 1, FL}, {1, 2, FR}, {2, 1, BL}, {3, 2, BR}}},
        {3, 4, 4, {{0, 1, FL}, {1, 2, FR}, {2, 3, 0.5f * BL}, {3, 4, 0.5f * BR}}},
        {3,
         6,
         6,
         {{0, 1, FL},
          {0, 3, 0.5f * C},
          {0, 4, 0.25f * LFE},
          {1, 2, FR},
          {1, 3, 0.5f * C},
          {1, 4, 0.25f * LFE},
          {2, 4, 0.25f * LFE},
          {2, 5, BL},
          {3, 4, 0.25f * LFE},
          {3, 6, BR}}},
        {3,
         8,
         8,
         {{0, 1, FL},
          {0, 3, 0.5f * C},
          {0, 4, 0.25f * LFE},
          {0, 7, 0.5f * SL},
          {1, 2, FR},
          {1, 3, 0.5f * C},
          {1, 4, 0.25f * LFE},
          {1, 8, 0.5f * SR},
          {2, 4, 0.25f * LFE},
          {2, 5, BL},
          {2, 7, 0.5f * SL},
          {3, 4, 0.25f * LFE},
          {3, 6, BR},
          {3, 8, 0.5f * SR}}},
        // Five speakers.
        {4, 1, 1, {{0, 1, FL}, {1, 1, FR}, {2, 1, C}, {3, 1, BL}, {4, 1, BR}}},
        {4, 2, 2, {{0, 1, FL}, {1, 2, FR}, {2, 1, 0.5f * C}, {2, 2, 0.5f * C}, {3, 1, BL}, {4, 2, BR}}},
        {4, 4, 4, {{0, 1, FL}, {1, 2, FR}, {2, 1, 0.5f * C}, {2, 2, 0.5f * C}, {3, 3, BL}, {4, 4, BR}}},
        {4, 6, 6, {{0, 1, FL}, {1, 2, FR}, {2, 3, C}, {3, 5, BL}, {4, 6, BR}}},
        {4,
         8,
         8,
         {{0, 1, FL},
          {0, 7, 0.5f * SL},
          {1, 2, FR},
          {1, 8, 0.5f * SR},
          {2, 3, C},
          {3, 5, BL},
          {3, 7, 0.5f * SL},
          {4, 6, BR},
          {4, 8, 0.5f * SR}}},
        // Six speakers.
        {5, 1, 1, {{0, 1, FL}, {1, 1, FR}, {2, 1, C}, {3, 1, LFE}, {4, 1, BL}, {5, 1, BR}}},
        {5,
         2,
         2,
         {{0, 1, FL},
          {1, 2, FR},
          {2, 1, 0.5f * C},
          {2, 2, 0.5f * C},
          {3, 1, 0.5f * LFE},
          {3, 2, 0.5f * LFE},
          {4, 1, BL},
          {5, 2, BR}}},
        {5,
         4,
         4,
         {{0, 1, FL},
          {1, 2, FR},
          {2, 1, 0.5f * C},
          {2, 2, 0.5f * C},
          {3, 1, 0.5f * LFE},
          {3, 2, 0.5f * LFE},
          {4, 3, BL},
          {5, 4, BR}}},
        {5, 6, 6, {{0, 1, FL}, {1, 2, FR}, {2, 3, C}, {3, 4, LFE}, {4, 5, BL}, {5, 6, BR}}},
        {5,
         8,
         8,
         {{0, 1, FL},
          {0, 7, 0.5f * SL},
          {1, 2, FR},
          {1, 8, 0.5f * SR},
          {2, 3, C},
          {3, 4, LFE},
          {4, 5, BL},
          {4, 7, 0.5f * SL},
          {5, 6, BR},
          {5, 8, 0.5f * SR}}},
        // Eight speakers.
        {6,
         1,
         1,
         {{0, 1, FL}, {1, 1, FR}, {2, 1, C}, {3, 1, LFE}, {4, 1, BL}, {5, 1, BR}, {6, 1, SL}, {7, 1, SR}}},
        {6,
         2,
         2,
         {{0, 1, FL},
          {1, 2, FR},
          {2, 1, 0.5f * C},
          {2, 2, 0.5f * C},
          {3, 1, 0.5f * LFE},
          {3, 2, 0.5f * LFE},
          {4, 1, BL},
          {5, 2, BR},
          {6, 1, SL},
          {7, 2, SR}}},
        {6,
         4,
         4,
         {{0, 1, FL},
          {1, 2, FR},
          {2, 1, 0.5f * C},
          {2, 2, 0.5f * C},
          {3, 1, 0.5f * LFE},
          {3, 2, 0.5f * LFE},
          {4, 3, 0.5f * BL},
          {5, 4, 0.5f * BR},
          {6, 3, 0.5f * SL},
          {7, 4, 0.5f * SR}}},
        {6,
         6,
         6,
         {{0, 1, FL},
          {1, 2, FR},
          {2, 3, C},
          {3, 4, LFE},
          {4, 5, BL},
          {5, 6, BR},
          {6, 1, 0.5f * SL},
          {6, 5, 0.5f * SL},
          {7, 2, 0.5f * SR},
          {7, 6, 0.5f * SR}}},
        {6,
         8,
         8,
         {{0, 1, FL}, {1, 2, FR}, {2, 3, C}, {3, 4, LFE}, {4, 5, BL}, {5, 6, BR}, {6, 7, SL}, {7, 8, SR}}},
        // Two speakers carrying a matrix: squared levels, LFE as it is.
        {7,
         1,
         1,
         {{0, 1, FL * FL + 0.707f * C * C - 0.872f * BL * BL - 0.49f * BR * BR},
          {1, 1, FR * FR + 0.707f * C * C + 0.49f * BL * BL + 0.872f * BR * BR}}},
        {7,
         2,
         2,
         {{0, 1, FL * FL + 0.707f * C * C - 0.872f * BL * BL},
          {0, 2, 0.707f * C * C - 0.49f * BR * BR},
          {1, 1, 0.707f * C * C + 0.49f * BL * BL},
          {1, 2, FR * FR + 0.707f * C * C + 0.872f * BR * BR}}},
        {7, 4, 4, {{0, 1, FL * FL}, {0, 3, 0.5f * BL * BL}, {1, 2, FR * FR}, {1, 4, 0.5f * BR * BR}}},
        {7,
         6,
         6,
         {{0, 1, FL * FL},
          {0, 3, 0.5f * C * C},
          {0, 4, 0.5f * LFE},
          {0, 5, BL * BL},
          {1, 2, FR * FR},
          {1, 3, 0.5f * C * C},
          {1, 4, 0.5f * LFE},
          {1, 6, BR * BR}}},
    };
    return cases;
}

// Spreads the sparse entries over a full matrix of zeros and compares cell by cell, so a stray
// level in an unlisted cell fails as well as a wrong one in a listed cell. Cells of out beyond
// rows * count are not looked at.
void ExpectMatrix(const MatrixCase& c, const float* out) {
    // The row count comes from the code under test; KindOfMaskAndRows checks it against fixed
    // numbers.
    const int rows = speakerModeRows(c.mode);
    std::vector<float> want(size_t(rows * c.count), 0.0f);
    // Rows lie end to end with count columns each, not PAN_MAX_COLUMNS. With six inputs, entry {1,
    // 4} lands at 1 * 6 + 4 - 1 = 9. Two entries for the same cell would add up.
    for (const Entry& e : c.entries) want[size_t(e.row * c.count + e.input - 1)] += e.level;
    for (int r = 0; r < rows; ++r)
        for (int i = 0; i < c.count; ++i)
            EXPECT_NEAR(out[r * c.count + i], want[size_t(r * c.count + i)], 1e-6)
                << "row " << r << " input " << i + 1;
}

} // namespace

TEST(SmxPan, SpeakerModesAndLayouts) {
    for (const MatrixCase& c : Cases()) {
        // ExpectMatrix reports the same source line for every case, so the trace is what tells
        // which mode and layout failed.
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " channels " << c.channels);
        float out[PAN_MAX_ROWS * PAN_MAX_COLUMNS];
        // The marker matches no expected level, so a cell that should be 0 but was never written
        // fails too.
        std::fill(std::begin(out), std::end(out), 99.0f);
        // The count is asserted before the cells are compared because it is the row stride: with
        // another one, ExpectMatrix would read the wrong cells.
        ASSERT_EQ(speakerMixMatrix(LEVELS, c.mode, c.channels, PAN_KIND_SPEAKERS, out), c.count);
        ExpectMatrix(c, out);
    }
}

TEST(SmxPan, LayoutsWithoutAMatrixLeaveTheOutputAlone) {
    // Modes outside 1 to 7 come first, then input counts with no layout for their mode, such as 3
    // inputs on mode 2 or 8 on mode 7. One speaker takes no 9 inputs under either kind tried, and
    // mode 2 takes neither 0 nor 17.
    const struct {
        int mode, channels, kind;
    } cases[] = {{0, 1, 0}, {8, 2, 0}, {1000, 1, 0}, {-1, 1, 0}, {2, 3, 0},  {5, 5, 0}, {6, 7, 0},
                 {7, 8, 0}, {1, 9, 0}, {1, 9, 2},    {2, 0, 0},  {2, 17, 0}, {2, 17, 2}};
    for (const auto& c : cases) {
        float out[PAN_MAX_ROWS * PAN_MAX_COLUMNS];
        std::fill(std::begin(out), std::end(out), 99.0f);
        EXPECT_EQ(speakerMixMatrix(LEVELS, c.mode, c.channels, c.kind, out), 0)
            << c.mode << " " << c.channels << " " << c.kind;
        // Any matrix starts at out[0], so the marker still standing there shows that the refused
        // call put no entry or zero in its place.
        EXPECT_EQ(out[0], 99.0f);
    }
}

TEST(SmxPan, EachMonoAndStereoPairKinds) {
    // Every input gets the same level. Modes with a centre row, 4 and 6, take it there at full C;
    // modes 2 and 3 have none, so it goes to both front rows at 0.707 * 0.7, about 0.495.
    const std::vector<MatrixCase> eachMono = {
        {2,
         3,
         3,
         {{0, 1, 0.707f * C},
          {0, 2, 0.707f * C},
          {0, 3, 0.707f * C},
          {1, 1, 0.707f * C},
          {1, 2, 0.707f * C},
          {1, 3, 0.707f * C}}},
        {3, 2, 2, {{0, 1, 0.707f * C}, {0, 2, 0.707f * C}, {1, 1, 0.707f * C}, {1, 2, 0.707f * C}}},
        {4, 3, 3, {{2, 1, C}, {2, 2, C}, {2, 3, C}}},
        {6, 2, 2, {{2, 1, C}, {2, 2, C}}},
    };
    // Odd inputs go left at FL and even ones right at FR. A last input without a partner, the
    // third of three, still goes left, and rows 2 to 5 of mode 5 stay 0.
    const std::vector<MatrixCase> pairs = {
        {2, 3, 3, {{0, 1, FL}, {1, 2, FR}, {0, 3, FL}}},
        {5, 4, 4, {{0, 1, FL}, {1, 2, FR}, {0, 3, FL}, {1, 4, FR}}},
    };
    // Shared by the calls below without a refill, so the zeros ExpectMatrix looks for must be
    // written by speakerMixMatrix itself; otherwise levels of the case before would remain.
    float out[PAN_MAX_ROWS * PAN_MAX_COLUMNS];
    for (const MatrixCase& c : eachMono) {
        SCOPED_TRACE(testing::Message() << "each mono, mode " << c.mode << " channels " << c.channels);
        ASSERT_EQ(speakerMixMatrix(LEVELS, c.mode, c.channels, PAN_KIND_EACH_MONO, out), c.count);
        ExpectMatrix(c, out);
    }
    for (const MatrixCase& c : pairs) {
        SCOPED_TRACE(testing::Message() << "pairs, mode " << c.mode << " channels " << c.channels);
        ASSERT_EQ(speakerMixMatrix(LEVELS, c.mode, c.channels, PAN_KIND_STEREO_PAIRS, out), c.count);
        ExpectMatrix(c, out);
    }
    // More than eight inputs alternate left and right whatever the kind says; one speaker ignores the kind.
    MatrixCase ten{2, 10, 10, {}};
    // Input 3 becomes {0, 3, FL} and input 10 becomes {1, 10, FR}.
    for (int i = 1; i <= 10; ++i) ten.entries.push_back({i % 2 == 1 ? 0 : 1, i, i % 2 == 1 ? FL : FR});
    ASSERT_EQ(speakerMixMatrix(LEVELS, 2, 10, PAN_KIND_SPEAKERS, out), 10);
    ExpectMatrix(ten, out);
    ASSERT_EQ(speakerMixMatrix(LEVELS, 1, 1, PAN_KIND_EACH_MONO, out), 1);
    // The same PL as the first case of the table, where the kind is PAN_KIND_SPEAKERS; the
    // each-mono level would be built from C alone.
    EXPECT_NEAR(out[0], PL, 1e-6);
}

TEST(SmxPan, KindOfMaskAndRows) {
    EXPECT_EQ(panKindOfMask(0x3), PAN_KIND_SPEAKERS);
    EXPECT_EQ(panKindOfMask(CHANNELMASK_EACH_MONO), PAN_KIND_EACH_MONO);
    EXPECT_EQ(panKindOfMask(CHANNELMASK_STEREO_PAIRS), PAN_KIND_STEREO_PAIRS);
    // With both flags set, each-mono wins, so the order in which the flags are tested matters.
    EXPECT_EQ(panKindOfMask(CHANNELMASK_EACH_MONO | CHANNELMASK_STEREO_PAIRS), PAN_KIND_EACH_MONO);
    // Indexed by mode. Mode 0 has no rows, and mode 7 has two like mode 2, since it differs only
    // in its levels.
    const int rows[] = {0, 1, 2, 4, 5, 6, 8, 2};
    for (int mode = 0; mode < 8; ++mode) EXPECT_EQ(speakerModeRows(mode), rows[mode]) << mode;
    // A mode far past the table must give 0 rows rather than read beyond it.
    EXPECT_EQ(speakerModeRows(1000), 0);
}
