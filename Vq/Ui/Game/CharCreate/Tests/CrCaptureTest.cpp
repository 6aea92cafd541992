// CrCaptureTest.cpp: the creation screen drawn by the GL ES 3 back end headless over flat art, its panes at
// fixed places (the forms that place them are not in the test archive), on steps 0, 3 and 5; each picture is
// checked against the art expected at the places the screen's own layout computed: the step bar's band and
// images by step, the chapter cards in chapter order on the carousel over its whole pane; the four pickers on
// their framed boxes with the open picker's highlight over the cell of the current value only; the mode boxes'
// check images and icons.
#include "Vq/Ui/Game/CharCreate/CharCreate.h"
#include "Vq/Ui/Game/CharCreate/CrContext.h"
#include "Vq/Ui/Game/CharCreate/CrDoll.h"
#include "Vq/Ui/Game/CharCreate/CrItemColor.h"
#include "Vq/Ui/Game/CharCreate/CrPanes.h"
#include "Vq/Ui/Game/Controls/Tests/GmCtlItemImageQuiet.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Random.h"
#include "Vq/Char/CharData.h"
#include "Engine/Frame/FrameLocal.h"
#include "Vq/Ui/Char/UiChCreate.h"
#include "Vq/Ui/Game/Tests/GmFlowGl.h"
#include "Vq/Ui/Tests/UiCaptureSupport.h"
#include "Vq/Ui/UiArt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

constexpr uint32_t CR_CAPTURE_CHAPTER_CARDS[3] = {164429, 164431, 205456};
constexpr uint32_t CR_CAPTURE_STEP_IMAGES = 144533, CR_CAPTURE_STEP_BAND = 164424;
constexpr uint32_t CR_CAPTURE_MODE_ICONS = 386816;
constexpr uint32_t CR_CAPTURE_CHECK_IMAGES = 134699;
constexpr unsigned CR_CAPTURE_TOLERANCE = 12;

// The art the screen names beyond the chrome's, with the cells it draws.
const PackFlatArtDesc CR_CAPTURE_ART[] = {
    {164429, 64, 128, 0, 0},     {164431, 64, 128, 0, 0},      {205456, 64, 128, 0, 0}, // chapter cards
    {164455, 64, 128, 0, 0},     {164397, 64, 64, 0, 0},       {164307, 64, 16, 0, 0}, // a profession, border, caption
    {144533, 64, 64, 32, 32},    {164424, 64, 32, 0, 0},                               // step images, band
    {UI_ART_BOX, 128, 128, 0, 0}, {UI_ART_HIGHLIGHT_SELECTED, 16, 16, 0, 0},           // pickers
    {164461, 32, 128, 0, 0},     {164463, 32, 32, 0, 0},                               // height strip, marker
    {386816, 256, 64, 64, 64},                                                         // mode icons
    {CR_ITEM_COLOR_UNDERLINE_ART, 128, 8, 0, 0},                                       // labels' underline
    {CR_DOWNLOAD_ART, 128, 64, 32, 32},                                                // download icons
};

// Small tables: four faces and styles, six hair and five skin colours; every profession of chapter 1.
CrCalls CrCaptureCalls() {
    CrCalls calls = {};
    calls.appearanceCount = [](unsigned property, unsigned, unsigned, unsigned) -> unsigned {
        return property == CR_PROPERTY_HAIR_COLOR ? 6 : property == CR_PROPERTY_SKIN_COLOR ? 5 : 4;
    };
    calls.hairStyleValue = [](unsigned i, unsigned, unsigned, unsigned) { return i; };
    calls.hairColorValue = [](unsigned i, unsigned, unsigned) { return i; };
    calls.skinColorValue = [](unsigned i, unsigned, unsigned) { return i; };
    calls.colorListCount = [](unsigned property, unsigned, unsigned, unsigned) -> unsigned {
        return property == CR_PROPERTY_HAIR_COLOR ? 6 : 5;
    };
    calls.colorFlags = [](unsigned, unsigned) -> uint32_t { return 1; };
    calls.professionChapter = [](unsigned p) -> unsigned { return p >= 9 ? 3 : p >= 7 ? 2 : 0; };
    calls.sendPreview = [](uint32_t, uint32_t) {};
    calls.sendEquipColor = [](uint32_t, uint32_t) {};
    calls.itemEquipSlot = [](uint32_t) -> uint32_t { return CR_NO_EQUIP_SLOT; };
    calls.equippedItem = [](uint32_t) -> uint32_t { return 0; };
    calls.forgetItemIcon = [](uint32_t) {};
    calls.setPrefFlag = [](uint32_t, uint32_t) {};
    calls.setFeminine = [](unsigned) {};
    calls.setMusic = [](int32_t, int32_t) {};
    calls.featureEnabled = [](unsigned) -> uint32_t { return 1; };
    return calls;
}

