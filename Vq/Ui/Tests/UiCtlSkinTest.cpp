// UiCtlSkinTest.cpp: the game's skins over real controls: which art and image each state of the button, the
// scroll bar, the label, the drop list and its popup draws, the insets and measures they report, the
// caption colours, and the mobile look's scroll bar that reports thin metrics and ignores the mouse.
#include "Vq/Ui/Controls/UiCtlSkin.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDropList.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Vq/Ui/Tests/UiArtTest.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Every art file the skins name.
constexpr UiArtTestFile UI_SKIN_TEST_ARTS[] = {
    {134699, 128, 32}, {134700, 128, 32}, {134702, 128, 32}, {134703, 128, 32}, {134704, 128, 32},
    {134705, 128, 32}, {134707, 128, 32}, {134708, 128, 32}, {134709, 128, 32}, {195338, 128, 32},
    {382135, 128, 32}, {382137, 128, 32}, {134723, 128, 32}, {134724, 128, 32}, {134725, 128, 32},
    {134726, 128, 32}, {134727, 128, 32}, {134728, 128, 32}, {386884, 128, 32}, {386886, 128, 32},
    {386888, 128, 32}, {386890, 128, 32}, {164469, 128, 32}, {134713, 128, 32}, {134714, 128, 32},
    {134715, 128, 32}, {300838, 128, 32},
};

// Fixture shared by the skin tests. Control puts one control at (100, 100) beneath the parent
// frame, and the mouse helpers add that same 100 to their points, so they only hit what they aim
// at while the control stays there. The drawn result is then read back from the recorded models,
// layer by layer, by art file and by the image cell the texture coordinates fall in.
class UiCtlSkinTest : public UiArtParentTest {
protected:
    UiCtlSkinTest() : UiArtParentTest(UI_SKIN_TEST_ARTS) {}
    void TearDown() override {
        // The look is shared by all skins and outlives the frames, so every bit is cleared here;
        // otherwise a test that ends in the mobile look would change the metrics and art the next
        // one sees.
        UiCtlSetLook(0, ~0u);
        UiArtTest::TearDown();
    }

    // A control of proc at (100, 100) with size under the parent, laid out and drawn.
    uint32_t Control(FrameProc proc, uint32_t style, MathVec2 size = {200, 40}, uintptr_t param = 0) {
        // param reaches proc as its create parameter; the view test passes the address of a local
        // page description through it, which therefore has to live until this call returns.
        const uint32_t frameId = FrameCreate(m_parent, style, 0, proc, param, nullptr);
        FrameSetRect(frameId, {100, 100}, size);
        // Without this pass there would be no recorded models to look at yet.
        Pass();
        return frameId;
    }

    // The first model of any layer that draws art, or null.
    HGrModel FindArt(uint32_t frameId, uint32_t art, unsigned* layerOut = nullptr) const {
        for (unsigned layer = 0; layer < FRAME_CONTENT_LAYERS; ++layer) {
            // A layer can have no model list at all, so the null test sits in the loop condition
            // below and such a layer is simply skipped.
            const TArray<HGrModel>* models = LayerModels(frameId, layer);
            for (unsigned i = 0; models && i < models->Count(); ++i) {
                if (ArtOf((*models)[i]) != art) continue;
                // Written only on a match: a caller that reads the layer after a failed search
                // sees whatever it put there itself.
                if (layerOut) *layerOut = layer;
                return (*models)[i];
            }
        }
        return nullptr;
    }
    // The index of the image list cell a model shows: images of cellWidth laid in a row over artWidth.
    static int ImageIndex(HGrModel model, float cellWidth, float artWidth) {
        // Five floats per vertex, with the horizontal texture coordinate at index 3. Only the
        // first vertex is read.
        float v[5];
        // -1 matches no expected image, so a control that drew nothing fails the comparison
        // instead of reading vertices of a null model.
        if (!model || !GrNullModelGetVertices(model, 0, v, 1)) return -1;
        // Scales the coordinate back to pixels and divides by the cell. A check box cell starting
        // at pixel 42 of the 128 wide art has the coordinate 0.328125, and 0.328125 * 128 / 21
        // gives image 2.
        return (int)std::floor(v[3] * artWidth / cellWidth);
    }
    // Holds the first mouse button down over the control's point (x, y) from its bottom-left corner.
    void Press(float x, float y) {
        // The pointer is moved first, so the control is already under the mouse when the button
        // goes down. The pass at the end draws the pushed state before the test reads it.
        Move(100 + x, 100 + y);
        Down(0, 100 + x, 100 + y, 1);
        Pass();
    }
    // Releases it at (x, y), then takes the pointer off every control.
    void Release(float x, float y) {
        Up(0, 100 + x, 100 + y, 0);
        // Far outside the 200 by 40 control, so no mouse highlight is left over for the next read
        // or the next case.
        Move(1000, 700);
        Pass();
    }
    void Hover(float x, float y) {
        // Points beyond the control's size work too: the tests use (500, 500), which is (600, 600)
        // on the screen, to take the highlight away.
        Move(100 + x, 100 + y);
        Pass();
    }
};

