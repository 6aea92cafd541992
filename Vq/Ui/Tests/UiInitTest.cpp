// UiInitTest.cpp: the interface's start-up and shut-down over the recording back end with recording stand-ins
// for the device, context, language and alert calls: the order of their steps, what each hands the toolkit,
// the failures that end the client, the log-in at start's copy of the password, and the frame-rate choice.
#include "Base/Os/Tests/ExeTestSupport.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Event/EventLocal.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Gr/DdiRecord.h"
#include "Engine/Gr/GrNull.h"
#include "Platform/Gamepad/PlatGamepadFake.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Exe/Tests/ExeScratchArchive.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Str.h"
#include "Base/Services/Riff.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameGamepadLocal.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Services/PostProc/PostProc.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/Const/Const.h"
#include "Vq/Const/ConstKey.h"
#include "Vq/Const/ConstLoad.h"
#include "Vq/Const/ConstText.h"
#include "Vq/Param/Param.h"
#include "Vq/Param/ParamLocal.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Pref/PrefLocal.h"
#include "Vq/Pref/Tests/PrefQuietSeams.h"
#include "Vq/Ui/Dialog/DlgOptGr.h"
#include "Vq/Ui/Game/GmCamLocal.h"
#include "Vq/Ui/Pregame/Tests/UiPregameQuiet.h"
#include "Vq/Ui/Ui.h"
#include "Vq/Ui/UiInitLocal.h"
#include "Vq/Ui/UiLanguage.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

std::vector<std::string> s_uiInitTestCalls;
uint32_t s_uiInitTestCreateResult = 1;
uint32_t s_uiInitTestAdapterResult = 1;
uint32_t s_uiInitTestRefused = 0; // languages below this are refused
const UiMockDevice* s_uiInitTestMock = nullptr;
HGrDevice s_uiInitTestDevice = nullptr;
std::string s_uiInitTestAlert;

const UiMockDevice UI_INIT_TEST_DECK = {u"SteamDeck", 1280, 800, 96, 2, 1, 0};

void UiInitTestRecord(const std::string& call) {
    s_uiInitTestCalls.push_back(call);
}

// The entries are matched to the seam structure by position, so a new seam must be inserted at the
// same place here. The lambdas capture nothing and reach the test's choices through the statics.
const UiInitSeams UI_INIT_TEST_SEAMS = {
    [](const wchar*) -> const UiMockDevice* {
        UiInitTestRecord("findMockDevice");
        return s_uiInitTestMock;
    },
    [](HGrDevice* device, bool safeMode, const UiMockDevice* mock) -> uint32_t {
        UiInitTestRecord(std::string("createDevice(") + (safeMode ? "safe" : "normal") +
                         (mock ? ", mock)" : ")"));
        *device = s_uiInitTestDevice ? HandleCast<HGrDevice>(HandleDuplicate(s_uiInitTestDevice)) : nullptr;
        return s_uiInitTestCreateResult;
    },
    [](HGrDevice) -> uint32_t {
        UiInitTestRecord("checkAdapter");
        return s_uiInitTestAdapterResult;
    },
    [] { UiInitTestRecord("contextCreate"); },
    [] { UiInitTestRecord("contextDestroy"); },
    [](uint32_t language, unsigned use, uint32_t*) -> bool {
        UiInitTestRecord("language(" + std::to_string(language) + ", " + std::to_string(use) + ")");
        // The comparison is unsigned, so the reset value 0 refuses nothing, while 3 refuses 0, 1
        // and 2 and accepts 3.
        return language >= s_uiInitTestRefused;
    },
    [] { UiInitTestRecord("registerFiles"); },
    [](const char* message, uint32_t urlId) {
        UiInitTestRecord("alert(" + std::to_string(urlId) + ")");
        s_uiInitTestAlert = message;
    },
};

// The phase and step number become one entry such as "init#3" or "shutdown#8", which is the form
// the expected lists are written in.
void UiInitTestObserve(const char* phase, unsigned step) {
    UiInitTestRecord(std::string(phase) + "#" + std::to_string(step));
}

std::string UiInitTestUtf8(const wchar* text) {
    char buffer[1024];
    StrToUtf8(buffer, text, sizeof(buffer));
    return buffer;
}

