// GmCtlItemImageTest.cpp: the item image on the recording back end over a scripted item world: the look
// (stack digits, display flags, tints, key labels), the cell arithmetic, the models each layer gets, the
// steady rebuild that remakes only the icon, PvP entries without a file, tooltips, counts, and the loading
// picture that fades once the archive has the icon file.
#include "Vq/Ui/Game/Controls/GmCtlItemImage.h"

#include "Base/Os/Tests/ExeTestSupport.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/Tests/FrameRenderTest.h"
#include "Engine/Gr/GrModelLocal.h"
#include "Vq/Ui/Controls/UiTip.h"
#include "Vq/Ui/Game/Controls/GmCtlItemImageLocal.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

// One scripted icon record. With composite set, fileId is a composite id that compositeGeometry
// turns into a file id; otherwise it is the icon's file itself, and 0 means the entry has none.
struct ItemImageTestRecord {
    uint32_t fileId, flags;
    bool composite;
};
// The scripted calls read this state whenever the control asks, so a test can change it halfway
// through, as the loading test does when it adds file 700 to the archive.
struct ItemImageTestWorld {
    std::map<uint32_t, ItemImageTestRecord> items, pvpItems;
    std::map<uint32_t, uint32_t> quantities;
    std::set<uint32_t> files; // icon files in the archive
    uint32_t tint = 0;
    // Counts the icon textures handed out, which shows a test whether the icon's material was
    // built again.
    unsigned textures = 0;
};
// The scripted calls are lambdas without captures, so this file-level object is their only way to
// the world. SetUp assigns a fresh one before each test, so changes do not carry over.
ItemImageTestWorld s_itemImageWorld;

// Starts from an empty set of calls, not from the default ones, so nothing here falls back on real
// item data. A call added to the struct stays null until it is scripted here too.
GmCtlItemImageCalls ItemImageTestCalls() {
    GmCtlItemImageCalls calls = {};
    calls.iconRecord = [](uint32_t type, uint32_t itemId, uint32_t* fileId, uint32_t* flags, bool* composite) {
        // PvP entries have a table of their own, so the same id can name an ordinary item and a
        // PvP one. Types other than PvP look in the ordinary table; the next check refuses those
        // past PvP.
        const auto& table = type == GM_CTL_ITEM_TYPE_PVP_ITEM ? s_itemImageWorld.pvpItems : s_itemImageWorld.items;
        const auto it = table.find(itemId);
        // An unknown id or type returns false before the three outputs are written, so the caller
        // must not read them then.
        if (type > GM_CTL_ITEM_TYPE_PVP_ITEM || it == table.end()) return false;
        *fileId = it->second.fileId;
        *flags = it->second.flags;
        *composite = it->second.composite;
        return true;
    };
    // A fixed offset keeps composite results apart from the plain file ids: composite 77 becomes
    // file 5077.
    calls.compositeGeometry = [](uint32_t composite) { return composite + 5000; };
    // An item without a scripted quantity counts as 0, not 1.
    calls.quantity = [](uint32_t itemId) {
        const auto it = s_itemImageWorld.quantities.find(itemId);
        return it == s_itemImageWorld.quantities.end() ? 0u : it->second;
    };
    // Ignores which icon is asked for: each request adds one to the counter and gets a plain white
    // texture.
    calls.iconTexture = [](uint32_t, uint32_t, uint32_t) {
        ++s_itemImageWorld.textures;
        const uint32_t white = 0xFFFFFFFF;
        return GrTextureCreateColor(&white);
    };
    calls.tintPreference = [] { return s_itemImageWorld.tint; };
    calls.fileExists = [](uint32_t fileId) { return s_itemImageWorld.files.count(fileId) ? 1u : 0u; };
    return calls;
}

// The first two ids are keys of the ordinary table and the last three of the PvP table. SetUp
// fills in what each one stands for.
constexpr uint32_t IMG_TEST_STACK = 11, IMG_TEST_SINGLE = 12, IMG_TEST_PVP_FILE = 3, IMG_TEST_PVP_NO_FILE = 4, IMG_TEST_PVP_COMPOSITE = 5;

