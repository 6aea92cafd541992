// The passes' pixels on the GL ES 3 back end, headless: 16 x 16 surfaces with known content, each pass run
// through its routine on a real device, the back buffer read back and compared with a CPU reference of the
// pass's pixel work within 2/255.
#include "Engine/Services/PostProc/PostProcPass.h"
#include "Engine/Services/PostProc/PostProcTargets.h"

#include "Engine/Gr/GrDdi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr unsigned SIZE = 16;
constexpr float TOLERANCE = 2.0f / 255.0f;
// Every surface a frame can want: scene, quarters, halves, scratch and the depth texture.
constexpr uint32_t ALL_SURFACES = 0x1FC;

using Colour = std::array<float, 4>; // red, green, blue, alpha in 0..1

// An image as the back buffer is read back: row 0 at the top, rows going down.
struct Image {
    unsigned width = 0, height = 0;
    std::vector<Colour> pixels;

    Image(unsigned w, unsigned h) : width(w), height(h), pixels(w * h) {}
    Colour& At(unsigned x, unsigned y) { return pixels[y * width + x]; }
    const Colour& At(unsigned x, unsigned y) const { return pixels[y * width + x]; }
    // A bilinear sample at (u, v) in 0..1, texel centres at (i + 0.5) / size, edges clamped.
    Colour Sample(float u, float v) const {
        const float x = u * width - 0.5f, y = v * height - 0.5f;
        const float fx = std::floor(x), fy = std::floor(y);
        const float ax = x - fx, ay = y - fy;
        auto texel = [&](int i, int j) {
            i = std::clamp(i, 0, (int)width - 1);
            j = std::clamp(j, 0, (int)height - 1);
            return At(i, j);
        };
        Colour out;
        for (int c = 0; c < 4; ++c) {
            const float top = texel(fx, fy)[c] * (1 - ax) + texel(fx + 1, fy)[c] * ax;
            const float bottom = texel(fx, fy + 1)[c] * (1 - ax) + texel(fx + 1, fy + 1)[c] * ax;
            out[c] = top * (1 - ay) + bottom * ay;
        }
        return out;
    }
};

