// PostProcWindowTest.cpp: post-processed frames on a real X11 window, run under a virtual X server
// (xvfb-run): what the window shows (read through xwd) is the frame the same device draws without a window
// (a child process on SDL's dummy driver and EGL's surfaceless platform), and each rectangle of the scene is
// where it was drawn, for each way a frame runs: drawn directly, copied through the scene surface, bloom from
// the quarter-size surfaces, the high-definition pyramid in the half-size ones, saturation and FXAA; the same
// frame twice over gives the same window.
#include "Engine/Services/PostProc/PostProc.h"

#include "Engine/Gr/GrDdi.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrProcGeo.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/Gles3/Tests/GlXwd.h"
#include "Platform/Window/PlatWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Not square, and not a multiple of 4 high: the quarter- and half-size surfaces differ from the window.
constexpr unsigned WIDTH = 400, HEIGHT = 250;
constexpr uint32_t CLEAR = 0xFF204060;
constexpr unsigned TOLERANCE = 3;

struct Rect {
    MathRect area; // 0..1 of the window, y down
    uint32_t argb;
};
const Rect kRects[] = {
    {{0.05f, 0.10f, 0.45f, 0.50f}, 0xFFE02020},
    {{0.55f, 0.55f, 0.95f, 0.90f}, 0xFF20D020},
    {{0.25f, 0.60f, 0.45f, 0.95f}, 0xFF3030F0},
};

struct FrameCase {
    const char* name;
    uint32_t requested; // the preference mask; 0: post-processing off
    float bloom, saturation;
    unsigned width = WIDTH, height = HEIGHT; // the window's size for the frame
};
const FrameCase kCases[] = {
    {"off", 0, 0.0f, 1.0f},
    {"on, nothing to do", 0x1D, 0.0f, 1.0f},
    {"FXAA", 0x3D, 0.0f, 1.0f},
    {"bloom", 0x1D, 0.4f, 1.0f},
    {"high-definition bloom", 0x1F, 0.4f, 1.0f},
    {"saturation", 0x1D, 0.0f, 0.5f},
    {"everything", 0x7F, 0.4f, 0.5f},
    {"high-definition bloom, the window grown", 0x1F, 0.4f, 1.0f, 600, 360},
    {"off, the window grown", 0, 0.0f, 1.0f, 600, 360},
    {"high-definition bloom, the window back", 0x1F, 0.4f, 1.0f},
};
constexpr unsigned CASES = sizeof(kCases) / sizeof(kCases[0]);

// 0xRRGGBB pixels, rows from the top.
struct Pixels {
    unsigned width = 0, height = 0;
    std::vector<uint32_t> rgb;

    uint32_t At(unsigned x, unsigned y) const { return rgb[y * width + x]; }
};

// A device of WIDTH x HEIGHT at 0, 0 with the scene's rectangles: a window on X11, a pbuffer without one.
class Scene {
public:
    bool Open() {
        m_device = GrDeviceCreate(GR_INTERFACE_GLES3, 0, nullptr);
        if (!m_device) return false;
        GrDeviceSetCurrent(m_device);
        constexpr unsigned WINDOWED = 2;
        GrDeviceSetMode(m_device, WINDOWED);
        for (const auto& [metric, value] : {std::pair{6u, 0u}, {7u, 0u}, {9u, 3u}, {10u, WIDTH}, {11u, HEIGHT}})
            GrDeviceSetMetric(m_device, WINDOWED, metric, value);
        if (GrDeviceValidate(m_device) != 1) return false;
        const MathRect screen = {0.0f, 0.0f, 1.0f, 1.0f};
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformOrthoOffCenter(GR_TRANSFORM_PROJECTION, &screen, 1.0f);
        const uint32_t load = 0;
        for (const Rect& rect : kRects) {
            HGrTexture texture = GrTextureCreateColor(&rect.argb);
            HGrMaterial material = GrMaterialCreate(1, &texture, &load, nullptr, nullptr, nullptr, 0, 2);
            // The projection's y runs up.
            const MathRect area = {rect.area.x0, 1.0f - rect.area.y1, rect.area.x1, 1.0f - rect.area.y0};
            HGrModel model = GrBuildModelRect(&area, 0.0f, 1, material);
            GrModelSetCamera(model);
            GrModelSetTransform(model, 0);
            m_models.Add(model);
            HandleClose(material);
            HandleClose(texture);
        }
        return true;
    }
    ~Scene() {
        PostProcReset();
        for (unsigned i = 0; i < m_models.Count(); ++i) HandleClose(m_models[i]);
        if (m_device) HandleClose(m_device);
    }

