// The system's speakers, listeners and 3D factors: default angles, the panner's speaker order for each
// mode, the 3D settings' checks and the listener's moved and turned flags.
#include "Smx/src/SmxSystem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Smx;

namespace {

// Flattens the panner's order into speaker indices so that one comparison covers it whole. A null
// slot becomes -1, which makes the expected lists pin the unused tail as well as the speakers in
// use.
std::vector<int> Order(const SystemI& system) {
    std::vector<int> order;
    for (const SpeakerRecord* s : system.speakerOrder) order.push_back(s ? s->index : -1);
    return order;
}

} // namespace

// The system is never initialised here: construction alone leaves it in stereo, with the front
// pair at 270 and 90 degrees. The order runs by rising angle, so the right speaker at 90 comes
// before the left at 270.
TEST(SmxSystemSpeakers, DefaultAnglesAndStereoPlacement) {
    SystemI system;
    // Speakers no mode moved keep their defaults; stereo moved the front pair to the sides.
    const int angles[8] = {270, 90, 0, 0, 225, 135, 270, 90};
    for (int s = 0; s < 8; ++s) EXPECT_EQ(system.speakers[s].angle, angles[s]) << s;
    EXPECT_EQ(system.outputChannels, 2);
    EXPECT_EQ(Order(system), (std::vector<int>{SPK_FR, SPK_FL, -1, -1, -1, -1, -1, -1}));
    // A mode that places the front pair overwrites the stereo angles: the left goes from 270 to
    // 315 and the right from 90 to 45.
    ASSERT_EQ(system.setSpeakerMode(SPEAKERS_5), RESULT_OK);
    EXPECT_EQ(system.speakers[SPK_FL].angle, 315);
    EXPECT_EQ(system.speakers[SPK_FR].angle, 45);
    // Valid speaker indices are 0 to 7, so 8 and -1 are the nearest values outside either end.
    EXPECT_EQ(system.setSpeakerPosition(8, 0, 0, true), RESULT_BAD_ARGUMENT);
    EXPECT_EQ(system.setSpeakerPosition(-1, 0, 0, true), RESULT_BAD_ARGUMENT);
}

// The length of the order and the channel count are separate results. Six channels list five
// speakers, and the matrix mode lists five speakers over two channels, so neither number can be
// derived from the other.
TEST(SmxSystemSpeakers, OrderOfEachMode) {
    struct Case {
        int mode, channels;
        std::vector<int> order;
    } cases[] = {
        {SPEAKERS_4, 4, {SPK_FR, SPK_BR, SPK_BL, SPK_FL, -1, -1, -1, -1}},
        {SPEAKERS_6, 6, {SPK_C, SPK_FR, SPK_BR, SPK_BL, SPK_FL, -1, -1, -1}},
        {SPEAKERS_8, 8, {SPK_C, SPK_FR, SPK_SR, SPK_BR, SPK_BL, SPK_SL, SPK_FL, -1}},
        {SPEAKERS_2_MATRIX, 2, {SPK_C, SPK_FR, SPK_BR, SPK_BL, SPK_FL, -1, -1, -1}},
        {SPEAKERS_1, 1, {SPK_FL, -1, -1, -1, -1, -1, -1, -1}},
    };
    for (const Case& c : cases) {
        // A fresh system for each case keeps the angles placed by one mode from influencing the
        // order of the next.
        SystemI system;
        ASSERT_EQ(system.setSpeakerMode(c.mode), RESULT_OK);
        EXPECT_EQ(system.outputChannels, c.channels) << c.mode;
        EXPECT_EQ(Order(system), c.order) << c.mode;
    }
}

TEST(SmxSystemSpeakers, UnplacedAndUnknownModes) {
    SystemI system;
    // This mode is accepted and recorded, but the two channels and the stereo order from
    // construction stay in force.
    ASSERT_EQ(system.setSpeakerMode(SPEAKERS_UNPLACED), RESULT_OK);
    EXPECT_EQ(system.speakerMode, SPEAKERS_UNPLACED);
    EXPECT_EQ(system.outputChannels, 2);
    EXPECT_EQ(Order(system)[0], SPK_FR); // no order is rebuilt
    ASSERT_EQ(system.setSpeakerMode(SPEAKERS_2_LINEAR), RESULT_OK);
    EXPECT_EQ(system.speakerMode, SPEAKERS_2_LINEAR);
    EXPECT_EQ(system.speakers[SPK_FL].angle, 270); // nothing placed
}

