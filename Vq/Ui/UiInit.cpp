// UiInit.cpp: the interface's start-up with the graphics device and the game window, its shut-down, and the
// handler of a graphics driver failure.
#include "Vq/Ui/Ui.h"
#include "Vq/Ui/UiInitLocal.h"

#include "Base/Os/Win32/OsSysInfo.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Base/Services/Url.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Map/Map.h"
#include "Engine/Model/MdlEffect.h"
#include "Engine/Model/Model.h"
#include "Engine/Services/PostProc/PostProc.h"
#include "Engine/Sound/Snd.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/Alert/Alert.h"
#include "Vq/Const/Const.h"
#include "Vq/Const/ConstKey.h"
#include "Vq/Const/ConstText.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Net/Cli/GcPlatform.h"
#include "Vq/Param/Param.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Dialog/DlgOptGr.h"
#include "Vq/Ui/Game/GmCam.h"
#include "Vq/Ui/UiContext.h"
#include "Vq/Ui/UiInput.h"
#include "Vq/Ui/UiLanguage.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Flag preferences the start-up reads that Pref.h does not name.
constexpr uint32_t UI_INIT_PREF_FLAG_ENABLE_GAMEPAD = 93;
constexpr uint32_t UI_INIT_PREF_FLAG_DPI_SCALING = 94;

constexpr uint32_t UI_INIT_EVENT_DRIVER_ERROR = EVENT_WINDOW_APP0;
constexpr uint32_t UI_INIT_NO_SHADER_CAPS = 0x3008000;
constexpr unsigned UI_INIT_METRIC_TEXTURE_LOD = 13;
constexpr unsigned UI_INIT_LANGUAGE_TRIES = 11; // languages 0..10

constexpr unsigned UI_INIT_TEXT_NO_DEVICE = 59;
constexpr unsigned UI_INIT_TEXT_DRIVER_ERROR = 58;
constexpr uint32_t UI_INIT_ALERT_NO_DEVICE = 1;
constexpr uint32_t UI_INIT_ALERT_DRIVER_ERROR = 6;

constexpr uint32_t UI_INIT_INLINE_IMAGE_FILE = 192402;
constexpr unsigned UI_INIT_INLINE_IMAGE_CELL = 16;
constexpr uint32_t UI_INIT_TUNING_FILE = 382125;
constexpr uint32_t UI_INIT_FORM_FILE = 96337;

// The default controller layout: per modifier state, the 21 buttons {key, tap key, hold key}.
constexpr FrameGamepadBinding UI_INIT_PAD_BUTTONS[OS_GAMEPAD_MODIFIER_COUNT][GAMEPAD_BUTTON_COUNT] = {
    {{},
     {128, 0, 0},
     {302, 0, 0},
     {311, 0, 0},
     {309, 0, 0},
     {303, 0, 0},
     {140, 0, 0},
     {0, 306, 147},
     {0, 305, 147},
     {307, 0, 0},
     {308, 0, 0},
     {183, 0, 0},
     {312, 0, 0},
     {0, 202, 188},
     {304, 0, 0},
     {0, 203, 160},
     {317, 0, 0},
     {},
     {},
     {},
     {}},
    {{},          {164, 0, 0}, {165, 0, 0}, {166, 0, 0}, {167, 0, 0}, {136, 0, 0}, {161, 0, 0}, {},
     {},          {},          {},          {183, 0, 0}, {207, 0, 0}, {0, 159, 0}, {316, 0, 0}, {0, 160, 253},
     {315, 0, 0}, {},          {},          {},          {}},
    {{},          {168, 0, 0}, {169, 0, 0}, {170, 0, 0}, {171, 0, 0}, {},          {}, {}, {}, {}, {},
     {183, 0, 0}, {206, 0, 0}, {310, 0, 0}, {182, 0, 0}, {142, 0, 0}, {143, 0, 0}, {}, {}, {}, {}},
};
// Left stick 1, right stick 2; the triggers and the two spare axes do nothing.
constexpr uint32_t UI_INIT_PAD_AXES[GAMEPAD_AXIS_COUNT] = {1, 2, 0, 0, 0, 0};
// Modifier state 1 while key 307 is held, 2 while key 308 is.
constexpr uint32_t UI_INIT_PAD_MODIFIERS[OS_GAMEPAD_MODIFIER_COUNT] = {0, 307, 308};