class GmCtlItemImageTest : public FrameRenderTest {
protected:
    // The world is filled and the calls are installed before a test creates its first image,
    // because creation may already look up the item.
    void SetUp() override {
        FrameRenderTest::SetUp();
        s_itemImageWorld = {};
        s_itemImageWorld.items[IMG_TEST_STACK] = {700, 0, false};
        s_itemImageWorld.items[IMG_TEST_SINGLE] = {701, 0, false};
        s_itemImageWorld.quantities[IMG_TEST_STACK] = 10;
        s_itemImageWorld.quantities[IMG_TEST_SINGLE] = 1;
        s_itemImageWorld.pvpItems[IMG_TEST_PVP_FILE] = {702, 0, false};
        s_itemImageWorld.pvpItems[IMG_TEST_PVP_NO_FILE] = {0, 0, false};
        s_itemImageWorld.pvpItems[IMG_TEST_PVP_COMPOSITE] = {0, 0x4, true}; // resolves to no geometry file either
        s_itemImageWorld.files = {700, 701, 702};
        const GmCtlItemImageCalls calls = ItemImageTestCalls();
        GmCtlItemImageSetCallsForTest(&calls);
    }
    // The base is torn down first, while the scripted calls are still installed, so a frame that
    // goes away then still finds them. Passing null afterwards takes the test calls out.
    void TearDown() override {
        FrameRenderTest::TearDown();
        GmCtlItemImageSetCallsForTest(nullptr);
    }

    // Creates a parentless image of 52 x 64, the size of one background cell, and returns its
    // frame id. It runs no pass, so a test calls Pass before it looks at the layers; the getter
    // messages answer without one.
    uint32_t Image(uint32_t itemId, uint32_t type, uint32_t flags = 0) {
        uint32_t frame = 0;
        const GmCtlItemImageCreate create = {flags, 0, itemId, type};
        InContext([&] {
            frame = FrameCreate(0, 0, 0, GmCtlItemImageProc, (uintptr_t)&create, nullptr);
            FrameSetRect(frame, {100, 100}, {52, 64});
        });
        return frame;
    }
    // Returns the message's own return value. A pointer passed in value has to stay valid only for
    // this call, so the tests pass addresses of locals.
    int32_t Send(uint32_t frame, unsigned msg, uintptr_t value = 0) {
        int32_t answer = 0;
        InContext([&] { answer = FrameSendMsg(frame, msg, value, nullptr); });
        return answer;
    }
    // A layer that has no model list counts as 0, the same as an empty list.
    unsigned Count(uint32_t frame, unsigned layer) {
        const TArray<HGrModel>* models = LayerModels(frame, layer);
        return models ? models->Count() : 0;
    }
    // How many models each picture layer holds: background, icon, frame, marks, digits.
    std::string Layers(uint32_t frame) {
        std::string text;
        // Writes one character per layer as long as no layer holds ten models; digits stop at
        // four. A stack of 10 with its count shown reads 11102: one background, one icon, one
        // frame, no mark, two digits.
        for (unsigned layer : {GM_CTL_ITEM_LAYER_BACKGROUND, GM_CTL_ITEM_LAYER_ICON, GM_CTL_ITEM_LAYER_FRAME,
                               GM_CTL_ITEM_LAYER_MARKS, GM_CTL_ITEM_LAYER_DIGITS})
            text += std::to_string(Count(frame, layer));
        return text;
    }
    // Gives 0 when the control has no loading picture, so the id serves as a yes or no and also
    // tells whether it is still the same child.
    uint32_t Loading(uint32_t frame) {
        uint32_t child = 0;
        InContext([&] { child = FrameGetChild(frame, GM_CTL_ITEM_IMAGE_CHILD_LOADING); });
        return child;
    }
};

// ---- The look

std::string ItemImageDigits(const GmCtlItemImageLook& look) {
    // The look holds digits as values from 0 to 9, the leading one first: a count of 250 is 2, 5,
    // 0 and reads back as "250".
    std::string text;
    for (unsigned i = 0; i < look.digitCount; ++i) text += (char)('0' + look.digits[i]);
    return text;
}