// ---- The game button ----

// How a test puts a button into a state: pressed (held by the mouse), checked, disabled.
struct UiBtnTestState {
    const char* name;
    bool pushed, checked, disabled;
};

// Applies only the checked and disabled parts. The pushed part needs the real mouse, so each
// caller follows with Press when it is set, and with Release before destroying the button.
void UiBtnTestApply(uint32_t button, const UiBtnTestState& s) {
    if (s.checked) CtlBtnSetChecked(button, 1);
    if (s.disabled) FrameEnable(button, 0);
}

// The image list holds six cells of 21 pixels, 126 of the art's 128. Pushed adds one to the image
// of the enabled box, while the disabled pair runs the other way round: 4 is checked and 5 is
// unchecked.
TEST_F(UiCtlSkinTest, CheckBoxImagesFollowTheState) {
    struct Case {
        UiBtnTestState state;
        int image;
    };
    static const Case cases[] = {
        {{"unchecked", false, false, false}, 0},      {{"unchecked pushed", true, false, false}, 1},
        {{"checked", false, true, false}, 2},         {{"checked pushed", true, true, false}, 3},
        {{"checked disabled", false, true, true}, 4}, {{"unchecked disabled", false, false, true}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state.name);
        const uint32_t box = Control(UiCtlBtnProc, CTL_BTN_STYLE_CHECKBOX);
        UiBtnTestApply(box, c.state);
        if (c.state.pushed) Press(100, 20);
        // For the cases that are not pushed this is the only pass after the state was set, so
        // without it they would still show the unchecked, enabled box.
        Pass();
        EXPECT_EQ(CtlBtnIsPushed(box), c.state.pushed ? 1u : 0u);
        EXPECT_EQ(ImageIndex(FindArt(box, 134699), 21, 128), c.image);
        // Letting go over the box is a click that may change its check state, which no longer
        // matters because the image has been compared and the box is destroyed next.
        if (c.state.pushed) Release(100, 20);
        FrameDestroy(box);
    }
}

TEST_F(UiCtlSkinTest, ButtonBodyArtByLookStyleAndState) {
    // The order is tied to the arts array of each case below: arts[0] is the disabled art, arts[3]
    // the idle one. Reordering one means reordering the other.
    static const UiBtnTestState states[] = {
        {"disabled", false, false, true},
        {"checked", false, true, false},
        {"pushed", true, false, false},
        {"idle", false, false, false},
    };
    struct Case {
        const char* look;
        uint32_t style, classFlags;
        uint32_t arts[4]; // by state, as above
    };
    // Checked and pushed share one art in every look. The default and alternate styles replace the
    // idle and pushed art but keep the disabled 134703; only the second look has a disabled art of
    // its own. Keys without the default style draws the same as no style.
    static const Case cases[] = {
        {"default button", CTL_BTN_STYLE_KEYS | CTL_BTN_STYLE_DEFAULT, 0, {134703, 195338, 195338, 134702}},
        {"alternate art", UI_CTL_BTN_STYLE_ALT_ART, 0, {134703, 382137, 382137, 382135}},
        {"keys alone", CTL_BTN_STYLE_KEYS, 0, {134703, 134704, 134704, 134705}},
        {"plain", 0, 0, {134703, 134704, 134704, 134705}},
        {"second look",
         CTL_BTN_STYLE_KEYS | CTL_BTN_STYLE_DEFAULT,
         UI_CTL_BTN_SECOND_LOOK,
         {134707, 134708, 134708, 134709}},
    };
    for (const Case& c : cases) {
        for (unsigned i = 0; i < 4; ++i) {
            SCOPED_TRACE(std::string(c.look) + ", " + states[i].name);
            const uint32_t button =
                Control(UiCtlBtnProc, CTL_BTN_STYLE_CHECKBOX | CTL_BTN_STYLE_NO_BOX | c.style);
            // Class flags can only be set once the frame exists, and Control has by then drawn it
            // without them.
            FrameSetClassFlags(button, UiCtlBtnProc, c.classFlags, 0);
            UiBtnTestApply(button, states[i]);
            // Pushed buttons are held under the mouse: the highlight shows over them too.
            if (states[i].pushed) Press(100, 20);
            // Discards the content drawn before the flags were set, so that what is read below
            // comes from the look under test.
            FrameContentInvalidate(button);
            Pass();
            const std::vector<uint32_t> arts = LayerArts(button, 0);
            // Stops the test here when nothing was drawn, since the next line reads the first
            // element.
            ASSERT_FALSE(arts.empty());
            EXPECT_EQ(arts[0], c.arts[i]);
            EXPECT_EQ(arts.size(), states[i].pushed ? 2u : 1u);
            if (states[i].pushed) Release(100, 20);
            FrameDestroy(button);
        }
    }
}

