// DlgOptSoundTest.cpp: the sound page in the options dialog over real frames: what it reads from the sound
// engine and the preferences (a stored master volume past the slider's range included), every change reaching
// both, volumes that read back as set, the restored defaults with and without "smx", the speaker text, and
// the music plug-in's status icon by the engine's plug-in state (the test's own tone plug-in).
#include "Vq/Ui/Dialog/DlgOptSound.h"

#include "Vq/Param/ParamLocal.h"
#include "Vq/Ui/Dialog/OptDlg.h"
#include "Vq/Ui/Tests/OptDlgTestPages.h"
#include "Vq/Ui/Tests/UiPlaceTestPref.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlImg.h"
#include "Engine/Controls/CtlPages.h"
#include "Engine/Controls/CtlSlider.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Sound/Snd.h"
#include "Engine/Sound/Zidovode/SndMusicPlugin.h"
#include "Engine/Text/Text.h"

#include <cstring>
#include <memory>
#include <string>

namespace {

// A plug-in that makes a quiet tone; initializeResult 0 makes it refuse to start (the engine then reports it
// found but not started).
int s_toneInitialize = 1;
// Each entry is a lambda without captures, which is what lets it convert to a plain function
// pointer; that is why the start result sits in a file-level variable and not in the fixture. The
// entries are positional, so their order has to match the fields of SndMusicPluginCalls.
const SndMusicPluginCalls OPT_SOUND_TONE = {
    [] { return s_toneInitialize; },
    [] {},
    [](int) {},
    [](const int32_t*) { return 1; },
    [] {},
    [](SndWaveFormat* format) {
        *format = {1, 1, 22050, 44100, 2, 16, 0};
        // The format's numbers have to agree with each other: one channel of 16-bit samples is 2
        // bytes per sample, and 22050 samples a second then make 44100 bytes a second.
        return 1;
    },
    [](void* buffer, uint32_t bytes) -> uint32_t {
        // The whole buffer is filled, but the count returned is rounded down to whole 16-bit
        // samples: a request for 101 bytes reports 100.
        std::memset(buffer, 0x10, bytes);
        return bytes & ~1u;
    },
    [](uint32_t) { return -300; },
};

// Sound type of each volume slider and its value preference.
struct OptSoundVolume {
    uint32_t slider;
    unsigned type;
    uint32_t pref;
};
// The rows are not in order of sound type, so the tests go by the type field and not by the row's
// index. Types 0 to 4 each appear once, which lets a test tell the sliders apart by the volume of
// their type.
constexpr OptSoundVolume OPT_SOUND_TYPES[] = {
    {DLG_OPT_SOUND_CHILD_MUSIC, 3, PREF_VALUE_VOL_MUSIC},
    {DLG_OPT_SOUND_CHILD_BACKGROUND, 0, PREF_VALUE_VOL_BACKGROUND},
    {DLG_OPT_SOUND_CHILD_EFFECT, 1, PREF_VALUE_VOL_EFFECT},
    {DLG_OPT_SOUND_CHILD_DIALOG, 4, PREF_VALUE_VOL_DIALOG},
    {DLG_OPT_SOUND_CHILD_UI, 2, PREF_VALUE_VOL_UI},
};

class DlgOptSoundTest : public UiPlacePrefTest {
protected:
    // The sound options belong to the engine and outlive a test, so each test starts from set
    // values. The device setting is read before SndResetOptions, so that TearDown can put back
    // what was there before the test.
    void SetUp() override {
        UiPlacePrefTest::SetUp();
        m_deviceSetting = SndGetDeviceSetting();
        SndResetOptions();
        SndSetSoftware3d(1);
        SndSetMasterVolume(1.0f);
        ParamSetFlag(PARAM_SMX, 0);
        // The test pages have to exist before a dialog is opened, and the last page is set to the
        // sound page so that Open() lands on it.
        m_pages = std::make_unique<COptDlgTestPages>(OPT_PAGE_SOUND, DlgOptSoundProc);
        OptDlgTestSetLastPage(OPT_PAGE_SOUND);
    }
    void TearDown() override {
        // The dialog is closed first, while the pages object and the base fixture it was opened
        // with still exist; m_pages is released only after that.
        InContext([] { OptDlgClose(); });
        OptDlgTestSetLastPage(0);
        m_pages.reset();
        ParamSetFlag(PARAM_SMX, 0);
        SndResetOptions();
        SndSetSoftware3d(1);
        SndSetDeviceSetting(m_deviceSetting);
        // Back to no plug-in without reading the registry: a loaded plug-in's unload leaves none.
        s_toneInitialize = 1;
        // The start result is back at 1 by now, because a test that stopped early may have left it
        // at 0 and this load has to succeed for the unload to end with no plug-in.
        SndMusicPluginSetForTest(&OPT_SOUND_TONE);
        SndMusicPluginLoad();
        SndMusicPluginSetForTest(nullptr);
        SndMusicPluginUnload();
        UiPlacePrefTest::TearDown();
    }
    // Opens the dialog in the game on the sound page; the page's frame.
    uint32_t Open() {
        // An earlier dialog is closed and a pass run before the new one opens, so a second Open()
        // in a test gives a page built from the current engine and preference state, not the
        // controls left from before.
        InContext([&] { OptDlgClose(); });
        Pass();
        uint32_t dialog = 0;
        InContext([&] { dialog = OptDlgOpen(0, 1, 0, nullptr); });
        Pass();
        const uint32_t pages = FrameGetChild(dialog, OPT_DLG_CHILD_PAGES);
        EXPECT_EQ(CtlPageGetCurrentPage(pages), (int32_t)OPT_PAGE_SOUND);
        // The page's frame sits several levels down: the pages control gives the frame of the
        // sound page, its view gives the list inside, and the list's first item is the page under
        // test. Child() looks controls up below this frame, so a test has to call Open() before it
        // uses Slider(), Checked(), Enabled(), Move() or Click().
        m_page = CtlFrameListGetItemFrameId(CtlViewGetPage(CtlPageGetPageFrame(pages, OPT_PAGE_SOUND)), 0);
        EXPECT_NE(m_page, 0u);
        return m_page;
    }
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_page, code); }
    int32_t Slider(uint32_t code) const { return CtlSliderGetValue(Child(code)); }
    bool Checked(uint32_t code) const { return CtlBtnIsChecked(Child(code)) != 0; }
    bool Enabled(uint32_t code) const { return FrameIsEnabled(Child(code)) != 0; }
    // The player moves a slider to value.
    void Move(uint32_t code, int32_t value) {
        // The value is set first and the change notification sent by hand after it, carrying the
        // same number, so a handler gets the same result whether it reads the slider or the
        // notification.
        InContext([&] {
            CtlSliderSetValue(Child(code), value);
            FrameNotify(Child(code), CTL_SLIDER_NOTIFY_CHANGED, (uintptr_t)value, 0);
        });
        Pass();
    }
    void Click(uint32_t code) {
        InContext([&] { CtlBtnClick(Child(code)); });
        Pass();
    }
    // An empty list gives an empty string without its pointer being read; otherwise the text is
    // copied up to its terminator.
    std::u16string Coded(uint32_t frameId) {
        TArray<wchar> text;
        CtlTextGetCodedText(frameId, &text);
        return text.Count() ? std::u16string(text.Ptr()) : std::u16string();
    }

    // Replaced by each Open(); frame ids of controls taken from an earlier page must not be kept
    // across it.
    uint32_t m_page = 0;
    uint32_t m_deviceSetting = 0;
    std::unique_ptr<COptDlgTestPages> m_pages;
};

} // namespace

