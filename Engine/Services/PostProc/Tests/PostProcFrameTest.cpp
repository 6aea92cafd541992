// The order of a post-processed frame for each effect mask, with and without multisampling.
#include "Engine/Services/PostProc/PostProcFrame.h"

#include "Engine/Services/PostProc/PostProc.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks the planner without a device by turning its step list into text and comparing that with
// an expected string. Input builds the planner's input from a table row, Describe runs
// PostProcPlanFrame and writes out its steps, and OpName supplies the words. Surfaces appear as
// slot numbers, so a changed order, source or destination shows up directly in the failure
// message. Further tests cover the bloom pyramid at several sizes and the capacity of the step
// array.
const char* OpName(uint8_t op) {
    // Indexed by the op's value without a range check, so the names must stay in the order of the
    // POSTPROC_OP values, with one for each.
    static const char* const names[] = {
        "begin",  "draw", "overlay", "ssao", "blurH",    "blurV",  "applyAo", "motion", "copy", "down4",
        "hdDown", "hdUp", "distort", "tint", "saturate", "screen", "bloom",   "fxaa",   "end"};
    return names[op];
}

// One step as "name source>dest" plus what else it carries, steps joined by "; ".
std::string Describe(const PostProcFrameInput& in) {
    PostProcStep steps[POSTPROC_MAX_STEPS];
    const unsigned count = PostProcPlanFrame(in, steps);
    std::string text;
    for (unsigned i = 0; i < count; ++i) {
        const PostProcStep& s = steps[i];
        if (i) text += "; ";
        text += OpName(s.op);
        switch (s.op) {
        // After d comes the depth slot and after c the clear flags: "begin 6 d1 c3" targets slot 6
        // with depth slot 1 and clears colour and depth.
        case POSTPROC_OP_BEGIN_SCENE:
            text += " " + std::to_string(s.dest) + " d" + std::to_string(s.depth) + " c" +
                    std::to_string(s.flags);
            break;
        case POSTPROC_OP_DRAW_SCENE:
        case POSTPROC_OP_DRAW_OVERLAY:
            text += " " + std::to_string(s.dest) + " d" + std::to_string(s.depth) + " f" +
                    std::to_string(s.flags);
            break;
        case POSTPROC_OP_END_PASSES:
            break;
        // The size is the used part of the source, not of the destination: "hdDown 2>3 960x540"
        // reads 960 x 540 texels of slot 2.
        case POSTPROC_OP_HD_DOWNSAMPLE:
        case POSTPROC_OP_HD_UPSAMPLE:
            text += " " + std::to_string(s.source) + ">" + std::to_string(s.dest) + " " +
                    std::to_string(s.usedWidth) + "x" + std::to_string(s.usedHeight) +
                    (s.first ? " first" : "");
            break;
        case POSTPROC_OP_DISTORT:
        case POSTPROC_OP_BLOOM_TINT:
        case POSTPROC_OP_BLOOM_SATURATE:
        case POSTPROC_OP_BLOOM_SCREEN:
        case POSTPROC_OP_BLOOM:
            text +=
                " " + std::to_string(s.source) + "+" + std::to_string(s.bloom) + ">" + std::to_string(s.dest);
            break;
        default:
            text += " " + std::to_string(s.source) + ">" + std::to_string(s.dest);
        }
    }
    return text;
}

// Two rounds of blur bounce between the quarter surfaces and end in slot 4, which is why the
// composites below read "6+4".
const char* const kQuarterBloom = "down4 6>4; blurH 4>5; blurV 5>4; blurH 4>5; blurV 5>4";

struct FrameCase {
    const char* name;
    uint32_t mask;
    unsigned msaa;
    uint32_t fadeFlags;
    uint32_t addSmooth;
    float tintAmount;
    bool overlay;
    std::string expected;
};