// Step 4's preview item: the torso's, whose one model file is not stored yet.
constexpr uint32_t CR_CAPTURE_TORSO_ITEM = 502, CR_CAPTURE_TORSO_FILE = 9001;

// The model frame the screen talks to: the character stands in the middle of the screen.
int32_t CrCaptureModelProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == CR_MODEL_MSG_SPAN && result) {
        const float span[2] = {-0.5f, 0.5f};
        std::copy(span, span + 2, (float*)result);
        return 0;
    }
    if (hdr->msgId == UI_CH_CREATE_MSG_GET_SLOT && result) {
        *(int32_t*)result = 2;
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

class CrCapture : public UiCaptureFixture {
protected:
    void SetUp() override {
        UiCaptureFixture::SetUp();
        if (HasFatalFailure()) return;
        std::string error;
        for (const PackFlatArtDesc& art : CR_CAPTURE_ART)
            ASSERT_TRUE(PackWriteFlatArt(m_archive.Archive(), art, &error)) << error;
        m_calls = CrCaptureCalls();
        CrSetCallsForTest(&m_calls);
        m_screenCalls.iconInit = [] {};
        m_screenCalls.iconShutdown = [] {};
        m_screenCalls.flushCache = [] {};
        m_screenCalls.playSound = [](uint32_t) {};
        m_screenCalls.selectCharacter = [](const wchar*) {};
        m_screenCalls.isSteamDeck = [] { return false; };
        m_screenCalls.playerAgent = []() -> uint32_t { return 0; };
        CharCreateSetCallsForTest(&m_screenCalls);
        RandomSeed(3, 4);
        m_model = FrameCreate(0, 0, 0, CrCaptureModelProc, 0, nullptr);
        const CrCreateParam param = {0, m_model};
        m_screen = FrameCreate(0, 0, 3, CharCreateProc, (uintptr_t)&param, nullptr);
        FrameSetRect(m_screen, {0, 0}, {WIDTH, HEIGHT});
        ASSERT_NE(Context(), nullptr);
    }
    void TearDown() override {
        if (m_screen) FrameDestroy(m_screen);
        if (m_model) FrameDestroy(m_model);
        UiCaptureFixture::TearDown();
        CharCreateSetCallsForTest(nullptr);
        CrSetCallsForTest(nullptr);
        CrDollSetCallsForTest(nullptr);
        GmCtlItemImageSetCallsForTest(nullptr);
    }
    CrContext* Context() const { return (CrContext*)UiChCreateGetContext(); }
    uint32_t Pane(uint32_t code) const { return FrameGetChild(m_screen, code); }
    // The step's panes placed as its form would place them: the step bar along the bottom with the buttons
    // at its ends, the title above the middle, the step's own panes over the rest.
    void Place(unsigned step) {
        Context()->SetState(step);
        MathVec2 root;
        FrameGetRootSize(&root);
        FrameSetRect(m_screen, {0, 0}, root);
        const struct {
            uint32_t code;
            MathVec2 at, size;
        } places[] = {
            {CR_PANE_STATE, {60, 0}, {root.x - 120, 40}},
            {CR_PANE_CANCEL, {0, 0}, {56, 32}},
            {CR_PANE_PREV, {0, 0}, {56, 32}},
            {CR_PANE_NEXT, {root.x - 56, 0}, {56, 32}},
            {CR_PANE_CREATE, {root.x - 56, 0}, {56, 32}},
            {CR_PANE_TITLE, {root.x / 2 - 100, root.y - 30}, {200, 24}},
            {CR_PANE_CHAPTER, {0, 60}, {root.x, root.y - 100}},
            {CR_PANE_APPEARANCE, {0, 40}, {root.x, root.y - 80}},
            {CR_PANE_MODES, {20, 60}, {260, 120}},
            {CR_PANE_NAME, {20, 200}, {260, 60}},
            {CR_PANE_CAMERA_HELP, {300, 60}, {10, 10}},
            {CR_PANE_ITEM_COLOR, {10, 45}, {200, 5 * 50}},
            {CR_PANE_DOLL, {root.x - 200, 45}, {190, 150}},
        };
        for (const auto& place : places)
            if (const uint32_t pane = Pane(place.code)) FrameSetRect(pane, place.at, place.size);
        // The colour pane's rows top to bottom, each a label above the item icon and the two swatch rows.
        const uint32_t colours = Pane(CR_PANE_ITEM_COLOR);
        for (uint32_t slot = 0; colours && slot < CR_ITEM_COLOR_ROWS; ++slot) {
            const float y = (float)(CR_ITEM_COLOR_ROWS - 1 - slot) * 50;
            FrameSetRect(FrameGetChild(colours, slot + CR_ITEM_COLOR_LABEL_CODE), {0, y + 33}, {120, 16});
            const uint32_t row = FrameGetChild(colours, slot);
            FrameSetRect(row, {0, y}, {200, 32});
            FrameSetRect(FrameGetChild(row, CR_ITEM_COLOR_CHILD_ICON), {0, 0}, {28, 28});
            FrameSetRect(FrameGetChild(row, CR_ITEM_COLOR_CHILD_COLORS), {36, 0}, {4 * 14, 2 * 14});
        }
    }
    // Runs frames of the interface as time passes (the carousel's intro and glides), then draws.
    GlPicture DrawAfter(float seconds) {
        // Why drawn each frame: the device loads the art in the background over its frames.
        for (float t = 0; t < seconds; t += 0.125f) {
            GmFlowToolkitFrame(0.125f);
            FrameCacheDraw(0.125f);
            GrDeviceFlush(nullptr);
        }
        FrameRectLayoutPass();
        float none = 0;
        FrameMsgBroadcast(FRAME_MSG_PREPARE, (uintptr_t)&none, nullptr);
        return Draw();
    }
    // The box of pixels showing the art's colour.
    static GlBox Showing(const GlPicture& picture, uint32_t argb) {
        GlBox box = {(int)picture.width, (int)picture.height, -1, -1};
        const int want[3] = {(int)(argb >> 16 & 0xFF), (int)(argb >> 8 & 0xFF), (int)(argb & 0xFF)};
        for (unsigned y = 0; y < picture.height; ++y)
            for (unsigned x = 0; x < picture.width; ++x) {
                const uint8_t* p = picture.At(x, y);
                if (std::abs(p[0] - want[0]) > 6 || std::abs(p[1] - want[1]) > 6 || std::abs(p[2] - want[2]) > 6)
                    continue;
                box.x0 = std::min(box.x0, (int)x), box.x1 = std::max(box.x1, (int)x);
                box.y0 = std::min(box.y0, (int)y), box.y1 = std::max(box.y1, (int)y);
            }
        return box;
    }
    static MathVec2 Middle(const MathRect& r) { return {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2}; }
    // The step bar: the current step's band behind its label (somewhere across its button), image 2 of the
    // shared list under every later step's button and the done mark (image 1) over every earlier one; each
    // button's place is the bar's own layout.
    void ExpectStepBar(const GlPicture& picture, unsigned current) {
        const uint32_t bar = Pane(CR_PANE_STATE);
        ASSERT_NE(bar, 0u);
        MathVec2 root;
        FrameGetRootSize(&root);
        const float scale = (float)picture.width / root.x;
        const uint32_t band = PackFlatArtColor(CR_CAPTURE_STEP_BAND, 0);
        ASSERT_NE(band, PackFlatArtColor(CR_CAPTURE_STEP_IMAGES, 2));
        ASSERT_NE(PackFlatArtColor(CR_CAPTURE_STEP_IMAGES, 1), PackFlatArtColor(CR_CAPTURE_STEP_IMAGES, 2));
        for (unsigned step = 0; step < CREATE_STATES; ++step) {
            SCOPED_TRACE(step);
            const uint32_t button = FrameGetChild(bar, step);
            ASSERT_NE(button, 0u);
            const MathRect r = UiCaptureFrameRect(button);
            if (step != current) {
                const unsigned image = step < current ? 1 : 2;
                UiCaptureExpectPixel(picture, Middle(r), PackFlatArtColor(CR_CAPTURE_STEP_IMAGES, image),
                                     CR_CAPTURE_TOLERANCE, CR_CAPTURE_STEP_IMAGES, image);
                continue;
            }
            const unsigned y = picture.height - 1 - (unsigned)((r.y0 + r.y1) / 2 * scale);
            bool found = false;
            for (int x = (int)(r.x0 * scale); x <= (int)(r.x1 * scale) && !found; ++x) {
                const uint8_t* p = picture.At((unsigned)x, y);
                found = std::abs(p[0] - (int)(band >> 16 & 0xFF)) <= (int)CR_CAPTURE_TOLERANCE &&
                        std::abs(p[1] - (int)(band >> 8 & 0xFF)) <= (int)CR_CAPTURE_TOLERANCE &&
                        std::abs(p[2] - (int)(band & 0xFF)) <= (int)CR_CAPTURE_TOLERANCE;
            }
            EXPECT_TRUE(found) << "the band across the current step's button";
        }
    }

    CrCalls m_calls = {};
    CharCreateCalls m_screenCalls = {};
    CrDollCalls m_dollCalls = {};
    GmCtlItemImageCalls m_itemCalls = {};
    uint32_t m_model = 0, m_screen = 0;
};

} // namespace