class UiInitTest;
// The context's event callback captures nothing, so it finds the running fixture through this
// pointer. SetUp sets it before the context is created and TearDown clears it last.
UiInitTest* s_uiInitTestFixture = nullptr;
CPlatGamepadFake s_uiInitTestNoGamepads;

// A test of its own rather than the toolkit's harness: the start-up under test starts the toolkit, which
// a context does only once.
class UiInitTest : public ::testing::Test {
public:
    void SetUp() override {
        s_uiInitTestFixture = this;
        s_uiInitTestCalls.clear();
        s_uiInitTestCreateResult = s_uiInitTestAdapterResult = 1;
        s_uiInitTestRefused = 0;
        s_uiInitTestMock = nullptr;
        s_uiInitTestAlert.clear();
        // The camera values are global and start-up overwrites them, so they are put to known
        // values here rather than carried over from the test before.
        GmCamSetFov(75);
        GmCamSetLookSensitivity(1);
        UiInitResetForTest();
        UiInitSetSeamsForTest(&UI_INIT_TEST_SEAMS);
        UiInitSetStepObserverForTest(UiInitTestObserve);
        UiPregameSetCallsForTest(&m_pregameCalls); // the scene's screens stay empty frames
        ASSERT_NO_FATAL_FAILURE(m_archive.Open("UiInitTest"));
        ArchiveSetDefault(m_archive.Archive());
        m_seams = PrefQuietSeams();
        PrefResetForTest();
        ParamResetForTest();
        PrefSetSeams(&m_seams);
        EvtOsTestReset();
        PlatGamepadSetFake(&s_uiInitTestNoGamepads);
        m_device = GrNullDeviceCreate();
        s_uiInitTestDevice = m_device;
        // The windowless hooks have to be set before the context is created, or creating it would
        // not go through them.
        EvtTestSetHooks(EvtTestWindowlessHooks());
        EventContextCreate(
            [](const EventHdr*, const void*) { s_uiInitTestFixture->m_context = EventContextGetActive(); }, 0,
            nullptr, nullptr);
        // The creation callback is what stores m_context, and this scheduler pass is what delivers
        // its first event. The assertion below would fail without it.
        EventScheduler(ExeGetMs(), 1);
        ASSERT_NE(m_context, nullptr);
        InContext([] { PrInitialize(); });
    }
    void TearDown() override {
        InContext([] { UiShutdown(); });
        UiInitSetStepObserverForTest(nullptr);
        UiInitSetSeamsForTest(nullptr);
        UiPregameSetCallsForTest(nullptr);
        UiInitResetForTest();
        FrameSetUiScale(0);
        FrameSetDpiScaling(0, 0);
        FrameSetHandheldLayout(0);
        FrameGamepadTestReset();
        EventPostQuit();
        // The quit is only posted, so the scheduler must run for the context to go away. Four
        // passes at most, each one tick later, keep a stuck context from hanging the run; the
        // count is then checked to be 0.
        for (unsigned i = 0; i < 4 && EvtTestContextCount(); ++i) {
            m_tick.Advance(1);
            EventScheduler(ExeGetMs(), 1);
        }
        EXPECT_EQ(EvtTestContextCount(), 0u);
        EvtTestSetHooks(nullptr);
        EvtTestReset();
        EvtOsTestReset();
        PlatGamepadSetFake(nullptr);
        PropContextSet(nullptr);
        // The device is closed only after the context has gone, so nothing torn down in the passes
        // above loses it too early.
        HandleClose(m_device);
        DdiRecordClearCalls();
        PrefSetSeams(nullptr);
        PrefResetForTest();
        ParamResetForTest();
        ArchiveSetDefault(nullptr);
        s_uiInitTestFixture = nullptr;
    }