// The highlight is a second model after the body on the same layer, added when the pointer enters
// and gone again when it leaves; the body art itself stays the same.
TEST_F(UiCtlSkinTest, TheHighlightFollowsTheMouseAdditively) {
    const uint32_t button = Control(UiCtlBtnProc, CTL_BTN_STYLE_NO_BOX);
    EXPECT_EQ(LayerArts(button, 0), std::vector<uint32_t>({134705}));
    Hover(100, 20);
    EXPECT_EQ(LayerArts(button, 0), std::vector<uint32_t>({134705, 134700}));
    GrNullMaterialInfo material;
    // Index 1 is the highlight, because the list just compared has the body at index 0.
    GrNullModelGetMaterial((*LayerModels(button, 0))[1], 0, &material);
    EXPECT_EQ(material.operations[0], 14u);
    Hover(500, 500);
    EXPECT_EQ(LayerArts(button, 0), std::vector<uint32_t>({134705}));
}

TEST_F(UiCtlSkinTest, AButtonWithoutBodyStyleShowsOnlyItsBoxAndCaption) {
    const uint32_t box = Control(UiCtlBtnProc, CTL_BTN_STYLE_CHECKBOX);
    CtlBtnSetLiteral(box, u"Sound");
    // Hovering makes the check stronger: neither the body nor the highlight may appear on layer 0,
    // even under the mouse.
    Hover(100, 20);
    const TArray<HGrModel>* background = LayerModels(box, 0);
    // An untouched layer may have no list or an empty one, and both count as no background.
    EXPECT_TRUE(!background || background->Count() == 0);
    unsigned layer = 0;
    // The box goes on layer 4 and the caption on layer 6, so neither depends on the background
    // layer being filled.
    EXPECT_NE(FindArt(box, 134699, &layer), nullptr);
    EXPECT_EQ(layer, 4u);
    const TArray<HGrModel>* caption = LayerModels(box, 6);
    ASSERT_TRUE(caption && caption->Count() > 0);
    // The insets are the button's own, whatever the skin's look would give.
    EXPECT_UI_ART_RECT(Insets(box), 4, 4, 4, 4);
}

