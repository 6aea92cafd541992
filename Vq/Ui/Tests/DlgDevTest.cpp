// DlgDevTest.cpp: the developer dialogs over real frames: the text-style descriptions (names, effect bits
// named and unnamed, colours without leading zeros), the viewer's items, the sound dialog's texts and the 3D
// model it hands the sound engine, and opening it while it is open.
#include "Vq/Ui/Dialog/DlgDev.h"

#include "Vq/Const/ConstText.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Tests/UiPlaceTestPref.h"

#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlSlider.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Text/Text.h"

#include <string>
#include <vector>

namespace {

// Checks the developer dialogs' text and layout, and what the sound dialog sends to the sound
// engine. Described and Shown turn engine text into plain strings, so a frame's text can be
// compared with a description built directly. For the sound dialog, the fixture swaps the 3D
// parameter call for a recorder that fills s_set3d, and resets the values the dialog keeps after
// it closes. Dialogs are opened inside InContext, and a Pass follows before their frames are
// measured or read.
std::u16string Described(const ConstTxtStyle& style, float height) {
    TArray<wchar> text;
    DlgDevTextDescribe(&text, style, height);
    return std::u16string(text.Ptr());
}

// The count is tested first, so a frame with no decoded text gives an empty string instead of one
// built from an empty array's pointer.
std::u16string Shown(uint32_t frameId) {
    TArray<wchar> text;
    CtlTextGetDecodedText(frameId, &text);
    return text.Count() ? std::u16string(text.Ptr()) : std::u16string();
}

// One recorded call. The recorder fills it by position, so the fields must keep the order of the
// callback's arguments.
struct Set3d {
    float rolloff, minFactor, maxFactor, scale;
};
// At file level because the recording lambda captures nothing and can reach only static storage.
std::vector<Set3d> s_set3d;

// The preferences are started: the viewer's dialog chrome reads them.
class DlgDevTest : public UiPlacePrefTest {
protected:
    void SetUp() override {
        UiPlacePrefTest::SetUp();
        s_set3d.clear();
        // The dialog's values outlive its frames, so without this reset a test would start from
        // whatever an earlier one had set.
        DlgDevSoundTestReset();
        DlgDevSoundTestSet3dParams([](float r, float mn, float mx, float s) { s_set3d.push_back({r, mn, mx, s}); });
    }
    void TearDown() override {
        // The recorder stays in place until the base fixture is down, so a late call from a dialog
        // would still land in it.
        UiPlacePrefTest::TearDown();
        DlgDevSoundTestSet3dParams(nullptr);
        DlgDevSoundTestReset();
    }
};

} // namespace