TEST_F(DlgOptSoundTest, ReadsTheEngineAndThePreferences) {
    // Each type gets its own volume, so a slider tied to the wrong type shows a wrong number: type
    // 0 gets 0.2 and must show 20, type 4 gets 0.6 and must show 60.
    for (unsigned type = 0; type < SND_NUM_TYPES; ++type) SndSetTypeVolume(type, 0.1f * (float)(type + 2));
    SndSetQuality(3);
    SndSetGlobalFocus(1);
    // Software 3D is off here while its box must still be enabled: the box's state and whether it
    // can be used are separate things, the second depending on "smx".
    SndSetSoftware3d(0);
    SndSetOptimizeStereo(1);
    struct MasterCase {
        uint32_t stored;
        int32_t shown;
    };
    // The master volume's preference has no range: a stored profile's 250 shows as the slider's end.
    for (const MasterCase& c : {MasterCase{40, 40}, MasterCase{250, 100}}) {
        SCOPED_TRACE(c.stored);
        // The master volume is stored in the preference, while the five type volumes above were
        // set in the engine; the page has to gather both kinds.
        InContext([&] { PrSetValue(PREF_VALUE_VOL_MASTER, c.stored); });
        Open();
        EXPECT_EQ(Slider(DLG_OPT_SOUND_CHILD_MASTER), c.shown);
        for (const OptSoundVolume& v : OPT_SOUND_TYPES)
            EXPECT_EQ(Slider(v.slider), 10 * (int32_t)(v.type + 2)) << "slider " << v.slider;
        EXPECT_EQ(Slider(DLG_OPT_SOUND_CHILD_QUALITY), 3);
        EXPECT_FALSE(Checked(DLG_OPT_SOUND_CHILD_MUTE_BACKGROUND)); // keeps playing in the background
        EXPECT_FALSE(Checked(DLG_OPT_SOUND_CHILD_SOFTWARE_3D));
        EXPECT_TRUE(Enabled(DLG_OPT_SOUND_CHILD_SOFTWARE_3D));
        EXPECT_TRUE(Checked(DLG_OPT_SOUND_CHILD_STEREO));
        // With 250 stored the slider shows 100, yet the preference must still hold 250: limiting
        // the shown value must not count as a change by the player.
        EXPECT_EQ(PrGetValue(PREF_VALUE_VOL_MASTER), c.stored); // reading writes nothing back
    }
}