// A count shows from 2 upwards, since 0 and 1 give no digits. Above 9999 it is held at 9999 and
// not cut to its last digits, so 12000 does not read 2000.
TEST(GmCtlItemImageLook, StackCountsShowAtMostFourDigits) {
    struct Case {
        uint32_t count;
        const char* digits;
    };
    const Case cases[] = {
        {0, ""}, {1, ""}, {2, "2"}, {10, "10"}, {99, "99"}, {250, "250"}, {1000, "1000"}, {9999, "9999"},
        {12000, "9999"}, // a 16-bit server quantity past the four places
        {65535, "9999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        // The input's fields in order are display flags, has an item, item flags, tint preference,
        // key code and count. The other look tests fill the same six by position.
        const GmCtlItemImageLook look =
            GmCtlItemImageGetLook({GM_CTL_ITEM_FLAG_COUNT, true, 0, false, 0, c.count});
        EXPECT_EQ(ItemImageDigits(look), c.digits);
    }
    // Without the count flag no digit shows whatever the count.
    EXPECT_EQ(GmCtlItemImageGetLook({0, true, 0, false, 0, 10}).digitCount, 0u);
}

// For background, frame and mark, -1 means that nothing is drawn, while 0 is a real picture.
// Background and frame are chosen separately: 0x1000 | 0x4 takes background 2 from the first flag
// and frame 3 from the second. 0x8 lowers the icon's alpha to 192 even where 0x4 decides the
// frame.
TEST(GmCtlItemImageLook, DisplayFlagsChoosePicturesAndAlpha) {
    struct Case {
        uint32_t flags;
        int32_t background, frame;
        uint32_t alpha;
        int32_t mark;
    };
    const Case cases[] = {
        {0, 0, 0, 255, -1},
        {0x1, -1, 0, 255, -1},       // no background, the frame still drawn
        {0x2, -1, 0, 255, -1},
        {0x4, 3, 3, 255, -1},
        {0x8, 0, 2, 192, -1},
        {0x8 | 0x4, 3, 3, 192, -1},  // 0x4 wins the frame
        {0x800, 0, 1, 255, -1},
        {0x800 | 0x8, 0, 2, 192, -1},
        {0x1000, 2, 0, 255, -1},
        {0x1000 | 0x4, 2, 3, 255, -1}, // 0x1000 is tested first for the background
        {0x40, 0, 0, 255, 4},          // mark A
        {0x80, 0, 0, 255, 5},          // mark B
        {0xC0, 0, 0, 255, 5},          // B wins
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.flags);
        const GmCtlItemImageLook look = GmCtlItemImageGetLook({c.flags, true, 0, false, 0, 0});
        EXPECT_EQ(look.background, c.background);
        EXPECT_EQ(look.frame, c.frame);
        EXPECT_EQ(look.iconAlpha, c.alpha);
        EXPECT_EQ(look.mark, c.mark);
    }
    // An empty slot draws background and frame only.
    const GmCtlItemImageLook empty = GmCtlItemImageGetLook({0x40 | 0x20, false, 0, true, 0x31, 50});
    // With an item this input would give mark 4, key picture 0 and the digits 50. Without one they
    // are all dropped and the icon's alpha is 0, whatever the flags, key and count say.
    EXPECT_EQ(empty.background, 0);
    EXPECT_EQ(empty.iconAlpha, 0u);
    EXPECT_EQ(empty.mark, -1);
    EXPECT_EQ(empty.keyPicture, -1);
    EXPECT_EQ(empty.digitCount, 0u);
}