    // Makes the fixture's context current for the length of f and then leaves none current, so
    // calls must not be nested: the inner one would clear the context for the rest of the outer
    // one. A fatal assertion inside f leaves only f, not the test.
    void InContext(const std::function<void()>& f) {
        PropContextSet(m_context->property);
        f();
        PropContextSet(nullptr);
    }
    // Returns UiInitialize's own result, 1 for a started interface and 0 for a failed one. The
    // log-in may be a temporary, because later checks read the interface's copy through
    // UiInitGetLogin.
    uint32_t Start(const ClientLogin& login) {
        uint32_t started = 0;
        InContext([&] { started = UiInitialize(nullptr, &login); });
        return started;
    }
    CFakeTick m_tick{30000};
    CExeScratchArchive m_archive;
    PrefSeams m_seams;
    const UiPregameCalls m_pregameCalls = UiPregameQuietCalls();
    HGrDevice m_device = nullptr;
    EventContext* m_context = nullptr;

    // Everything not set here is zero, so there is no name or password and no safe mode unless a
    // test adds them. The shadow quality of 3 is looked for again in the agent view's preferences.
    static ClientLogin Login() {
        ClientLogin login = {};
        login.volMaster = 100;
        login.volMusic = 50;
        login.soundQuality = 9;
        login.shadowQuality = 3;
        return login;
    }
};

TEST_F(UiInitTest, StartUpAndShutDownRunTheirStepsInOrder) {
    ASSERT_EQ(Start(Login()), 1u);
    std::vector<std::string> expected = {
        "init#1", "contextCreate", "findMockDevice", "init#2", "createDevice(normal)",
        "init#3", "checkAdapter",  "init#4",         "init#5", "init#6"};
    // The text language from Language, the audio one from LanguageAudio (the defaults), then the files.
    expected.push_back("language(" + std::to_string(PrGetValue(PREF_VALUE_LANGUAGE)) + ", 0)");
    // The audio language follows the text language when the matching flag is set and has its own
    // preference otherwise. Reading both here keeps the expected list right whichever default
    // applies.
    const uint32_t audio = PrGetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT)
                               ? PrGetValue(PREF_VALUE_LANGUAGE)
                               : PrGetValue(PREF_VALUE_LANGUAGE_AUDIO);
    expected.push_back("language(" + std::to_string(audio) + ", 1)");
    expected.push_back("registerFiles");
    for (unsigned step = 7; step <= 19; ++step) expected.push_back("init#" + std::to_string(step));
    EXPECT_EQ(s_uiInitTestCalls, expected);

    s_uiInitTestCalls.clear();
    InContext([] { UiShutdown(); });
    expected.clear();
    for (unsigned step = 1; step <= 8; ++step) expected.push_back("shutdown#" + std::to_string(step));
    expected.push_back("contextDestroy");
    EXPECT_EQ(s_uiInitTestCalls, expected);

    // A second shut-down (the client's shut-down after a failed start) undoes nothing twice.
    s_uiInitTestCalls.clear();
    InContext([] { UiShutdown(); });
    EXPECT_TRUE(s_uiInitTestCalls.empty());
}