TEST(DlgDevTextDescribe, EffectsAndColours) {
    struct DescribeCase {
        uint32_t flags;
        uint32_t red, green, blue;
        const char16_t* effects;
        const char16_t* colour;
    };
    // The effect bits add up to the names listed: 0x6a is 0x02 + 0x08 + 0x20 + 0x40, hence four
    // names, while 0x201 is Bold plus a bit with no name, shown as a question mark. Colour
    // channels are joined without padding, so 255, 0, 16 reads FF, 0, 10, or 0xFF010; the decimal
    // values in brackets keep it unambiguous.
    const DescribeCase cases[] = {
        {0x201, 0x0A, 0x0B, 0x0C, u"    * Effects: 0x201 (Bold, ?)\n", u"    * Color (RGB): 0xABC (10, 11, 12)\n"},
        {0, 255, 0, 16, u"    * Effects: 0\n", u"    * Color (RGB): 0xFF010 (255, 0, 16)\n"},
        {0x1, 1, 2, 3, u"    * Effects: 0x1 (Bold)\n", u"    * Color (RGB): 0x123 (1, 2, 3)\n"},
        {0x180, 0, 0, 0, u"    * Effects: 0x180 (Strikeout, Underline)\n", u"    * Color (RGB): 0x000 (0, 0, 0)\n"},
        {0x400, 0, 0, 0, u"    * Effects: 0x400 (?)\n", u"    * Color (RGB): 0x000 (0, 0, 0)\n"},
        {0x6a, 0, 0, 0, u"    * Effects: 0x6a (Hotkey, Outline, Shadow Inverse, Shadow Soft)\n",
         u"    * Color (RGB): 0x000 (0, 0, 0)\n"},
    };
    for (const DescribeCase& c : cases) {
        SCOPED_TRACE(c.flags);
        const ConstTxtStyle style = {3, 0, c.flags, c.red, c.green, c.blue, nullptr};
        const std::u16string text = Described(style, 16);
        EXPECT_NE(text.find(c.effects), std::u16string::npos);
        EXPECT_NE(text.find(c.colour), std::u16string::npos);
    }
    // A whole description; indices past the name tables read "?".
    EXPECT_EQ(Described(*ConstTxtStyleGetData(3), 16.25f),
              u"    * Style: CONTROL (3)\n    * Font: BODY (0)\n    * Effects: 0x42 (Hotkey, Shadow Soft)\n"
              u"    * Color (RGB): 0xFFEAB8 (255, 234, 184)\n    * Height: 16.2\n\n");
    const ConstTxtStyle unnamed = {12, 9, 0, 15, 15, 15, nullptr};
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(Described(unnamed, 8).rfind(u"    * Style: ? (12)\n    * Font: ? (9)\n", 0), 0u);
}

TEST_F(DlgDevTest, TheViewerListsEveryStyleAndNamedColour) {
    uint32_t viewer = 0;
    InContext([&] { viewer = DlgDevTextOpen(0); });
    Pass();
    EXPECT_TRUE(FrameTestStyles(viewer, FRAME_STYLE_POPUP));
    EXPECT_TRUE(FrameHasClass(viewer, UiCtlDlgProc));
    const uint32_t list = CtlViewGetPage(FrameGetChild(viewer, DLG_DEV_TEXT_CHILD_VIEW));
    ASSERT_NE(list, 0u);
    for (unsigned style = 0; style < CONST_TEXT_STYLES; ++style) {
        SCOPED_TRACE(style);
        // Items come in pairs: style 3 has its sample at code 6 and its description at 7.
        const uint32_t sample = CtlFrameListGetItemFrameId(list, 2 * style);
        const uint32_t description = CtlFrameListGetItemFrameId(list, 2 * style + 1);
        ASSERT_NE(sample, 0u);
        ASSERT_NE(description, 0u);
        EXPECT_FLOAT_EQ(FrameGetTextHeight(sample), FrameGetTextStyleHeight((int32_t)style));
        EXPECT_EQ(CtlTextGetColor(description), DLG_DEV_TEXT_DESCRIPTION_COLOUR);
        // The expected text comes from the describing function itself, so this shows that an item
        // got its own style and height; the exact wording is pinned by the literals in the test
        // above.
        EXPECT_EQ(Shown(description), Described(*ConstTxtStyleGetData(style), FrameGetTextStyleHeight((int32_t)style)));
    }
    for (unsigned colour = 0; colour < DLG_DEV_TEXT_COLOURS; ++colour) {
        SCOPED_TRACE(colour);
        const uint32_t item = CtlFrameListGetItemFrameId(list, DLG_DEV_TEXT_ITEM_COLOUR_FIRST + colour);
        ASSERT_NE(item, 0u);
        TArray<wchar> text;
        CtlTextMlGetCodedText(item, &text);
        const std::u16string name = DlgDevTextColourName(colour);
        std::u16string expected;
        // The name is used twice, as the colour to apply and as the text to show. Coded texts are
        // compared, so the colour markup takes part in the check.
        InContext([&] { expected = TextFormat(8, TEXT_PARAM_STR1, (u"<c=@" + name + u">@" + name + u"</c>").c_str()); });
        EXPECT_EQ(std::u16string(text.Ptr()), expected);
        EXPECT_FLOAT_EQ(FrameGetTextHeight(item), FrameGetTextStyleHeight(9));
    }
    // The code just past the last colour must be free, or the list holds more colours than the
    // constant says.
    EXPECT_EQ(CtlFrameListGetItemFrameId(list, DLG_DEV_TEXT_ITEM_COLOUR_FIRST + DLG_DEV_TEXT_COLOURS), 0u);
}