PostProcFrameInput Input(const FrameCase& c) {
    PostProcFrameInput in{};
    in.mask = c.mask;
    // Both masks get the same value here; a test that needs them to differ changes the result
    // afterwards.
    in.activeMask = c.mask;
    in.fadeFlags = c.fadeFlags;
    in.bloomAddSmooth = c.addSmooth;
    in.tintAmount = c.tintAmount;
    in.clearFlags = 3;
    in.msaa = c.msaa;
    in.width = 1280;
    in.height = 720;
    in.overlay = c.overlay;
    return in;
}

TEST(PostProcFrameTest, PassOrderForEachMask) {
    // Without multisampling the scene goes straight into slot 6, where the passes can read it;
    // with it, the scene is drawn into the back buffer and then copied to 6.
    const std::string direct = "begin 6 d1 c3; draw 6 d1 f0; ";
    const std::string viaBack = "begin 0 d1 c3; draw 0 d1 f0; copy 0>6; ";
    const std::string q = kQuarterBloom;
    // The rows also fix which composite wins: distortion over tint, tint over screen bloom. FXAA
    // moves the composite's output from the back buffer to slot 7, which it then reads. Motion
    // blur blends slot 6 into the back buffer before this frame has written to 6, so it sees an
    // earlier frame, and the copy after it stores the result for the next one. Occlusion with
    // multisampling or motion blur draws depth in a pass of its own (clear flags 2) and swaps the
    // two half surfaces, ending in 2 instead of 3.
    const FrameCase cases[] = {
        {"bloom", POSTPROC_BLOOM, 0, 0, 0, 0.0f, false, direct + q + "; bloom 6+4>0; end"},
        {"bloom multisampled", POSTPROC_BLOOM, 4, 0, 0, 0.0f, false, viaBack + q + "; bloom 6+4>0; end"},
        {"screen bloom", POSTPROC_BLOOM, 0, 0, 1, 0.0f, false, direct + q + "; screen 6+4>0; end"},
        {"tint", POSTPROC_TINT, 0, 0, 0, 0.5f, false, direct + q + "; tint 6+4>0; end"},
        {"saturation only", POSTPROC_TINT, 0, 0, 0, 0.0f, false, direct + q + "; saturate 6+4>0; end"},
        {"tint with screen bloom", POSTPROC_TINT | POSTPROC_BLOOM, 0, 0, 1, 0.5f, false,
         direct + q + "; tint 6+4>0; end"},
        {"distortion", POSTPROC_BLOOM | POSTPROC_TINT, 0, POSTPROC_FADE_DISTORT, 0, 0.5f, false,
         direct + q + "; distort 6+4>0; end"},
        {"motion blur", POSTPROC_MOTION_BLUR, 0, 0, 0, 0.0f, false,
         "begin 0 d1 c3; draw 0 d1 f0; motion 6>0; copy 0>6; copy 6>0; end"},
        {"fxaa", POSTPROC_FXAA, 0, 0, 0, 0.0f, false, direct + "copy 6>7; fxaa 7>0; end"},
        {"bloom and fxaa", POSTPROC_BLOOM | POSTPROC_FXAA, 0, 0, 0, 0.0f, false,
         direct + q + "; bloom 6+4>7; fxaa 7>0; end"},
        {"occlusion", POSTPROC_SSAO, 0, 0, 0, 0.0f, false,
         "begin 6 d8 c3; draw 6 d8 f4; ssao 8>7; blurH 7>2; blurV 2>3; applyAo 3>6; draw 6 d8 f8; copy 6>0; "
         "end"},
        {"occlusion multisampled", POSTPROC_SSAO, 4, 0, 0, 0.0f, false,
         "begin 7 d8 c2; draw 7 d8 f4; ssao 8>7; blurH 7>3; blurV 3>2; begin 0 d1 c3; draw 0 d1 f4; "
         "applyAo 2>0; draw 0 d1 f8; copy 0>6; copy 6>0; end"},
        {"occlusion with motion blur", POSTPROC_SSAO | POSTPROC_MOTION_BLUR, 0, 0, 0, 0.0f, false,
         "begin 7 d8 c2; draw 7 d8 f4; ssao 8>7; blurH 7>3; blurV 3>2; begin 0 d1 c3; draw 0 d1 f4; "
         "applyAo 2>0; draw 0 d1 f8; motion 6>0; copy 0>6; copy 6>0; end"},
        {"overlay", POSTPROC_OVERLAY, 0, 0, 0, 0.0f, true, direct + "copy 6>0; overlay 0 d1 f2; end"},
        {"overlay after fxaa", POSTPROC_OVERLAY | POSTPROC_FXAA, 0, 0, 0, 0.0f, true,
         direct + "copy 6>7; fxaa 7>0; overlay 0 d1 f2; end"},
        {"overlay over occlusion", POSTPROC_OVERLAY | POSTPROC_SSAO, 0, 0, 0, 0.0f, true,
         "begin 6 d8 c3; draw 6 d8 f4; ssao 8>7; blurH 7>2; blurV 2>3; applyAo 3>6; draw 6 d8 f8; copy 6>0; "
         "overlay 0 d8 f2; end"},
        {"overlay multisampled", POSTPROC_OVERLAY | POSTPROC_SSAO, 2, 0, 0, 0.0f, true,
         "begin 7 d8 c2; draw 7 d8 f4; ssao 8>7; blurH 7>3; blurV 3>2; begin 0 d1 c3; draw 0 d1 f4; "
         "applyAo 2>0; draw 0 d1 f8; copy 0>6; copy 6>0; overlay 0 d1 f2; end"},
    };
    for (const FrameCase& c : cases) EXPECT_EQ(Describe(Input(c)), c.expected) << c.name;
}