TEST_F(UiInitTest, HandsTheToolkitTheKeyMapStylesAndSettings) {
    ClientLogin login = Login();
    login.safeKeys = 1;
    ASSERT_EQ(Start(login), 1u);
    // Index 4 is the fifth entry of the start sequence, after init#1, contextCreate,
    // findMockDevice and init#2.
    EXPECT_EQ(s_uiInitTestCalls[4], "createDevice(safe)");

    uint32_t keys[PREF_KEYS];
    FrameGetKeyRemapTable(PREF_KEYS, keys);
    const uint32_t* defaults = ConstKeyGetDefaultBindings();
    for (unsigned k = 0; k < PREF_KEYS; ++k) EXPECT_EQ(keys[k], defaults[k]) << k;

    for (unsigned i = 0; i < CONST_TEXT_STYLES; ++i) {
        SCOPED_TRACE(i);
        const ConstTxtStyle& row = *ConstTxtStyleGetData(i);
        const FrameTextStyle* style = FrameTextStyleGet((int32_t)i);
        ASSERT_NE(style, nullptr);
        EXPECT_EQ(style->colour >> 24, 0xFFu);
        // The toolkit's colour is packed as alpha, red, green, blue. A row of red 0x12, green 0x34
        // and blue 0x56 must come back as 0xFF123456, the alpha being full whatever the row holds.
        EXPECT_EQ(style->colour & 0xFFFFFF,
                  (row.red & 0xFF) << 16 | (row.green & 0xFF) << 8 | (row.blue & 0xFF));
        EXPECT_EQ(style->markupTag, row.name);
    }

    // The preference is in degrees and the camera works in radians, so 60 becomes about 1.047. The
    // rotation speed on the next line is a percentage, so 100 becomes 1.0.
    EXPECT_FLOAT_EQ(GmCamGetFov(), (float)PrGetValue(PREF_VALUE_CAMERA_FOV) * 3.1415927f / 180);
    EXPECT_FLOAT_EQ(GmCamGetLookSensitivity(), (float)PrGetValue(PREF_VALUE_CAMERA_ROTATION_SPEED) / 100.0f);
    EXPECT_EQ(AvGetPref(AV_PREF_SHADOW_QUALITY), 3u);
    EXPECT_FALSE(FrameHandheldLayout());
    // The inline-image texture is file 192402's, shared by name, in cells of 16 x 16.
    unsigned cellWidth = 0, cellHeight = 0;
    HGrTexture kept = CtlTextMlGetImageTexture(&cellWidth, &cellHeight);
    ASSERT_NE(kept, nullptr);
    InContext([kept] {
        wchar inlineImage[FILE_ID_PATH_CHARS];
        FileIdToPath(192402, inlineImage);
        HGrTexture expected = GrTextureCreateFromFile(inlineImage, 48);
        // The second request returns a handle that is closed on its own, so sharing is shown by
        // the device id behind both handles.
        EXPECT_EQ(GrTextureGetDdiId(kept), GrTextureGetDdiId(expected));
        HandleClose(expected);
    });
    EXPECT_EQ(cellWidth, 16u);
    EXPECT_EQ(cellHeight, 16u);
    EXPECT_EQ(FrameGetUiScale(), PrGetEnum(PREF_ENUM_UI_SCALE));

    InContext([] { UiShutdown(); });
    EXPECT_EQ(CtlTextMlGetImageTexture(nullptr, nullptr), nullptr) << "the inline-image texture is released";
}

// Post-processing starts with the mask the graphics options would give: without the advanced post-processing
// feature the high-definition bloom and ambient occlusion preferences (both on by default) stay out.
TEST_F(UiInitTest, PostProcessingStartsWithoutTheAdvancedEffectsWhenTheirFeatureIsOff) {
    GrDeviceSetMode(m_device, GR_MODE_FULLSCREEN); // the null device has none until it is given one
    // The metrics go into every mode, so the result does not depend on which mode start-up asks
    // about.
    for (unsigned mode = 0; mode < GR_MODES; ++mode) {
        GrDeviceSetMetric(m_device, mode, 19, 0x4000 | 0x40000 | 0x100000 | 0x400000); // every effect's bits
        GrDeviceSetMetric(m_device, mode, 25, 64u << 20);
    }
    // Feature 8 alone is reported as missing: 7 and 9 give 1, 8 gives 0. The structure is static
    // because the dialog's code is handed a pointer to it.
    static const DlgOptGrSeams noAdvanced = {[](unsigned feature) -> uint32_t { return feature != 8; },
                                             [] { return 0; }, [] {}};
    DlgOptGrTestSetSeams(&noAdvanced);
    ClientLogin login = Login();
    login.postProcess = 1;
    ASSERT_EQ(Start(login), 1u);
    DlgOptGrTestSetSeams(nullptr);
    EXPECT_TRUE(PostProcIsEnabled());
    // 0x1D is binary 11101, so bits 0, 2, 3 and 4 are set and bit 1 is clear. An exact comparison
    // catches an extra effect as well as a missing one.
    EXPECT_EQ(PostProcGetState().effectMask, 0x1Du);
}

TEST_F(UiInitTest, TheGamepadIsSwitchedOnWithEnableGamepad) {
    // The flag has to be set before Start, because start-up is what turns the preference into the
    // gamepad's state.
    InContext([] { PrSetFlag(93, 1); }); // EnableGamepad
    ASSERT_EQ(Start(Login()), 1u);
    EXPECT_TRUE(FrameGamepadSwitchedOn());
}

