// GmCtlColorPickTest.cpp: the colour swatch picker over flat swatch art: each swatch's image is the swatch
// base adjusted by its colour (item dyes and guild colours), the grid, the first-swatch mark, picks by
// message and by click, an index past the colours refused, and a swatch's scale on the spring as the mouse
// comes and goes (fake clock).
#include "Vq/Ui/Game/Controls/GmCtlColorPick.h"

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Services/Riff.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Frame/Tests/FrameInputTest.h"
#include "Engine/Gr/GrTexture.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Const/ConstImage.h"
#include "Vq/Const/ConstItem.h"
#include "Vq/Const/ConstLoad.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

unsigned s_pickErrors;
unsigned GmCtlColorPickTestLog(unsigned severity, const wchar* text) {
    if (severity == LOG_ERROR && text[0] == 'G' && text[2] == 'C' && text[5] == 'C') ++s_pickErrors;
    return 0;
}

// Loads the placeholder tables with every dye row of every material set apart by colour, so that the dyes'
// adjustments differ (the placeholder's rows are all zero).
void PickTestLoadDyes() {
    TArray<uint8_t> placeholder, image;
    ConstImageWritePlaceholder(&placeholder);
    const ConstTableList items = ConstItemTables();
    const ConstTable* dyes = nullptr;
    for (unsigned i = 0; i < items.count; ++i)
        if (!strcmp(items.tables[i].name, "dyes")) dyes = &items.tables[i];
    ASSERT_NE(dyes, nullptr);
    HRiff riff = RiffOpen(RIFF_CREATE_WRITE, placeholder.Count(), placeholder.Ptr());
    unsigned bytes = 0;
    const uint8_t* data = (const uint8_t*)RiffChunkLock(riff, dyes->chunkId, &bytes);
    std::vector<uint8_t> rows(data, data + bytes);
    RiffChunkUnlock(riff, dyes->chunkId);
    for (unsigned row = 0; row < dyes->count; ++row) {
        const uint8_t colour = (uint8_t)(row % ITEM_COLORS);
        const uint8_t record[5] = {(uint8_t)(40 + 9 * colour), 128, (uint8_t)(18 * colour), 160, 128};
        ASSERT_LE(4 + (row + 1) * dyes->recordBytes, rows.size());
        memcpy(rows.data() + 4 + row * dyes->recordBytes, record, sizeof record);
    }
    TArray<uint8_t>* chunk = RiffChunkWriteLock(riff, dyes->chunkId);
    chunk->Add(rows.data(), (unsigned)rows.size());
    RiffChunkWriteUnlock(riff, dyes->chunkId);
    RiffWrite(riff, &image);
    HandleClose(riff);
    ASSERT_TRUE(ConstLoadTables(image.Count(), image.Ptr()));
}

// The swatch art: four 32 x 32 cells of one colour, so that the base and its tinted copies are flat.
constexpr uint32_t PICK_TEST_ART_COLOUR = 0xFF9C6A3C;

