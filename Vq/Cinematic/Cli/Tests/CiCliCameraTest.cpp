// CiCliCameraTest.cpp: the cut-scene camera: the turn between two yaws (shorter, or the way the flag byte
// chooses), the field of view's two ranges, easing, a look-at point that follows a walking character, and
// the game camera captured and handed back, with the cases where no usable camera exists.
#include "Vq/Cinematic/Cli/CiCliLocal.h"
#include "Vq/Cinematic/Cli/Tests/CiCliScriptWriter.h"
#include "Vq/Cinematic/Cli/Tests/CiCliTestCalls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

constexpr float CI_CAM_PI = 3.14159265f;

struct CiCamScriptDeleter {
    void operator()(CiCliScript* script) const { delete script; }
};
using CiCamScript = std::unique_ptr<CiCliScript, CiCamScriptDeleter>;

// A started script of writer's statements with scene 0 played (no opening events) at time 0.
CiCamScript CiCamPlay(const CCiScriptWriter& writer) {
    const std::string& bytes = writer.Bytes();
    CiCamScript script(new CiCliScript((const uint8_t*)bytes.data(), (unsigned)bytes.size()));
    // Start comes first, then the scene. Advancing by 0 applies the events at time 0 without
    // moving the clock, so a test can read the opening values at once.
    script->Start();
    script->PlayScene(0);
    script->Advance(0);
    return script;
}

float CiCamDegrees(float radians) {
    return radians * 180.0f / CI_CAM_PI;
}

TEST(CiCliCamera, YawTurnsTheShortWayOrTheChosenWay) {
    struct Case {
        uint8_t flagByte;
        float yawAtHalf; // degrees
    };
    // The turn goes from 170 to -170 degrees in 2 s and is read after 1 s. The short way covers 20
    // degrees and is at 180 by then; the decreasing way covers 340 and is at 170 - 170 = 0.
    const Case cases[] = {
        {0x01, 180.0f}, // shorter: 170 -> 190 through 180, not through 0
        {0x03, 0.0f},   // decreasing yaw: the long way through 0
        {0x05, 180.0f}, // increasing yaw named: the same as the shorter turn here
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flagByte);
        CCiTestCalls calls;
        CCiScriptWriter writer(false);
        writer.Angle(0, 0, 100, 170, 0, 0).Angle(0, 2000, 100, -170, 0, c.flagByte);
        CiCamScript script = CiCamPlay(writer);
        EXPECT_NEAR(CiCamDegrees(script->Angle().yaw), 170.0f, 1e-3f);
        script->Advance(1.0f);
        const float yaw = CiCamDegrees(script->Angle().yaw);
        // The cosine accepts 180 and -180 as the same direction, but it is flat there: a tolerance
        // of 1e-4 lets about 0.8 degrees through. The check of the magnitude below is the tighter
        // one.
        EXPECT_NEAR(std::cos(yaw * CI_CAM_PI / 180), std::cos(c.yawAtHalf * CI_CAM_PI / 180), 1e-4f) << yaw;
        EXPECT_NEAR(std::fabs(yaw), c.yawAtHalf, 1e-2f);
        script->Advance(1.0f);
        // Compared by cosine because the end of the turn may be held as 190 or as -170.
        EXPECT_NEAR(std::cos(script->Angle().yaw), std::cos(-170.0f * CI_CAM_PI / 180), 1e-4f);
    }
}

TEST(CiCliCamera, FieldOfViewRanges) {
    struct Case {
        uint8_t degrees;
        float track;  // degrees the track keeps
        float camera; // degrees the camera gets
    };
    // Two ranges apply one after the other: 10 is refused by the track itself, while 150 stays in
    // the track and is replaced by 75 when the camera is handed out.
    const Case cases[] = {
        {10, 75, 75},   // below 30: the track falls back
        {60, 60, 60},   // inside both ranges
        {150, 150, 75}, // kept by the track, above 135 for the camera
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        CCiTestCalls calls;
        CCiScriptWriter writer(false);
        writer.Fov(0, 0, c.degrees, 0);
        CiCamScript script = CiCamPlay(writer);
        // Fov() gives the track's own value; GetCamera below applies the camera's narrower range
        // to it.
        EXPECT_NEAR(CiCamDegrees(script->Fov()), c.track, 1e-3f);
        float position[3], lookAt[3], fov = 0;
        uint32_t flags = 0;
        script->GetCamera(position, lookAt, &fov, &flags);
        EXPECT_NEAR(CiCamDegrees(fov), c.camera, 1e-3f);
    }
}