TEST_F(UiInitTest, TheGamepadFeatureInstallsTheDefaultControllerLayout) {
    ASSERT_EQ(Start(Login()), 1u); // the feature is on by default
    EXPECT_FALSE(FrameGamepadSwitchedOn()) << "EnableGamepad is off by default: the gamepad is switched off";
    EXPECT_EQ(FrameGetGamepadModifierKey(1), 307u);
    EXPECT_EQ(FrameGetGamepadModifierKey(2), 308u);
    struct Binding {
        uint32_t key;
        uint32_t modifier, button, slot;
    };
    // Plain keys, tap and hold entries, and an entry that is a tap only.
    const Binding cases[] = {
        {128, 0, 1, 0},  {302, 0, 2, 0}, {306, 0, 7, 1},  {147, 0, 7, 2},  {202, 0, 13, 1}, {188, 0, 13, 2},
        {203, 0, 15, 1}, {164, 1, 1, 0}, {159, 1, 13, 1}, {253, 1, 15, 2}, {143, 2, 16, 0}, {206, 2, 12, 0},
    };
    for (const Binding& c : cases) {
        SCOPED_TRACE(c.key);
        FrameGamepadBindingDesc desc = {};
        ASSERT_EQ(FrameFindGamepadBinding(c.key, &desc), 1u);
        EXPECT_EQ(desc.modifier, c.modifier);
        EXPECT_EQ(desc.button, c.button);
        EXPECT_EQ(desc.slot, c.slot);
    }
    // Key 183 (left stick press) sits in every state; key 147 is the hold of both shoulders.
    for (uint32_t key : {183u, 147u}) {
        SCOPED_TRACE(key);
        FrameGamepadBindingDesc desc = {};
        unsigned found = 0;
        // The description is both the starting point and the result of the search. Raising the
        // slot moves past the entry just found; without that, the same entry would be found again
        // and the loop would not end.
        while (FrameFindGamepadBinding(key, &desc)) {
            ++found;
            ++desc.slot;
        }
        EXPECT_EQ(found, key == 183 ? 3u : 2u);
    }
}

TEST_F(UiInitTest, NoDeviceShowsTheAlertAndEndsTheClient) {
    s_uiInitTestCreateResult = 0;
    ClientLogin login = Login();
    StrCopy(login.password, u"secret-password", CLIENT_LOGIN_TEXT_CHARS);
    EXPECT_EQ(Start(login), 0u);
    // The whole buffer is checked rather than its first character, since a terminator at the front
    // would leave the rest of the password in memory.
    for (wchar c : UiInitGetLogin()->password) ASSERT_EQ(c, 0) << "no log-in at start will take the password";
    // Being the last entry, the alert shows that no further start-up step ran after the device
    // failed.
    EXPECT_EQ(s_uiInitTestCalls.back(), "alert(1)");
    char text[1024];
    StrToUtf8(text, ConstTxtEmbGetText(59), sizeof(text));
    EXPECT_EQ(s_uiInitTestAlert, text);
    s_uiInitTestCalls.clear();
    InContext([] { UiShutdown(); });
    // Only what had been started is undone. The context was created before the device was asked
    // for, so step 8 and its destruction remain, while steps 1 to 7 have nothing to take down.
    EXPECT_EQ(s_uiInitTestCalls, (std::vector<std::string>{"shutdown#8", "contextDestroy"}));
}

TEST_F(UiInitTest, ARefusedAdapterEndsTheClientWithoutAnAlert) {
    s_uiInitTestAdapterResult = 0;
    EXPECT_EQ(Start(Login()), 0u);
    // In a successful start init#4 follows this call, so finding it last shows that start-up
    // stopped here.
    EXPECT_EQ(s_uiInitTestCalls.back(), "checkAdapter");
    EXPECT_TRUE(s_uiInitTestAlert.empty());
}