    // One frame of the case at its size, presented; the back buffer read back.
    Pixels Draw(const FrameCase& c) {
        if (c.width != m_width || c.height != m_height) {
            constexpr unsigned WINDOWED = 2;
            GrDeviceSetMetric(m_device, WINDOWED, 10, c.width);
            GrDeviceSetMetric(m_device, WINDOWED, 11, c.height);
            GrDeviceValidate(m_device);
            m_width = c.width;
            m_height = c.height;
        }
        PostProcReset();
        if (c.requested) PostProcSetEffects(m_device, c.requested);
        const uint32_t white = 0xFFFFFFFF;
        PostProcSetBloom(c.bloom, 0);
        PostProcSetBaseTint(0.0f, &white, c.saturation);
        PostProcUpdate(0.0f);
        const MathRect full = {0.0f, 0.0f, 1.0f, 1.0f};
        GrDeviceSetViewport(m_device, &full);
        TArray<HGrModel> scene;
        scene.Add(m_models.Ptr(), m_models.Count());
        PostProcRender(m_device, &scene, nullptr, 1, &CLEAR);
        GrDeviceEndFrame(m_device);
        std::vector<uint8_t> rgba(m_width * m_height * 4);
        const GrImageDims dims = {m_width, m_height};
        GrDeviceCapture(m_device, GR_FORMAT_ABGR8888, &dims, rgba.data());
        Pixels pixels{m_width, m_height, std::vector<uint32_t>(m_width * m_height)};
        for (unsigned i = 0; i < m_width * m_height; ++i)
            pixels.rgb[i] = (uint32_t)rgba[i * 4] << 16 | (uint32_t)rgba[i * 4 + 1] << 8 | rgba[i * 4 + 2];
        return pixels;
    }

private:
    HGrDevice m_device = nullptr;
    unsigned m_width = WIDTH, m_height = HEIGHT;
    TArray<HGrModel> m_models;
};

// The frames drawn without a window, by a child process forked before this one has touched the display:
// every case in order, each its size and its pixels; empty when the child failed.
std::vector<Pixels> HeadlessFrames() {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t child = fork();
    if (child < 0) return {};
    if (child == 0) {
        close(fds[0]);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        int status = 1;
        {
            Scene scene;
            if (scene.Open() && !PlatWindowIsX11()) {
                status = 0;
                for (const FrameCase& c : kCases) {
                    const Pixels pixels = scene.Draw(c);
                    const size_t bytes = pixels.rgb.size() * sizeof(uint32_t);
                    if (write(fds[1], pixels.rgb.data(), bytes) != (ssize_t)bytes) status = 1;
                }
            }
        }
        close(fds[1]);
        _exit(status);
    }
    close(fds[1]);
    std::vector<Pixels> frames;
    for (const FrameCase& c : kCases) {
        Pixels pixels{c.width, c.height, std::vector<uint32_t>(c.width * c.height)};
        const size_t bytes = pixels.rgb.size() * sizeof(uint32_t);
        size_t got = 0;
        while (got < bytes) {
            const ssize_t n = read(fds[0], (uint8_t*)pixels.rgb.data() + got, bytes - got);
            if (n <= 0) break;
            got += (size_t)n;
        }
        if (got < bytes) break;
        frames.push_back(pixels);
    }
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || frames.size() != CASES) return {};
    return frames;
}