TEST(PostProcFrameTest, HighDefinitionPyramidAlternatesTheHalfSurfaces) {
    FrameCase c{"hd", POSTPROC_BLOOM | POSTPROC_BLOOM_HD, 0, 0, 0, 0.0f, false, ""};
    PostProcFrameInput in = Input(c);
    in.width = 1920;
    in.height = 1080;
    // Each level halves the used size, rounding down: 1080, 540, 270, 135, 67. Four downsamples
    // are followed by three upsamples, so the chain ends in slot 2 at half size and the bloom
    // reads 2 instead of 4.
    EXPECT_EQ(Describe(in), "begin 6 d1 c3; draw 6 d1 f0; hdDown 6>2 1920x1080 first; hdDown 2>3 960x540; "
                            "hdDown 3>2 480x270; hdDown 2>3 240x135; hdUp 3>2 120x67; hdUp 2>3 240x135; "
                            "hdUp 3>2 480x270; bloom 6+2>0; end");
    // A back buffer too small for a level still gets one: the bloom reads the first downsample.
    in.width = 64;
    in.height = 48;
    EXPECT_EQ(Describe(in), "begin 6 d1 c3; draw 6 d1 f0; hdDown 6>2 64x48 first; bloom 6+2>0; end");
    // The pyramid follows the update's mask, not the requested one.
    in.activeMask = POSTPROC_BLOOM;
    // The requested mask still has the pyramid bit and the size is still 64 x 48; clearing the bit
    // in activeMask alone brings back the quarter-size chain.
    EXPECT_EQ(Describe(in),
              "begin 6 d1 c3; draw 6 d1 f0; " + std::string(kQuarterBloom) + "; bloom 6+4>0; end");
}

TEST(PostProcFrameTest, LargestBackBufferFitsTheStepList) {
    // Many effects at once, with multisampling, distortion and an overlay, make for a long list.
    FrameCase c{"all", 0x7F, 4, POSTPROC_FADE_DISTORT, 0, 1.0f, true, ""};
    PostProcFrameInput in = Input(c);
    // The largest unsigned size allows the most halvings, so a pyramid limited by size alone would
    // be at its longest here.
    in.width = 0xFFFFFFFF;
    in.height = 0xFFFFFFFF;
    PostProcStep steps[POSTPROC_MAX_STEPS];
    // PostProcRender hands over an array of this same length, so a planner change that adds steps
    // has to keep within it or raise the constant.
    EXPECT_LE(PostProcPlanFrame(in, steps), POSTPROC_MAX_STEPS);
}

} // namespace