TEST_F(UiInitTest, RefusedLanguagesFallToTheFirstAllowedOne) {
    PrSetValue(PREF_VALUE_LANGUAGE, 1);
    s_uiInitTestRefused = 3; // 0, 1 and 2 refused
    ASSERT_EQ(Start(Login()), 1u);
    std::vector<std::string> text;
    for (const std::string& call : s_uiInitTestCalls)
        if (call.rfind("language(", 0) == 0 && call.find(", 0)") != std::string::npos) text.push_back(call);
    // The preferred language 1 is tried first. After its refusal the search runs upwards from 0,
    // which is why 1 is asked a second time before 3 is accepted.
    EXPECT_EQ(text, (std::vector<std::string>{"language(1, 0)", "language(0, 0)", "language(1, 0)",
                                              "language(2, 0)", "language(3, 0)"}));
    PrSetValue(PREF_VALUE_LANGUAGE, 0);
}

TEST_F(UiInitTest, TheMockDeviceGivesItsScaleAndHandheldLayout) {
    s_uiInitTestMock = &UI_INIT_TEST_DECK;
    ASSERT_EQ(Start(Login()), 1u);
    EXPECT_EQ(s_uiInitTestCalls[4], "createDevice(normal, mock)");
    EXPECT_EQ(UiInitGetMockDevice(), &UI_INIT_TEST_DECK);
    // The mock's scale of 2 takes the place of the interface scale preference, which is what
    // applies when no mock device is found.
    EXPECT_EQ(FrameGetUiScale(), 2);
    EXPECT_TRUE(FrameHandheldLayout());
}

TEST_F(UiInitTest, ADriverErrorShowsItsAlertAndEndsTheContext) {
    ASSERT_EQ(Start(Login()), 1u);
    InContext([] { UiOnDriverError(nullptr, nullptr); });
    char text[1024];
    StrToUtf8(text, ConstTxtEmbGetText(58), sizeof(text));
    // The alert is the last entry, so the handler has not run the shut-down itself; that is left
    // to TearDown.
    EXPECT_EQ(s_uiInitTestCalls.back(), "alert(6)");
    EXPECT_EQ(s_uiInitTestAlert, text);
}

TEST_F(UiInitTest, UnusableFontRowsAreSkippedNotFatal) {
    // The placeholder rows before content is loaded have no height: none is registered, nothing asserts.
    unsigned registered = 1;
    InContext([&] {
        FrameSystemInit(m_device);
        registered = UiInitRegisterFonts();
        FrameSystemShutdown();
    });
    unsigned usable = 0;
    for (unsigned i = 0; i < CONST_FONTS; ++i) usable += ConstFontGetData(i)->secondSize != 0;
    EXPECT_LE(registered, usable);
}

// The table image's placeholder with the font table's rows replaced: 200 distinct fonts of 7 x 14 cells (no
// glyph files, so the toolkit's built-in glyphs stand in); with duplicate, the last row takes the slot of the
// one before it.
std::vector<uint8_t> UiInitTestFontImage(bool duplicate) {
    // The rest of the image stays as the placeholder writes it, so it still loads as a complete
    // table image; only the font chunk is rewritten, with the row count first and then the rows.
    TArray<uint8_t> placeholder;
    ConstImageWritePlaceholder(&placeholder);
    HRiff riff = RiffOpen(RIFF_CREATE_WRITE, placeholder.Count(), placeholder.Ptr());
    TArray<uint8_t>* chunk = RiffChunkWriteLock(riff, CONST_CHUNK_TEXT + 2);
    ConstWriter writer(chunk);
    writer.U32(CONST_FONTS);
    for (unsigned row = 0; row < CONST_FONTS; ++row) {
        // With duplicate set, row 199 is written as slot 198, so the table still has 200 rows but
        // only 199 different fonts.
        const unsigned slot = duplicate && row == CONST_FONTS - 1 ? row - 1 : row;
        // family, variant, style, flag, the two sizes, the offset, then no glyph file for any range.
        const uint32_t fields[7] = {slot / 40, slot / 8 % 5, slot % 8, 0, 7, 14, 0};
        for (uint32_t field : fields) writer.U32(field);
        for (unsigned r = 0; r < CONST_FONT_RANGES; ++r) writer.U32(0);
    }
    RiffChunkWriteUnlock(riff, CONST_CHUNK_TEXT + 2);
    TArray<uint8_t> image;
    RiffWrite(riff, &image);
    HandleClose(riff);
    return std::vector<uint8_t>(image.Ptr(), image.Ptr() + image.Count());
}

