// DnDialogTest.cpp: the dialog kit's focus and keyboard navigation, pressing and activation, hover, the
// bars, the blend formula and BC1 blocks, drawn into an in-memory buffer; the error box closed by a quit
// request.
#include "Vq/Download/DnDialog.h"

#include "Engine/Event/Event.h"
#include "Engine/Event/EventLocal.h"
#include "Platform/Window/PlatWindow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr unsigned KEY_DOWN = 14, KEY_UP = 15, BUTTON_DOWN = 18, MOVE = 20, BUTTON_UP = 21, TIMER = 30;
constexpr unsigned ENTER = 20, TAB = 22, ARROW_LEFT = 29, ARROW_RIGHT = 30;

class TestDialog : public DnDialog {
public:
    TestDialog() : DnDialog("test", 100, 100, false) {}
    void OnCommand(uint32_t id) override { commands.push_back(id); }
    uint32_t Focused() const {
        for (DnControl* c : Controls())
            if (c->state & DN_STATE_FOCUSED) return c->id;
        return 0;
    }
    std::vector<uint32_t> commands;
};

// A text that takes the focus but cannot be clicked.
DnText* FocusableText(uint32_t id, const DnRect& rect) {
    DnText* text = new DnText(id, rect, 0xFF000000, 0, "label");
    text->state |= DN_STATE_FOCUSABLE;
    return text;
}

// Controls 10 (text, not focusable), 1 (button), 2 (option), 4 (focusable text), 3 (default button).
void AddFive(TestDialog& dialog) {
    dialog.AddControls({new DnText(10, {0, 0, 100, 10}, 0xFF000000, 0, "title"),
                        new DnButton(1, {0, 10, 50, 20}, 0xFF808080, 0xFF000000, 0, "one"),
                        new DnOption(2, {0, 20, 50, 30}, 0xFF000000, 0xFFFF0000, 0, 0, "two"),
                        FocusableText(4, {0, 30, 50, 40}),
                        new DnButton(3, {0, 40, 50, 50}, 0xFF808080, 0xFF000000, DN_STATE_DEFAULT, "ok")});
}

TEST(DnDialog, KeyboardFocusWraps) {
    struct Case {
        std::vector<std::pair<unsigned, bool>> keys; // key, Shift held
        uint32_t focused;
    };
    const Case cases[] = {
        {{}, 1},
        {{{TAB, false}}, 2},
        {{{TAB, false}, {TAB, false}, {TAB, false}, {TAB, false}}, 1}, // from the last to the first
        {{{TAB, true}}, 3},                                            // from the first to the last
        {{{TAB, true}, {TAB, true}}, 4},
        {{{ARROW_RIGHT, false}}, 2},
        {{{ARROW_LEFT, false}}, 3},
    };
    for (const Case& c : cases) {
        TestDialog dialog;
        AddFive(dialog);
        for (const auto& key : c.keys) dialog.OnEvent(KEY_DOWN, key.first, 0, 0, key.second);
        EXPECT_EQ(dialog.Focused(), c.focused);
    }
}

TEST(DnDialog, EnterOnAControlThatCannotBeClickedActivatesTheDefaultButton) {
    TestDialog dialog;
    AddFive(dialog);
    for (unsigned i = 0; i < 2; ++i) dialog.OnEvent(KEY_DOWN, TAB, 0, 0, false);
    ASSERT_EQ(dialog.Focused(), 4u);
    EXPECT_TRUE(dialog.Controls()[4]->state & DN_STATE_HIGHLIGHT);
    dialog.OnEvent(KEY_DOWN, ENTER, 0, 0, false);
    dialog.OnEvent(KEY_UP, ENTER, 0, 0, false);
    EXPECT_EQ(dialog.commands, std::vector<uint32_t>{3});

    dialog.OnEvent(KEY_DOWN, TAB, 0, 0, false);
    dialog.OnEvent(KEY_DOWN, ENTER, 0, 0, false); // the focused button itself
    dialog.OnEvent(KEY_UP, ENTER, 0, 0, false);
    EXPECT_EQ(dialog.commands, (std::vector<uint32_t>{3, 3}));
}

TEST(DnDialog, ReleasingOutsideThePressedControlActivatesNothing) {
    TestDialog dialog;
    AddFive(dialog);
    dialog.OnEvent(BUTTON_DOWN, 0, 5, 15, false);
    EXPECT_TRUE(dialog.Controls()[1]->state & DN_STATE_PRESSED);
    dialog.OnEvent(BUTTON_UP, 0, 80, 80, false);
    EXPECT_TRUE(dialog.commands.empty());
    for (DnControl* c : dialog.Controls()) EXPECT_FALSE(c->state & DN_STATE_PRESSED);
    dialog.OnEvent(BUTTON_DOWN, 0, 5, 15, false);
    dialog.OnEvent(BUTTON_UP, 0, 6, 16, false);
    EXPECT_EQ(dialog.commands, std::vector<uint32_t>{1});
}