// Each shift cancels out along its axis, so the caption moves without its room changing size. In
// the first look the side insets go from 10 and 10 to 11 and 9, and the lower and upper ones from
// 11 and 9 to 10 and 10: one pixel right and one down. The second look only moves down, from 5 and
// 6 to 4 and 7.
TEST_F(UiCtlSkinTest, PushedInsetsMoveByTheLooksShift) {
    struct Case {
        const char* look;
        uint32_t classFlags;
        MathRect released, shift;
    };
    static const Case cases[] = {
        {"first look", 0, {10, 11, 10, 9}, {1, -1, -1, 1}},
        {"second look", UI_CTL_BTN_SECOND_LOOK, {6, 5, 8, 6}, {0, -1, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.look);
        const uint32_t button = Control(UiCtlBtnProc, CTL_BTN_STYLE_CHECKBOX | CTL_BTN_STYLE_NO_BOX);
        FrameSetClassFlags(button, UiCtlBtnProc, c.classFlags, 0);
        const MathRect& r = c.released;
        EXPECT_UI_ART_RECT(Insets(button), r.x0, r.y0, r.x1, r.y1);
        const MathRect& s = c.shift;
        Press(100, 20);
        EXPECT_UI_ART_RECT(Insets(button), r.x0 + s.x0, r.y0 + s.y0, r.x1 + s.x1, r.y1 + s.y1);
        Release(500, 500); // outside: no click, so it stays unchecked
        EXPECT_UI_ART_RECT(Insets(button), r.x0, r.y0, r.x1, r.y1);
        // Checked gives the same shift as held down, now with the mouse away from the button,
        // which shows that the two states lead to it separately.
        CtlBtnSetChecked(button, 1);
        EXPECT_UI_ART_RECT(Insets(button), r.x0 + s.x0, r.y0 + s.y0, r.x1 + s.x1, r.y1 + s.y1);
        FrameDestroy(button);
    }
}

TEST_F(UiCtlSkinTest, ClassFlagsRaiseTheMeasuredWidthAndTheMetricsAreTheSkins) {
    struct Case {
        uint32_t classFlags;
        float minWidth;
    };
    // The flag sets a minimum for the content, not for the whole button: with side insets of 10
    // each, 100 measures as 120 and 120 as 140.
    static const Case cases[] = {{0, 0}, {UI_CTL_BTN_MIN_WIDTH_100, 100}, {UI_CTL_BTN_MIN_WIDTH_120, 120}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.classFlags);
        const uint32_t button = Control(UiCtlBtnProc, CTL_BTN_STYLE_NO_BOX);
        CtlBtnSetLiteral(button, u"Ok");
        FrameSetClassFlags(button, UiCtlBtnProc, c.classFlags, 0);
        MathVec2 size;
        FrameMeasure(&size, button, {0, 0});
        // Without a flag the width is that of the caption plus the insets. That depends on the
        // font, so only an upper bound is checked.
        if (c.minWidth)
            EXPECT_FLOAT_EQ(size.x, c.minWidth + 20); // the look's left and right insets come on top
        else
            EXPECT_LT(size.x, 100.0f);
        FrameDestroy(button);
    }
    const uint32_t button = Control(UiCtlBtnProc, CTL_BTN_STYLE_CHECKBOX);
    // Cleared first, so that a field the skin does not fill reads as zero.
    CtlBtnMetrics metrics = {};
    FrameSendMsg(button, CTL_BTN_MSG_GET_METRICS, 0, &metrics);
    EXPECT_FLOAT_EQ(metrics.boxHeight, 18);
    EXPECT_FLOAT_EQ(metrics.boxWidth, 18);
    EXPECT_FLOAT_EQ(metrics.textGap, 4);
    EXPECT_FLOAT_EQ(metrics.imageMode + metrics.left + metrics.bottom + metrics.right + metrics.top, 0);
}

TEST_F(UiCtlSkinTest, CaptionsAreWhiteAndGreyWhenDisabledOrDimmed) {
    // The expected grey is taken from reference text in the dim colour rather than from the
    // constant, so both sides of the comparison have gone through text drawing.
    const uint32_t grey = ReferenceTextColour(UI_CTL_SKIN_DIM_COLOUR, 6, m_parent);
    // If the two greys came out equal once drawn, the comparisons below could not tell the skin's
    // colour from the button's own.
    ASSERT_NE(grey, ReferenceTextColour(0xff808080, 6, m_parent)); // the button's own disabled colour
    const uint32_t button = Control(UiCtlBtnProc, CTL_BTN_STYLE_NO_BOX);
    CtlBtnSetLiteral(button, u"Ok");
    Pass();
    ASSERT_NE(LayerModel(button, 6), nullptr);
    EXPECT_EQ(TextColour(LayerModel(button, 6)), 0xffffffu);
    FrameEnable(button, 0);
    Pass();
    EXPECT_EQ(TextColour(LayerModel(button, 6)), grey);
    // The flashing caption's dimmed phase is grey rather than hidden.
    FrameEnable(button, 1);
    const float period = 1.0f;
    // The period is passed by address, so the variable has to live until the message has been
    // handled. The first pass after it already shows the dimmed phase.
    FrameSendMsg(button, CTL_BTN_MSG_FLASH, (uintptr_t)&period, nullptr);
    Pass();
    // The model has to exist for its colour to be read, and its presence is also what tells a grey
    // caption from a hidden one.
    ASSERT_NE(LayerModel(button, 6), nullptr);
    EXPECT_EQ(TextColour(LayerModel(button, 6)), grey);
}

