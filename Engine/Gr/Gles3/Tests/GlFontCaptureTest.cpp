// GlFontCaptureTest.cpp: a line of text in the built-in font drawn by the graphics device through the GL ES 3
// back end and captured headless: three capital I's separated by spaces show as three inked columns of one
// width and one height, apart from each other, white on black.
#include "Engine/Gr/Gles3/Tests/GlHeadless.h"
#include "Engine/Gr/Gles3/Tests/GlTestSupport.h"
#include "Engine/Gr/GrModel.h"

#include <vector>

namespace {

constexpr unsigned WIDTH = 96, HEIGHT = 32;

// A pixel projection over the whole back buffer, as the frame toolkit sets one up for its texts.
void PixelProjection() {
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    MathVec3 nearPoint;
    const float k = GrTransformUnproject(&nearPoint, 0, 0, 0)->z;
    const MathVec3 scale = {2.0f / WIDTH * k, 2.0f / HEIGHT * k, k};
    const MathVec3 about = {-(float)WIDTH / 2 * scale.x, -(float)HEIGHT / 2 * scale.y, 0};
    GrTransformScaleOffset(GR_TRANSFORM_PROJECTION, &scale, &about);
    const MathVec3 offset = {0, 0, 1};
    GrTransformTranslate(GR_TRANSFORM_VIEW, &offset);
}

TEST(GlFontCapture, ALineOfTextShowsItsGlyphs) {
    GlHeadless gl;
    ASSERT_TRUE(gl.Open(WIDTH, HEIGHT));
    const uint32_t white = 0xFFFFFFFF;
    gl.Clear(0xFF000000);
    PixelProjection();
    HGrFont font = GrFontCreateDefault();
    const MathVec3 position = {8, 4, 0};
    const MathRect rect = {0, 0, (float)WIDTH, (float)HEIGHT};
    HGrModel model = GrFontBuildModel(font, u"I I I", 5, 21, &position, &rect, &white, 0);
    ASSERT_TRUE(model);
    gl.Draw(1, &model);
    const GlPicture picture = gl.Capture();
    EXPECT_FALSE(picture.SavePng("GlFontCapture").empty());
    // Inked: bright and grey (the glyphs are white).
    auto inked = [&](unsigned x, unsigned y) {
        const uint8_t* p = picture.At(x, y);
        return p[0] > 128 && p[0] == p[1] && p[1] == p[2];
    };
    std::vector<unsigned> columnInk(WIDTH, 0);
    unsigned top = HEIGHT, bottom = 0;
    for (unsigned y = 0; y < HEIGHT; ++y)
        for (unsigned x = 0; x < WIDTH; ++x)
            if (inked(x, y)) {
                ++columnInk[x];
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    // Runs of inked columns: one per glyph.
    std::vector<std::pair<unsigned, unsigned>> runs; // first column, width
    for (unsigned x = 0; x < WIDTH; ++x)
        if (columnInk[x] && (x == 0 || !columnInk[x - 1]))
            runs.push_back({x, 1});
        else if (columnInk[x])
            ++runs.back().second;
    ASSERT_EQ(runs.size(), 3u) << "three glyphs";
    for (const auto& run : runs) EXPECT_EQ(run.second, runs[0].second) << "equal widths";
    EXPECT_EQ(runs[1].first - runs[0].first, runs[2].first - runs[1].first) << "equal advances";
    EXPECT_GT(runs[1].first - runs[0].first, 2 * runs[0].second) << "a space between glyphs";
    EXPECT_GE(bottom - top + 1, 10u) << "a capital's height";
    EXPECT_LE(bottom - top + 1, 21u);
    HandleClose(model);
    HandleClose(font);
}

} // namespace