TEST(DnDialog, HoveringAnOptionUntilTheTimerMovesTheFocus) {
    TestDialog dialog;
    AddFive(dialog);
    dialog.OnEvent(MOVE, 0, 5, 25, false);
    EXPECT_TRUE(dialog.Controls()[2]->state & DN_STATE_HOVERED);
    EXPECT_EQ(dialog.Focused(), 1u);
    dialog.OnEvent(TIMER, 0, 0, 0, false);
    EXPECT_EQ(dialog.Focused(), 2u);
    EXPECT_TRUE(dialog.Controls()[2]->state & DN_STATE_HIGHLIGHT);
    dialog.OnEvent(MOVE, 0, 80, 80, false);
    EXPECT_FALSE(dialog.Controls()[2]->state & DN_STATE_HOVERED);
}

// Pixels of a 100 x 10 buffer (design units = pixels) after drawing one control on white.
std::vector<uint8_t> DrawOne(DnControl* control, uint32_t value) {
    TestDialog dialog;
    dialog.AddControls({control});
    dialog.SetControlData(control->id, &value, 4);
    std::vector<uint8_t> pixels(100 * 100 * 3, 0xFF);
    dialog.Draw(pixels.data(), 100, 100);
    return pixels;
}

bool IsRed(const std::vector<uint8_t>& pixels, unsigned x, unsigned y) {
    const uint8_t* p = &pixels[(y * 100 + x) * 3];
    return p[0] == 0 && p[1] == 0 && p[2] == 0xFF;
}

TEST(DnDialog, Bars) {
    struct Case {
        uint32_t value;
        unsigned lastRed; // the last red column of row 5, 0 for none
    };
    const Case bars[] = {{5000, 99}, {4096, 99}, {2048, 49}, {0, 0}};
    for (const Case& c : bars) {
        SCOPED_TRACE(c.value);
        const std::vector<uint8_t> pixels = DrawOne(new DnBar(7, {0, 0, 100, 10}, 0xFFFF0000), c.value);
        EXPECT_EQ(IsRed(pixels, 0, 5), c.lastRed != 0);
        if (c.lastRed) {
            EXPECT_TRUE(IsRed(pixels, c.lastRed, 5));
        }
        if (c.lastRed < 99) {
            EXPECT_FALSE(IsRed(pixels, c.lastRed + 1, 5));
        }
    }
    const Case percents[] = {{150, 97}, {100, 97}, {50, 49}};
    for (const Case& c : percents) {
        SCOPED_TRACE(c.value);
        const std::vector<uint8_t> pixels =
            DrawOne(new DnPercentBar(7, {0, 0, 100, 10}, 0xFFFF0000, 0xFF000000), c.value);
        EXPECT_TRUE(IsRed(pixels, 0, 5)); // the outline
        EXPECT_TRUE(IsRed(pixels, c.lastRed, 5));
        EXPECT_EQ(IsRed(pixels, c.lastRed + 1, 5), c.lastRed + 1 >= 98);
    }
    DnPercentBar bar(7, {0, 0, 100, 10}, 0, 0);
    const uint32_t over = 150;
    bar.data.assign((const uint8_t*)&over, (const uint8_t*)&over + 4);
    EXPECT_EQ(bar.Label(), "100%");
}

TEST(DnDialog, ShineBrightensKeyedPixelsAlongItsBand) {
    TestDialog dialog;
    dialog.AddControls({new DnShine(1, {0, 0, 100, 100}, 0xFFFFFFFF, 0xFF000000, 0xFF808080)});
    const uint32_t offset = 150; // the band: 22 < x + y < 150
    dialog.SetControlData(1, &offset, 4);
    std::vector<uint8_t> pixels(100 * 100 * 3, 0x80);
    for (unsigned i = 0; i < 3; ++i) pixels[(10 * 100 + 26) * 3 + i] = 0x90; // above the high key
    dialog.Draw(pixels.data(), 100, 100);
    auto at = [&](unsigned x, unsigned y) { return pixels[(y * 100 + x) * 3]; };
    EXPECT_EQ(at(43, 43), 0xFF);      // x + y = offset - 64: the whole step, 0x7F
    EXPECT_EQ(at(75, 75), 0x80);      // x + y = offset: outside the band
    EXPECT_EQ(at(11, 11), 0x80);      // x + y = offset - 128: outside
    EXPECT_EQ(at(26, 10), 0x90);      // not keyed
    EXPECT_EQ(at(30, 30), 0x80 + 74); // |60 + 64 - 150| = 26: step 37, 37 x 0x7F / 63
}