TEST(CiCliCamera, EasingAtHalfTime) {
    struct Case {
        uint8_t flagByte;
        float fraction;
    };
    // Bits 3 and 4 choose the easing and bit 0 is set throughout. Half way in time, 0.125 is 0.5
    // cubed and 0.5 to the power 0.333 is about 0.794, so the distances are 500, 200 and about
    // 735.
    const Case cases[] = {
        {0x01, 0.5f},                     // plain blend
        {0x09, 0.125f},                   // ease in: bits 3 and 4 = 01
        {0x11, std::pow(0.5f, 0.333f)},   // ease out: 10
        {0x19, std::pow(0.5f, 0.333f)},   // ease out: 11
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flagByte);
        CCiTestCalls calls;
        CCiScriptWriter writer(false);
        writer.Angle(0, 0, 100, 0, 0, 0).Angle(0, 2000, 900, 0, 0, c.flagByte);
        CiCamScript script = CiCamPlay(writer);
        script->Advance(1.0f);
        EXPECT_NEAR(script->Angle().distance, 100.0f + 800.0f * c.fraction, 1e-2f);
    }
}

TEST(CiCliCamera, LookAtFollowsAWalkingCharacterWithoutBlending) {
    CCiTestCalls calls;
    calls.World().agents[7] = {{10, 20, 30}, 4};
    CCiScriptWriter writer(false);
    // Statement 33 follows character token 1 from time 0. The blending event at 10 s towards
    // position 2 is there to show that it does not pull the followed point.
    writer.Position(2, 500, 500, 500).Common(33, 0, 0).U8(1).LookAtPosition(0, 10000, 2, 0x01);
    const std::string& bytes = writer.Bytes();
    CiCamScript script(new CiCliScript((const uint8_t*)bytes.data(), (unsigned)bytes.size()));
    // The token is set between construction and start, which CiCamPlay leaves no room for, so the
    // steps are written out here.
    script->SetCharacterToken(1, 7, u"Walker");
    script->Start();
    script->PlayScene(0);
    for (float x : {10.0f, 40.0f, 90.0f}) {
        // The character moves before the frame, and the look-at point must match in that same
        // frame. A blend would show: after 3 of 10 s, x would be 90 + 0.3 * 410 = 213 and not 90.
        calls.World().agents[7].position.x = x;
        script->Advance(1.0f);
        EXPECT_FLOAT_EQ(script->LookAt().x, x);
        EXPECT_FLOAT_EQ(script->LookAt().y, 20.0f);
        EXPECT_FLOAT_EQ(script->LookAt().z, 27.0f); // 0.75 of the height below the position
    }
    // The next event blends, but a held event does not move towards it; the camera is told it moves.
    float position[3], lookAt[3], fov;
    uint32_t flags = 0;
    script->GetCamera(position, lookAt, &fov, &flags);
    EXPECT_EQ(flags, CINEMATIC_CAMERA_LOOK_MOVING);
    EXPECT_EQ(calls.TakeErrors(""), 0u);
}

