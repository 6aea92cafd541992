// UiCtlFamilyTest.cpp: the further skins and small composites over real controls: the panel's looks and
// layers, the panel backdrop's looks and mouse transparency, the frame border's layer, insets and mouse
// transparency, the title bar's band, title and insets, the auto-complete popup's flip, the slanted
// button's clickable side, the fitted image's rectangle, the hover panel's fade, the hint box's close box
// and the labelled edit's relays.
#include "Vq/Ui/Controls/UiCtlFamily.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlImg.h"
#include "Engine/Controls/CtlSlider.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextSelectable.h"
#include "Engine/Text/Tests/TextTestPack.h"
#include "Engine/Text/Text.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Tests/UiArtTest.h"

#include <string>
#include <vector>

namespace {

// The art ids the skins are expected to draw, each followed by a width and a height. The size
// matters where one art holds several images: the 32 x 16 close box art has two side by side, and
// the 32 x 32 expand art has four in a grid, which the tests tell apart by their texture
// coordinates.
constexpr UiArtTestFile UI_FAMILY_TEST_ARTS[] = {
    {156340, 128, 32},
    {134696, 128, 32},
    {134697, 128, 32},
    {191395, 128, 32},
    {134698, 128, 32},
    {144524, 128, 32},
    {151817, 128, 32},
    {151818, 32, 16},
    {151819, 128, 32},
    {151820, 32, 16},
    {344369, 128, 32},
    {UI_CTL_ART_AUTO_POPUP, 128, 32},
    {UI_CTL_ART_BULLET, 32, 16},
    {134716, 128, 32},
    {134717, 128, 32},
    {8959, 128, 128},
    {134729, 32, 16},
    {205451, 32, 16},
    {134730, 32, 32},
    {205452, 32, 32},
    {UI_CTL_ART_TAB_CHECKED, 32, 32},
    {UI_CTL_ART_TAB_UNCHECKED, 32, 32},
    {UI_CTL_ART_EXPAND, 32, 32},
    {157942, 64, 64},
    {UI_CTL_ART_FRAME_BORDER, 32, 32},
    {UI_CTL_ART_TITLE_BAR, 128, 32},
};

// Hands the art table to the base fixture and adds two helpers that run a Pass after each change,
// so that a test can read layers, insets and hits straight away. Frames go under m_parent unless a
// test names another parent. Loops destroy their frame at the end of each case, because the next
// case builds its own at the same place.
class UiCtlFamilyTest : public UiArtParentTest {
protected:
    UiCtlFamilyTest() : UiArtParentTest(UI_FAMILY_TEST_ARTS) {}