TEST(DnDialog, CentredRectanglesStayInsideTheirLimit) {
    struct Case {
        DnRect area;
        int width, height;
        DnRect out;
    };
    const Case cases[] = {
        {{28, 50, 488, 186}, 100, 40, {208, 98, 308, 138}},
        {{0, 0, 20, 20}, 100, 40, {0, 0, 100, 40}},            // moved right and down to the limit's corner
        {{480, 300, 512, 360}, 100, 40, {412, 310, 512, 350}}, // moved back left
        {{0, 0, 512, 360}, 600, 40, {0, 160, 512, 200}},       // wider than the limit: clipped
    };
    for (const Case& c : cases) {
        const DnRect out = DnCentreRect(c.area, c.width, c.height, 512, 360);
        EXPECT_EQ(std::vector<int>({out.left, out.top, out.right, out.bottom}),
                  std::vector<int>({c.out.left, c.out.top, c.out.right, c.out.bottom}));
    }
}

TEST(DnDialog, TheErrorDialogFocusesItsOkButtonAndReportsIt) {
    TestDialog dialog;
    DnErrorBuild(&dialog, "Unable to open the archive.");
    EXPECT_EQ(dialog.Focused(), 1u);
    dialog.OnEvent(KEY_DOWN, ENTER, 0, 0, false);
    dialog.OnEvent(KEY_UP, ENTER, 0, 0, false);
    EXPECT_EQ(dialog.commands, std::vector<uint32_t>{1});
}

// Ends the process when the scope it guards has not ended after 20 s: a bound that turns a box that never
// returns into a failure instead of a hang, not a measure of speed.
class CDnHangGuard {
public:
    CDnHangGuard()
        : m_thread([this] {
              std::unique_lock<std::mutex> lock(m_lock);
              if (m_changed.wait_for(lock, std::chrono::seconds(20), [this] { return m_ended; })) return;
              fprintf(stderr, "CDnHangGuard: the guarded call never returned\n");
              std::abort();
          }) {}
    ~CDnHangGuard() {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_ended = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_ended = false;
    std::thread m_thread; // last: it starts once the rest is made
};

TEST(DnDialog, AQuitRequestClosesTheErrorBoxAsItsOkWould) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_TRUE(PlatWindowInit());
    {
        DnDialog probe(DN_TITLE, 16, 16, false);
        ASSERT_TRUE(probe.HasWindow()) << "a box with a window waits for its OK, which nobody here presses";
    }
    EventPostQuit(); // as the system's interrupt does
    {
        CDnHangGuard guard;
        DnErrorShow("The box waits for its OK.");
    }
    EvtTestReset();
    PlatWindowShutdown();
}

TEST(DnDialog, RepairProgressShowsABarUntilDoneMeetsTotal) {
    struct Step {
        uint64_t done, total;
        bool shown;
        uint32_t bar;
    };
    const Step steps[] = {
        {0, 0, false, 0},
        {1, 4, true, 1024},
        {3000000000ull, 4000000000ull, true, 3072}, // past what 32 bits hold once times 4096
        {4000000000ull, 4000000000ull, false, 0},
        {5, 5, false, 0}, // nothing shown: nothing to close
    };
    for (const Step& step : steps) {
        DnArchiveRepairProgress(step.done, step.total);
        DnDialog* window = DnArchiveRepairWindow();
        ASSERT_EQ(window != nullptr, step.shown) << step.done;
        if (!window) continue;
        for (DnControl* c : window->Controls())
            if (c->id == 1) {
                EXPECT_EQ(c->Value(), step.bar);
            }
    }
}

TEST(DnDialog, BlendFormula) {
    struct Case {
        uint8_t c, k, a, out;
    };
    const Case cases[] = {
        {0, 255, 255, 255}, {100, 200, 0, 100}, {0, 255, 128, 128}, {10, 250, 64, 70}, {255, 0, 1, 254}};
    for (const Case& c : cases)
        EXPECT_EQ(DnBlend(c.c, c.k, c.a), c.out) << (int)c.c << " " << (int)c.k << " " << (int)c.a;
}