// How far the start-up got, so that the shut-down undoes only what was done.
enum : unsigned {
    UI_INIT_NONE,
    UI_INIT_CONTEXT,  // the context exists
    UI_INIT_TOOLKIT,  // the driver-error handler and the frame toolkit
    UI_INIT_COMPLETE, // every step ran
};

ClientLogin s_uiInitLogin;
const UiMockDevice* s_mockDevice;
unsigned s_uiInitReached;
UiInitSeams s_uiInitSeams;
FUiInitStepObserver s_uiInitObserver;

const UiInitSeams UI_INIT_DEFAULT_SEAMS = {UiFindMockDevice,        UiCreateDevice,   UiCheckAdapter,
                                           UiContextCreate,         UiContextDestroy, UiLanguageTrySet,
                                           UiLanguageRegisterFiles, AlertShow};

const UiInitSeams& UiInitCalls() {
    static bool s_set = false;
    if (!s_set) {
        s_uiInitSeams = UI_INIT_DEFAULT_SEAMS;
        s_set = true;
    }
    return s_uiInitSeams;
}

void UiInitStep(const char* phase, unsigned step) {
    if (s_uiInitObserver) s_uiInitObserver(phase, step);
}

// An embedded text in the alert, which takes UTF-8.
void UiInitAlert(unsigned text, uint32_t urlId) {
    char message[1024];
    StrToUtf8(message, ConstTxtEmbGetText(text), sizeof(message));
    UiInitCalls().alertShow(message, urlId);
}

// The start-up cannot go on: the device goes, the client context ends, the caller returns 0.
uint32_t UiInitAbandon(HGrDevice device) {
    HandleCloseIfValid(device);
    UiInitWipePassword(); // no log-in at start will take it
    EventContextQuit();
    return 0;
}

float UiInitVolume(uint32_t percent) {
    return percent >= 100 ? 1.0f : (float)percent / 100.0f;
}

// Tries language for use, else 0, 1, ... 10 in turn until one is accepted.
void UiInitChooseLanguage(uint32_t language, unsigned use) {
    if (UiInitCalls().languageTrySet(language, use, nullptr)) return;
    for (uint32_t next = 0; next < UI_INIT_LANGUAGE_TRIES; ++next)
        if (UiInitCalls().languageTrySet(next, use, nullptr)) return;
    LogMsg(LOG_ERROR, "UiInitialize: no language is allowed for use %u; keeping the current one", use);
}

void UiInitGamepad() {
    FrameEnableGamepadSupport();
    for (unsigned state = 0; state < OS_GAMEPAD_MODIFIER_COUNT; ++state)
        FrameSetGamepadBindings(state, GAMEPAD_BUTTON_COUNT, UI_INIT_PAD_BUTTONS[state], GAMEPAD_AXIS_COUNT,
                                UI_INIT_PAD_AXES);
    FrameSetGamepadModifierKeys(OS_GAMEPAD_MODIFIER_COUNT, UI_INIT_PAD_MODIFIERS);
    FrameGamepadSetActive(PrGetFlag(UI_INIT_PREF_FLAG_ENABLE_GAMEPAD));
}

void UiInitSound(const ClientLogin& login) {
    SndSetMasterVolume(UiInitVolume(login.volMaster));
    SndSetTypeVolume(3, UiInitVolume(login.volMusic));
    SndSetTypeVolume(0, UiInitVolume(login.volBackground));
    SndSetTypeVolume(1, UiInitVolume(login.volEffect));
    SndSetTypeVolume(4, UiInitVolume(login.volDialog));
    SndSetTypeVolume(2, UiInitVolume(login.volUi));
    SndSetQuality(login.soundQuality > 4 ? 4 : (int)login.soundQuality);
    SndSetOptimizeStereo(login.soundOptimizeStereo != 0);
    SndSetHardware3d(login.soundHardware3d != 0);
    SndSetReverb(login.soundEax != 0);
    SndSetSoftware3d(login.soundSoftware3d != 0);
    SndSetGlobalFocus(login.soundGlobalFocus != 0);
}

void UiInitPath(uint32_t fileId, wchar* path) {
    FileIdToPath(fileId, path);
}

} // namespace