TEST_F(CrCapture, StepZeroShowsTheChapterCardsInOrderOverTheStepBar) {
    Place(0);
    const GlPicture picture = DrawAfter(2);
    const std::string saved = picture.SavePng("CrCapture-step0");
    SCOPED_TRACE(saved);
    ExpectStepBar(picture, 0);
    // Each chapter's card art shows inside the pane, the three left to right in chapter order, the chosen one
    // (the last) drawn largest.
    const MathRect pane = UiCaptureFrameRect(Pane(CR_PANE_CHAPTER));
    MathVec2 root;
    FrameGetRootSize(&root);
    const float scale = (float)picture.width / root.x;
    GlBox cards[3];
    for (unsigned k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        cards[k] = Showing(picture, PackFlatArtColor(CR_CAPTURE_CHAPTER_CARDS[k], 0));
        ASSERT_FALSE(cards[k].Empty());
        EXPECT_GE(cards[k].x0, (int)(pane.x0 * scale) - 1);
        EXPECT_LE(cards[k].x1, (int)(pane.x1 * scale) + 1);
        EXPECT_GE(cards[k].y0, (int)picture.height - 1 - (int)(pane.y1 * scale) - 1);
        EXPECT_LE(cards[k].y1, (int)picture.height - (int)(pane.y0 * scale) + 1);
    }
    EXPECT_LT(cards[0].x1, cards[1].x0);
    EXPECT_LT(cards[1].x1, cards[2].x0);
    EXPECT_GT(cards[2].y1 - cards[2].y0, cards[0].y1 - cards[0].y0);
    // The chapter cards' carousel covers the whole pane (its cards stand on the arc inside it).
    const uint32_t cardsFrame = FrameGetChild(Pane(CR_PANE_CHAPTER), 0);
    ASSERT_NE(cardsFrame, 0u);
    const MathRect carousel = UiCaptureFrameRect(cardsFrame);
    EXPECT_EQ(carousel.x0, pane.x0);
    EXPECT_EQ(carousel.y0, pane.y0);
    EXPECT_EQ(carousel.x1, pane.x1);
    EXPECT_EQ(carousel.y1, pane.y1);
}