TEST(DnDialog, Bc1Blocks) {
    struct Case {
        uint16_t c0, c1;
        uint32_t expected[4]; // indices 0 to 3
    };
    const Case cases[] = {
        {0xF800, 0x001F, {0xFFFF0000, 0xFF0000FF, 0xFFAA0055, 0xFF5500AA}}, // c0 > c1: two thirds between
        {0x001F, 0xF800, {0xFF0000FF, 0xFFFF0000, 0xFF800080, 0x00000000}}, // c0 <= c1: halfway, transparent
        {0x07E0, 0x07E0, {0xFF00FF00, 0xFF00FF00, 0xFF00FF00, 0x00000000}},
    };
    for (const Case& c : cases) {
        const uint8_t block[8] = {
            (uint8_t)c.c0, (uint8_t)(c.c0 >> 8), (uint8_t)c.c1, (uint8_t)(c.c1 >> 8), 0xE4, 0xE4, 0xE4,
            0xE4}; // each row: indices 0, 1, 2, 3
        uint32_t out[16];
        DnBc1Decode(block, out);
        for (unsigned i = 0; i < 16; ++i)
            EXPECT_EQ(out[i], c.expected[i % 4]) << std::hex << c.c0 << " " << i;
    }
}

TEST(DnDialog, AnImageRepeatsItsBlocksAndSkipsTransparentPixels) {
    // One 4 x 4 block: row pattern {blue, red, purple, transparent}.
    std::vector<uint8_t> block = {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0xE4, 0xE4, 0xE4};
    TestDialog dialog;
    dialog.AddControls({new DnImage(1, {0, 0, 8, 4}, 4, 4, block)});
    std::vector<uint8_t> pixels(100 * 100 * 3, 0xFF);
    dialog.Draw(pixels.data(), 100, 100);
    const uint8_t* p = pixels.data();
    EXPECT_EQ(p[0], 0xFF); // blue
    EXPECT_EQ(p[2], 0x00);
    EXPECT_EQ(p[3 * 1 + 2], 0xFF); // red
    EXPECT_EQ(p[3 * 3 + 0], 0xFF); // transparent: the white stays
    EXPECT_EQ(p[3 * 3 + 1], 0xFF);
    EXPECT_EQ(p[3 * 4 + 0], 0xFF); // the block again at x = 4
    EXPECT_EQ(p[3 * 4 + 2], 0x00);
}

} // namespace

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace {

// A PNG of width x height: left half opaque red, right half transparent.
std::vector<uint8_t> Png(int width, int height) {
    std::vector<uint8_t> rgba((size_t)width * height * 4, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width / 2; ++x) {
            uint8_t* p = &rgba[((size_t)y * width + x) * 4];
            p[0] = 0xFF;
            p[3] = 0xFF;
        }
    int bytes = 0;
    unsigned char* png = stbi_write_png_to_mem(rgba.data(), width * 4, width, height, 4, &bytes);
    std::vector<uint8_t> out(png, png + bytes);
    STBIW_FREE(png);
    return out;
}

TEST(DnPicture, CoversItsRectangleAndBlendsByAlpha) {
    const std::vector<uint8_t> png = Png(8, 8);
    TestDialog dialog;
    dialog.AddControls({new DnPicture(1, {0, 0, 20, 10}, png.data(), (unsigned)png.size())});
    std::vector<uint8_t> pixels(100 * 100 * 3, 0xFF);
    dialog.Draw(pixels.data(), 100, 100);
    EXPECT_TRUE(IsRed(pixels, 0, 5));
    EXPECT_TRUE(IsRed(pixels, 6, 5));
    const uint8_t* right = &pixels[(5 * 100 + 15) * 3];
    EXPECT_EQ(right[0], 0xFF); // transparent there: the white stays
    EXPECT_EQ(right[1], 0xFF);
    const uint8_t* outside = &pixels[(15 * 100 + 5) * 3];
    EXPECT_EQ(outside[1], 0xFF);
}

// A control kept from paint to paint draws what a new one draws at the size and percentage of each paint:
// the samples it keeps follow the rectangle and the art it shows.
TEST(DnPicture, AKeptControlRepaintsAsANewOneAtEachSize) {
    std::vector<uint8_t> rgba(16 * 8 * 4);
    for (size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = (uint8_t)(i * 37 + i / 4 * 11); // no two neighbours alike
    int bytes = 0;
    unsigned char* encoded = stbi_write_png_to_mem(rgba.data(), 16 * 4, 16, 8, 4, &bytes);
    const std::vector<uint8_t> png(encoded, encoded + bytes);
    STBIW_FREE(encoded);
    const auto shared = std::make_shared<DnPictureData>();
    ASSERT_TRUE(DnPictureDecode(png.data(), (unsigned)png.size(), shared.get()));
    struct Case {
        unsigned width, height, percent;
    };
    const Case cases[] = {{100, 100, 30}, {61, 37, 30}, {61, 37, 80}, {100, 100, 80}, {100, 100, 30}};
    TestDialog kept;
    kept.AddControls({new DnPicture(1, {0, 0, 40, 30}, png.data(), (unsigned)png.size()),
                      new DnPicture(2, {50, 0, 100, 20}, shared),
                      new DnFillImage(3, {0, 40, 100, 60}, 0xFF0000FF, shared)});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.percent << "%");
        TestDialog fresh;
        fresh.AddControls(
            {new DnPicture(1, {0, 0, 40, 30}, png.data(), (unsigned)png.size()),
             new DnPicture(2, {50, 0, 100, 20}, png.data(), (unsigned)png.size()),
             new DnFillImage(3, {0, 40, 100, 60}, 0xFF0000FF, png.data(), (unsigned)png.size())});
        kept.SetControlData(3, &c.percent, 4);
        fresh.SetControlData(3, &c.percent, 4);
        std::vector<uint8_t> expected((size_t)c.width * c.height * 3, 0x80), painted = expected;
        fresh.Draw(expected.data(), c.width, c.height);
        kept.Draw(painted.data(), c.width, c.height);
        EXPECT_EQ(painted, expected);
    }
    // Art shared by its bytes is decoded once for every holder and not kept once nobody holds it.
    std::shared_ptr<const DnPictureData> first = DnPictureShared(png.data(), (unsigned)png.size());
    EXPECT_EQ(DnPictureShared(png.data(), (unsigned)png.size()), first);
    EXPECT_EQ(first->rgba, shared->rgba);
    const std::weak_ptr<const DnPictureData> held = first;
    first.reset();
    EXPECT_TRUE(held.expired());
}