class GmCtlColorPickTest : public FrameInputTest {
protected:
    void SetUp() override {
        FrameInputTest::SetUp();
        m_files.Put(CGrTestFiles::IdPath(GM_CTL_COLOR_PICK_ART), CGrTestFiles::Image(128, 32, PICK_TEST_ART_COLOUR));
        s_pickErrors = 0;
        LogAddHandler(GmCtlColorPickTestLog);
        m_parent = Box(0, 100, 100, 400, 200);
        On(m_parent, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
            const FrameNotifyRecord* record = (const FrameNotifyRecord*)msg;
            if (record->notifyId == GM_CTL_COLOR_PICK_NOTIFY_PICKED) m_picks.push_back((int)record->wparam);
            return FrameCallBaseProc(hdr, msg, result);
        });
    }
    void TearDown() override {
        LogRemoveHandler(GmCtlColorPickTestLog);
        FrameInputTest::TearDown();
        if (!m_dyesLoaded) return;
        TArray<uint8_t> placeholder;
        ConstImageWritePlaceholder(&placeholder);
        EXPECT_TRUE(ConstLoadTables(placeholder.Count(), placeholder.Ptr()));
    }
    // Dye rows that differ by colour, for the tests that compare swatch images (the others keep the
    // placeholder's rows).
    void LoadDyes() {
        m_dyesLoaded = true;
        PickTestLoadDyes();
    }
    // A picker filling a cell of width x height at (0, 0) of the parent.
    uint32_t Make(const std::vector<uint32_t>& colours, uint32_t guild, uint32_t mark, uint32_t rows,
                  int32_t selected, float width = 200, float height = 100) {
        const GmCtlColorPickCreate create = {colours.data(), guild, mark, (uint32_t)colours.size(), rows, selected};
        uint32_t picker = 0;
        InContext([&] {
            picker = FrameCreate(m_parent, 0, 1, GmCtlColorPickProc, (uintptr_t)&create, nullptr);
            FrameSetRect(picker, {0, 0}, {width, height});
        });
        Pass();
        Pass();
        return picker;
    }
    uint32_t Swatch(uint32_t picker, uint32_t index) {
        uint32_t swatch = 0;
        InContext([&] { swatch = FrameGetChild(picker, index); });
        return swatch;
    }
    int32_t Selected(uint32_t picker) {
        int32_t selected = -2;
        InContext([&] { FrameSendMsg(picker, GM_CTL_COLOR_PICK_MSG_GET_SELECTED, 0, &selected); });
        return selected;
    }
    std::vector<unsigned> Checked(uint32_t picker, unsigned count) {
        std::vector<unsigned> checked;
        InContext([&] {
            for (unsigned i = 0; i < count; ++i) checked.push_back(CtlBtnIsChecked(FrameGetChild(picker, i)));
        });
        return checked;
    }
    MathRect Rect(uint32_t frameId) {
        MathVec2 position = {0, 0}, size = {0, 0};
        InContext([&] { FrameGetGeometry(frameId, &position, &size, nullptr, nullptr); });
        return {position.x, position.y, position.x + size.x, position.y + size.y};
    }
    float Scale(uint32_t swatch) {
        float scale = 0;
        InContext([&] { scale = GmCtlColorPickGetSwatchScale(swatch); });
        return scale;
    }
    // Texel (x, y) of image index of a list, its pending changes done.
    static uint32_t ImageTexel(HFrameImageList list, unsigned index, unsigned x, unsigned y) {
        MathVec2 dims, position;
        HGrTexture texture = FrameImageListNewImage(list, index, &dims, &position);
        GrTextureComplete(texture);
        const uint32_t texel = GrNullTextureTexel(texture, x, y);
        HandleClose(texture);
        return texel;
    }
    // The swatch base adjusted by five values, as the picker should have made it.
    static uint32_t AdjustedBaseTexel(const float a[5]) {
        MathVec2 dims, position;
        HGrTexture base = FrameImageListNewImage(GmCtlColorPickGetSharedList(), GM_CTL_COLOR_PICK_BASE_IMAGE,
                                                 &dims, &position);
        HGrTexture copy = GrTextureClone(base);
        GrTextureAdjustColor(copy, a[0], a[1], a[2], a[3], a[4]);
        GrTextureComplete(copy);
        const uint32_t texel = GrNullTextureTexel(copy, 5, 7);
        HandleClose(copy);
        HandleClose(base);
        return texel;
    }
    unsigned LayerModels(uint32_t frameId, unsigned layer) {
        unsigned models = 0;
        InContext([&] {
            const CFrameContent& content = FrameFromId(frameId)->content;
            models = layer < content.m_layers.Count() ? content.m_layers[layer].Count() : 0;
        });
        return models;
    }

    uint32_t m_parent = 0;
    std::vector<int> m_picks;
    bool m_dyesLoaded = false;
};

} // namespace