TEST_F(CrCapture, StepThreeShowsThePickersOnTheirBoxesAndTheOpenPickersHighlight) {
    Place(3);
    const GlPicture picture = DrawAfter(2);
    const std::string saved = picture.SavePng("CrCapture-step3");
    SCOPED_TRACE(saved);
    const uint32_t box = PackFlatArtColor(UI_ART_BOX, 0), highlight = PackFlatArtColor(UI_ART_HIGHLIGHT_SELECTED, 0);
    ASSERT_NE(box, highlight);
    ExpectStepBar(picture, 3);
    // The hair-style picker (child 0) opens first; the cell of the context's style carries the highlight.
    const CrContext& context = *Context();
    const uint32_t word = context.GetWord();
    const unsigned k = CharDataAppearanceUnpack(CR_PROPERTY_RACE, word);
    const uint32_t style = CharDataAppearanceUnpack(CR_PROPERTY_HAIR_STYLE, word);
    const uint32_t selected =
        CrIndexOf(CR_PROPERTY_HAIR_STYLE, style, k, context.GetSex(), context.GetProfession());
    ASSERT_LT(selected, 4u);
    for (uint32_t code = 0; code < 4; ++code) {
        SCOPED_TRACE(code);
        const uint32_t pick = FrameGetChild(Pane(CR_PANE_APPEARANCE), code);
        ASSERT_NE(pick, 0u);
        const MathRect r = UiCaptureFrameRect(pick);
        // The framed box under the picker's corners, clear of its cells.
        UiCaptureExpectPixel(picture, {r.x0 + 3, r.y1 - 3}, box, CR_CAPTURE_TOLERANCE, UI_ART_BOX, 0);
        UiCaptureExpectPixel(picture, {r.x1 - 3, r.y0 + 3}, box, CR_CAPTURE_TOLERANCE, UI_ART_BOX, 0);
        // Each of the first four cells: the highlight over the open picker's selected one, else the box
        // (a cell's doll draws nothing without a model).
        for (uint32_t cell = 0; cell < 4; ++cell) {
            SCOPED_TRACE(cell);
            const uint32_t frame = FrameGetChild(pick, 3 + cell);
            ASSERT_NE(frame, 0u);
            const bool lit = code == 0 && cell == selected;
            UiCaptureExpectPixel(picture, Middle(UiCaptureFrameRect(frame)), lit ? highlight : box,
                                 CR_CAPTURE_TOLERANCE, lit ? UI_ART_HIGHLIGHT_SELECTED : UI_ART_BOX, 0);
        }
    }
}

