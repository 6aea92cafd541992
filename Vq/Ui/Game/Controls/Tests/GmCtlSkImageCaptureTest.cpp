// GmCtlSkImageCaptureTest.cpp: skill images drawn by the GL ES 3 back end headless over flat art: each of the
// twelve frame kinds shows its own cell of the frame atlas around the icon, which shows through the cell's
// open middle, greyed by the fallback colour when asked.
#include "Vq/Ui/Game/Controls/GmCtlSkImage.h"

#include "Base/Rtl/Mem.h"
#include "Engine/Frame/FrameLocal.h" // before the capture support, which draws through it
#include "Engine/Gr/Img/Img.h"
#include "Engine/Gr/Img/ImgFile.h"
#include "Vq/Ui/Game/Controls/GmCtlSkImageLocal.h"
#include "Vq/Ui/Game/Controls/Tests/GmCtlSkImageTestRows.h"
#include "Vq/Ui/Tests/UiCaptureSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace Si = Controls::SkillImage;

namespace {

constexpr unsigned SK_CAPTURE_TOLERANCE = 2, SK_CAPTURE_GREY_TOLERANCE = 4;
constexpr unsigned SK_CAPTURE_ATLAS_SIDE = 256, SK_CAPTURE_CELL = 56, SK_CAPTURE_BORDER = 8;

// The frame atlas as DXT5: each 56-texel cell opaque in its flat-art colour for 8 texels at its edges and
// clear inside, so that the icon under it shows in the middle.
std::vector<uint8_t> SkCaptureAtlas() {
    const Coord2u dims = {SK_CAPTURE_ATLAS_SIDE, SK_CAPTURE_ATLAS_SIDE};
    void** bits = ImgMemAlloc(19, dims, 1, nullptr);
    uint8_t* block = (uint8_t*)bits[0];
    for (unsigned by = 0; by < SK_CAPTURE_ATLAS_SIDE; by += 4) {
        for (unsigned bx = 0; bx < SK_CAPTURE_ATLAS_SIDE; bx += 4, block += 16) {
            const unsigned column = std::min(bx / SK_CAPTURE_CELL, 3u),
                           row = std::min(by / SK_CAPTURE_CELL, 3u);
            const unsigned x = bx - column * SK_CAPTURE_CELL, y = by - row * SK_CAPTURE_CELL;
            const bool edge = x < SK_CAPTURE_BORDER || y < SK_CAPTURE_BORDER ||
                              x >= SK_CAPTURE_CELL - SK_CAPTURE_BORDER ||
                              y >= SK_CAPTURE_CELL - SK_CAPTURE_BORDER;
            const uint32_t argb = PackFlatArtColor(Si::FRAMES_ART, row * 4 + column);
            const uint16_t c565 =
                (uint16_t)((argb >> 19 & 0x1F) << 11 | (argb >> 10 & 0x3F) << 5 | (argb >> 3 & 0x1F));
            memset(block, 0, 16);
            block[0] = block[1] = edge ? 255 : 0; // both alpha ends: every index gives the same alpha
            memcpy(block + 8, &c565, 2);
            memcpy(block + 10, &c565, 2);
        }
    }
    ImgFileData data;
    const unsigned written = ImgAtexWrite(bits, 19, dims, 1, IMG_ATEX_MAGIC, &data);
    MemFree(bits);
    EXPECT_TRUE(written);
    return std::vector<uint8_t>(data.Ptr(), data.Ptr() + data.Count());
}

uint32_t SkCaptureGrey(uint32_t icon) {
    const float a = (float)(Si::DESATURATION_FALLBACK_COLOUR >> 24) / 255;
    uint32_t out = 0xFF000000;
    for (unsigned shift : {16u, 8u, 0u}) {
        const float c = (float)(icon >> shift & 0xFF) * (1 - a) +
                        (float)(Si::DESATURATION_FALLBACK_COLOUR >> shift & 0xFF) * a;
        out |= (uint32_t)std::lround(c) << shift;
    }
    return out;
}
// Why: a cell of the atlas and the icon's inner part are 56 texels: drawn at 56 pixels, the first level
// shows.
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
        PackWriteArchiveFile(m_archive.Archive(), Si::FRAMES_ART, SkCaptureAtlas());
        const PackFlatArtDesc empty = {Si::EMPTY_SKILL_ART, 64, 64, 0, 0};
        ASSERT_TRUE(PackWriteFlatArt(m_archive.Archive(), empty, &error)) << error;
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
        {SK_TEST_TYPE8, T, false},
        {SK_TEST_TYPE8_ELITE, T, false},
        {SK_TEST_TYPE6, T, false},
        {SK_TEST_TYPE6_ELITE, T, false},
        {SK_TEST_TYPE4, T, false},
        {SK_TEST_TYPE4_ELITE, T, false},
        {SK_TEST_ATTACK_B9, T, false},
        {SK_TEST_ATTACK_46_ELITE, T, false},
        {SK_TEST_TYPE8, 0, false},
        {SK_TEST_TYPE8_ELITE, 0, true},
        {SK_TEST_TYPE6_P10, T, true},
        {SK_TEST_TYPE6_P10_ELITE, T, false},
        {0, T, false},
    };
    std::vector<MathVec2> centres;
    for (unsigned i = 0; i < std::size(cases); ++i)
        centres.push_back(Show(i, cases[i].skill, cases[i].style, cases[i].grey));
    const GlPicture picture = Settled();
    EXPECT_FALSE(picture.SavePng("GmCtlSkImageCapture").empty());
    for (unsigned i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const unsigned cell = Si::GetAtlasCell(Si::GetFrameKind(cases[i].skill, cases[i].style));
        // The frame's edge: the atlas cell over the icon.
        const MathVec2 edge = {centres[i].x - SK_CAPTURE_SIDE / 2 + 3, centres[i].y};
        UiCaptureExpectPixel(picture, edge, PackFlatArtColor(Si::FRAMES_ART, cell), SK_CAPTURE_TOLERANCE,
                             Si::FRAMES_ART, cell);
        // The middle: the icon (the empty skill's for no skill), grey when asked.
        const uint32_t iconFile = cases[i].skill ? SK_TEST_ICON_BASE + cases[i].skill : Si::EMPTY_SKILL_ART;
        const uint32_t icon = PackFlatArtColor(iconFile, 0);
        UiCaptureExpectPixel(picture, centres[i], cases[i].grey ? SkCaptureGrey(icon) : icon,
                             cases[i].grey ? SK_CAPTURE_GREY_TOLERANCE : SK_CAPTURE_TOLERANCE, iconFile, 0);
    }
}