TEST_F(UiCtlSkinTest, MakingTheCheckImagesTwiceIsFatal) {
    // In this style the child process runs the test again from its start instead of continuing
    // from a fork, so it creates the check box and registers the class itself before reaching the
    // fatal call.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Control(UiCtlBtnProc, CTL_BTN_STYLE_CHECKBOX); // the class is registered with its first frame
    FrameMsgHdr hdr = {};
    hdr.msgId = FRAME_MSG_CLASS_REGISTER;
    // Calls the procedure directly with a second register message. The pattern is the failed
    // condition as printed: the image list must still be null when it is made.
    EXPECT_DEATH(UiCtlBtnProc(&hdr, 0, nullptr), "!s_btnCheckImageList");
}

// ---- Scroll bar and view ----

TEST_F(UiCtlSkinTest, ScrollBarMetricsAndMouseByLook) {
    struct Case {
        const char* look;
        uint32_t lookBits;
        float thickness, buttonLength;
        bool notifies;
    };
    static const Case cases[] = {
        {"normal", 0, 16, 16, true},
        {"mobile", UI_CTL_LOOK_MOBILE, 8, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.look);
        // Set before the bar is created, so that it is built and laid out in the look under test.
        UiCtlSetLook(c.lookBits, UI_CTL_LOOK_MOBILE);
        const uint32_t bar = Control(UiCtlScrollSkinProc, 0, {16, 200});
        // A range of 100 with a visible size of 10 leaves something to scroll; the mouse press
        // below could not move a bar whose range is empty.
        CtlScrollSetRange(bar, {0, 100});
        CtlScrollSetSize(bar, 10);
        CtlScrollMetrics metrics = {};
        FrameSendMsg(bar, CTL_SCROLL_MSG_METRICS, (uintptr_t)&metrics, nullptr);
        EXPECT_FLOAT_EQ(metrics.thickness, c.thickness);
        EXPECT_FLOAT_EQ(metrics.buttonLength, c.buttonLength);
        // Drops whatever creating and setting up the bar has reported, so that only the mouse can
        // put something in the list.
        m_notified.clear();
        Press(8, 100); // the track below the thumb
        Release(8, 100);
        EXPECT_EQ(!m_notified.empty(), c.notifies);
        FrameDestroy(bar);
    }
}

TEST_F(UiCtlSkinTest, ScrollBarArtByLookAndDirection) {
    struct Case {
        const char* name;
        uint32_t lookBits, style;
        uint32_t thumb, track, arrows;
    };
    static const Case cases[] = {
        {"vertical", 0, 0, 134725, 134727, 134723},
        {"horizontal", 0, CTL_SCROLL_STYLE_HORIZONTAL, 134726, 134728, 134724},
        {"mobile vertical", UI_CTL_LOOK_MOBILE, 0, 386884, 386888, 0},
        {"mobile horizontal", UI_CTL_LOOK_MOBILE, CTL_SCROLL_STYLE_HORIZONTAL, 386886, 386890, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UiCtlSetLook(c.lookBits, UI_CTL_LOOK_MOBILE);
        // The style is nonzero only in the horizontal cases, so it also selects the shape: 200 by
        // 16 lying, 16 by 200 standing.
        const MathVec2 size = c.style ? MathVec2{200, 16} : MathVec2{16, 200};
        const uint32_t bar = Control(UiCtlScrollSkinProc, c.style, size);
        CtlScrollSetRange(bar, {0, 100});
        CtlScrollSetSize(bar, 10);
        Pass();
        EXPECT_NE(FindArt(bar, c.thumb), nullptr);
        EXPECT_NE(FindArt(bar, c.track), nullptr);
        // Zero marks the mobile cases, which name no arrow art, so the check is left out for them.
        if (c.arrows) {
            // Forward (bottom or right) shows image 1, back image 0.
            std::vector<int> images;
            const TArray<HGrModel>* models = LayerModels(bar, 4);
            for (unsigned i = 0; models && i < models->Count(); ++i)
                if (ArtOf((*models)[i]) == c.arrows) images.push_back(ImageIndex((*models)[i], 16, 64));
            // Sorted because the order in which the two buttons are drawn is not part of what is
            // tested.
            std::sort(images.begin(), images.end());
            EXPECT_EQ(images, std::vector<int>({0, 1}));
        }
        FrameDestroy(bar);
    }
}

// The arrow art holds four images of 16 pixels in 64. Pushed adds two to the idle image: back goes
// from 0 to 2 and forward from 1 to 3.
TEST_F(UiCtlSkinTest, PushedArrowsShowTheirPushedImages) {
    const uint32_t bar = Control(UiCtlScrollSkinProc, 0, {16, 200});
    CtlScrollSetRange(bar, {0, 100});
    CtlScrollSetSize(bar, 10);
    struct Case {
        float y;
        int images[2]; // sorted
    };
    // Each button is 16 long on a bar of 200, so 8 and 192 are their middles, measured from the
    // bottom. Holding the bottom one gives its pushed 3 beside the idle 0; holding the top one
    // gives its pushed 2 beside the idle 1.
    static const Case cases[] = {{8, {0, 3}},
                                 {192, {1, 2}}}; // the bottom (forward) and the top (back) button
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        Press(8, c.y);
        std::vector<int> images;
        const TArray<HGrModel>* models = LayerModels(bar, 4);
        for (unsigned i = 0; models && i < models->Count(); ++i)
            if (ArtOf((*models)[i]) == 134723) images.push_back(ImageIndex((*models)[i], 16, 64));
        std::sort(images.begin(), images.end());
        EXPECT_EQ(images, std::vector<int>({c.images[0], c.images[1]}));
        // Lets go before the next case, so that only one arrow is pushed at a time.
        Release(8, c.y);
    }
}