// Registers the fonts and text styles of the constant tables; the fonts registered. Rows the toolkit cannot
// take (no height, a family, variant or style out of range, a second row for the same slot) are skipped.
// The row's glyph files that the archive holds, in files (null for one it lacks; each lacking file is logged
// once); the count present.
unsigned UiInitFontFiles(const ConstFont& font, const wchar* files[CONST_FONT_RANGES],
                         std::vector<std::u16string>* missing) {
    unsigned present = 0;
    for (unsigned r = 0; r < CONST_FONT_RANGES; ++r) {
        files[r] = font.files[r] && FileExists(nullptr, font.files[r]) ? font.files[r] : nullptr;
        present += files[r] != nullptr;
        if (!font.files[r] || files[r]) continue;
        const std::u16string path(font.files[r]);
        if (std::find(missing->begin(), missing->end(), path) != missing->end()) continue;
        missing->push_back(path);
        LogMsg(LOG_ERROR, u"UiInitialize: glyph file %s is missing; its characters fall back", font.files[r]);
    }
    return present;
}

unsigned UiInitRegisterFonts() {
    constexpr unsigned FAMILIES = 9, VARIANTS = 5, STYLES = 8;
    std::vector<std::u16string> missing; // the glyph files logged as missing
    bool taken[FAMILIES][VARIANTS][STYLES] = {};
    FrameFontRange ranges[CONST_FONT_RANGES];
    const ConstFontRange* constRanges = ConstFontGetRanges();
    for (unsigned r = 0; r < CONST_FONT_RANGES; ++r) ranges[r] = {constRanges[r].first, constRanges[r].last};
    unsigned registered = 0, skipped = 0;
    for (unsigned i = 0; i < CONST_FONTS; ++i) {
        const ConstFont& font = *ConstFontGetData(i);
        // Why: the rows come from content; the toolkit asserts on a zero height or a slot given twice.
        if (!font.secondSize || font.family >= FAMILIES || font.variant >= VARIANTS || font.style >= STYLES ||
            taken[font.family][font.variant][font.style]) {
            ++skipped;
            continue;
        }
        taken[font.family][font.variant][font.style] = true;
        const wchar* files[CONST_FONT_RANGES];
        const unsigned present = UiInitFontFiles(font, files, &missing);
        // Why: a row none of whose glyph files is here draws with the built-in font at the row's size.
        FrameFontRegister(font.family, font.variant, font.style, font.flag,
                          GrFontDims{font.size, font.secondSize}, present ? CONST_FONT_RANGES : 0, files,
                          ranges, font.value);
        ++registered;
    }
    if (skipped)
        LogMsg(LOG_ERROR, "UiInitialize: %u font rows unusable; the built-in font stands in", skipped);
    for (unsigned i = 0; i < CONST_TEXT_STYLES; ++i) {
        const ConstTxtStyle& style = *ConstTxtStyleGetData(i);
        // Why: a font index past the table would send every text of the style to a font that never exists.
        const unsigned fontIndex = style.font < STYLES ? style.font : 0;
        if (fontIndex != style.font)
            LogMsg(LOG_ERROR, "UiInitialize: text style %u names font %u; using 0", i, style.font);
        const uint32_t colour =
            0xFF000000u | (style.red & 0xFF) << 16 | (style.green & 0xFF) << 8 | (style.blue & 0xFF);
        FrameTextStyleRegister((int32_t)i, fontIndex, style.flags, colour, style.name);
    }
    return registered;
}