TEST_F(DlgDevTest, TheSoundDialogShowsItsValuesAndDrivesTheDistanceModel) {
    uint32_t dialog = 0;
    InContext([&] { dialog = DlgDevSoundOpen(0); });
    Pass();
    // Captures dialog by reference, so it reads the new frame once the dialog has been reopened
    // further down.
    auto text = [&](uint32_t code) { return Shown(FrameGetChild(dialog, code)); };
    EXPECT_EQ(text(0), u"FallOff");
    EXPECT_EQ(text(3), u"MinDist");
    // Children run in threes of label, slider and value: 0 to 2 are the falloff, 3 to 5 the
    // minimum distance, 6 to 8 the maximum.
    EXPECT_EQ(text(2), u"1.50");
    EXPECT_EQ(text(5), u"30%");
    EXPECT_EQ(text(8), u"400%");
    EXPECT_EQ(text(11), u"40'");
    // The default distances are percentages of the 40' shown above: 30% gives 12' and 400% gives
    // 160'.
    EXPECT_EQ(text(DLG_DEV_SOUND_CHILD_DEF_MIN), u"DefMinDist: 12.00'");
    EXPECT_EQ(text(DLG_DEV_SOUND_CHILD_DEF_MAX), u"DefMaxDist: 160.00'");
    EXPECT_EQ(CtlSliderGetValue(FrameGetChild(dialog, 7)), 400);
    EXPECT_EQ(text(14), u"default");
    EXPECT_EQ(text(16), u"0");
    // Opening the dialog must not touch the sound engine; only a moved slider does.
    EXPECT_TRUE(s_set3d.empty());
    // At (0, 0), 404 wide, 28 rows of 24 high; its controls on the form's rows and columns.
    Pass();
    MathVec2 position, size;
    FrameGetGeometry(dialog, &position, &size, nullptr, nullptr);
    EXPECT_FLOAT_EQ(position.x, 0);
    EXPECT_FLOAT_EQ(position.y, 0);
    EXPECT_FLOAT_EQ(size.x, 404);
    EXPECT_FLOAT_EQ(size.y, 28 * 24);
    MathVec2 client;
    FrameGetGeometry(FrameGetChild(dialog, 7), &position, &size, &client, nullptr); // MaxDist, third row
    EXPECT_FLOAT_EQ(position.x, 84);
    // Here y is the lower edge counted upwards, so the third row sits three rows, 72 units, below
    // the client's top.
    EXPECT_FLOAT_EQ(position.y, client.y - 3 * 24); // the form's rows run down from the client's top
    EXPECT_FLOAT_EQ(size.x, 256);
    EXPECT_FLOAT_EQ(size.y, 24);

    struct SlideCase {
        uint32_t slider;
        int32_t value;
        uint32_t valueText;
        const char16_t* shown;
        const char16_t* defMax;
        Set3d model;
    };
    // The cases build on one another and depend on their order. Raising the maximum to 500% of 40'
    // gives 200'; the falloff slider counts hundredths, so 75 is 0.75; then 100' with the 500%
    // kept gives 500'. The model's scale is twelve times the distance in feet: 480 for 40' and
    // 1200 for 100'.
    const SlideCase cases[] = {
        {7, 500, 8, u"500%", u"DefMaxDist: 200.00'", {1.5f, 0.3f, 5.0f, 480}},
        {1, 75, 2, u"0.75", u"DefMaxDist: 200.00'", {0.75f, 0.3f, 5.0f, 480}},
        {10, 100, 11, u"100'", u"DefMaxDist: 500.00'", {0.75f, 0.3f, 5.0f, 1200}},
    };
    for (const SlideCase& c : cases) {
        SCOPED_TRACE(c.slider);
        // Emptied for each case, so that a size of 1 proves one move makes exactly one call.
        s_set3d.clear();
        FrameNotify(FrameGetChild(dialog, c.slider), CTL_SLIDER_NOTIFY_CHANGED, (uintptr_t)c.value, 0);
        EXPECT_EQ(text(c.valueText), c.shown);
        EXPECT_EQ(text(DLG_DEV_SOUND_CHILD_DEF_MAX), c.defMax);
        ASSERT_EQ(s_set3d.size(), 1u);
        EXPECT_FLOAT_EQ(s_set3d[0].rolloff, c.model.rolloff);
        EXPECT_FLOAT_EQ(s_set3d[0].minFactor, c.model.minFactor);
        EXPECT_FLOAT_EQ(s_set3d[0].maxFactor, c.model.maxFactor);
        EXPECT_FLOAT_EQ(s_set3d[0].scale, c.model.scale);
    }
    // A category keeps its offset and changes nothing in the sound engine.
    s_set3d.clear();
    // A category also takes three children, so category 22 lies 66 codes after the first slider,
    // with its name just before it and its value just after.
    const uint32_t category = DLG_DEV_SOUND_CHILD_CATEGORY_SLIDER + 3 * 22;
    // The cast through int32_t keeps the sign of -1200 when it is widened to a pointer-sized
    // argument.
    FrameNotify(FrameGetChild(dialog, category), CTL_SLIDER_NOTIFY_CHANGED, (uintptr_t)(int32_t)-1200, 0);
    EXPECT_EQ(text(category + 1), u"-1200");
    EXPECT_EQ(text(category - 1), u"speech");
    EXPECT_EQ(DlgDevSoundGetCategoryOffset(22), -1200);
    EXPECT_TRUE(s_set3d.empty());

    // The values live on: a dialog opened again shows them.
    FrameDestroy(dialog);
    Pass();
    InContext([&] { dialog = DlgDevSoundOpen(0); });
    Pass();
    // The 500% and 100' are left from the slider cases above, not the starting 400% and 40'.
    EXPECT_EQ(text(8), u"500%");
    EXPECT_EQ(CtlSliderGetValue(FrameGetChild(dialog, 10)), 100);
}