TEST_F(UiCtlSkinTest, TheViewHandsItsBarsTheSkinAndLaysThemOverThePageInTheMobileLook) {
    struct Case {
        const char* look;
        uint32_t lookBits;
        float containerWidth;
    };
    // The view is 200 wide: the normal look leaves the page 180, the mobile one 196.
    static const Case cases[] = {
        {"normal", 0, 200 - 16 - 4},             // the skin's bar and the gap after it take their room
        {"mobile", UI_CTL_LOOK_MOBILE, 200 - 4}, // the bar lies over the page: only the gap
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.look);
        UiCtlSetLook(c.lookBits, UI_CTL_LOOK_MOBILE);
        const CtlViewPageDesc page = {0, FrameDefProc, 0};
        const uint32_t view =
            Control(UiCtlViewSkinProc, CTL_VIEW_STYLE_SCROLL_ON_RIGHT | CTL_VIEW_STYLE_SCROLL_ALWAYS,
                    {200, 100}, (uintptr_t)&page);
        Pass();
        FrameProc proc = nullptr;
        // The view answers this message with the class for its scroll bars; the check on the bar
        // below shows that the answer was really used to create it.
        FrameSendMsg(view, CTL_VIEW_MSG_GET_SCROLL_CLASS, 0, &proc);
        EXPECT_EQ(proc, UiCtlScrollSkinProc);
        // Child 3 is the scroll bar and child 0 the container that holds the page.
        const uint32_t bar = FrameGetChild(view, 3);
        ASSERT_NE(bar, 0u);
        EXPECT_TRUE(FrameHasClass(bar, UiCtlScrollSkinProc));
        MathVec2 container;
        FrameGetGeometry(FrameGetChild(view, 0), nullptr, &container, nullptr, nullptr);
        EXPECT_FLOAT_EQ(container.x, c.containerWidth);
        FrameDestroy(view);
    }
}

// ---- Label, drop list and popup ----

TEST_F(UiCtlSkinTest, TheLabelIsWhiteOverItsBackground) {
    // The label gets no text, so the background seen on layer 2 does not depend on having any.
    const uint32_t label = Control(UiCtlTextSkinProc, 0);
    EXPECT_EQ(CtlTextGetColor(label), 0xffffffffu);
    EXPECT_EQ(FrameFromId(label)->textStyle, 8);
    EXPECT_EQ(LayerArts(label, 2), std::vector<uint32_t>({164469}));
    EXPECT_UI_ART_RECT(Insets(label), 12, 8, 12, 8);
}