// White, 0xFFFFFFFF, means no tint. A colour needs the preference on, an item in the slot and
// background picture 0, so 0x4 and 0x1000, which choose other backgrounds, switch it off. Item
// flag 0x10 changes its colour when 0x10000000 is set with it.
TEST(GmCtlItemImageLook, ThePreferenceTintsPicture0BackgroundsByItemFlags) {
    struct Case {
        uint32_t flags, itemFlags;
        bool preference, hasItem;
        uint32_t tint;
    };
    const Case cases[] = {
        {0, 0x10, true, true, 0xFF00FF00},
        {0, 0x10 | 0x10000000, true, true, 0xFFED1C24},
        {0, 0x400000, true, true, 0xFFAF78FF},
        {0, 0x400000 | 0x20000, true, true, 0xFFAF78FF}, // the first rule that holds
        {0, 0x20000, true, true, 0xFFFFD232},
        {0, 0x100, true, true, 0xFFFFFFFF},
        {0, 0x10, false, true, 0xFFFFFFFF},  // preference off
        {0, 0x10, true, false, 0xFFFFFFFF},  // empty slot
        {0x4, 0x10, true, true, 0xFFFFFFFF}, // picture 3: no tint
        {0x1000, 0x10, true, true, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.flags << " " << c.itemFlags);
        EXPECT_EQ(GmCtlItemImageGetLook({c.flags, c.hasItem, c.itemFlags, c.preference, 0, 0}).tint, c.tint);
    }
}

// The rows take both ends of each range and the codes just past them. 0x31 to 0x39 give 0 to 8 and
// 0x30 gives 9; 0x60 to 0x68 repeat 0 to 8 and 0x5F gives 9. 0x20 to 0x2B follow from 10, so 0x2B
// is 10 + 11 = 21. Other codes tested give -1, no label.
TEST(GmCtlItemImageLook, KeyLabelsByGameKeyCode) {
    struct Case {
        uint32_t key;
        int32_t picture;
    };
    const Case cases[] = {
        {0x31, 0}, {0x39, 8}, {0x30, 9}, {0x5F, 9}, {0x60, 0}, {0x68, 8},
        {0x20, 10}, {0x2B, 21}, {0x2C, -1}, {0x3A, -1}, {0x1F, -1}, {0x69, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(GmCtlItemImageKeyPicture(c.key), c.picture);
        EXPECT_EQ(GmCtlItemImageGetLook({0, true, 0, false, c.key, 0}).keyPicture, c.picture);
    }
}

TEST(GmCtlItemImageLook, CellsAreInsetByHalfATexel) {
    // Picture 11 of the 128 x 64 digit sheet in 20 x 20 cells: six a row, so column 5 of row 1.
    const MathRect r = GmCtlItemImageCellRect(128, 64, 20, 20, 11);
    EXPECT_FLOAT_EQ(r.x0, 100.5f / 128);
    EXPECT_FLOAT_EQ(r.y0, 20.5f / 64);
    EXPECT_FLOAT_EQ(r.x1, 119.5f / 128);
    EXPECT_FLOAT_EQ(r.y1, 39.5f / 64);
    // Two cells of 52 fit in a width of 128, so picture 3 is column 1 of row 1 and starts at texel
    // 52, 64.
    const MathRect bg = GmCtlItemImageCellRect(128, 128, 52, 64, 3);
    EXPECT_FLOAT_EQ(bg.x0, 52.5f / 128);
    EXPECT_FLOAT_EQ(bg.y0, 64.5f / 128);
}

// ---- The control

TEST_F(GmCtlItemImageTest, LayersHoldThePicturesOfTheItemAndItsCount) {
    struct Case {
        uint32_t item, flags;
        const char* layers; // background, icon, frame, marks, digits
    };
    // The last row sets both mark flags and still expects one model in the marks layer, as mark B
    // replaces mark A and is not added to it.
    const Case cases[] = {
        {0, 0x20 | 0x40, "10100"},               // empty: background and frame only
        {IMG_TEST_STACK, 0, "11100"},
        {IMG_TEST_STACK, 0x20, "11102"},             // "1", "0"
        {IMG_TEST_SINGLE, 0x20, "11100"},            // a single item has no digit
        {IMG_TEST_STACK, 0x1 | 0x40 | 0x80, "01110"}, // one mark, no background
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.item << " " << std::hex << c.flags);
        const uint32_t frame = Image(c.item, GM_CTL_ITEM_TYPE_ITEM, c.flags);
        Pass();
        EXPECT_EQ(Layers(frame), c.layers);
        InContext([&] { FrameDestroy(frame); });
    }
    // A key label joins the marks layer; its picture is moved by the texture transform, not a new model.
    const uint32_t frame = Image(IMG_TEST_STACK, GM_CTL_ITEM_TYPE_ITEM, 0x20);
    // Code 0x31 is key picture 0. The image has no mark flag, so the one model now in the marks
    // layer can only be the label, and the two digits stay as they were.
    Send(frame, GM_CTL_ITEM_IMAGE_MSG_SET_KEY, 0x31);
    Pass();
    EXPECT_EQ(Layers(frame), "11112");
    EXPECT_EQ(Info(LayerModel(frame, GM_CTL_ITEM_LAYER_ICON)).category, 6u);
    // The unit space is 10/9 of the control's height.
    EXPECT_FLOAT_EQ(Info(LayerModel(frame, GM_CTL_ITEM_LAYER_ICON)).world.m[1][1], 1.1111112f * 64);
}