TEST_F(DlgDevTest, OpeningTheSoundDialogWhileItIsOpenBringsItForward) {
    uint32_t first = 0, second = 0, other = 0;
    InContext([&] { first = DlgDevSoundOpen(0); });
    other = FrameCreate(0, FRAME_STYLE_POPUP, 0, nullptr, 0, nullptr);
    // Puts another popup in front, so the second open has something to overtake.
    FrameActivate(other);
    Pass();
    InContext([&] { second = DlgDevSoundOpen(0); });
    Pass();
    EXPECT_EQ(second, first);
    EXPECT_TRUE(FrameTestStyles(first, FRAME_STYLE_POPUP));
    // In front: the last of the root's drawing order among the popups.
    uint32_t result = 0;
    MathVec2 position, size;
    FrameGetGeometry(first, &position, &size, nullptr, nullptr);
    // Both popups now cover the same rectangle, so the one hit depends on drawing order alone.
    FrameSetRect(other, position, size);
    Pass();
    // The point is 10 in from the left and 30 below the top edge, as y grows upwards.
    EXPECT_NE(FrameHitTestMouse({position.x + 10, position.y + size.y - 30}, FRAME_MOUSE_LEFT, &result), other);
    FrameDestroy(first);
    Pass();
    // After the first dialog is destroyed, opening must create a working one and not hand back the
    // dead frame's id.
    InContext([&] { second = DlgDevSoundOpen(0); });
    EXPECT_NE(second, 0u);
    EXPECT_TRUE(FrameIsValid(second));
}