// An opaque picture covering a rectangle of its own shape draws what a full fill of it draws, pixel by pixel,
// whatever lay under it.
TEST(DnPicture, AnOpaquePictureCoversAsAFullFillDrawsIt) {
    std::vector<uint8_t> rgba(16 * 8 * 4);
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = i % 4 == 3 ? 0xFF : (uint8_t)(i * 53 + i / 4 * 7);
    int bytes = 0;
    unsigned char* encoded = stbi_write_png_to_mem(rgba.data(), 16 * 4, 16, 8, 4, &bytes);
    const std::vector<uint8_t> png(encoded, encoded + bytes);
    STBIW_FREE(encoded);
    std::vector<uint8_t> covered(100 * 100 * 3), filled(100 * 100 * 3);
    for (size_t i = 0; i < covered.size(); ++i) covered[i] = filled[i] = (uint8_t)(i * 31);
    TestDialog picture, fill;
    picture.AddControls({new DnPicture(1, {0, 0, 32, 16}, png.data(), (unsigned)png.size())});
    fill.AddControls({new DnFillImage(1, {0, 0, 32, 16}, 0xFF0000FF, png.data(), (unsigned)png.size())});
    const uint32_t full = 100;
    fill.SetControlData(1, &full, 4);
    for (int paint = 0; paint < 2; ++paint) { // the first paint samples, the second reuses the samples
        SCOPED_TRACE(paint);
        picture.Draw(covered.data(), 100, 100);
        fill.Draw(filled.data(), 100, 100);
        EXPECT_EQ(covered, filled);
    }
}

TEST(DnPicture, FillImageStopsAtItsPercentageAndBadBytesDrawNothing) {
    std::vector<uint8_t> png = Png(2, 2);
    const std::vector<uint8_t> pixels =
        DrawOne(new DnFillImage(7, {0, 0, 100, 10}, 0xFF0000FF, png.data(), (unsigned)png.size()), 30);
    EXPECT_TRUE(IsRed(pixels, 0, 5));
    const uint8_t* back = &pixels[(5 * 100 + 40) * 3];
    EXPECT_EQ(back[0], 0xFF); // the back colour, blue
    EXPECT_EQ(back[2], 0x00);

    const uint8_t garbage[] = {0x89, 'P', 'N', 'G', 1, 2, 3};
    DnPictureData picture;
    EXPECT_FALSE(DnPictureDecode(garbage, sizeof(garbage), &picture));
    const std::vector<uint8_t> untouched =
        DrawOne(new DnPicture(7, {0, 0, 100, 10}, garbage, sizeof(garbage)), 0);
    EXPECT_EQ(untouched, std::vector<uint8_t>(100 * 100 * 3, 0xFF));
}

} // namespace