// Doppler and rolloff may be zero but not negative, while a distance factor of zero is already
// refused. NaN has a case for each factor because every ordered comparison with it is false, so a
// plain "less than zero" test would let it through.
TEST(SmxSystem3DSettings, ChecksEachFactor) {
    const float nan = std::nanf("");
    struct Case {
        float doppler, distance, rolloff;
        Result result;
    } cases[] = {{1, 0, 1, RESULT_BAD_ARGUMENT},   {-0.1f, 1, 1, RESULT_BAD_ARGUMENT},
                 {1, 1, -1, RESULT_BAD_ARGUMENT},  {nan, 1, 1, RESULT_BAD_ARGUMENT},
                 {1, nan, 1, RESULT_BAD_ARGUMENT}, {1, 1, nan, RESULT_BAD_ARGUMENT},
                 {0, 0.0254f, 0, RESULT_OK}};
    SystemI system;
    // All cases share one system and the accepted one comes last, so the values read back below
    // are those of that case.
    for (const Case& c : cases) {
        EXPECT_EQ(system.set3DSettings(c.doppler, c.distance, c.rolloff), c.result) << c.distance;
    }
    // Starting from -1, a value no accepted setting can have for these factors, shows that the
    // getter wrote each output.
    float doppler = -1, distance = -1, rolloff = -1;
    ASSERT_EQ(system.get3DSettings(&doppler, &distance, &rolloff), RESULT_OK);
    EXPECT_EQ(doppler, 0.0f);
    EXPECT_EQ(distance, 0.0254f);
    EXPECT_EQ(rolloff, 0.0f);
    EXPECT_EQ(system.get3DSettings(nullptr, nullptr, nullptr), RESULT_OK);
}

TEST(SmxSystemListeners, MovedAndTurnedFlags) {
    SystemI system;
    Listener* l = nullptr;
    ASSERT_EQ(system.getListener(0, &l), RESULT_OK);
    const float v[3] = {1, 0, 0};
    // The same velocity twice differs from the previous one on both calls, not on the third.
    for (bool moved : {true, true, false}) {
        // No update runs in this test, so the flag has to be cleared by hand before each call to
        // show what that call alone does.
        l->moved = false;
        ASSERT_EQ(system.set3DListenerAttributes(0, nullptr, v, nullptr, nullptr), RESULT_OK);
        EXPECT_EQ(l->moved, moved);
    }
    const float p[3] = {0, 0, 5};
    l->moved = false;
    ASSERT_EQ(system.set3DListenerAttributes(0, p, nullptr, nullptr, nullptr), RESULT_OK);
    EXPECT_TRUE(l->moved);
    // Position settles sooner than velocity: repeating the same position once already leaves the
    // flag clear.
    l->moved = false;
    ASSERT_EQ(system.set3DListenerAttributes(0, p, nullptr, nullptr, nullptr), RESULT_OK);
    EXPECT_FALSE(l->moved);
    // No call so far has passed a forward or up vector, so moving alone must not mark the listener
    // as turned.
    EXPECT_FALSE(l->turned);

    // Facing the front with up up, right is +x; with the z axis flipped it is -x.
    const float forward[3] = {0, 0, 1}, up[3] = {0, 1, 0};
    ASSERT_EQ(system.set3DListenerAttributes(0, nullptr, nullptr, forward, up), RESULT_OK);
    EXPECT_TRUE(l->turned);
    // Right is up cross forward: (0,1,0) x (0,0,1) = (1,0,0).
    EXPECT_EQ(l->right[0], 1.0f);
    system.initFlags = INIT_FLIP_Z;
    // Even with every vector null, the call works out right again from the stored orientation,
    // which is how the changed flag takes effect.
    ASSERT_EQ(system.set3DListenerAttributes(0, nullptr, nullptr, nullptr, nullptr), RESULT_OK);
    EXPECT_EQ(l->right[0], -1.0f);

    float got[3] = {};
    ASSERT_EQ(system.get3DListenerAttributes(0, got, nullptr, nullptr, nullptr), RESULT_OK);
    EXPECT_EQ(got[2], 5.0f);
}

TEST(SmxSystemListeners, IndexChecks) {
    SystemI system;
    Listener* l = nullptr;
    int count = 0;
    ASSERT_EQ(system.get3DNumListeners(&count), RESULT_OK);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(system.get3DNumListeners(nullptr), RESULT_BAD_ARGUMENT);
    EXPECT_EQ(system.getListener(1, &l), RESULT_BAD_ARGUMENT); // past the listener count
    EXPECT_EQ(system.getListener(0, nullptr), RESULT_BAD_ARGUMENT);
    // Setting and getting attributes accept indices 0 to 3 whatever the listener count is. Index 3
    // therefore succeeds below while the count is 1, although getListener already refuses index 1.
    for (int bad : {-1, 4}) {
        EXPECT_EQ(system.set3DListenerAttributes(bad, nullptr, nullptr, nullptr, nullptr),
                  RESULT_BAD_ARGUMENT);
        EXPECT_EQ(system.get3DListenerAttributes(bad, nullptr, nullptr, nullptr, nullptr),
                  RESULT_BAD_ARGUMENT);
    }
    EXPECT_EQ(system.set3DListenerAttributes(3, nullptr, nullptr, nullptr, nullptr), RESULT_OK);
}