// Walks one list through its states in order: idle, under the mouse, disabled, open. The highlight
// is the button's art 134700, added after the body, while disabled and open each replace the body
// art.
TEST_F(UiCtlSkinTest, DropListBodyByStateAndItsPopup) {
    const uint32_t list = Control(UiCtlDropListSkinProc, 0);
    EXPECT_EQ(LayerArts(list, 0), std::vector<uint32_t>({134713}));
    Hover(100, 20);
    EXPECT_EQ(LayerArts(list, 0), std::vector<uint32_t>({134713, 134700}));
    // Takes the pointer off before the later states, whose expected lists hold the body alone.
    Hover(500, 500);
    FrameEnable(list, 0);
    Pass();
    EXPECT_EQ(LayerArts(list, 0), std::vector<uint32_t>({300838}));
    // Enabled again first, so that the art read next belongs to an open list and not to a disabled
    // one.
    FrameEnable(list, 1);
    CtlDropListOpen(list);
    Pass();
    EXPECT_EQ(LayerArts(list, 0), std::vector<uint32_t>({134715}));
    // The popup is looked up only after opening, as a child of the list under the id CTL_LIST.
    const uint32_t popup = FrameGetChild(list, CTL_LIST);
    ASSERT_NE(popup, 0u);
    EXPECT_TRUE(FrameHasClass(popup, UiCtlDropPopupSkinProc));
    EXPECT_EQ(LayerArts(popup, 0), std::vector<uint32_t>({134714}));
    EXPECT_UI_ART_RECT(Insets(popup), 4, 4, 4, 2);

    EXPECT_UI_ART_RECT(Insets(list), 14, 9, 36, 11);
    CtlDropListPopup record = {};
    FrameSendMsg(list, CTL_DROPLIST_MSG_POPUP, 0, &record);
    EXPECT_EQ(record.listClass, UiCtlDropPopupSkinProc);
    EXPECT_FLOAT_EQ(record.leftInset, 4);
    EXPECT_FLOAT_EQ(record.rightExtension, -4);
    EXPECT_FLOAT_EQ(record.offsetBelow, 5);
    EXPECT_FLOAT_EQ(record.offsetAbove, -5);
}

TEST_F(UiCtlSkinTest, DropListItemTextIsWhiteAndGreyWhenDisabled) {
    const uint32_t grey = ReferenceTextColour(UI_CTL_SKIN_DIM_COLOUR, 6, m_parent);
    const uint32_t list = Control(UiCtlDropListSkinProc, 0);
    // A recording class on top asks for the item text as the list does for its selection.
    FrameAddClass(list, FrameTestProc(1), 0);
    On(
        list, FRAME_MSG_CONTENT,
        [list](const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
            const FrameMsgContent* content = (const FrameMsgContent*)msg;
            if (content->layerMask & (1u << 6))
                FrameSendTextMsg(list, CTL_DROPLIST_MSG_TEXT, u"Ok", ~0u, content->client, 0, 0, 0, nullptr,
                                 nullptr);
            return FrameCallBaseProc(hdr, msg, result);
        },
        1);
    // The list was already drawn before the recording class was added, so it has to be drawn again
    // for the text to appear.
    FrameContentInvalidate(list);
    Pass();
    ASSERT_NE(LayerModel(list, 6), nullptr);
    EXPECT_EQ(TextColour(LayerModel(list, 6)), ReferenceTextColour(0xffffffff, 6, m_parent));
    // No invalidation by hand this time: the change of state has to bring about the redraw by
    // itself, or the old white text would still be there.
    FrameEnable(list, 0);
    Pass();
    EXPECT_EQ(TextColour(LayerModel(list, 6)), grey);
}

TEST_F(UiCtlSkinTest, DropListGamepadTargetSitsOnItsButton) {
    const uint32_t list = Control(UiCtlDropListSkinProc, 0, {200, 40});
    FrameGamepadTarget target = {};
    MathVec2 hotSpot = {0, 0};
    FrameMsgSend(FrameFromId(list), FRAME_MSG_GAMEPAD_TARGET, (uintptr_t)&hotSpot, &target);
    // The target lies 85 percent of the right inset in from the right edge: 0.85 * 36 is 30.6, so
    // x is 169.4, inside the strip from 164 to 200 that the inset keeps free of text.
    EXPECT_FLOAT_EQ(target.x, 200 - 0.85f * 36);
    // Half the height left between the insets of 9 and 11: (40 - 20) / 2 is 10.
    EXPECT_FLOAT_EQ(target.y, (40 - 9 - 11) / 2.0f);
}

} // namespace