// The window's part of the screen: width x height from the top left.
Pixels WindowPixels(const GlXwdPicture& screen, unsigned width, unsigned height) {
    Pixels pixels{width, height, std::vector<uint32_t>(width * height)};
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x) pixels.rgb[y * width + x] = screen.At(x, y);
    return pixels;
}

unsigned Channel(uint32_t rgb, unsigned c) {
    return rgb >> (16 - 8 * c) & 0xFF;
}

// The first pixel that differs by more than the tolerance in a channel, or empty.
std::string Difference(const Pixels& got, const Pixels& want) {
    for (unsigned i = 0; i < got.rgb.size(); ++i)
        for (unsigned c = 0; c < 3; ++c) {
            const int delta = (int)Channel(got.rgb[i], c) - (int)Channel(want.rgb[i], c);
            if ((unsigned)std::abs(delta) <= TOLERANCE) continue;
            char text[96];
            snprintf(text, sizeof text, "pixel (%u, %u): %06x, want %06x", i % got.width, i / got.width,
                     got.rgb[i], want.rgb[i]);
            return text;
        }
    return "";
}

// Each rectangle's centre shows its own strongest channel, and the clear colour's corner its own.
std::string Misplaced(const Pixels& pixels) {
    auto strongest = [](uint32_t rgb) {
        unsigned best = 0;
        for (unsigned c = 1; c < 3; ++c)
            if (Channel(rgb, c) > Channel(rgb, best)) best = c;
        return best;
    };
    for (const Rect& rect : kRects) {
        const unsigned x = (unsigned)((rect.area.x0 + rect.area.x1) * 0.5f * pixels.width);
        const unsigned y = (unsigned)((rect.area.y0 + rect.area.y1) * 0.5f * pixels.height);
        const uint32_t got = pixels.At(x, y);
        if (strongest(got) != strongest(rect.argb & 0xFFFFFF) || Channel(got, strongest(got)) < 0x80)
            return "rectangle " + std::to_string(rect.argb & 0xFFFFFF) + " at (" + std::to_string(x) + ", " +
                   std::to_string(y) + ") shows " + std::to_string(got);
    }
    const uint32_t corner = pixels.At(4, pixels.height - 4);
    if (strongest(corner) != strongest(CLEAR & 0xFFFFFF)) return "the clear colour's corner shows " + std::to_string(corner);
    return "";
}

TEST(PostProcWindow, TheWindowShowsTheFrameDrawnWithoutOne) {
    const std::vector<Pixels> headless = HeadlessFrames();
    ASSERT_EQ(headless.size(), CASES) << "the headless child drew no frames";
    ASSERT_TRUE(PlatWindowIsX11()) << "run under xvfb-run with SDL_VIDEODRIVER=x11";
    Scene scene;
    ASSERT_TRUE(scene.Open());
    for (unsigned i = 0; i < CASES; ++i) {
        const FrameCase& c = kCases[i];
        EXPECT_EQ(Misplaced(headless[i]), "") << c.name << " without a window";
        Pixels window[2];
        for (Pixels& frame : window) {
            scene.Draw(c);
            GlXwdPicture screen;
            ASSERT_TRUE(GlXwdCapture(&screen)) << c.name;
            ASSERT_GE(screen.width, c.width);
            ASSERT_GE(screen.height, c.height);
            frame = WindowPixels(screen, c.width, c.height);
        }
        EXPECT_EQ(Misplaced(window[0]), "") << c.name << " on the window";
        EXPECT_EQ(Difference(window[0], headless[i]), "") << c.name << ": the window against the headless frame";
        EXPECT_EQ(Difference(window[1], window[0]), "") << c.name << ": the second frame against the first";
    }
}

} // namespace