TEST(CiCliCamera, LookAtTargets) {
    struct Case {
        const char* name;
        uint8_t type;
        uint8_t token;
        uint8_t relative; // statement 31's character token
        MathVec3 expected;
    };
    // Smaller z is higher up. The character at z 30 with height 4 gives 30 - 3 = 27, while
    // statement 31 takes off the whole height, 7 - 4 = 3. With its relative token missing the
    // position is used as it is.
    const Case cases[] = {
        {"character, 0.75 of its height up", 29, 1, 0, {10, 20, 27}},
        {"position", 30, 2, 0, {-5, 6, 7}},
        {"position lowered by a character's height", 31, 2, 1, {-5, 6, 3}},
        {"position, relative token missing", 31, 2, 9, {-5, 6, 7}},
        {"back to the start", 32, 0, 0, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCiTestCalls calls;
        calls.World().agents[7] = {{10, 20, 30}, 4};
        // The look-at point of the game camera is set before the script starts, since statement 32
        // returns to the captured one.
        calls.World().cameraLookAt[0] = 1;
        calls.World().cameraLookAt[1] = 2;
        calls.World().cameraLookAt[2] = 3;
        CCiScriptWriter writer(false);
        writer.Position(2, -5, 6, 7).LookAtPosition(0, 0, 2, 0); // somewhere else first
        writer.Common(c.type, 0, 1000).U8(c.token).U8(0);
        // Statement 31 alone has this third byte, after the two that every type here writes.
        if (c.type == 31) writer.U8(c.relative);
        const std::string& bytes = writer.Bytes();
        CiCamScript script(new CiCliScript((const uint8_t*)bytes.data(), (unsigned)bytes.size()));
        script->SetCharacterToken(1, 7, u"Ann");
        script->Start();
        script->PlayScene(0);
        // Lands exactly on the statement's 1000 ms; an event whose time equals the clock already
        // counts.
        script->Advance(1.0f);
        EXPECT_FLOAT_EQ(script->LookAt().x, c.expected.x);
        EXPECT_FLOAT_EQ(script->LookAt().y, c.expected.y);
        EXPECT_FLOAT_EQ(script->LookAt().z, c.expected.z);
        // The missing relative token is logged once, and in the other cases nothing of the kind
        // may be logged.
        EXPECT_EQ(calls.TakeErrors("Relative token 9 unavailable"), c.relative == 9 ? 1u : 0u);
    }
}

TEST(CiCliCamera, BackToTheStartAngleAndFieldOfView) {
    CCiTestCalls calls; // the start: 100 east of the origin, level
    CCiScriptWriter writer(false);
    // Statements 24 and 26 name no values of their own: they blend the angle and the field of view
    // back to the start, here over 2 s.
    writer.Angle(0, 0, 300, 90, -45, 0).Common(24, 0, 2000).U8(0x01);
    writer.Fov(0, 0, 100, 0).Common(26, 0, 2000).U8(0x01);
    CiCamScript script = CiCamPlay(writer);
    EXPECT_NEAR(script->Angle().distance, 300.0f, 1e-3f);
    script->Advance(1.0f); // half way back
    // Half way between the scene's values and the start: distance (300 + 100) / 2 = 200, yaw 90 /
    // 2, pitch -45 / 2 and field of view (100 + 75) / 2 = 87.5.
    EXPECT_NEAR(script->Angle().distance, 200.0f, 1e-3f);
    EXPECT_NEAR(CiCamDegrees(script->Angle().yaw), 45.0f, 1e-3f);
    EXPECT_NEAR(CiCamDegrees(script->Angle().pitch), -22.5f, 1e-3f);
    EXPECT_NEAR(CiCamDegrees(script->Fov()), 87.5f, 1e-3f);
    // The clock is now at 2.5 s, past the last event at 2 s; the values must stop at the start's
    // and not run on beyond them.
    script->Advance(1.5f);
    EXPECT_NEAR(script->Angle().distance, 100.0f, 1e-3f);
    EXPECT_NEAR(script->Angle().yaw, 0.0f, 1e-5f);
    EXPECT_NEAR(script->Fov(), CINE_FOV_DEFAULT, 1e-6f);
}

TEST(CiCliCamera, MissingTargetsKeepTheLookAtPoint) {
    CCiTestCalls calls;
    CCiScriptWriter writer(false);
    // Neither position token 5 nor character token 9 is ever defined, so both events fail to find
    // a target.
    writer.LookAtPosition(0, 0, 5, 0).Common(29, 0, 1000).U8(9).U8(0);
    CiCamScript script = CiCamPlay(writer);
    EXPECT_EQ(calls.TakeErrors("Position token 5 unavailable for resolution"), 1u);
    EXPECT_FLOAT_EQ(script->LookAt().x, 0.0f); // where the captured camera looked
    script->Advance(1.0f);
    // At least once, as the number of attempts to find the character is left open.
    EXPECT_GE(calls.TakeErrors("Character token 9 unavailable for resolution"), 1u);
    EXPECT_FLOAT_EQ(script->LookAt().x, 0.0f);
}

TEST(CiCliCamera, CapturedCameraComesBackUnchanged) {
    struct Case {
        float position[3];
        float lookAt[3];
    };
    // A level camera, one off the look-at point on every axis, and one close to vertical: 8 units
    // aside and 302 along z, about 88.5 degrees, which must still be accepted.
    const Case cases[] = {
        {{100, 0, 0}, {0, 0, 0}},
        {{-30, 40, -50}, {10, 10, 10}},
        {{5, -7, 300}, {5, 1, -2}},
    };
    for (const Case& c : cases) {
        CCiTestCalls calls;
        // Written before Start and PlayScene, which take the game camera.
        memcpy(calls.World().cameraPosition, c.position, sizeof(c.position));
        memcpy(calls.World().cameraLookAt, c.lookAt, sizeof(c.lookAt));
        CCiScriptWriter writer(false);
        // A marker sets nothing on the camera, so what comes out is the captured one; at 1 s it
        // also lies beyond the 0.5 s played.
        writer.Marker(1, 1000);
        const std::string& bytes = writer.Bytes();
        CiCamScript script(new CiCliScript((const uint8_t*)bytes.data(), (unsigned)bytes.size()));
        script->Start();
        script->PlayScene(1);
        script->Advance(0.5f);
        float position[3], lookAt[3], fov;
        uint32_t flags = 0;
        script->GetCamera(position, lookAt, &fov, &flags);
        // Checked with a tolerance because the camera passes through a distance, a yaw and a pitch
        // on its way back to a position.
        for (unsigned i = 0; i < 3; ++i) {
            EXPECT_NEAR(position[i], c.position[i], 1e-3f);
            EXPECT_NEAR(lookAt[i], c.lookAt[i], 1e-3f);
        }
        EXPECT_NEAR(fov, CINE_FOV_DEFAULT, 1e-6f); // the script's own, not the game camera's
    }
}

TEST(CiCliCamera, NoUsableCameraKeepsThePreviousOne) {
    CCiTestCalls calls;
    CCiScriptWriter writer(false);
    writer.Marker(1, 1000);
    const std::string& bytes = writer.Bytes();
    CiCamScript script(new CiCliScript((const uint8_t*)bytes.data(), (unsigned)bytes.size()));
    script->Start();
    float position[3], lookAt[3], fov;
    uint32_t flags = 0;
    script->GetCamera(position, lookAt, &fov, &flags);
    EXPECT_NEAR(position[0], 100.0f, 1e-3f);

    // No camera answers scene 1's capture, then one that looks straight down.
    calls.World().cameraAnswers = false;
    script->PlayScene(1);
    EXPECT_EQ(calls.TakeErrors("no camera answered"), 1u);
    calls.World().cameraAnswers = true;
    // Position and look-at point now differ in z alone, which leaves no horizontal direction to
    // take a yaw from.
    calls.World().cameraPosition[0] = 0;
    calls.World().cameraPosition[2] = 50;
    script->PlayScene(1);
    EXPECT_EQ(calls.TakeErrors("straight up or down"), 1u);
    script->Advance(0.1f);
    script->GetCamera(position, lookAt, &fov, &flags);
    // Both failed captures left the camera taken by Start in place.
    EXPECT_NEAR(position[0], 100.0f, 1e-3f);
    EXPECT_NEAR(position[2], 0.0f, 1e-3f);

    // A zero distance: the Part's line, and the camera handed out before.
    CCiScriptWriter zero(false);
    zero.Angle(0, 0, 0, 0, 0, 0);
    const std::string& zeroBytes = zero.Bytes();
    CiCamScript flat(new CiCliScript((const uint8_t*)zeroBytes.data(), (unsigned)zeroBytes.size()));
    // Gives the game camera a usable place again, so that this script starts from a good capture.
    calls.World().cameraPosition[0] = 100;
    calls.World().cameraPosition[2] = 0;
    flat->Start();
    // This call hands out a good camera before the scene sets the distance to 0; that camera is
    // the one expected back below.
    flat->GetCamera(position, lookAt, &fov, &flags);
    flat->PlayScene(0);
    flat->Advance(0.1f);
    // A separate array keeps the earlier position for the comparison.
    float again[3];
    flat->GetCamera(again, lookAt, &fov, &flags);
    EXPECT_EQ(calls.TakeErrors("Cinematic Camera: mission=42"), 1u);
    for (unsigned i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(again[i], position[i]);
}

} // namespace