TEST_F(GmCtlColorPickTest, EachSwatchIsTheSwatchBaseAdjustedByItsDecodedColour) {
    struct DecodeCase {
        const char* what;
        uint32_t guild;
        std::vector<uint32_t> colours;
    };
    const DecodeCase cases[] = {
        {"item dyes, single and mixed", 0, {0x2, 0x5, 0x3, 0x62}},
        {"guild colours", 1, {0x12, 0x3F, 0xA0}},
    };
    ASSERT_NO_FATAL_FAILURE(LoadDyes());
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t picker = Make(c.colours, c.guild, 0, 1, -1);
        InContext([&] {
            HFrameImageList own = GmCtlColorPickGetImageList(picker);
            ASSERT_NE(own, nullptr);
            std::vector<uint32_t> texels;
            for (unsigned i = 0; i < c.colours.size(); ++i) {
                float a[5];
                if (c.guild) {
                    ConstColorTint tint;
                    ConstColorGuildGetTint((unsigned)c.colours[i], &tint);
                    const float values[5] = {tint.brightness, tint.contrast, tint.hue, tint.saturation,
                                             tint.lightness};
                    std::copy(values, values + 5, a);
                } else {
                    ConstItemColorDecode(c.colours[i], ITEM_COLOR_FLAG_MIXED, 0, a);
                }
                const uint32_t texel = ImageTexel(own, i, 5, 7);
                EXPECT_EQ(texel, AdjustedBaseTexel(a)) << "swatch " << i;
                EXPECT_NE(texel, 0u) << "swatch " << i;
                texels.push_back(texel);
            }
            // The dyes differ, and so do their swatches (the placeholder's guild colours are alike).
            if (!c.guild)
                for (unsigned i = 1; i < texels.size(); ++i) EXPECT_NE(texels[i], texels[0]) << "swatch " << i;
            FrameDestroy(picker);
        });
    }
    EXPECT_EQ(s_pickErrors, 0u);
}

TEST_F(GmCtlColorPickTest, AGuildColourWiderThanAByteShowsTheSwatchUntinted) {
    const uint32_t picker = Make({0x1FF, 0x12}, 1, 0, 1, -1);
    EXPECT_EQ(s_pickErrors, 1u);
    InContext([&] {
        const float plain[5] = {0, 1, 0, 1, 1};
        EXPECT_EQ(ImageTexel(GmCtlColorPickGetImageList(picker), 0, 5, 7), AdjustedBaseTexel(plain));
    });
}

TEST_F(GmCtlColorPickTest, ANewSetOfColoursRebuildsTheSwatchesAndTheirSelection) {
    ASSERT_NO_FATAL_FAILURE(LoadDyes());
    const std::vector<uint32_t> first = {0x2, 0x5, 0x3}, second = {0x7, 0x9, 0x4};
    const uint32_t picker = Make(first, 0, 0, 1, 0);
    EXPECT_EQ(Checked(picker, 3), (std::vector<unsigned>{1, 0, 0}));
    const GmCtlColorPickBuild build = {second.data(), 2};
    InContext([&] { FrameSendMsg(picker, GM_CTL_COLOR_PICK_MSG_BUILD, (uintptr_t)&build, nullptr); });
    EXPECT_EQ(Selected(picker), 2);
    EXPECT_EQ(Checked(picker, 3), (std::vector<unsigned>{0, 0, 1}));
    InContext([&] {
        float a[5];
        ConstItemColorDecode(second[1], ITEM_COLOR_FLAG_MIXED, 0, a);
        EXPECT_EQ(ImageTexel(GmCtlColorPickGetImageList(picker), 1, 5, 7), AdjustedBaseTexel(a));
    });
}

TEST_F(GmCtlColorPickTest, SwatchesFillTheGridRowByRowFromTheTop) {
    struct GridCase {
        unsigned count, rows;
        float width, height, cell;
    };
    const GridCase cases[] = {
        {8, 2, 200, 100, 50},  // four columns: the width and the height give 50
        {8, 2, 120, 100, 30},  // the width is the smaller share
        {5, 2, 300, 60, 30},   // three columns, the last row short
        {3, 1, 300, 40, 40},   // one row: the height is the smaller share
    };
    for (const GridCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " in " << c.rows << " rows of " << c.width << " x " << c.height);
        const std::vector<uint32_t> colours(c.count, 0x2);
        const uint32_t picker = Make(colours, 0, 0, c.rows, -1, c.width, c.height);
        const unsigned columns = (c.count + c.rows - 1) / c.rows;
        for (unsigned i = 0; i < c.count; ++i) {
            const MathRect r = Rect(Swatch(picker, i));
            const float x = c.cell * (float)(i % columns), y = c.height - c.cell * (float)(i / columns + 1);
            EXPECT_FLOAT_EQ(r.x0, x) << "swatch " << i;
            EXPECT_FLOAT_EQ(r.y0, y) << "swatch " << i;
            EXPECT_FLOAT_EQ(r.x1 - r.x0, c.cell) << "swatch " << i;
            EXPECT_FLOAT_EQ(r.y1 - r.y0, c.cell) << "swatch " << i;
        }
        InContext([&] { FrameDestroy(picker); });
    }
}