TEST_F(GmCtlItemImageTest, QuadsShowCellZeroFlippedAndMarkAItsOwnPicture) {
    const uint32_t frame = Image(IMG_TEST_STACK, GM_CTL_ITEM_TYPE_ITEM, GM_CTL_ITEM_FLAG_COUNT | GM_CTL_ITEM_FLAG_MARK_A);
    Pass();
    // Each vertex is read as five floats, a position of three and then u and v. A failed ASSERT
    // leaves only this lambda, so u and v would keep their last values and the checks after it
    // would still run.
    auto corner = [&](unsigned layer, unsigned vertex, float* u, float* v) {
        float f[4][5] = {};
        ASSERT_EQ(GrNullModelGetVertices(LayerModel(frame, layer), 0, &f[0][0], 4), 4u);
        *u = f[vertex][3];
        *v = f[vertex][4];
    };
    float u = 0, v = 0;
    // Vertex (x0, y0) takes the bottom-left texel corner (tu0, tv1): the picture is flipped.
    corner(GM_CTL_ITEM_LAYER_DIGITS, 0, &u, &v);
    // Cell 0 spans texels 0.5 to 19.5, and v starts at its lower edge, 19.5. The quad is the same
    // for every digit, because the texture transform moves it to the right cell.
    EXPECT_FLOAT_EQ(u, 0.5f / 128);
    EXPECT_FLOAT_EQ(v, 19.5f / 64);
    // Mark A's layer has no texture transform: its quad itself shows picture 11 of the digit sheet.
    corner(GM_CTL_ITEM_LAYER_MARKS, 0, &u, &v);
    EXPECT_FLOAT_EQ(u, 100.5f / 128);
    EXPECT_FLOAT_EQ(v, 39.5f / 64);
    // Vertex 3 lies diagonally across from vertex 0, so the two together fix the whole rectangle
    // and its flip.
    corner(GM_CTL_ITEM_LAYER_MARKS, 3, &u, &v);
    EXPECT_FLOAT_EQ(u, 119.5f / 128);
    EXPECT_FLOAT_EQ(v, 20.5f / 64);
}

TEST_F(GmCtlItemImageTest, ARebuildRemakesOnlyTheIcon) {
    const uint32_t frame = Image(IMG_TEST_STACK, GM_CTL_ITEM_TYPE_ITEM, 0x20);
    Pass();
    // The layers hold handles of their own: the objects behind them tell what was kept.
    const CIGrModel* background = IGrModelFromHandle(LayerModel(frame, GM_CTL_ITEM_LAYER_BACKGROUND));
    // Flag 0x20 stays set through the change below, so the digits do not differ and their model
    // has to survive.
    const CIGrModel* digit = IGrModelFromHandle(LayerModel(frame, GM_CTL_ITEM_LAYER_DIGITS));
    // The first pass has already made an icon texture, so the test compares with this value and
    // not with 0.
    const unsigned textures = s_itemImageWorld.textures;
    // Adding 0x8 takes the icon's alpha from 255 to 192 and the frame from picture 0 to 2, while
    // the background stays picture 0. That gives the icon a reason to be remade and the background
    // none.
    Send(frame, GM_CTL_ITEM_IMAGE_MSG_SET_FLAGS, 0x20 | 0x8);
    Pass();
    EXPECT_EQ(IGrModelFromHandle(LayerModel(frame, GM_CTL_ITEM_LAYER_BACKGROUND)), background);
    EXPECT_EQ(IGrModelFromHandle(LayerModel(frame, GM_CTL_ITEM_LAYER_DIGITS)), digit);
    EXPECT_EQ(s_itemImageWorld.textures, textures + 1) << "the icon's material is built again";
}