TEST_F(CrCapture, StepFiveShowsEachModeBoxWithItsCheckImageAndIcon) {
    Place(5);
    const GlPicture picture = DrawAfter(2);
    const std::string saved = picture.SavePng("CrCapture-step5");
    SCOPED_TRACE(saved);
    ExpectStepBar(picture, 5);
    // Chapter 3: the first two boxes (mode icons 0 and 1, images 2 and 3 of the icons' art), unticked.
    const struct {
        uint32_t code;
        unsigned image;
    } boxes[] = {{0, 2}, {1, 3}};
    for (const auto& b : boxes) {
        SCOPED_TRACE(b.code);
        const uint32_t frame = FrameGetChild(Pane(CR_PANE_MODES), b.code);
        ASSERT_NE(frame, 0u);
        ASSERT_TRUE(FrameIsShown(frame));
        const MathRect r = UiCaptureFrameRect(frame);
        UiCaptureExpectPixel(picture, {r.x0 + 9, (r.y0 + r.y1) / 2}, PackFlatArtColor(CR_CAPTURE_CHECK_IMAGES, 0),
                             CR_CAPTURE_TOLERANCE, CR_CAPTURE_CHECK_IMAGES, 0);
        const uint32_t icon = FrameGetChild(frame, 0);
        ASSERT_NE(icon, 0u);
        UiCaptureExpectPixel(picture, Middle(UiCaptureFrameRect(icon)), PackFlatArtColor(CR_CAPTURE_MODE_ICONS, b.image),
                             CR_CAPTURE_TOLERANCE, CR_CAPTURE_MODE_ICONS, b.image);
    }
    const uint32_t chapterOne = FrameGetChild(Pane(CR_PANE_MODES), 2);
    EXPECT_TRUE(!chapterOne || !FrameIsShown(chapterOne)) << "the chapter-1 box shows only for chapter 1";
}

