// GmCtlSkImageCaptureTest.cpp: skill images drawn by the GL ES 3 back end headless over flat art: each of the
// twelve frame kinds shows its own cell of the frame atlas over the control, grey or not.
#include "Vq/Ui/Game/Controls/GmCtlSkImage.h"

#include "Engine/Frame/FrameLocal.h" // before the capture support, which draws through it
#include "Vq/Ui/Game/Controls/GmCtlSkImageLocal.h"
#include "Vq/Ui/Game/Controls/Tests/GmCtlSkImageTestRows.h"
#include "Vq/Ui/Tests/UiCaptureSupport.h"

#include <vector>

namespace Si = Controls::SkillImage;

namespace {

constexpr unsigned SK_CAPTURE_TOLERANCE = 2;
// Why: a cell of the atlas and the icon's inner part are 56 texels: drawn at 56 pixels, the first level shows.
constexpr float SK_CAPTURE_SIDE = 56;

GmCtlSkImageCalls SkCaptureCalls() {
    GmCtlSkImageCalls calls = GmCtlSkImageDefaultCalls();
    calls.controlledAgent = [] { return 0u; };
    calls.iconFile = [](unsigned skill) { return SK_TEST_ICON_BASE + skill; };
    calls.deviceMetric = [](unsigned) { return 0x8000u; }; // no conversion: the icons keep their own texture
    return calls;
}

class GmCtlSkImageCapture : public UiCaptureFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(UiCaptureFixture::SetUp());
        std::string error;
        const PackFlatArtDesc arts[] = {
            {Si::FRAMES_ART, 256, 256, 56, 56},
            {Si::EMPTY_SKILL_ART, 64, 64, 0, 0},
        };
        for (const PackFlatArtDesc& art : arts) ASSERT_TRUE(PackWriteFlatArt(m_archive.Archive(), art, &error)) << error;
        for (const GmCtlSkTestRow& row : SK_TEST_ROWS) {
            const PackFlatArtDesc icon = {SK_TEST_ICON_BASE + row.skill, 64, 64, 0, 0};
            ASSERT_TRUE(PackWriteFlatArt(m_archive.Archive(), icon, &error)) << error;
        }
        ASSERT_NO_FATAL_FAILURE(GmCtlSkTestLoadSkills(true));
        const GmCtlSkImageCalls calls = SkCaptureCalls();
        GmCtlSkImageSetCallsForTest(&calls);
    }
    void TearDown() override {
        UiCaptureFixture::TearDown();
        GmCtlSkImageSetCallsForTest(nullptr);
        GmCtlSkTestLoadSkills(false);
    }

    // A skill image at slot (a grid of 8 a row); its centre.
    MathVec2 Show(unsigned slot, unsigned skill, uint32_t style, bool grey) {
        const uint32_t frame = FrameCreate(0, style, 0, Si::Proc, 0, nullptr);
        FrameSendMsg(frame, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, skill, nullptr);
        if (grey) FrameSendMsg(frame, GM_CTL_SKILL_IMAGE_MSG_SET_DESATURATED, 1, nullptr);
        const MathVec2 at = {8.0f + 58 * (slot % 8), 40.0f + 58 * (slot / 8)};
        FrameSetRect(frame, at, {SK_CAPTURE_SIDE, SK_CAPTURE_SIDE});
        return {at.x + SK_CAPTURE_SIDE / 2, at.y + SK_CAPTURE_SIDE / 2};
    }
    GlPicture Settled() {
        GlPicture picture;
        for (unsigned i = 0; i < 8; ++i) {
            m_tick.Advance(16);
            picture = Draw();
        }
        return picture;
    }
};

} // namespace

TEST_F(GmCtlSkImageCapture, EachFrameKindShowsItsAtlasCell) {
    struct Case {
        unsigned skill;
        uint32_t style;
        bool grey;
    };
    constexpr uint32_t T = GM_CTL_SKILL_IMAGE_STYLE_TYPE_FRAMES;
    const Case cases[] = {
        {SK_TEST_TYPE8, T, false},       {SK_TEST_TYPE8_ELITE, T, false},     {SK_TEST_TYPE6, T, false},
        {SK_TEST_TYPE6_ELITE, T, false}, {SK_TEST_TYPE4, T, false},           {SK_TEST_TYPE4_ELITE, T, false},
        {SK_TEST_ATTACK_B9, T, false},   {SK_TEST_ATTACK_46_ELITE, T, false}, {SK_TEST_TYPE8, 0, false},
        {SK_TEST_TYPE8_ELITE, 0, true},  {SK_TEST_TYPE6_P10, T, true},        {SK_TEST_TYPE6_P10_ELITE, T, false},
        {0, T, false},
    };
    std::vector<MathVec2> centres;
    for (unsigned i = 0; i < std::size(cases); ++i) centres.push_back(Show(i, cases[i].skill, cases[i].style, cases[i].grey));
    const GlPicture picture = Settled();
    EXPECT_FALSE(picture.SavePng("GmCtlSkImageCapture").empty());
    for (unsigned i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const unsigned cell = Si::GetAtlasCell(Si::GetFrameKind(cases[i].skill, cases[i].style));
        UiCaptureExpectPixel(picture, centres[i], PackFlatArtColor(Si::FRAMES_ART, cell), SK_CAPTURE_TOLERANCE,
                             Si::FRAMES_ART, cell);
    }
}