TEST_F(GmCtlItemImageTest, CountsComeFromTheOverrideOrTheItem) {
    const uint32_t frame = Image(IMG_TEST_STACK, GM_CTL_ITEM_TYPE_ITEM, 0x20);
    EXPECT_EQ(Send(frame, GM_CTL_ITEM_IMAGE_MSG_GET_ITEM), (int32_t)IMG_TEST_STACK);
    EXPECT_EQ(Send(frame, GM_CTL_ITEM_IMAGE_MSG_GET_COUNT), 10);
    // The override changes only what the control reports and draws; the item's own quantity stays
    // 10, and the default value sent later brings it back.
    Send(frame, GM_CTL_ITEM_IMAGE_MSG_SET_COUNT, 250);
    EXPECT_EQ(Send(frame, GM_CTL_ITEM_IMAGE_MSG_GET_COUNT), 250);
    Pass();
    EXPECT_EQ(Count(frame, GM_CTL_ITEM_LAYER_DIGITS), 3u);
    Send(frame, GM_CTL_ITEM_IMAGE_MSG_SET_COUNT, GM_CTL_ITEM_STACK_DEFAULT);
    EXPECT_EQ(Send(frame, GM_CTL_ITEM_IMAGE_MSG_GET_COUNT), 10);
    // Item id 0 empties the slot, and the count is then 0 whether or not an override was set
    // before.
    const GmCtlItemImageItem none = {0, 0, 0};
    Send(frame, GM_CTL_ITEM_IMAGE_MSG_SET_ITEM, (uintptr_t)&none);
    EXPECT_EQ(Send(frame, GM_CTL_ITEM_IMAGE_MSG_GET_COUNT), 0);
    // The measured size is the one message 91 set.
    const MathVec2 size = {52, 64};
    Send(frame, GM_CTL_ITEM_IMAGE_MSG_SET_SIZE, (uintptr_t)&size);
    MathVec2 measured = {};
    InContext([&] { FrameMeasure(&measured, frame, {0, 0}); });
    EXPECT_FLOAT_EQ(measured.x, 52);
    EXPECT_FLOAT_EQ(measured.y, 64);
}

TEST_F(GmCtlItemImageTest, PvpEntriesWithoutAFileAreEmptySlotsWithoutTooltip) {
    for (uint32_t entry : {IMG_TEST_PVP_NO_FILE, IMG_TEST_PVP_COMPOSITE}) {
        SCOPED_TRACE(entry);
        // Begins with an entry that has a file, so a tooltip exists and its loss can only come
        // from the change of item.
        const uint32_t frame = Image(IMG_TEST_PVP_FILE, GM_CTL_ITEM_TYPE_PVP_ITEM);
        InContext([&] { EXPECT_TRUE(FrameHasTooltip(frame)); });
        const GmCtlItemImageItem item = {0, entry, GM_CTL_ITEM_TYPE_PVP_ITEM};
        Send(frame, GM_CTL_ITEM_IMAGE_MSG_SET_ITEM, (uintptr_t)&item);
        // The control answers 0 and not the id it was sent: an entry without a file is treated as
        // no item at all.
        EXPECT_EQ(Send(frame, GM_CTL_ITEM_IMAGE_MSG_GET_ITEM), 0);
        InContext([&] { EXPECT_FALSE(FrameHasTooltip(frame)); });
        Pass();
        EXPECT_EQ(Layers(frame), "10100");
        InContext([&] { FrameDestroy(frame); });
    }
}