    // Creates the frame with proc as its first class, places it and runs one Pass, so layout and
    // the first draw are done on return. A parent of 0 stands for m_parent. Tests that need
    // creation data pass the address of a local through param, and that local must still exist
    // during the call.
    uint32_t Control(FrameProc proc, uint32_t style, MathVec2 position, MathVec2 size, uintptr_t param = 0,
                     uint32_t parent = 0) {
        const uint32_t frameId = FrameCreate(parent ? parent : m_parent, style, 0, proc, param, nullptr);
        FrameSetRect(frameId, position, size);
        Pass();
        return frameId;
    }
    // Presses and releases in separate passes, so that the control handles the press before the
    // release arrives. The mouse is left at the point afterwards.
    void Click(float x, float y) {
        Move(x, y);
        Down(0, x, y, 1);
        Pass();
        Up(0, x, y, 0);
        Pass();
    }
};

// ---- Panel ----

TEST_F(UiCtlFamilyTest, PanelLooksLayersAndInsetsFollowTheClassFlags) {
    // One combination of class flags with the layer, art and insets it must give. The insets are
    // in the order left, bottom, right, top, since y grows upwards here.
    struct Case {
        const char* name;
        uint32_t flags;
        unsigned layer;
        uint32_t art;
        MathRect insets; // the base's (zero) with TOP_LAYER
    };
    // The two rows with combined flags fix the priority. FRAMED with LOOK_2 draws 156340 and not
    // look 2's 134696, and TOP_LAYER with LOOK_2 draws 144524 on layer 9 and nothing on layer 0.
    static const Case cases[] = {
        {"plain", 0, 0, 134698, {6, 4, 6, 4}},
        {"look 2", UI_CTL_PANEL_LOOK_2, 0, 134696, {6, 4, 6, 4}},
        {"look 4", UI_CTL_PANEL_LOOK_4, 0, 134697, {6, 4, 6, 4}},
        {"look 16", UI_CTL_PANEL_LOOK_16, 0, 191395, {6, 4, 6, 4}},
        {"framed wins", UI_CTL_PANEL_LOOK_FRAMED | UI_CTL_PANEL_LOOK_2, 0, 156340, {4, 9, 4, 10}},
        {"top layer", UI_CTL_PANEL_TOP_LAYER | UI_CTL_PANEL_LOOK_2, 9, 144524, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t panel = Box(m_parent, 10, 10, 200, 100);
        FrameAddClass(panel, UiCtlPanelProc, c.flags);
        // The class joins a frame that already exists, so its content is marked stale for the next
        // Pass to draw it with the new class.
        FrameContentInvalidate(panel);
        Pass();
        // Both candidate layers are read for every case, so a top layer panel that also left a
        // body on layer 0 would fail.
        for (unsigned layer : {0u, 9u}) {
            const std::vector<uint32_t> arts = LayerArts(panel, layer);
            if (layer == c.layer)
                EXPECT_EQ(arts, std::vector<uint32_t>({c.art})) << "layer " << layer;
            else
                EXPECT_TRUE(arts.empty()) << "layer " << layer;
        }
        const MathRect insets = Insets(panel);
        EXPECT_UI_ART_RECT(insets, c.insets.x0, c.insets.y0, c.insets.x1, c.insets.y1);
        FrameDestroy(panel);
    }
}

TEST_F(UiCtlFamilyTest, TintedPanelBodyIsHalfTransparent) {
    const uint32_t panel = Box(m_parent, 10, 10, 200, 100);
    FrameAddClass(panel, UiCtlPanelProc, UI_CTL_PANEL_TINT);
    FrameContentInvalidate(panel);
    Pass();
    ASSERT_NE(LayerModel(panel, 0), nullptr);
    // The top byte is the alpha: 0x80 is 128 of 255, about half. The white below it leaves the
    // art's own colours as they are.
    EXPECT_EQ(Tint(LayerModel(panel, 0)), 0x80ffffffu);
}

// ---- Panel backdrop ----

TEST_F(UiCtlFamilyTest, BackdropDrawsItsLookBehindTheContentOverTheWholeWindow) {
    struct Case {
        const char* name;
        uint32_t look;
        unsigned layer;
        uint32_t art;
        uint32_t tint;
    };
    // The looks are plain numbers made of bits: 36 is 32 + 4, which gives look 4's art 134697
    // together with the half transparent tint. Look 1 moves the drawing to layer 9, with the same
    // art as the panel's top layer.
    static const Case cases[] = {
        {"look 0", 0, 0, 134698, 0xffffffff},
        {"look 4", 4, 0, 134697, 0xffffffff},
        {"look 16", 16, 0, 191395, 0xffffffff},
        {"look 36, tinted", 36, 0, 134697, 0x80ffffff},
        {"look 1, over the content", 1, 9, 144524, 0xffffffff},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A label: its own body on layer 2 and its text inside insets of 12 by 8, which the backdrop keeps.
        const uint32_t label = Control(UiCtlTextSkinProc, 0, {10, 10}, {200, 100});
        InContext([&] { CtlTextSetText(label, TextFormat(8, TEXT_PARAM_STR1, u"Ok")); });
        Pass();
        const MathRect insets = Insets(label);
        // The number of models on every layer is taken before the backdrop is added, so that the
        // later comparison shows exactly what the backdrop contributed.
        std::vector<size_t> before;
        for (unsigned layer = 0; layer < FRAME_CONTENT_LAYERS; ++layer)
            before.push_back(LayerArts(label, layer).size());
        FrameAddClass(label, UiCtlBackdropProc, c.look);
        FrameContentInvalidate(label);
        Pass();
        const HGrModel body = LayerModel(label, c.layer);
        ASSERT_NE(body, nullptr);
        // The backdrop must cover the window including the inset margins. The window's rectangle
        // is therefore turned into client coordinates, the ones the model's bounds are in.
        EXPECT_TRUE(SameRect(Bounds(body), WindowInClient(label)));
        EXPECT_EQ(Tint(body), c.tint);
        // The label's own body and text stay on their layers; the backdrop comes first on its own.
        for (unsigned layer = 0; layer < FRAME_CONTENT_LAYERS; ++layer)
            EXPECT_EQ(LayerArts(label, layer).size(), before[layer] + (layer == c.layer ? 1 : 0))
                << "layer " << layer;
        // Being first in the layer's list puts the backdrop behind whatever else the layer holds.
        EXPECT_EQ(LayerArts(label, c.layer).front(), c.art);
        // Guards the counts above: if the label drew nothing on layer 2, finding its body
        // unchanged there would prove nothing.
        EXPECT_GT(before[2], 0u) << "the label draws a body of its own";
        const MathRect kept = Insets(label);
        EXPECT_UI_ART_RECT(kept, insets.x0, insets.y0, insets.x1, insets.y1);
        FrameDestroy(label);
    }
}

TEST_F(UiCtlFamilyTest, BackdropTakesNoMouseHitsOfItsOwn) {
    // On top of another class the hit is that class's.
    const uint32_t under = Box(m_parent, 100, 100, 200, 100);
    FrameAddClass(under, UiCtlBackdropProc, 0);
    // A border frame of its own over it (as a window's border over its picture) lets the mouse through.
    const uint32_t border = Control(UiCtlBackdropProc, 0, {100, 100}, {200, 100});
    // Control has no argument for class flags, so the flag is set on the finished frame. The frame
    // has already been drawn with look 0 by then, hence the invalidate that follows.
    FrameSetClassFlags(border, UiCtlBackdropProc, UI_CTL_PANEL_TOP_LAYER, 0);
    FrameContentInvalidate(border);
    Pass();
    uint32_t result = 0;
    // The point (150, 150) lies inside both frames, and the border was created later at the same
    // place. Getting the lower frame proves both halves at once: the border lets the hit pass, and
    // the backdrop class on the lower frame does not take that frame's own hit away.
    EXPECT_EQ(FrameHitTestMouse({150, 150}, FRAME_MOUSE_LEFT, &result), under);
    // Without this check a border that was not shown at all would pass the hit test above.
    EXPECT_FALSE(LayerArts(border, 9).empty()) << "the border is drawn all the same";
}

// ---- Frame border and title bar ----

TEST_F(UiCtlFamilyTest, FrameBorderDrawsOverTheContentAndGrowsTheInsets) {
    struct Case {
        const char* name;
        bool overLabel; // on top of a label with insets and a body of its own, else a frame of its own
    };
    static const Case cases[] = {{"on a label", true}, {"a frame of its own", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t frameId = c.overLabel ? Control(UiCtlTextSkinProc, 0, {10, 10}, {200, 100})
                                             : Box(m_parent, 10, 10, 200, 100);
        if (c.overLabel) {
            InContext([&] { CtlTextSetText(frameId, TextFormat(8, TEXT_PARAM_STR1, u"Ok")); });
            Pass();
        }
        // Insets and model counts are read before the border class is added, so the checks below
        // hold for whatever the label brings and for the bare box alike.
        const MathRect before = Insets(frameId);
        std::vector<size_t> counts;
        for (unsigned layer = 0; layer < FRAME_CONTENT_LAYERS; ++layer)
            counts.push_back(LayerArts(frameId, layer).size());
        FrameAddClass(frameId, UiFrameBorderProc, 0);
        FrameContentInvalidate(frameId);
        Pass();
        // Only the border is added, last of the top layer and over the whole window.
        for (unsigned layer = 0; layer < FRAME_CONTENT_LAYERS; ++layer)
            EXPECT_EQ(LayerArts(frameId, layer).size(),
                      counts[layer] + (layer == UI_FRAME_BORDER_LAYER ? 1 : 0))
                << "layer " << layer;
        ASSERT_FALSE(LayerArts(frameId, UI_FRAME_BORDER_LAYER).empty());
        // Last in the layer's list means drawn over the label's body and text and over anything
        // else on that layer.
        EXPECT_EQ(LayerArts(frameId, UI_FRAME_BORDER_LAYER).back(), UI_CTL_ART_FRAME_BORDER);
        EXPECT_TRUE(SameRect(Bounds(LayerModel(frameId, UI_FRAME_BORDER_LAYER)), WindowInClient(frameId)));
        const MathRect insets = Insets(frameId);
        // The border adds 4 to each side of what was there and does not replace it. A class that
        // set the insets to 4 outright would still pass on the bare box if that starts from zero,
        // which is why the label case is needed.
        EXPECT_UI_ART_RECT(insets, before.x0 + 4, before.y0 + 4, before.x1 + 4, before.y1 + 4);
        if (c.overLabel) EXPECT_GT(before.x0, 0) << "the label's own insets are kept under the border";
        FrameDestroy(frameId);
    }
}

TEST_F(UiCtlFamilyTest, FrameBorderOfItsOwnLetsTheMouseThrough) {
    // As the doll's border child over the doll: the click goes to the frame under it.
    const uint32_t under = Box(m_parent, 100, 100, 200, 100);
    const uint32_t border = Control(UiFrameBorderProc, 0, {100, 100}, {200, 100});
    uint32_t result = 0;
    EXPECT_EQ(FrameHitTestMouse({150, 150}, FRAME_MOUSE_LEFT, &result), under);
    // The list must hold the border art exactly once, which shows that the frame is drawn although
    // the mouse passes through it.
    EXPECT_EQ(LayerArts(border, UI_FRAME_BORDER_LAYER), std::vector<uint32_t>({UI_CTL_ART_FRAME_BORDER}));
}

// Adds the title bar class to a plain box, gives it a title and a hotkey whose texts come from a
// test pack, and checks the band, the title line and the top inset. The band and its inset are
// there even when the title is empty.
TEST_F(UiCtlFamilyTest, TitleBarShowsTheTitleInABandAlongTheTop) {
    struct Case {
        const char* name;
        const char16_t* title;
        const char16_t* hotkey;
        size_t lines; // title lines on layer 3
    };
    static const Case cases[] = {
        {"title and hotkey", u"Belt Pouch", u"F1", 1},
        {"title only", u"Backpack", u"", 1},
        {"no title", u"", u"", 0},
    };
    CTextTestPack pack(16, 1000);
    pack.AddStandard();
    // Registered before the loop, as the titles set in each case are built from the pack's
    // FIXTURE_STR1.
    InContext([&] { pack.Register(); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t pane = Box(m_parent, 10, 10, 200, 100);
        const MathRect before = Insets(pane);
        FrameAddClass(pane, UiCtlTitleBarProc, 0);
        InContext([&] {
            FrameSetTitle(pane, TextFormat(FIXTURE_STR1, TEXT_PARAM_STR1, c.title));
            FrameSetHotkeyText(pane, TextFormat(FIXTURE_STR1, TEXT_PARAM_STR1, c.hotkey));
        });
        pack.CompleteDownloads(); // the texts arrive after the first draw, which they rebuild
        Pass();
        const MathRect w = WindowInClient(pane);
        ASSERT_EQ(LayerArts(pane, 1), std::vector<uint32_t>({UI_CTL_ART_TITLE_BAR}));
        EXPECT_UI_ART_RECT(Bounds(LayerModel(pane, 1)), w.x0, w.y1 - UI_CTL_TITLE_BAR_HEIGHT, w.x1, w.y1);
        // Picks the models on layer 3 that are not arts, here the title's text lines. The case
        // with a hotkey still expects one line, so the hotkey must not add a second line here.
        const std::vector<HGrModel> lines = LayerOthers(pane, 3);
        // An assert and not an expect, because lines[0] is read next and must exist.
        ASSERT_EQ(lines.size(), c.lines);
        if (c.lines) {
            const MathRect r = Bounds(lines[0]);
            EXPECT_GE(r.x0, w.x0 + 8);
            EXPECT_GE(r.y0, w.y1 - UI_CTL_TITLE_BAR_HEIGHT);
            EXPECT_LE(r.y1, w.y1);
        }
        // The client loses the band at the top, nothing else.
        const MathRect insets = Insets(pane);
        // The top of the window is y1, so the band's height is added to that inset alone.
        EXPECT_UI_ART_RECT(insets, before.x0, before.y0, before.x1, before.y1 + UI_CTL_TITLE_BAR_HEIGHT);
        FrameDestroy(pane);
    }
}

// ---- Buttons and slider ----

// The art a control shows on any layer, in layer order.
std::vector<uint32_t> UiFamilyArts(const UiArtTest& test, uint32_t frameId) {
    std::vector<uint32_t> arts;
    // Entries of 0 are dropped, so that the result lists real art ids and can be compared with a
    // short expected list.
    for (unsigned layer = 0; layer < FRAME_CONTENT_LAYERS; ++layer)
        for (uint32_t art : test.LayerArts(frameId, layer))
            if (art) arts.push_back(art);
    return arts;
}

TEST_F(UiCtlFamilyTest, SliderTrackAndThumbFollowTheEnabledState) {
    const CtlSliderRange range = {0, 10};
    const uint32_t slider = Control(UiCtlSliderSkinProc, 0, {100, 100}, {200, 32}, (uintptr_t)&range);
    // The track's art comes before the thumb's in layer order, and both change together when the
    // slider is disabled.
    EXPECT_EQ(UiFamilyArts(*this, slider), std::vector<uint32_t>({134729, 134730}));
    FrameEnable(slider, 0);
    // Nothing is invalidated by hand here: the change of the enabled state must itself lead to the
    // redraw that this Pass carries out.
    Pass();
    EXPECT_EQ(UiFamilyArts(*this, slider), std::vector<uint32_t>({205451, 205452}));
}

TEST_F(UiCtlFamilyTest, PageTabArtAndInsetsFollowTheCheckedState) {
    const uint32_t tab = Control(UiCtlTabBtnSkinProc, CTL_BTN_STYLE_CHECKBOX, {100, 100}, {120, 32});
    EXPECT_EQ(UiFamilyArts(*this, tab), std::vector<uint32_t>({UI_CTL_ART_TAB_UNCHECKED}));
    MathRect insets = Insets(tab);
    // Bottom and top insets add up to 16 in both states, 2 + 14 here and 4 + 12 when checked. The
    // content keeps its height and moves up by 2 when the tab is checked.
    EXPECT_UI_ART_RECT(insets, 16, 2, 16, 14);
    CtlBtnSetChecked(tab, 1);
    FrameContentInvalidate(tab);
    Pass();
    EXPECT_EQ(UiFamilyArts(*this, tab), std::vector<uint32_t>({UI_CTL_ART_TAB_CHECKED}));
    insets = Insets(tab);
    EXPECT_UI_ART_RECT(insets, 16, 4, 16, 12);
}

TEST_F(UiCtlFamilyTest, TabLikeButtonShowsABodyOnlyWhenHoveredOrPushed) {
    const uint32_t button = Control(UiCtlTabLikeBtnProc, CTL_BTN_STYLE_CHECKBOX, {100, 100}, {64, 64});
    EXPECT_TRUE(UiFamilyArts(*this, button).empty());
    MathRect insets = Insets(button);
    EXPECT_UI_ART_RECT(insets, 10, 10, 10, 10);
    Move(130, 130);
    Pass();
    EXPECT_EQ(LayerArts(button, 0), std::vector<uint32_t>({134696}));
    Down(0, 130, 130, 1);
    Pass();
    EXPECT_EQ(LayerArts(button, 0), std::vector<uint32_t>({134698}));
    insets = Insets(button);
    // Against the resting 10 on every side, the left and top insets grow by 2 and the right and
    // bottom ones shrink by 2. The content keeps its size and moves 2 right and 2 down while the
    // button is pushed.
    EXPECT_UI_ART_RECT(insets, 12, 8, 8, 12);
    Up(0, 130, 130, 0);
    // The release has to come first, over the button, so that it completes the click. The mouse
    // then leaves, so that the hover body does not hide the plain checked look.
    Move(900, 700);
    Pass();
    // Checked by the click: the mark on layer 4, no body.
    EXPECT_TRUE(CtlBtnIsChecked(button));
    EXPECT_EQ(UiFamilyArts(*this, button), std::vector<uint32_t>({157942}));
    EXPECT_EQ(LayerArts(button, 4), std::vector<uint32_t>({157942}));
}

TEST_F(UiCtlFamilyTest, ExpandButtonImageByStateAndMouse) {
    const uint32_t button = Control(UiCtlBtnExpandProc, 0, {100, 100}, {16, 16});
    // The button was created with style 0, so both styles must have been added by the class
    // itself.
    EXPECT_TRUE(FrameTestStyles(button, CTL_BTN_STYLE_CHECKBOX | CTL_BTN_STYLE_CLICK_ON_PRESS));
    // Finds which of the four images in the 2 x 2 art is shown, from the smallest texture
    // coordinates of the model. Each vertex is five floats with u at index 3 and v at 4. A
    // smallest u and v of 0.5 give row 1 and column 1, so 1 * 2 + 1 = 3. The result is -1 when no
    // layer shows the art.
    auto image = [&] {
        for (unsigned layer = 0; layer < FRAME_CONTENT_LAYERS; ++layer) {
            const TArray<HGrModel>* models = LayerModels(button, layer);
            for (unsigned i = 0; models && i < models->Count(); ++i) {
                if (ArtOf((*models)[i]) != UI_CTL_ART_EXPAND) continue;
                const std::vector<float> v = Vertices((*models)[i]);
                float u = 1, w = 1;
                for (size_t k = 3; k < v.size(); k += 5) u = std::min(u, v[k]), w = std::min(w, v[k + 1]);
                return (int)(w * 2) * 2 + (int)(u * 2);
            }
        }
        return -1;
    };
    // The column follows the mouse and the row the checked state: 0 is the resting image, 1
    // hovered, 3 checked and hovered, 2 checked with the mouse away.
    EXPECT_EQ(image(), 0);
    Move(108, 108);
    Pass();
    EXPECT_EQ(image(), 1);
    Down(0, 108, 108, 1); // clicks on the press
    Pass();
    Up(0, 108, 108, 0);
    Pass();
    // Read after the release as well, so a button that toggled once on the press and again on the
    // release would fail.
    EXPECT_TRUE(CtlBtnIsChecked(button));
    EXPECT_EQ(image(), 3);
    Move(900, 700);
    Pass();
    EXPECT_EQ(image(), 2);
}

// ---- Selectable text ----

TEST_F(UiCtlFamilyTest, SelectableTextColourByState) {
    struct Case {
        const char* name;
        bool selected, disabled;
        uint32_t colour;
    };
    static const Case cases[] = {
        {"normal", false, false, 0xfff0f0f0},
        {"selected", true, false, 0xffffeab8},
        {"disabled wins", true, true, 0xffa0a0a0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t item =
            Control(UiCtlSelTextSkinProc, CTL_TEXTSEL_STYLE_SINGLE_LINE, {100, 100}, {200, 24});
        CtlTextSelectableSetLiteral(item, u"Ok");
        if (c.selected) FrameSendMsg(item, 86, 0, nullptr); // the list's "selected" to its item
        // Disabled comes on top of selected in the last case, so the item has both states at once
        // and the colour shows which one wins.
        if (c.disabled) FrameEnable(item, 0);
        FrameContentInvalidate(item);
        Pass();
        HGrModel line = LayerModel(item, 6);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(TextColour(line), ReferenceTextColour(c.colour, 6, m_parent));
        FrameDestroy(item);
    }
}

// ---- Auto-complete popup ----

// The v coordinate at the popup body's lowest vertex: near 1 (the art's bottom row) when drawn upright, near
// 0 when turned upside down.
float UiFamilyBottomV(HGrModel model) {
    // Each vertex is five floats, with y at offset 1 and v at offset 4. Among vertices of equal
    // height the first one counts, and a model without vertices gives -1.
    const std::vector<float> v = UiArtTest::Vertices(model);
    float minY = 1e9f, bottomV = -1;
    for (size_t i = 0; i < v.size(); i += 5) {
        if (v[i + 1] < minY) {
            minY = v[i + 1];
            bottomV = v[i + 4];
        }
    }
    return bottomV;
}

TEST_F(UiCtlFamilyTest, AutoCompletePopupFlipsItsBorderWhenOpenedAboveItsEdit) {
    const uint32_t edit = Box(m_parent, 300, 300, 200, 30);
    struct Case {
        const char* name;
        float y; // the popup's bottom, relative to the edit
        bool flipped;
    };
    // The popup is a child of the edit, so y is measured from the edit's bottom. With a height of
    // 100, -120 puts the popup at -120 to -20, under the edit, and 40 puts it at 40 to 140, over
    // the edit's height of 30.
    static const Case cases[] = {{"below the edit", -120, false}, {"above the edit", 40, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t popup = Control(UiCtlAutoPopupSkinProc, 0, {0, c.y}, {200, 100}, 0, edit);
        FrameContentInvalidate(popup);
        Pass();
        const MathRect insets = Insets(popup);
        // The insets turn over with the art: 4 at the bottom and 2 at the top when upright, the
        // reverse when flipped.
        EXPECT_FLOAT_EQ(insets.y0, c.flipped ? 2.0f : 4.0f);
        EXPECT_FLOAT_EQ(insets.y1, c.flipped ? 4.0f : 2.0f);
        HGrModel body = LayerModel(popup, 0);
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(ArtOf(body), UI_CTL_ART_AUTO_POPUP);
        // The comparison works both ways: an upright body must have its lowest vertex in the far
        // half of the art, and a flipped one in the near half.
        EXPECT_EQ(UiFamilyBottomV(body) < 0.5f, c.flipped);
        FrameDestroy(popup);
    }
}

// ---- Slanted button ----

TEST(UiCtlSlantHit, ClickableSideOfEachShape) {
    struct Case {
        const char* name;
        UiCtlSlantShape shape;
        MathVec2 point, size;
        bool inside;
    };
    // The line itself is outside: on a 100 x 100 square (50, 51) is inside and (50, 50) is not. A
    // size without width or area has no clickable side, and neither has an unknown shape, even at
    // (10, 90), which shape 0 accepts.
    static const Case cases[] = {
        // The defaults on a square: above the diagonal from the bottom-left to the top-right corner.
        {"default, above the diagonal", {0, 0.5f}, {10, 90}, {100, 100}, true},
        {"default, just above", {0, 0.5f}, {50, 51}, {100, 100}, true},
        {"default, on the diagonal", {0, 0.5f}, {50, 50}, {100, 100}, false},
        {"default, below", {0, 0.5f}, {90, 10}, {100, 100}, false},
        // Shape 1 mirrors the line: above the diagonal from the top-left to the bottom-right corner.
        {"shape 1, above", {1, 0.5f}, {90, 90}, {100, 100}, true},
        {"shape 1, below", {1, 0.5f}, {10, 10}, {100, 100}, false},
        // Shapes 2 and 3 take the side below their line.
        {"shape 2, below", {2, 0.5f}, {10, 10}, {100, 100}, true},
        {"shape 2, above", {2, 0.5f}, {90, 90}, {100, 100}, false},
        {"shape 3, below", {3, 0.5f}, {90, 10}, {100, 100}, true},
        {"shape 3, above", {3, 0.5f}, {10, 90}, {100, 100}, false},
        // The offset moves the line: at 0 it runs half a height higher.
        {"offset 0, shape 0", {0, 0.0f}, {10, 90}, {100, 100}, false},
        {"offset 1, shape 0", {0, 1.0f}, {90, 10}, {100, 100}, true},
        {"no area", {0, 0.5f}, {0, 0}, {0, 0}, false},
        {"no width", {0, 0.5f}, {0, 50}, {0, 100}, false},
        {"unknown shape", {4, 0.5f}, {10, 90}, {100, 100}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UiCtlSlantHit(c.shape, c.point, c.size), c.inside);
    }
}

TEST_F(UiCtlFamilyTest, SlantedButtonTakesTheMouseOnlyAboveItsDiagonal) {
    const uint32_t button = Control(UiCtlSlantBtnProc, 0, {100, 100}, {100, 100});
    uint32_t value = 0;
    // The button starts at (100, 100), so (120, 180) is its point (20, 80), above the diagonal,
    // and (180, 120) is (80, 20), below it.
    EXPECT_EQ(FrameHitTestMouse({120, 180}, FRAME_MOUSE_LEFT, &value), button);
    EXPECT_NE(FrameHitTestMouse({180, 120}, FRAME_MOUSE_LEFT, &value), button);
    // A class above it names another shape.
    On(
        button, UI_CTL_SLANT_MSG_GET_SHAPE,
        [](const FrameMsgHdr*, uintptr_t, void* result) {
            *(UiCtlSlantShape*)result = {3, 0.5f};
            return 0;
        },
        1);
    FrameAddClass(button, FrameTestProc(1), 0);
    EXPECT_NE(FrameHitTestMouse({120, 180}, FRAME_MOUSE_LEFT, &value), button);
    EXPECT_EQ(FrameHitTestMouse({180, 120}, FRAME_MOUSE_LEFT, &value), button);
}

// ---- Fitted image ----

TEST(UiCtlImageFitRect, ScalesKeepingProportionsAndCentres) {
    struct Case {
        const char* name;
        uint32_t mode;
        MathVec2 image, frame;
        MathRect rect;
    };
    // Shrinking takes the smaller ratio, at most 1: 200 x 100 in 100 x 100 scales by 0.5 to 100 x
    // 50, leaving 25 above and below. Filling takes the larger: 20 x 10 has ratios 5 and 10, so it
    // becomes 200 x 100 and reaches 50 beyond the frame on both sides. An image or a frame without
    // area gives an empty rectangle.
    static const Case cases[] = {
        {"shrink a wide image", UI_CTL_IMAGE_FIT_SHRINK, {200, 100}, {100, 100}, {0, 25, 100, 75}},
        {"shrink leaves a small one", UI_CTL_IMAGE_FIT_SHRINK, {20, 10}, {100, 100}, {40, 45, 60, 55}},
        {"fill grows a small one", UI_CTL_IMAGE_FIT_FILL, {20, 10}, {100, 100}, {-50, 0, 150, 100}},
        {"fill leaves a large one", UI_CTL_IMAGE_FIT_FILL, {200, 100}, {100, 100}, {-50, 0, 150, 100}},
        {"other modes stretch", 0, {20, 10}, {100, 50}, {0, 0, 100, 50}},
        {"an image not loaded yet", UI_CTL_IMAGE_FIT_SHRINK, {0, 0}, {100, 100}, {0, 0, 0, 0}},
        {"a frame without area", UI_CTL_IMAGE_FIT_FILL, {20, 10}, {0, 100}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MathRect r = UiCtlImageFitRect(c.mode, c.image, c.frame);
        EXPECT_UI_ART_RECT(r, c.rect.x0, c.rect.y0, c.rect.x1, c.rect.y1);
    }
}

TEST_F(UiCtlFamilyTest, FittedImageDrawsCentredOnItsLayer) {
    HFrameImageList list = nullptr;
    InContext([&] {
        list = FrameImageListCreate(0, 0, 0, {13, 13}, {32, 16}, u"399905", 2); // any small art
    });
    const UiCtlImageFitCreate create = {UI_CTL_IMAGE_FIT_SHRINK, {list, 0}};
    const uint32_t image = Control(UiCtlImageFitProc, 0, {100, 100}, {100, 50}, (uintptr_t)&create);
    const TArray<HGrModel>* models = LayerModels(image, 5);
    ASSERT_TRUE(models && models->Count() == 1);
    // Centred at its natural size (13 x 13 in 100 x 50), its edges rounded up to whole pixels.
    const MathRect r = Bounds((*models)[0]);
    // The free space is 100 - 13 = 87 across and 50 - 13 = 37 up, so the corner falls at 43.5 and
    // 18.5. Rounded up that is 44 and 19, and the far edges follow 13 further on, at 57 and 32.
    EXPECT_UI_ART_RECT(r, 44, 19, 57, 32);
    MathVec2 size;
    // The control reports the whole size it is offered and not the image's 13 x 13.
    FrameMeasure(&size, image, {80, 60});
    EXPECT_FLOAT_EQ(size.x, 80);
    EXPECT_FLOAT_EQ(size.y, 60);
    // The test created the list, so it closes its handle once the drawing has been checked.
    HandleClose(list);
}

// ---- Hover panel ----

TEST_F(UiCtlFamilyTest, HoverPanelFadesInWhileTheMouseIsOverItOrInside) {
    const uint32_t panel = Control(UiCtlHoverPanelProc, 0, {100, 100}, {200, 200});
    Box(panel, 50, 50, 50, 50);
    // Steady 10 ms frames, so that the render time the fades advance by is the clock's.
    auto wait = [this](unsigned ms) {
        for (unsigned t = 0; t < ms; t += 10) Pass(10);
    };
    // Lets the panel settle at its resting opacity before the first fade is timed.
    wait(300);
    EXPECT_FLOAT_EQ(FrameGetOpacity(panel), 0.7f);
    // The child covers 150 to 200 on both axes, so the mouse is over the child and not directly
    // over the panel, and the panel must still fade in.
    Move(160, 160); // over the child
    wait(100);
    EXPECT_NEAR(FrameGetOpacity(panel), 0.85f, 0.02f);
    wait(110);
    EXPECT_FLOAT_EQ(FrameGetOpacity(panel), 1.0f);
    // At (120, 120) the mouse is off the child but inside the panel. Leaving the child must not
    // count as leaving the panel, or the opacity would have dropped by the next check.
    Move(120, 120); // still over the panel itself: no new fade
    wait(100);
    EXPECT_FLOAT_EQ(FrameGetOpacity(panel), 1.0f);
    Move(800, 600);
    wait(100);
    EXPECT_NEAR(FrameGetOpacity(panel), 0.85f, 0.02f);
    wait(110);
    EXPECT_FLOAT_EQ(FrameGetOpacity(panel), 0.7f);
}

// ---- Hint box ----

TEST_F(UiCtlFamilyTest, HintCloseBoxShowsItsStateAndClosesTheHint) {
    const uint32_t hint = Box(m_parent, 100, 100, 200, 100);
    FrameAddClass(hint, UiCtlHintProc, UI_CTL_HINT_CLOSE | UI_CTL_HINT_WARNING);
    FrameContentInvalidate(hint);
    Pass();
    EXPECT_EQ(LayerArts(hint, 1), std::vector<uint32_t>({151819}));
    EXPECT_EQ(LayerArts(hint, 2), std::vector<uint32_t>({151820}));
    const MathRect insets = Insets(hint);
    // The top inset of 26 ends level with the lower edge of the close box, which lies 10 to 26
    // below the top, so the content starts beneath it. Without the close box the top inset is 12.
    EXPECT_UI_ART_RECT(insets, 10, 12, 10, 26);
    // Over the close box (x 182..198, y 74..90 of the hint) its image changes; released there, it closes.
    Move(290, 180);
    Pass();
    const MathRect w = WindowInClient(hint);
    const MathRect box = {w.x1 - 18, w.y1 - 26, w.x1 - 2, w.y1 - 10};
    HGrModel model = LayerModel(hint, 2);
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(SameRect(Bounds(model), box));
    // Index 3 is the u of the first vertex. From 0.5 on it lies in the right half, the image shown
    // while the mouse is over the box.
    EXPECT_GE(Vertices(model)[3], 0.5f); // image 1, the right half of the 32 x 16 art
    Down(0, 290, 180, 1);
    Pass();
    Up(0, 290, 180, 0);
    Pass();
    // The hint destroys itself on the release, so its id must not be used for anything but this
    // validity check from here on.
    EXPECT_FALSE(FrameIsValid(hint));
}

TEST_F(UiCtlFamilyTest, HintWithoutCloseBoxHasNoCloseElement) {
    const uint32_t hint = Box(m_parent, 100, 100, 200, 100);
    FrameAddClass(hint, UiCtlHintProc, UI_CTL_HINT_ALT);
    FrameContentInvalidate(hint);
    Pass();
    EXPECT_EQ(LayerArts(hint, 1), std::vector<uint32_t>({344369}));
    EXPECT_TRUE(LayerArts(hint, 2).empty());
    const MathRect insets = Insets(hint);
    EXPECT_UI_ART_RECT(insets, 10, 12, 10, 12);
    // The same point closes the hint in the test above. Here it is plain surface, so the click
    // must leave the frame alive.
    Click(290, 180);
    EXPECT_TRUE(FrameIsValid(hint));
}

// ---- Bullet ----

TEST_F(UiCtlFamilyTest, BulletShowsImageZeroWhenOn) {
    const uint32_t bullet = Control(UiCtlBulletProc, 0, {100, 100}, {10, 10});
    // A new bullet counts as on. The image index runs against the flag: on is image 0 and off is
    // image 1.
    EXPECT_EQ(CtlImageListGetIndex(bullet), 0);
    FrameSendMsg(bullet, UI_CTL_BULLET_MSG_SET_ON, 0, nullptr);
    EXPECT_EQ(CtlImageListGetIndex(bullet), 1);
    FrameSendMsg(bullet, UI_CTL_BULLET_MSG_SET_ON, 1, nullptr);
    EXPECT_EQ(CtlImageListGetIndex(bullet), 0);
    MathVec2 size;
    FrameGetPreferredSize(&size, bullet);
    EXPECT_FLOAT_EQ(size.x, 12); // 10 and the right inset
    EXPECT_FLOAT_EQ(size.y, 10);
}

// ---- Separator ----

TEST_F(UiCtlFamilyTest, SeparatorIgnoresTheMouseAndMeasuresItsThickness) {
    // The expected sizes are multiples of the pixel size, which is read at run time. For that
    // reason the table below is not static like the others.
    const float p = FrameGetPixelSize();
    struct Case {
        const char* name;
        uint32_t style;
        MathVec2 size; // preferred, insets included
    };
    // Only the thickness is reported and the length stays 0: height for a horizontal rule, width
    // for a vertical one. The plain rule is 8 pixels thick lying and 7 standing, while the
    // decorated one is 12 either way.
    const Case cases[] = {
        {"plain", 0, {0, 8 * p}},
        {"vertical", UI_CTL_SEPARATOR_VERTICAL, {7 * p, 0}},
        {"decorated", UI_CTL_SEPARATOR_DECORATED, {0, 12 * p}},
        {"decorated vertical", UI_CTL_SEPARATOR_DECORATED | UI_CTL_SEPARATOR_VERTICAL, {12 * p, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t rule = Control(UiCtlSeparatorProc, c.style, {100, 100}, {200, 200});
        uint32_t value = 0;
        // The point is the middle of the rule's 200 x 200 rectangle, so a miss there comes from
        // the control and not from the position.
        EXPECT_NE(FrameHitTestMouse({200, 200}, FRAME_MOUSE_LEFT, &value), rule);
        MathVec2 size;
        FrameGetPreferredSize(&size, rule);
        EXPECT_FLOAT_EQ(size.x, c.size.x);
        EXPECT_FLOAT_EQ(size.y, c.size.y);
        FrameDestroy(rule);
    }
}

// ---- Labelled edit ----

TEST_F(UiCtlFamilyTest, LabelledEditPassesEditMessagesAndRepeatsItsNotifications) {
    const UiCtlLabelEditCreate create = {0, nullptr};
    const uint32_t frame = Control(UiCtlLabelEditProc, 0, {100, 100}, {300, 30}, (uintptr_t)&create);
    const uint32_t edit = FrameGetChild(frame, UI_CTL_LABEL_EDIT_CHILD_EDIT);
    ASSERT_NE(edit, 0u);
    // The message goes to the outer frame, and the text must turn up in the edit inside it, with
    // the 7 characters of the word.
    FrameSendMsg(frame, CTL_EDIT_MSG_SET_TEXT, (uintptr_t)u"Kestrel", nullptr);
    EXPECT_EQ(CtlEditGetTextLength(edit), 7u);
    // Drops whatever setting the text may have reported, so that the list below holds just the
    // notification sent next.
    m_notified.clear();
    InContext([&] { FrameNotify(edit, CTL_EDIT_NOTIFY_ENTER, 0, 0); });
    // One entry means that the outer frame passes the edit's notification on exactly once.
    EXPECT_EQ(m_notified, std::vector<unsigned>({CTL_EDIT_NOTIFY_ENTER}));
    FrameEnable(frame, 0);
    // Disabling the outer frame must reach the edit at once, as no Pass runs in between.
    EXPECT_FALSE(FrameIsEnabled(edit));
}

} // namespace