Colour Argb(uint32_t argb) {
    return {((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f,
            (argb >> 24) / 255.0f};
}

// The pattern a surface is filled with: the background with another colour in its bottom-left quadrant.
struct Pattern {
    uint32_t background, corner;
};

Image PatternImage(const Pattern& pattern, unsigned width, unsigned height) {
    Image image(width, height);
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x)
            image.At(x, y) = Argb(x < width / 2 && y >= height / 2 ? pattern.corner : pattern.background);
    return image;
}

Image Flat(uint32_t argb, unsigned width = SIZE, unsigned height = SIZE) {
    return PatternImage({argb, argb}, width, height);
}

// The reference of a pass: the output colour of each back-buffer pixel.
Image Map(const std::function<Colour(float u, float v, unsigned x, unsigned y)>& pixel) {
    Image out(SIZE, SIZE);
    for (unsigned y = 0; y < SIZE; ++y)
        for (unsigned x = 0; x < SIZE; ++x) out.At(x, y) = pixel((x + 0.5f) / SIZE, (y + 0.5f) / SIZE, x, y);
    return out;
}

float Luma709(const Colour& c) {
    return c[0] * 0.2125f + c[1] * 0.7154f + c[2] * 0.0721f;
}

float Luma601(const Colour& c) {
    return c[0] * 0.299f + c[1] * 0.587f + c[2] * 0.114f;
}

float Encoded(float amount) {
    return 0.98f * amount + 0.008f;
}

Colour Saturate(const Colour& c) {
    Colour out;
    for (int k = 0; k < 4; ++k) out[k] = std::clamp(c[k], 0.0f, 1.0f);
    return out;
}

// The scene plus 2 b bloom.
Colour AddBloom(Colour c, const Colour& bloom, float amount) {
    for (int k = 0; k < 3; ++k) c[k] += 2 * Encoded(amount) * bloom[k];
    return Saturate(c);
}

Colour BlurSample(const Image& source, float u, float v, float scale, bool horizontal) {
    static const float kOffsets[4] = {-2.24766f, -0.444672f, 1.33924f, 3.0f};
    static const float kWeights[4] = {0.147914f, 0.487427f, 0.328026f, 0.0366328f};
    Colour sum = {};
    for (int k = 0; k < 4; ++k) {
        const Colour s = horizontal ? source.Sample(u + kOffsets[k] * scale / source.width, v)
                                    : source.Sample(u, v + kOffsets[k] * scale / source.height);
        for (int c = 0; c < 4; ++c) sum[c] += kWeights[k] * s[c];
    }
    return sum;
}

Colour Tinted(const Colour& scene, float saturation, const float* tint, float tintAmount) {
    const float y = Luma709(scene), s = Encoded(saturation);
    Colour out = scene;
    for (int k = 0; k < 3; ++k) {
        const float col = s * scene[k] + (1 - s) * y;
        const float m = col * tint[k], screen = 1 - (1 - col) * (1 - tint[k]);
        const float t = y * y * screen + (1 - y * y) * m;
        out[k] = tintAmount * t + (1 - tintAmount) * col;
    }
    return out;
}

// FXAA's quality algorithm with green as luma (search steps 1, 1.5, 2, 4 and 12 texels, sub-pixel amount
// 0.75, edge thresholds 0.166 and 0.0833) at the sampling position (u, v) of a texel centre.
Colour FxaaSample(const Image& source, float u, float v) {
    const float dx = 1.0f / source.width, dy = 1.0f / source.height;
    auto luma = [&](float x, float y) { return source.Sample(x, y)[1]; };
    const Colour centre = source.Sample(u, v);
    const float m = centre[1];
    float s = luma(u, v + dy), e = luma(u + dx, v), n = luma(u, v - dy), w = luma(u - dx, v);
    const float rangeMax = std::max({s, e, n, w, m}), rangeMin = std::min({s, e, n, w, m});
    const float range = rangeMax - rangeMin;
    Colour out = centre;
    out[3] = m;
    if (range < std::max(0.0833f, rangeMax * 0.166f)) return out;
    const float nw = luma(u - dx, v - dy), se = luma(u + dx, v + dy), ne = luma(u + dx, v - dy),
                sw = luma(u - dx, v + dy);
    const float edgeHorz =
        std::fabs(-2 * w + nw + sw) + 2 * std::fabs(-2 * m + n + s) + std::fabs(-2 * e + ne + se);
    const float edgeVert =
        std::fabs(-2 * s + sw + se) + 2 * std::fabs(-2 * m + w + e) + std::fabs(-2 * n + nw + ne);
    const bool horizontal = edgeHorz >= edgeVert;
    const float subpixA = 2 * (n + s + w + e) + nw + sw + ne + se;
    if (!horizontal) n = w, s = e;
    float lengthSign = horizontal ? dy : dx;
    const float gradientN = n - m, gradientS = s - m;
    const bool pairN = std::fabs(gradientN) >= std::fabs(gradientS);
    const float gradient = std::max(std::fabs(gradientN), std::fabs(gradientS));
    if (pairN) lengthSign = -lengthSign;
    const float subpixC = std::clamp(std::fabs(subpixA / 12 - m) / range, 0.0f, 1.0f);
    const float stepX = horizontal ? dx : 0, stepY = horizontal ? 0 : dy;
    const float startX = u + (horizontal ? 0 : lengthSign * 0.5f),
                startY = v + (horizontal ? lengthSign * 0.5f : 0);
    const float lumaNN = (pairN ? n : s) + m;
    const float gradientScaled = gradient / 4;
    const bool mBelow = m - lumaNN / 2 < 0;
    static const float kSteps[] = {1.0f, 1.5f, 2.0f, 4.0f, 12.0f};
    float nx = startX - stepX, ny = startY - stepY, px = startX + stepX, py = startY + stepY;
    float endN = luma(nx, ny) - lumaNN / 2, endP = luma(px, py) - lumaNN / 2;
    for (int k = 1; k < 5; ++k) {
        const bool doneN = std::fabs(endN) >= gradientScaled, doneP = std::fabs(endP) >= gradientScaled;
        if (!doneN) nx -= stepX * kSteps[k], ny -= stepY * kSteps[k];
        if (!doneP) px += stepX * kSteps[k], py += stepY * kSteps[k];
        if (k == 4) break;
        if (!doneN) endN = luma(nx, ny) - lumaNN / 2;
        if (!doneP) endP = luma(px, py) - lumaNN / 2;
    }
    const float distanceN = horizontal ? u - nx : v - ny, distanceP = horizontal ? px - u : py - v;
    const bool goodSpan = distanceN < distanceP ? (endN < 0) != mBelow : (endP < 0) != mBelow;
    const float pixelOffset =
        goodSpan ? 0.5f - std::min(distanceN, distanceP) / (distanceN + distanceP) : 0.0f;
    const float subpixF = (3 - 2 * subpixC) * subpixC * subpixC;
    const float offset = std::max(pixelOffset, subpixF * subpixF * 0.75f) * lengthSign;
    out = source.Sample(u + (horizontal ? 0 : offset), v + (horizontal ? offset : 0));
    out[3] = m;
    return out;
}

// Where the distortion grid draws its vertex at (x, y) of the screen, for DistortAFT (a, f, t).
std::array<float, 2> Distorted(float x, float y, float a, float f, float t) {
    const float root2 = std::sqrt(2.0f);
    const float px = x - 0.5f, py = y - 0.5f, d = std::sqrt(px * px + py * py);
    const float wr = a * std::sin(f * d + t), w1 = a * std::sin(f * root2 * (px + py) + t),
                w2 = a * std::sin(f * root2 * (py - px) + t);
    const float ox = px / d * wr + root2 * w1 - root2 * w2, oy = py / d * wr + root2 * w1 + root2 * w2;
    float e = std::min(10 * std::min(x, 1 - x), 1.0f) * std::min(10 * std::min(y, 1 - y), 1.0f);
    if (e < 0.001f) e = 0;
    return {x + ox * e / 3, y + oy * e / 3};
}

// The grid's own position drawn at screen position p: found in the moved triangle that covers p.
std::array<float, 2> UndistortedAt(float pu, float pv, float a, float f, float t) {
    constexpr int N = 40;
    std::vector<std::array<float, 2>> moved(N * N);
    for (int row = 0; row < N; ++row)
        for (int column = 0; column < N; ++column)
            moved[row * N + column] = Distorted(column / 39.0f, row / 39.0f, a, f, t);
    auto home = [](int i) { return std::array<float, 2>{(i % N) / 39.0f, (i / N) / 39.0f}; };
    for (int row = 0; row + 1 < N; ++row)
        for (int column = 0; column + 1 < N; ++column) {
            const int c = row * N + column;
            for (const std::array<int, 3>& tri :
                 {std::array<int, 3>{c, c + 1, c + N}, {c + N, c + 1, c + N + 1}}) {
                const auto &p0 = moved[tri[0]], &p1 = moved[tri[1]], &p2 = moved[tri[2]];
                const float det = (p1[0] - p0[0]) * (p2[1] - p0[1]) - (p2[0] - p0[0]) * (p1[1] - p0[1]);
                const float b1 = ((pu - p0[0]) * (p2[1] - p0[1]) - (p2[0] - p0[0]) * (pv - p0[1])) / det;
                const float b2 = ((p1[0] - p0[0]) * (pv - p0[1]) - (pu - p0[0]) * (p1[1] - p0[1])) / det;
                constexpr float EDGE = -1e-5f;
                if (b1 < EDGE || b2 < EDGE || 1 - b1 - b2 < EDGE) continue;
                const auto &h0 = home(tri[0]), &h1 = home(tri[1]), &h2 = home(tri[2]);
                return {h0[0] + b1 * (h1[0] - h0[0]) + b2 * (h2[0] - h0[0]),
                        h0[1] + b1 * (h1[1] - h0[1]) + b2 * (h2[1] - h0[1])};
            }
        }
    return {pu, pv};
}

class PostProcGles : public ::testing::Test {
protected:
    void SetUp() override {
        m_device = GrDeviceCreate(GR_INTERFACE_GLES3, 0, nullptr);
        ASSERT_TRUE(m_device);
        // A window of the surfaces' size, headless.
        constexpr unsigned WINDOWED = 2;
        GrDeviceSetMode(m_device, WINDOWED);
        for (const auto& [metric, value] : {std::pair{6u, 0u}, {7u, 0u}, {9u, 3u}, {10u, SIZE}, {11u, SIZE}})
            GrDeviceSetMetric(m_device, WINDOWED, metric, value);
        ASSERT_EQ(GrDeviceValidate(m_device), 1u);
        const MathRect full = {0.0f, 0.0f, 1.0f, 1.0f};
        GrDeviceSetViewport(m_device, &full);
        ASSERT_EQ(PostProcInit(m_device, ALL_SURFACES), 1u);
    }
    void TearDown() override {
        PostProcEndPasses(m_device);
        PostProcRelease();
        HandleClose(m_device);
    }

    // Fills slot (the back buffer or a colour surface) with the pattern: a clear, then the corner drawn by
    // the bloom pyramid's upsample from a flat quarter surface into the bottom-left quarter of the viewport.
    void Fill(unsigned slot, const Pattern& pattern) {
        PostProcBeginScene(m_device, slot, 0, slot == POST_SURFACE_BACK_BUFFER ? 3 : 1, pattern.background);
        if (pattern.corner == pattern.background) return;
        PostProcBeginScene(m_device, POST_SURFACE_QUARTER_B, 0, 1, pattern.corner);
        const PostProcDims dims = PostProcGetTargets().GetDims(slot);
        PostProcPassHdUpsample(m_device, POST_SURFACE_QUARTER_B, slot, dims.width / 4, dims.height / 4);
    }

    Image Capture() {
        PostProcEndPasses(m_device);
        GrDeviceFlush(m_device);
        const GrImageDims dims = {SIZE, SIZE};
        std::vector<uint8_t> bytes(SIZE * SIZE * 4);
        GrDeviceCapture(m_device, GR_FORMAT_ABGR8888, &dims, bytes.data());
        Image image(SIZE, SIZE);
        for (unsigned i = 0; i < SIZE * SIZE; ++i)
            for (int c = 0; c < 4; ++c) image.pixels[i][c] = bytes[i * 4 + c] / 255.0f;
        return image;
    }

    HGrDevice m_device = nullptr;
};

// The image's rows as hexadecimal RGBA, for a failure's message.
std::string Dump(const Image& image) {
    std::string text;
    for (unsigned y = 0; y < image.height; ++y) {
        for (unsigned x = 0; x < image.width; ++x) {
            char pixel[10];
            const Colour& c = image.At(x, y);
            snprintf(pixel, sizeof pixel, " %02lx%02lx%02lx%02lx", std::lround(c[0] * 255),
                     std::lround(c[1] * 255), std::lround(c[2] * 255), std::lround(c[3] * 255));
            text += pixel;
        }
        text += "\n";
    }
    return text;
}

// The first pixel and colour channel that differ, with both images, or empty.
std::string Compare(const Image& got, const Image& want) {
    for (unsigned y = 0; y < SIZE; ++y)
        for (unsigned x = 0; x < SIZE; ++x)
            for (int c = 0; c < 3; ++c)
                if (std::fabs(got.At(x, y)[c] - want.At(x, y)[c]) > TOLERANCE + 1e-4f)
                    return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") channel " +
                           std::to_string(c) + ": got " + std::to_string(std::lround(got.At(x, y)[c] * 255)) +
                           ", want " + std::to_string(std::lround(want.At(x, y)[c] * 255)) + "\ngot:\n" +
                           Dump(got) + "want:\n" + Dump(want);
    return "";
}

const Pattern kScene = {0xFF204060, 0xFF10C0F0};
const Pattern kBloom = {0xFF306090, 0xFF306090};
const uint32_t kUnder = 0xFF8040C0; // what the back buffer holds under a blended pass
const float kTint[3] = {1.0f, 0.5f, 0.25f};

// The pattern filled straight into the back buffer reads back as the pattern: the reference orientation.
TEST_F(PostProcGles, ThePatternReadsBackAsDrawn) {
    Fill(POST_SURFACE_BACK_BUFFER, kScene);
    EXPECT_EQ(Compare(Capture(), PatternImage(kScene, SIZE, SIZE)), "");
}

struct PassCase {
    const char* name;
    // Runs the pass into the back buffer, whose content before is kUnder; the scene surface holds kScene,
    // quarter A kBloom.
    void (*run)(HGrDevice device);
    // The back buffer after it, from the scene's and the bloom's images.
    Colour (*reference)(const Image& scene, const Image& bloom, float u, float v);
};

const PassCase kPasses[] = {
    {"copy", [](HGrDevice d) { PostProcPassCopy(d, POST_SURFACE_SCENE, POST_SURFACE_BACK_BUFFER); },
     [](const Image& s, const Image&, float u, float v) { return s.Sample(u, v); }},
    {"horizontal blur",
     [](HGrDevice d) { PostProcPassBlurH(d, POST_SURFACE_SCENE, POST_SURFACE_BACK_BUFFER, 1.0f); },
     [](const Image& s, const Image&, float u, float v) { return BlurSample(s, u, v, 1.0f, true); }},
    {"vertical blur",
     [](HGrDevice d) { PostProcPassBlurV(d, POST_SURFACE_SCENE, POST_SURFACE_BACK_BUFFER, 1.0f); },
     [](const Image& s, const Image&, float u, float v) { return BlurSample(s, u, v, 1.0f, false); }},
    {"horizontal blur at scale 2",
     [](HGrDevice d) { PostProcPassBlurH(d, POST_SURFACE_SCENE, POST_SURFACE_BACK_BUFFER, 2.0f); },
     [](const Image& s, const Image&, float u, float v) { return BlurSample(s, u, v, 2.0f, true); }},
    {"bloom",
     [](HGrDevice d) {
         PostProcPassBloom(d, POST_SURFACE_SCENE, POST_SURFACE_QUARTER_A, POST_SURFACE_BACK_BUFFER, 0.5f);
     },
     [](const Image& s, const Image& b, float u, float v) {
         return AddBloom(s.Sample(u, v), b.Sample(u, v), 0.5f);
     }},
    {"bloom of amount 0",
     [](HGrDevice d) {
         PostProcPassBloom(d, POST_SURFACE_SCENE, POST_SURFACE_QUARTER_A, POST_SURFACE_BACK_BUFFER, 0.0f);
     },
     [](const Image& s, const Image& b, float u, float v) {
         return AddBloom(s.Sample(u, v), b.Sample(u, v), 0.0f);
     }},
    {"screen bloom",
     [](HGrDevice d) {
         PostProcPassBloomScreen(d, POST_SURFACE_SCENE, POST_SURFACE_QUARTER_A, POST_SURFACE_BACK_BUFFER,
                                 0.5f);
     },
     [](const Image& s, const Image& b, float u, float v) {
         Colour c = s.Sample(u, v);
         const Colour bloom = b.Sample(u, v);
         for (int k = 0; k < 3; ++k) c[k] = 1 - (1 - c[k]) * (1 - 2 * Encoded(0.5f) * bloom[k]);
         return Saturate(c);
     }},
    {"saturated bloom",
     [](HGrDevice d) {
         PostProcPassBloomSaturate(d, POST_SURFACE_SCENE, POST_SURFACE_QUARTER_A, POST_SURFACE_BACK_BUFFER,
                                   0.5f, 0.3f);
     },
     [](const Image& s, const Image& b, float u, float v) {
         Colour c = s.Sample(u, v);
         const float y = Luma709(c), sat = std::clamp(Encoded(0.3f), 0.0f, 1.0f);
         for (int k = 0; k < 3; ++k) c[k] = sat * c[k] + (1 - sat) * y;
         return AddBloom(c, b.Sample(u, v), 0.5f);
     }},
    {"tinted bloom",
     [](HGrDevice d) {
         PostProcPassBloomTint(d, POST_SURFACE_SCENE, POST_SURFACE_QUARTER_A, POST_SURFACE_BACK_BUFFER, 0.5f,
                               0.6f, 0.7f, kTint);
     },
     [](const Image& s, const Image& b, float u, float v) {
         return AddBloom(Tinted(s.Sample(u, v), 0.7f, kTint, 0.6f), b.Sample(u, v), 0.5f);
     }},
    {"motion blur of zoom 1",
     [](HGrDevice d) {
         PostProcPassMotionBlur(d, POST_SURFACE_SCENE, POST_SURFACE_BACK_BUFFER, 0.25f, 1.0f);
     },
     [](const Image& s, const Image&, float u, float v) {
         const Colour source = s.Sample(u, v), under = Argb(kUnder);
         Colour c;
         for (int k = 0; k < 4; ++k) c[k] = 0.25f * source[k] + 0.75f * under[k];
         return c;
     }},
    {"occlusion applied",
     [](HGrDevice d) { PostProcPassApplyAo(d, POST_SURFACE_SCENE, POST_SURFACE_BACK_BUFFER, 0.75f); },
     [](const Image& s, const Image&, float u, float v) {
         const float keep = 0.75f * s.Sample(u, v)[0];
         Colour c = Argb(kUnder);
         for (int k = 0; k < 3; ++k) c[k] *= keep;
         return c;
     }},
};

TEST_F(PostProcGles, EachPassMatchesItsReference) {
    const Image scene = PatternImage(kScene, SIZE, SIZE), bloom = PatternImage(kBloom, SIZE / 4, SIZE / 4);
    for (const PassCase& pass : kPasses) {
        Fill(POST_SURFACE_SCENE, kScene);
        Fill(POST_SURFACE_QUARTER_A, kBloom);
        Fill(POST_SURFACE_BACK_BUFFER, {kUnder, kUnder});
        pass.run(m_device);
        const Image want =
            Map([&](float u, float v, unsigned, unsigned) { return pass.reference(scene, bloom, u, v); });
        EXPECT_EQ(Compare(Capture(), want), "") << pass.name;
    }
}

// FXAA leaves a flat image as it is and smooths the edges of a pattern as its algorithm does. (Its alpha,
// the centre's green, cannot be seen here: the back buffer and the surfaces, colour without alpha, keep
// none; Engine/Gr/Gles3's GlShaderMesaTest reads it from a target with alpha.)
TEST_F(PostProcGles, FxaaMatchesItsReference) {
    const uint32_t flat = 0xFF3080C0;
    for (const Pattern& pattern : {Pattern{flat, flat}, kScene}) {
        const Image source = PatternImage(pattern, SIZE, SIZE);
        Fill(POST_SURFACE_SCRATCH, pattern);
        Fill(POST_SURFACE_BACK_BUFFER, {kUnder, kUnder});
        PostProcPassFxaa(m_device, POST_SURFACE_SCRATCH, POST_SURFACE_BACK_BUFFER);
        // Why: the back end samples 1/128 texel right of and below Direct3D 9's pixel centres (to keep GL's
        // tie rule off the quads' edges); the span search from the pattern's corner lands exactly on a texel
        // boundary, where that 1/128 decides whether the span ends, so the reference samples there too.
        constexpr float BEYOND = 1.0f / 128 / SIZE;
        const Image want = Map(
            [&](float u, float v, unsigned, unsigned) { return FxaaSample(source, u + BEYOND, v + BEYOND); });
        EXPECT_EQ(Compare(Capture(), want), "") << std::hex << pattern.corner;
    }
}

// The distortion grid moves its vertices while their texture coordinates stay: a pixel shows the tinted
// bloom of the grid position drawn over it.
TEST_F(PostProcGles, DistortionMatchesItsReference) {
    const Image scene = PatternImage(kScene, SIZE, SIZE), bloom = PatternImage(kBloom, SIZE / 4, SIZE / 4);
    constexpr float AMPLITUDE = 0.05f, FREQUENCY = 1.0f, PHASE = 0.5f;
    float aft[4];
    PostProcDistortParams(AMPLITUDE, FREQUENCY, PHASE, aft);
    Fill(POST_SURFACE_SCENE, kScene);
    Fill(POST_SURFACE_QUARTER_A, kBloom);
    Fill(POST_SURFACE_BACK_BUFFER, {kUnder, kUnder});
    PostProcPassDistort(m_device, POST_SURFACE_SCENE, POST_SURFACE_QUARTER_A, POST_SURFACE_BACK_BUFFER, 0.5f,
                        0.6f, 0.7f, kTint, AMPLITUDE, FREQUENCY, PHASE);
    const Image want = Map([&](float, float, unsigned x, unsigned y) {
        const auto q = UndistortedAt((float)x / SIZE, (float)y / SIZE, aft[0], aft[1], aft[2]);
        const Colour s = scene.Sample(q[0] + 0.5f / SIZE, q[1] + 0.5f / SIZE);
        const Colour b = bloom.Sample(q[0] + 0.125f / SIZE, q[1] + 0.125f / SIZE);
        return AddBloom(Tinted(s, 0.7f, kTint, 0.6f), b, 0.5f);
    });
    EXPECT_EQ(Compare(Capture(), want), "");
}

// Motion blur scales the source about the centre by 2 - zoom (here by 0.9): a program that scales its
// coordinate samples where it should only when pixel centres lie where the programs expect them.
TEST_F(PostProcGles, MotionBlurScalesAboutTheCentre) {
    const Image scene = PatternImage(kScene, SIZE, SIZE);
    Fill(POST_SURFACE_SCENE, kScene);
    Fill(POST_SURFACE_BACK_BUFFER, {kUnder, kUnder});
    PostProcPassMotionBlur(m_device, POST_SURFACE_SCENE, POST_SURFACE_BACK_BUFFER, 0.5f, 1.1f);
    const Image want = Map([&](float u, float v, unsigned, unsigned) {
        const Colour source = scene.Sample(u * 0.9f + 0.05f, v * 0.9f + 0.05f), under = Argb(kUnder);
        Colour c;
        for (int k = 0; k < 4; ++k) c[k] = 0.5f * source[k] + 0.5f * under[k];
        return c;
    });
    EXPECT_EQ(Compare(Capture(), want), "");
}

// The bright-pass downsamples of a flat scene into a smaller surface, read back through a copy: the
// quarter-size copy keeps the colour times its luma (709 weights), the first pyramid level times its luma
// (601 weights), and further levels the colour itself.
TEST_F(PostProcGles, DownsamplesOfAFlatSceneWeighTheColourByItsLuma) {
    const struct {
        const char* name;
        unsigned dest;
        void (*run)(HGrDevice device);
        float (*weight)(const Colour& c);
    } rows[] = {
        {"quarter", POST_SURFACE_QUARTER_A,
         [](HGrDevice d) { PostProcPassDownsample4(d, POST_SURFACE_SCENE, POST_SURFACE_QUARTER_A); },
         Luma709},
        {"first pyramid level", POST_SURFACE_HALF_A,
         [](HGrDevice d) {
             PostProcPassHdDownsample(d, POST_SURFACE_SCENE, POST_SURFACE_HALF_A, SIZE, SIZE, true);
         },
         Luma601},
        {"later pyramid level", POST_SURFACE_HALF_A,
         [](HGrDevice d) {
             PostProcPassHdDownsample(d, POST_SURFACE_SCENE, POST_SURFACE_HALF_A, SIZE, SIZE, false);
         },
         [](const Colour&) { return 1.0f; }},
    };
    const uint32_t flat = 0xFFC08040;
    for (const auto& row : rows) {
        Fill(POST_SURFACE_SCENE, {flat, flat});
        row.run(m_device);
        PostProcPassCopy(m_device, row.dest, POST_SURFACE_BACK_BUFFER);
        Image want = Flat(flat);
        for (Colour& c : want.pixels) {
            const float weight = row.weight(c);
            for (int k = 0; k < 3; ++k) c[k] *= weight;
        }
        EXPECT_EQ(Compare(Capture(), want), "") << row.name;
    }
}

// The quarter-size copy of a pattern: each output texel averages its own 4 x 4 block of the source, read
// back through a copy whose pixel x samples x / 16 plus half a quarter texel. Both passes change size, so
// both count on pixel centres half a destination pixel off the texel centres.
TEST_F(PostProcGles, TheQuarterCopyAveragesItsBlock) {
    const Image scene = PatternImage(kScene, SIZE, SIZE);
    Fill(POST_SURFACE_SCENE, kScene);
    PostProcPassDownsample4(m_device, POST_SURFACE_SCENE, POST_SURFACE_QUARTER_A);
    PostProcPassCopy(m_device, POST_SURFACE_QUARTER_A, POST_SURFACE_BACK_BUFFER);
    Image quarter(SIZE / 4, SIZE / 4);
    for (unsigned y = 0; y < SIZE / 4; ++y)
        for (unsigned x = 0; x < SIZE / 4; ++x) {
            Colour sum = {};
            for (unsigned j = 0; j < 4; ++j)
                for (unsigned i = 0; i < 4; ++i)
                    for (int c = 0; c < 4; ++c) sum[c] += scene.At(4 * x + i, 4 * y + j)[c] / 16;
            const float luma = Luma709(sum);
            for (int c = 0; c < 3; ++c) sum[c] *= luma;
            quarter.At(x, y) = sum;
        }
    const float half = 0.5f / quarter.width;
    EXPECT_EQ(Compare(Capture(), Map([&](float, float, unsigned x, unsigned y) {
                          return quarter.Sample((float)x / SIZE + half, (float)y / SIZE + half);
                      })),
              "");
}

// A flat plane facing the camera (a depth texture cleared to one depth) occludes nothing: white.
TEST_F(PostProcGles, AFlatPlaneIsNotOccluded) {
    PostProcBeginScene(m_device, POST_SURFACE_SCRATCH, POST_SURFACE_DEPTH, 3, 0xFF000000);
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    PostProcPassSsao(m_device, POST_SURFACE_DEPTH, POST_SURFACE_BACK_BUFFER);
    EXPECT_EQ(Compare(Capture(), Flat(0xFFFFFFFF)), "");
}

// A recreation of the device at the same size keeps the surfaces, and the passes still draw with them.
TEST_F(PostProcGles, ARecreationAtTheSameSizeKeepsTheSurfaces) {
    HGrTexture before[POST_SURFACES];
    for (unsigned slot = 0; slot < POST_SURFACES; ++slot) before[slot] = PostProcGetRenderTarget(slot);
    GrDeviceRecreate(m_device);
    ASSERT_EQ(PostProcPrepareTargets(m_device), 1u);
    for (unsigned slot = 0; slot < POST_SURFACES; ++slot)
        EXPECT_EQ(PostProcGetRenderTarget(slot), before[slot]) << "slot " << slot;
    Fill(POST_SURFACE_SCENE, kScene);
    PostProcPassCopy(m_device, POST_SURFACE_SCENE, POST_SURFACE_BACK_BUFFER);
    EXPECT_EQ(Compare(Capture(), PatternImage(kScene, SIZE, SIZE)), "");
}

} // namespace