TEST_F(GmCtlItemImageTest, FlagsThatKeepTheTooltipLeaveTheOwnersOne) {
    for (uint32_t flags : {0x400u, 0x8u}) {
        SCOPED_TRACE(flags);
        // The slot starts without an item, so the tooltip set below is the owner's and not one the
        // control made.
        const uint32_t frame = Image(0, GM_CTL_ITEM_TYPES, flags);
        const wchar own[] = u"own";
        // The size is in bytes and includes the closing zero: four 16-bit characters, 8 bytes.
        InContext([&] { FrameSetTooltip(frame, 0, UiTipTextProc, (uintptr_t)own, sizeof(own)); });
        const GmCtlItemImageItem none = {0, 0, 0};
        Send(frame, GM_CTL_ITEM_IMAGE_MSG_SET_ITEM, (uintptr_t)&none);
        InContext([&] { EXPECT_TRUE(FrameHasTooltip(frame)); });
        InContext([&] { FrameDestroy(frame); });
    }
    // Without them an empty slot loses its tooltip.
    const uint32_t frame = Image(IMG_TEST_STACK, GM_CTL_ITEM_TYPE_ITEM);
    InContext([&] { EXPECT_TRUE(FrameHasTooltip(frame)); });
    const GmCtlItemImageItem none = {0, 0, 0};
    Send(frame, GM_CTL_ITEM_IMAGE_MSG_SET_ITEM, (uintptr_t)&none);
    InContext([&] { EXPECT_FALSE(FrameHasTooltip(frame)); });
}

TEST_F(GmCtlItemImageTest, TheLoadingPictureFadesOnceTheArchiveHasTheIcon) {
    // Removes the stack item's icon file before the image exists, so its first pass finds the icon
    // missing.
    s_itemImageWorld.files.erase(700);
    const uint32_t frame = Image(IMG_TEST_STACK, GM_CTL_ITEM_TYPE_ITEM);
    Pass();
    const uint32_t loading = Loading(frame);
    ASSERT_TRUE(loading);
    Pass(300);
    Pass(300);
    // Comparing ids, not just testing for a child, shows that the same loading picture lasted
    // through both passes and was not made anew.
    EXPECT_EQ(Loading(frame), loading) << "still polling";
    s_itemImageWorld.files.insert(700);
    Pass(150); // the next poll starts the fade and tells the control
    // Eight passes of 200 ms are 1.6 s, over twice the fade, because the smoothed time can lag
    // behind the time passed in.
    for (int i = 0; i < 8; ++i) Pass(200); // 0.75 s of smoothed frame time, and the pass that ends it
    EXPECT_EQ(Loading(frame), 0u) << "faded out and gone";
    Pass();
    EXPECT_EQ(Loading(frame), 0u) << "the file is there: no new one";
    // A new item drops a loading picture at once.
    s_itemImageWorld.files.erase(701);
    const GmCtlItemImageItem single = {0, IMG_TEST_SINGLE, GM_CTL_ITEM_TYPE_ITEM};
    Send(frame, GM_CTL_ITEM_IMAGE_MSG_SET_ITEM, (uintptr_t)&single);
    Pass();
    ASSERT_TRUE(Loading(frame));
    const GmCtlItemImageItem stack = {0, IMG_TEST_STACK, GM_CTL_ITEM_TYPE_ITEM};
    Send(frame, GM_CTL_ITEM_IMAGE_MSG_SET_ITEM, (uintptr_t)&stack);
    // No pass runs between the message and this check, so the message itself must remove the
    // picture. File 700 is in the archive again, so the stack item needs none of its own.
    EXPECT_EQ(Loading(frame), 0u);
}

TEST_F(GmCtlItemImageTest, IconReadinessResolvesCompositesAndUnknownItems) {
    // File 77 is not in the archive, so the answer 1 below can come only from the composite's
    // file, 5077.
    s_itemImageWorld.items[20] = {77, 0x4, true};
    s_itemImageWorld.files.insert(5077);
    InContext([&] {
        EXPECT_EQ(GmCtlItemImageIsIconReady(20, GM_CTL_ITEM_TYPE_ITEM), 1u) << "composite 77 gives file 5077";
        EXPECT_EQ(GmCtlItemImageIsIconReady(IMG_TEST_STACK, GM_CTL_ITEM_TYPE_ITEM), 1u);
        EXPECT_EQ(GmCtlItemImageIsIconReady(99, GM_CTL_ITEM_TYPE_ITEM), 0u) << "not known yet";
        EXPECT_EQ(GmCtlItemImageIsIconReady(IMG_TEST_PVP_NO_FILE, GM_CTL_ITEM_TYPE_PVP_ITEM), 0u);
    });
}

} // namespace