uint32_t UiInitialize(LogQueue*, const ClientLogin* login) {
    ASSERT(login);
    LogMsg(LOG_DEBUG, "UiInitialize(volMaster %u, volMusic %u)", login->volMaster, login->volMusic);
    const UiInitSeams& calls = UiInitCalls();

    UiInitStep("init", 1);
    // Why first: an alert below builds its help link in this language, and asserts without one.
    UrlSetLanguage((int)OsGetLanguage());
    calls.contextCreate();
    s_uiInitReached = UI_INIT_CONTEXT;
    MemCopy(&s_uiInitLogin, login, sizeof(s_uiInitLogin));
    s_mockDevice = calls.findMockDevice(ParamGetString(PARAM_MOCK));

    UiInitStep("init", 2);
    HGrDevice device = nullptr;
    if (!calls.createDevice(&device, login->safeKeys != 0, s_mockDevice)) {
        LogMsg(LOG_ERROR, "UiInitialize: no graphics device could be set up; shutting down");
        UiInitAlert(UI_INIT_TEXT_NO_DEVICE, UI_INIT_ALERT_NO_DEVICE);
        return UiInitAbandon(device);
    }

    UiInitStep("init", 3);
    if (!calls.checkAdapter(device)) return UiInitAbandon(device);

    UiInitStep("init", 4);
    EventRegisterHandler(UI_INIT_EVENT_DRIVER_ERROR, UiOnDriverError, 0);
    GrDeviceSetCurrent(device);
    if (ParamGetFlag(PARAM_NOSHADERS)) GrDeviceDisableCaps(device, UI_INIT_NO_SHADER_CAPS);
    FrameSystemInit(device);
    s_uiInitReached = UI_INIT_TOOLKIT;

    UiInitStep("init", 5);
    if (s_mockDevice)
        FrameSetDpiScaling(1, s_mockDevice->dpi);
    else
        FrameSetDpiScaling(PrGetFlag(UI_INIT_PREF_FLAG_DPI_SCALING), 0);

    UiInitStep("init", 6);
    UiInitChooseLanguage(PrGetValue(PREF_VALUE_LANGUAGE), LANGUAGE_USE_TEXT);
    UiInitChooseLanguage(PrGetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT)
                             ? PrGetValue(PREF_VALUE_LANGUAGE)
                             : PrGetValue(PREF_VALUE_LANGUAGE_AUDIO),
                         LANGUAGE_USE_AUDIO);
    calls.languageRegisterFiles();

    UiInitStep("init", 7);
    if (s_mockDevice) {
        FrameSetUiScale((int32_t)s_mockDevice->uiScale);
        FrameSetHandheldLayout(s_mockDevice->handheld);
    } else if (GcPlatformIsSteamDeck()) {
        FrameSetUiScale((int32_t)PrGetValue(PREF_VALUE_MOBILE_UI_SCALE));
        FrameSetHandheldLayout(1);
    } else {
        FrameSetUiScale(PrGetEnum(PREF_ENUM_UI_SCALE));
        FrameSetHandheldLayout(0);
    }

    UiInitStep("init", 8);
    SndSetWindow((void*)(uintptr_t)GrDeviceGetWindow(device));
    HandleClose(device); // the graphics core and the toolkit keep their own references
    device = nullptr;

    UiInitStep("init", 9);
    if (ParamGetFlag(PARAM_NOUI)) {
        FrameShowInterface(0);
        AvSelectionDisable();
    }

    UiInitStep("init", 10);
    FrameSetKeyRemapTable(PREF_KEYS, ConstKeyGetDefaultBindings());

    UiInitStep("init", 11);
    if (ClientFeatureIsEnabled(CLIENT_FEATURE_GAMEPAD)) UiInitGamepad();

    UiInitStep("init", 12);
    // Why the options' mask: without the advanced post-processing feature the high-definition bloom and
    // ambient occlusion boxes do not exist, so their preferences must not turn the effects on either.
    if (login->postProcess) PostProcSetEffects(nullptr, DlgOptGrEffectMask());

    UiInitStep("init", 13);
    MapSetPref(1, login->reflections);
    MapSetPref(2, login->terrainQuality);
    MapSetPref(3, login->noLod ? 1 : 0);
    MapApplyTerrainPrefs();

    UiInitStep("init", 14);
    GmCamSetFov((float)PrGetValue(PREF_VALUE_CAMERA_FOV));
    GmCamSetLookSensitivity((float)PrGetValue(PREF_VALUE_CAMERA_ROTATION_SPEED) / 100.0f);
    AvSetPref(AV_PREF_SHADOW_QUALITY, login->shadowQuality);

    UiInitStep("init", 15);
    UiInitSound(*login);

    UiInitStep("init", 16);
    GrDeviceSetMetric(nullptr, GR_MODE_FULLSCREEN, UI_INIT_METRIC_TEXTURE_LOD, login->textureLod);
    GrDeviceSetMetric(nullptr, GR_MODE_WINDOWED, UI_INIT_METRIC_TEXTURE_LOD, login->textureLod);
    ModelImpostorsStart();
    ModelEffectsLoadAll(MODEL_EFFECT_FILE_ID, nullptr);

    UiInitStep("init", 17);
    UiInitRegisterFonts();

    UiInitStep("init", 18);
    wchar path[FILE_ID_PATH_CHARS];
    UiInitPath(UI_INIT_INLINE_IMAGE_FILE, path);
    CtlTextMlSetImageTexture(path, UI_INIT_INLINE_IMAGE_CELL, UI_INIT_INLINE_IMAGE_CELL);

    UiInitStep("init", 19);
    UiInitPath(UI_INIT_TUNING_FILE, path);
    UiLoadTuning(path);
    UiInitPath(UI_INIT_FORM_FILE, path);
    FrameLoadFormFile(path);
    s_uiInitReached = UI_INIT_COMPLETE;
    return 1;
}