TEST_F(DlgOptSoundTest, EveryChangeReachesTheEngineAndItsPreference) {
    Open();
    // The sliders get 30, 37, 44, 51 and 58 in table order. As these differ, a slider that also
    // wrote another one's preference would be caught by the inner loop.
    int32_t value = 30;
    for (const OptSoundVolume& v : OPT_SOUND_TYPES) {
        SCOPED_TRACE(v.slider);
        Move(v.slider, value);
        EXPECT_EQ(PrGetValue(v.pref), (uint32_t)value);
        // The tolerance is half a slider step: 30 accepts about 0.295 to 0.305, which leaves room
        // for the engine's rounding but not for a neighbouring percent.
        EXPECT_NEAR(SndGetTypeVolume(v.type), (float)value / 100.0f, 0.005f);
        for (const OptSoundVolume& other : OPT_SOUND_TYPES) {
            if (other.type != v.type) {
                EXPECT_NE(PrGetValue(other.pref), (uint32_t)value) << "pref " << other.pref;
            }
        }
        value += 7;
    }
    Move(DLG_OPT_SOUND_CHILD_MASTER, 55);
    EXPECT_EQ(PrGetValue(PREF_VALUE_VOL_MASTER), 55u);
    Move(DLG_OPT_SOUND_CHILD_QUALITY, 4);
    EXPECT_EQ(SndGetQuality(), 4);
    EXPECT_EQ(PrGetValue(PREF_VALUE_SOUND_QUALITY), 4u);

    struct SwitchCase {
        uint32_t box;
        uint32_t pref;
        int (*engine)();
        bool inverted; // the box checked means the engine's switch off
    };
    const SwitchCase switches[] = {
        {DLG_OPT_SOUND_CHILD_MUTE_BACKGROUND, PREF_FLAG_SOUND_GLOBAL_FOCUS, SndGetGlobalFocus, true},
        {DLG_OPT_SOUND_CHILD_STEREO, PREF_FLAG_SOUND_OPTIMIZE_STEREO, SndGetOptimizeStereo, false},
        {DLG_OPT_SOUND_CHILD_SOFTWARE_3D, PREF_FLAG_SOUND_SOFTWARE_3D, SndGetSoftware3d, false},
    };
    // Two clicks take a box through both of its states, so the test needs no assumption about
    // which one it starts in.
    for (const SwitchCase& c : switches) {
        SCOPED_TRACE(c.box);
        for (int i = 0; i < 2; ++i) {
            Click(c.box);
            // The expected switch comes from the box after the click. For the mute box, checked
            // and inverted are both true, so on is 0 and the engine must have global focus off;
            // for the stereo box, checked against not inverted gives 1.
            const uint32_t on = Checked(c.box) != c.inverted ? 1 : 0;
            EXPECT_EQ(c.engine(), (int)on);
            EXPECT_EQ(PrGetFlag(c.pref), on);
        }
    }
}