TEST_F(GmCtlColorPickTest, TheFirstSwatchMarkDrawsSwatchZeroBare) {
    for (uint32_t mark : {0u, 1u}) {
        SCOPED_TRACE(mark ? "marked" : "plain");
        const uint32_t picker = Make({0x2, 0x5, 0x3}, 0, mark, 1, -1);
        Pass();
        // Layer 3 holds the frame image, layer 4 the colour.
        EXPECT_EQ(LayerModels(Swatch(picker, 0), 3), 1u);
        EXPECT_EQ(LayerModels(Swatch(picker, 0), 4), mark ? 0u : 1u);
        EXPECT_EQ(LayerModels(Swatch(picker, 1), 4), 1u);
        InContext([&] { FrameDestroy(picker); });
    }
}

TEST_F(GmCtlColorPickTest, PicksByMessageAndByClickAndAnIndexPastTheColoursIsRefused) {
    const uint32_t picker = Make({0x2, 0x5, 0x3, 0x7}, 0, 0, 2, -1);
    EXPECT_EQ(Selected(picker), -1);
    EXPECT_EQ(Checked(picker, 4), (std::vector<unsigned>{0, 0, 0, 0}));
    int32_t answer = 0;
    InContext([&] { answer = FrameSendMsg(picker, GM_CTL_COLOR_PICK_MSG_SELECT, 1, nullptr); });
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(Selected(picker), 1);
    EXPECT_EQ(Checked(picker, 4), (std::vector<unsigned>{0, 1, 0, 0}));
    EXPECT_TRUE(m_picks.empty()); // a selection by message is no pick
    for (uintptr_t index : {(uintptr_t)4, (uintptr_t)5, (uintptr_t)0xFFFFFFFF}) {
        InContext([&] { answer = FrameSendMsg(picker, GM_CTL_COLOR_PICK_MSG_SELECT, index, nullptr); });
        EXPECT_NE(answer, 0) << index;
    }
    EXPECT_EQ(s_pickErrors, 3u);
    EXPECT_EQ(Selected(picker), 1);
    EXPECT_EQ(Checked(picker, 4), (std::vector<unsigned>{0, 1, 0, 0}));
    // Two rows of two: swatch 2 starts the bottom row; the picker sits at (100, 100) of the root.
    const MathRect r = Rect(Swatch(picker, 2));
    const float x = 100 + 0.5f * (r.x0 + r.x1), y = 100 + 0.5f * (r.y0 + r.y1);
    Move(x, y);
    Pass();
    Down(0, x, y, 1);
    Pass();
    Up(0, x, y, 0);
    Pass();
    EXPECT_EQ(m_picks, (std::vector<int>{2}));
    EXPECT_EQ(Selected(picker), 2);
    EXPECT_EQ(Checked(picker, 4), (std::vector<unsigned>{0, 0, 1, 0}));
}

TEST_F(GmCtlColorPickTest, ASwatchUnderTheMouseGrowsOnTheSpringAndShrinksBack) {
    const uint32_t picker = Make({0x2, 0x5}, 0, 0, 1, -1);
    const uint32_t swatch = Swatch(picker, 1), other = Swatch(picker, 0);
    EXPECT_FLOAT_EQ(Scale(swatch), 0.85f);
    const MathRect r = Rect(swatch);
    const float x = 100 + 0.5f * (r.x0 + r.x1), y = 100 + 0.5f * (r.y0 + r.y1);
    Move(x, y);
    // Half a second of 16 ms steps: it grows without overshooting, close to 1 by the end.
    float last = Scale(swatch);
    bool grew = false;
    for (unsigned step = 0; step < 32; ++step) {
        Pass();
        const float now = Scale(swatch);
        EXPECT_GE(now, last) << "step " << step;
        EXPECT_LE(now, 1.0f) << "step " << step;
        grew = grew || (now > 0.85f && now < 1.0f);
        last = now;
    }
    EXPECT_TRUE(grew); // smoothly, not in one jump
    EXPECT_NEAR(last, 1.0f, 1e-3f);
    EXPECT_FLOAT_EQ(Scale(other), 0.85f);
    Move(900, 700); // away
    for (unsigned step = 0; step < 32; ++step) {
        Pass();
        const float now = Scale(swatch);
        EXPECT_LE(now, step ? last : 1.0f) << "step " << step; // the first step may still carry it up
        EXPECT_GE(now, 0.85f) << "step " << step;
        last = now;
    }
    EXPECT_NEAR(last, 0.85f, 1e-3f);
}