TEST_F(UiInitTest, RegistersTheTwoHundredFontsOfTheTable) {
    for (bool duplicate : {false, true}) {
        SCOPED_TRACE(duplicate ? "a slot given twice" : "200 distinct fonts");
        const std::vector<uint8_t> image = UiInitTestFontImage(duplicate);
        ASSERT_TRUE(ConstLoadTables((unsigned)image.size(), image.data()));
        unsigned registered = 0;
        InContext([&] {
            // The second pass registers the same slots again, which the toolkit would not accept
            // while those of the first pass are still there.
            FrameFontTestReset();
            registered = UiInitRegisterFonts();
        });
        // A second row for one slot would assert in the toolkit: it is skipped instead.
        EXPECT_EQ(registered, duplicate ? CONST_FONTS - 1 : CONST_FONTS);
    }
    // The loaded tables outlive the fixture, so the placeholder is loaded back and the fonts are
    // dropped before another test runs.
    TArray<uint8_t> placeholder;
    ConstImageWritePlaceholder(&placeholder);
    EXPECT_TRUE(ConstLoadTables(placeholder.Count(), placeholder.Ptr()));
    InContext([] { FrameFontTestReset(); });
}

TEST_F(UiInitTest, TheRootsLogInTakesThePasswordFromTheUisCopyAndWipesIt) {
    ClientLogin login = Login();
    StrCopy(login.password, u"secret-password", CLIENT_LOGIN_TEXT_CHARS);
    ASSERT_EQ(Start(login), 1u);
    // A successful start keeps the password, unlike a failed one, because the root created later
    // still has to read it.
    EXPECT_EQ(UiInitTestUtf8(UiInitGetLogin()->password), "secret-password");
    // No name: nothing to log in with, but the copy goes all the same.
    InContext([] { UiRootCreate(); });
    for (wchar c : UiInitGetLogin()->password) ASSERT_EQ(c, 0);
}

// In these rows a non-zero fps option wins over the preference, vertical sync and focus. Otherwise
// FpsLimit 1, 2 and 3 stand for 30, 60 and the refresh rate, and results are held between 15 and
// 400.
TEST(UiFrameRate, ChoosesTheLimit) {
    struct Case {
        const char* name;
        uint32_t requested, hasDevice, refresh, vsync;
        int32_t fpsLimit;
        uint32_t fpsOption, expected;
    };
    // A result of 0 appears only where vertical sync at 60 Hz meets a limit of 60. At 144 Hz a
    // requested 60 stays 60, since the display would not hold the rate that low, and without a
    // device vertical sync does not count.
    const Case cases[] = {
        {"focused, FpsLimit 2", 0, 1, 75, 0, 2, 0, 60},
        {"focused, FpsLimit 2, vertical sync at 60 Hz", 0, 1, 60, 1, 2, 0, 0},
        {"fps 144 over FpsLimit 2", 0, 1, 60, 0, 2, 144, 144},
        {"fps 144 over vertical sync", 0, 1, 60, 1, 0, 144, 144},
        {"fps 144 unfocused", 60, 0, 0, 0, 1, 144, 144},
        {"0 without vertical sync", 0, 1, 60, 0, 0, 0, 400},
        {"0 without a device", 0, 0, 0, 1, 0, 0, 400},
        {"10 rises to 15", 10, 1, 60, 0, 0, 0, 15},
        {"above 400", 1000, 1, 60, 0, 0, 0, 400},
        {"FpsLimit 1", 0, 1, 60, 0, 1, 0, 30},
        {"FpsLimit 3 at the refresh rate", 0, 1, 144, 0, 3, 0, 144},
        {"FpsLimit 3 without a refresh rate: 60", 0, 1, 0, 0, 3, 0, 60},
        {"unfocused 60 with vertical sync at 144 Hz", 60, 1, 144, 1, 0, 0, 60},
        {"vertical sync without a device", 60, 0, 0, 1, 0, 0, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UiFrameRateChoose(c.requested, c.hasDevice, c.refresh, c.vsync, c.fpsLimit, c.fpsOption),
                  c.expected);
    }
}

} // namespace