// The engine keeps volumes in whole millibels: what the player set must read back as set when the page
// opens again, at the ends and in between.
TEST_F(DlgOptSoundTest, VolumesReadBackAsSet) {
    // 0 is the special end, since silence has no finite value in decibels. The values in between
    // catch a read-back that cuts the fraction off where it should round, which would show one
    // less than was set.
    for (const int32_t value : {0, 1, 2, 9, 37, 63, 80, 99, 100}) {
        SCOPED_TRACE(value);
        Open();
        Move(DLG_OPT_SOUND_CHILD_EFFECT, value);
        // Opening again builds a new page, so the value compared below has been through the engine
        // and is not just what the old slider still held.
        Open();
        EXPECT_EQ(Slider(DLG_OPT_SOUND_CHILD_EFFECT), value);
    }
}

TEST_F(DlgOptSoundTest, RestoringTheDefaults) {
    for (const uint32_t smx : {0u, 1u}) {
        SCOPED_TRACE(smx);
        // The parameter is set before Open(), so the page is built under it; the second round
        // leaves it at 1 and TearDown clears it.
        ParamSetFlag(PARAM_SMX, smx);
        // The type volumes, quality, global focus, stereo, hardware 3D and master volume start
        // away from their defaults, for example 0.25 against 80 and quality 4 against 2, so a
        // value that the button failed to restore shows up below.
        for (unsigned type = 0; type < SND_NUM_TYPES; ++type) SndSetTypeVolume(type, 0.25f);
        SndSetQuality(4);
        SndSetGlobalFocus(1);
        SndSetOptimizeStereo(1);
        SndSetHardware3d(1);
        SndSetSoftware3d(smx ? 0 : 1);
        InContext([] {
            PrSetValue(PREF_VALUE_VOL_MASTER, 20);
            PrSetFlag(PREF_FLAG_SOUND_HARDWARE_3D, 1);
        });
        Open();
        // Checked before the click as well as after it, so the box's disabled state is known to
        // come from "smx" and not from restoring the defaults.
        EXPECT_EQ(Enabled(DLG_OPT_SOUND_CHILD_SOFTWARE_3D), smx == 0);
        Click(DLG_OPT_SOUND_CHILD_DEFAULTS);

        for (const OptSoundVolume& v : OPT_SOUND_TYPES) {
            EXPECT_EQ(Slider(v.slider), 80) << "slider " << v.slider;
            EXPECT_EQ(PrGetValue(v.pref), 80u) << "pref " << v.pref;
        }
        EXPECT_EQ(Slider(DLG_OPT_SOUND_CHILD_MASTER), 100);
        EXPECT_EQ(PrGetValue(PREF_VALUE_VOL_MASTER), 100u);
        EXPECT_EQ(Slider(DLG_OPT_SOUND_CHILD_QUALITY), 2);
        EXPECT_EQ(PrGetValue(PREF_VALUE_SOUND_QUALITY), 2u);
        EXPECT_TRUE(Checked(DLG_OPT_SOUND_CHILD_MUTE_BACKGROUND));
        // The box and the switch run opposite ways: muting in the background is checked when
        // global focus is 0.
        EXPECT_EQ(PrGetFlag(PREF_FLAG_SOUND_GLOBAL_FOCUS), 0u);
        EXPECT_FALSE(Checked(DLG_OPT_SOUND_CHILD_STEREO));
        EXPECT_EQ(PrGetFlag(PREF_FLAG_SOUND_OPTIMIZE_STEREO), 0u);
        EXPECT_EQ(SndGetHardware3d(), 0);
        EXPECT_EQ(PrGetFlag(PREF_FLAG_SOUND_HARDWARE_3D), 0u);
        // No fixed default is expected for reverb; the preference just has to agree with what the
        // engine reports after the click.
        EXPECT_EQ(PrGetFlag(PREF_FLAG_SOUND_EAX), (uint32_t)SndGetReverb());
        // With "smx" software 3D stays off and its box disabled.
        EXPECT_EQ(SndGetSoftware3d(), smx ? 0 : 1);
        EXPECT_EQ(PrGetFlag(PREF_FLAG_SOUND_SOFTWARE_3D), smx ? 0u : 1u);
        EXPECT_EQ(Checked(DLG_OPT_SOUND_CHILD_SOFTWARE_3D), smx == 0);
        EXPECT_EQ(Enabled(DLG_OPT_SOUND_CHILD_SOFTWARE_3D), smx == 0);
    }
}