void UiShutdown() {
    LogMsg(LOG_DEBUG, "UiShutdown()");
    UiInitWipePassword();
    const UiInitSeams& calls = UiInitCalls();
    if (s_uiInitReached >= UI_INIT_COMPLETE) {
        UiInitStep("shutdown", 1);
        CtlTextMlSetImageTexture(nullptr, 0, 0);
        UiInitStep("shutdown", 2);
        UiInputReleaseArt();
    }
    if (s_uiInitReached >= UI_INIT_TOOLKIT) {
        UiInitStep("shutdown", 3);
        EventUnregisterHandler(UI_INIT_EVENT_DRIVER_ERROR, UiOnDriverError);
    }
    if (s_uiInitReached >= UI_INIT_COMPLETE) {
        UiInitStep("shutdown", 4);
        SndSetWindow(nullptr);
        UiInitStep("shutdown", 5);
        PostProcReset();
        UiInitStep("shutdown", 6);
        ModelImpostorsStop();
    }
    if (s_uiInitReached >= UI_INIT_TOOLKIT) {
        UiInitStep("shutdown", 7);
        FrameSystemShutdown();
    }
    if (s_uiInitReached >= UI_INIT_CONTEXT) {
        UiInitStep("shutdown", 8);
        calls.contextDestroy();
    }
    s_uiInitReached = UI_INIT_NONE;
}

void UiOnDriverError(const EventHdr*, const void*) {
    UiInitAlert(UI_INIT_TEXT_DRIVER_ERROR, UI_INIT_ALERT_DRIVER_ERROR);
    LogMsg(LOG_ERROR, "Driver internal error encountered.");
    EventContextQuit();
}

ClientLogin* UiInitGetLogin() {
    return &s_uiInitLogin;
}

void UiInitWipePassword() {
    MemZeroSecure(s_uiInitLogin.password, sizeof(s_uiInitLogin.password));
}

const UiMockDevice* UiInitGetMockDevice() {
    return s_mockDevice;
}

void UiInitSetSeamsForTest(const UiInitSeams* seams) {
    UiInitCalls();
    s_uiInitSeams = UI_INIT_DEFAULT_SEAMS;
    if (!seams) return;
    if (seams->findMockDevice) s_uiInitSeams.findMockDevice = seams->findMockDevice;
    if (seams->createDevice) s_uiInitSeams.createDevice = seams->createDevice;
    if (seams->checkAdapter) s_uiInitSeams.checkAdapter = seams->checkAdapter;
    if (seams->contextCreate) s_uiInitSeams.contextCreate = seams->contextCreate;
    if (seams->contextDestroy) s_uiInitSeams.contextDestroy = seams->contextDestroy;
    if (seams->languageTrySet) s_uiInitSeams.languageTrySet = seams->languageTrySet;
    if (seams->languageRegisterFiles) s_uiInitSeams.languageRegisterFiles = seams->languageRegisterFiles;
    if (seams->alertShow) s_uiInitSeams.alertShow = seams->alertShow;
}

void UiInitSetStepObserverForTest(FUiInitStepObserver observer) {
    s_uiInitObserver = observer;
}

void UiInitResetForTest() {
    MemZeroSecure(&s_uiInitLogin, sizeof(s_uiInitLogin));
    s_mockDevice = nullptr;
    s_uiInitReached = UI_INIT_NONE;
}