// Step 4 with the torso's preview item waiting for its model file: each colour row's label over its underline
// art, and the doll's download strip with the torso's icon (image 2 of the strip art) where the strip placed
// it; the item is not on the character.
TEST_F(CrCapture, StepFourShowsTheUnderlinedLabelsAndTheWaitingItemsDownloadIcon) {
    static std::vector<uint32_t> s_queued;
    s_queued.clear();
    m_calls.itemEquipSlot = [](uint32_t item) -> uint32_t {
        return item == CR_CAPTURE_TORSO_ITEM ? 2 : CR_NO_EQUIP_SLOT;
    };
    m_calls.equippedItem = [](uint32_t slot) -> uint32_t { return slot == 2 ? CR_CAPTURE_TORSO_ITEM : 0; };
    CrSetCallsForTest(&m_calls);
    m_itemCalls = GmCtlItemImageQuietCalls();
    GmCtlItemImageSetCallsForTest(&m_itemCalls);
    m_dollCalls.itemValid = [](uint32_t item) { return item == CR_CAPTURE_TORSO_ITEM; };
    m_dollCalls.itemFiles = [](uint32_t item, TArray<uint32_t>* files) {
        if (item == CR_CAPTURE_TORSO_ITEM) files->Add(CR_CAPTURE_TORSO_FILE);
    };
    m_dollCalls.fileInArchive = [](uint32_t) { return false; };
    m_dollCalls.queueFile = [](uint32_t file) { s_queued.push_back(file); };
    m_dollCalls.openFile = [](uint32_t) { return (HFile) nullptr; };
    m_dollCalls.fileReady = [](HFile) { return false; };
    m_dollCalls.closeFile = [](HFile) {};
    m_dollCalls.updatePending = [] {};
    m_dollCalls.setTextureModifyLimit = [](unsigned) {};
    CrDollSetCallsForTest(&m_dollCalls);
    // The screen's doll was made with the real calls at creation; a new one takes the scripted ones.
    FrameDestroy(Pane(CR_PANE_DOLL));
    FrameCreate(m_screen, 0, CR_PANE_DOLL, CrDollProc, (uintptr_t)Context(), u"Doll");
    Place(4);
    const GlPicture picture = DrawAfter(2);
    const std::string saved = picture.SavePng("CrCapture-step4");
    SCOPED_TRACE(saved);
    ExpectStepBar(picture, 4);
    EXPECT_EQ(s_queued, std::vector<uint32_t>{CR_CAPTURE_TORSO_FILE});
    const uint32_t underline = PackFlatArtColor(CR_ITEM_COLOR_UNDERLINE_ART, 0);
    for (uint32_t slot = 0; slot < CR_ITEM_COLOR_ROWS; ++slot) {
        SCOPED_TRACE(slot);
        const uint32_t label = FrameGetChild(Pane(CR_PANE_ITEM_COLOR), slot + CR_ITEM_COLOR_LABEL_CODE);
        ASSERT_NE(label, 0u);
        const MathRect r = UiCaptureFrameRect(label);
        // At both ends of the label (the swatches of the row below reach up between them).
        UiCaptureExpectPixel(picture, {r.x0 + 2, r.y0 + CR_ITEM_COLOR_UNDERLINE_HEIGHT / 2}, underline,
                             CR_CAPTURE_TOLERANCE, CR_ITEM_COLOR_UNDERLINE_ART, 0);
        UiCaptureExpectPixel(picture, {r.x1 - 4, r.y0 + CR_ITEM_COLOR_UNDERLINE_HEIGHT / 2}, underline,
                             CR_CAPTURE_TOLERANCE, CR_ITEM_COLOR_UNDERLINE_ART, 0);
        UiCaptureExpectPixel(picture, {r.x1 - 4, r.y1 - 2}, 0xff000000, CR_CAPTURE_TOLERANCE, 0, 0);
    }
    const uint32_t strip = FrameGetChild(Pane(CR_PANE_DOLL), CR_DOLL_CHILD_DOWNLOAD);
    ASSERT_NE(strip, 0u);
    const uint32_t icon = FrameGetChild(strip, 2 + 1);
    ASSERT_NE(icon, 0u) << "the torso's icon";
    const MathRect r = UiCaptureFrameRect(icon);
    EXPECT_EQ(r.x1 - r.x0, CR_DOWNLOAD_ICON_SIZE);
    const MathRect s = UiCaptureFrameRect(strip);
    EXPECT_GE(r.x0, s.x0 + CR_DOWNLOAD_TEXT_GAP);
    UiCaptureExpectPixel(picture, Middle(r), PackFlatArtColor(CR_DOWNLOAD_ART, 2), CR_CAPTURE_TOLERANCE,
                         CR_DOWNLOAD_ART, 2);
    for (uint32_t code = 1; code <= 9; ++code)
        if (code != 3) EXPECT_EQ(FrameGetChild(strip, code), 0u) << code;
}