TEST_F(DlgOptSoundTest, TheSpeakerTextNamesTheDevicesClass) {
    struct SpeakerCase {
        unsigned speakerClass, textId;
    };
    // Classes 0 to 4 have texts of their own, 83471 to 83475. Numbers past them, tried here with 5
    // and 99, fall back to the text of class 0.
    const SpeakerCase cases[] = {{0, 83471}, {1, 83472}, {2, 83473}, {3, 83474},
                                 {4, 83475}, {5, 83471}, {99, 83471}};
    for (const SpeakerCase& c : cases)
        EXPECT_EQ(DlgOptSoundSpeakerTextId(c.speakerClass), c.textId) << c.speakerClass;
    Open();
    std::u16string expected;
    // The class is asked from the engine, so the check holds on whatever device the test runs. The
    // inner text is formatted first and then placed as a segment into 83470, and the result is
    // compared in coded form with what the control holds.
    InContext([&] {
        TArray<wchar> inner;
        TextFormatIntoList(&inner, DlgOptSoundSpeakerTextId(SndGetSpeakerClass()), nullptr);
        expected = TextFormat(83470, TEXT_PARAM_SEGMENT1, inner.Ptr());
    });
    EXPECT_EQ(Coded(Child(DLG_OPT_SOUND_CHILD_SPEAKERS)), expected);
}

TEST_F(DlgOptSoundTest, ThePluginStatusIconFollowsThePluginsState) {
    struct StatusCase {
        const char* name;
        int state;
        int32_t image; // -1: no icon
        unsigned tipText;
    };
    const StatusCase cases[] = {
        {"no plug-in", SND_MUSIC_PLUGIN_NONE, -1, 0},
        {"found, refused to start", SND_MUSIC_PLUGIN_REGISTERED, 1, 481},
        {"ready", SND_MUSIC_PLUGIN_LOADED, 3, 482},
        {"playing", SND_MUSIC_PLUGIN_PLAYING, 0, 483},
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the refused case makes the plug-in's start fail; the others need a load that
        // succeeds, including the first, which loads the tone and then unloads it to reach a state
        // with no plug-in.
        s_toneInitialize = c.state == SND_MUSIC_PLUGIN_REGISTERED ? 0 : 1;
        SndMusicPluginSetForTest(&OPT_SOUND_TONE);
        SndMusicPluginLoad();
        if (c.state == SND_MUSIC_PLUGIN_NONE) {
            SndMusicPluginSetForTest(nullptr);
            SndMusicPluginUnload();
        }
        const int32_t params[SND_MUSIC_PARAMS] = {};
        if (c.state == SND_MUSIC_PLUGIN_PLAYING) SndMusicPluginStart(params);
        // The engine has to be in the wanted state before the page opens; otherwise the icon
        // checks would say nothing about this case.
        ASSERT_EQ(SndGetMusicPluginState(), c.state);
        Open();
        const uint32_t status = Child(DLG_OPT_SOUND_CHILD_STATUS);
        ASSERT_NE(status, 0u);
        EXPECT_EQ(FrameGetDepthLayer(FrameArg(status)), 1);
        const uint32_t icon = FrameGetChild(status, 0);
        // The size starts at -1 so that the 0 by 0 expected without an icon must have been written
        // by the measuring.
        MathVec2 size = {-1, -1};
        FrameMeasure(&size, status, {0, 0});
        if (c.image < 0) {
            EXPECT_EQ(icon, 0u);
            EXPECT_EQ(size.x, 0);
            EXPECT_EQ(size.y, 0);
            continue;
        }
        ASSERT_NE(icon, 0u);
        // The index starts at -1 because 0 is a real image, the one for playing: a message that
        // nobody answered would otherwise pass as that case.
        int32_t index = -1;
        FrameSendMsg(icon, CTL_IMAGELIST_MSG_GET_INDEX, 0, &index);
        EXPECT_EQ(index, c.image);
        EXPECT_TRUE(FrameHasTooltip(icon));
        EXPECT_GT(size.x, 0);
        EXPECT_GT(size.y, 0);
        unsigned image = 0, tip = 0;
        // The icon is asked only whether it has a tooltip; which text belongs to the state is
        // checked on the function that chooses it.
        ASSERT_TRUE(DlgOptSoundStatusArt(c.state, &image, &tip));
        EXPECT_EQ(tip, c.tipText);
        // Unloading here lets the next round load the tone again from a clean start. The round
        // without a plug-in leaves the loop body earlier and has already unloaded.
        SndMusicPluginUnload();
    }
}
