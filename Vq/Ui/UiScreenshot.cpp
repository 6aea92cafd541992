// UiScreenshot.cpp: the screenshot's preparation and writing, the choice of its number and its path.
#include "Vq/Ui/UiScreenshot.h"

#include "Vq/AgentView/AgentView.h"
#include "Vq/Comm/CommCli.h"
#include "Vq/Param/Param.h"

#include "Engine/Frame/Frame.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/Img/Img.h"
#include "Engine/Map/Map.h"
#include "Engine/Model/Model.h"
#include "Engine/Text/Text.h"

#include "Base/Os/Win32/Install/In.h"
#include "Base/Os/Win32/OsPath.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Path.h"
#include "Base/Rtl/Str.h"

namespace {

// Takes a screenshot in two steps with a rendered frame between them. The preparation stores the
// current graphics settings in file-level variables, raises them and marks a shot as waiting; the
// write step picks a free file name, reads the picture back from the device, saves it and restores
// what was stored. The waiting flag ties the halves together: it blocks a second preparation, and
// the write step asserts it. Choosing the number is kept apart from listing the folder, so it
// works on plain names.
constexpr uint32_t SCREENSHOT_CHAT_TYPE = 10;
constexpr unsigned SCREENSHOT_MAP_PREF_REFLECTIONS = 1;
constexpr unsigned SCREENSHOT_MAP_PREF_TERRAIN = 2;
constexpr unsigned SCREENSHOT_HIGH_QUALITY = 3;
constexpr unsigned SCREENSHOT_METRIC_WIDTH = 10;
constexpr unsigned SCREENSHOT_METRIC_HEIGHT = 11;
constexpr unsigned SCREENSHOT_METRIC_TEXTURE_LOD = 13;
// s_shotTextureLod runs parallel to this list: entry i holds the value of mode i, both when saving
// and when restoring.
constexpr unsigned SCREENSHOT_LOD_MODES[] = {GR_MODE_FULLSCREEN, GR_MODE_WINDOWED};
constexpr const wchar* SCREENSHOT_FOLDER = u"Screens";
constexpr const wchar* SCREENSHOT_PATTERN = u"vq???.???";
constexpr const wchar* SCREENSHOT_NAME_FORMAT = u"vq%03u.jpg";
constexpr unsigned SCREENSHOT_NAME_CHARS = 9; // "vq000.jpg"
constexpr unsigned SCREENSHOT_NUMBER_DIGITS = 3;

// Set last in the preparation and cleared last in the write step; while it is set, the s_shot
// values hold the player's own settings.
uint32_t s_waitComplete;
// Remembers that this shot hid the interface, so that a shot taken with the interface kept does
// not switch interface and selection on afterwards.
uint32_t s_hidUi;
unsigned s_shotReflections;
unsigned s_shotTerrain;
uint32_t s_shotShadows;
uint32_t s_shotTextureLod[arrsize(SCREENSHOT_LOD_MODES)];
// False when no device existed at preparation time; s_shotTextureLod then holds nothing worth
// restoring.
bool s_shotLodValid;
const wchar* s_screenshotUserData;

// Why: each mode keeps its own texture detail; one saved value written to both would change the other.
void ScreenshotSaveTextureLod() {
    for (unsigned i = 0; i < arrsize(SCREENSHOT_LOD_MODES); ++i)
        s_shotTextureLod[i] =
            GrDeviceGetModeMetric(nullptr, SCREENSHOT_LOD_MODES[i], SCREENSHOT_METRIC_TEXTURE_LOD);
}

// Null writes 0 to every listed mode, which the preparation uses; the write step passes the saved
// array.
void ScreenshotSetTextureLod(const uint32_t* values) {
    for (unsigned i = 0; i < arrsize(SCREENSHOT_LOD_MODES); ++i)
        GrDeviceSetMetric(nullptr, SCREENSHOT_LOD_MODES[i], SCREENSHOT_METRIC_TEXTURE_LOD,
                          values ? values[i] : 0);
}

// Why: the chat line carries the path as a literal parameter, in which characters below 10 are the coded
// string's own marks; a folder name holding one would make the text invalid, so they are left out.
void ScreenshotTellSaved(const wchar* path) {
    const PathShown shown = PathShow(path);
    wchar clean[MAX_PATH];
    unsigned out = 0;
    for (const wchar* c = shown.text; *c; ++c)
        if (*c >= STRING_CHAR_FIRST) clean[out++] = *c;
    clean[out] = 0;
    CommCliDisplayCodedText(SCREENSHOT_CHAT_TYPE,
                            TextFormat(UI_SCREENSHOT_TEXT_SAVED, TEXT_PARAM_STR1, (const wchar*)clean));
}

// Tries a JPEG first, unless the bitmap option is set, and falls back to a bitmap when that save
// fails. The path is changed in place, so the chat line names the file really written.
void ScreenshotSavePicture(wchar* path) {
    // Why: with no device there is nothing to read back, and the metrics would assert.
    if (!GrDeviceIsCreated()) {
        LogMsg(LOG_ERROR, "UiScreenshotWrite: no graphics device; nothing written");
        return;
    }
    const Coord2u dims = {GrDeviceGetMetric(nullptr, SCREENSHOT_METRIC_WIDTH),
                          GrDeviceGetMetric(nullptr, SCREENSHOT_METRIC_HEIGHT)};
    if (!dims.x || !dims.y) return;
    void** srcBits = GrImageAlloc(GR_FORMAT_ARGB_8888, dims, 1, nullptr);
    if (!srcBits || !srcBits[0]) ASSERT_TEXT("srcBits && srcBits[0]");
    const GrImageDims captureDims = {dims.x, dims.y};
    GrDeviceCapture(nullptr, GR_FORMAT_ARGB8888, &captureDims, srcBits[0]);

    // The captured ARGB pixels are handed over as XRGB, the same 32-bit layout with the alpha byte
    // unused, so no conversion is needed on this route.
    if (!ParamGetFlag(PARAM_BMP) && GrImageSaveFile(path, srcBits, nullptr, GR_FORMAT_XRGB_8888, dims, 1)) {
        GrImageFree(srcBits);
        ScreenshotTellSaved(path);
        return;
    }
    // Both extensions have the same length, so a path that passed the length check for ".jpg" also
    // fits as ".bmp".
    PathSetExtension(path, path, u".bmp", MAX_PATH);
    void** dstBits = GrImageAlloc(GR_FORMAT_RGB_888, dims, 1, nullptr);
    if (!dstBits || !dstBits[0]) ASSERT_TEXT("dstBits && dstBits[0]");
    // The bitmap is written from 24-bit pixels, hence a second image and a conversion; both images
    // are freed before the result is reported.
    GrImageBlt(dstBits, nullptr, GR_FORMAT_RGB_888, srcBits, nullptr, GR_FORMAT_ARGB_8888, dims, 1, 0);
    const unsigned saved = GrImageSaveFile(path, dstBits, nullptr, GR_FORMAT_RGB_888, dims, 1);
    GrImageFree(dstBits);
    GrImageFree(srcBits);
    if (saved) ScreenshotTellSaved(path);
}

} // namespace

void UiScreenshotTestSetUserDataPath(const wchar* folder) {
    // Only the pointer is kept, so the caller's string must outlive every path made with it.
    s_screenshotUserData = folder;
}

// Counts on from the largest number and fills gaps only once 999 is in use: names with 3 and 7
// give 8, while 1, 2 and 999 give 3.
unsigned UiScreenshotChooseNumber(const wchar* const* names, unsigned count) {
    bool used[UI_SCREENSHOT_NUMBERS] = {};
    unsigned largest = 0;
    for (unsigned i = 0; i < count; ++i) {
        const wchar* name = names[i];
        if (!name) continue;
        const wchar* ext = PathFindExtension(name);
        if ((size_t)(ext - name) < SCREENSHOT_NUMBER_DIGITS) continue;
        unsigned number = 0;
        // Reading stops at the first character that is not a digit: "vq012.jpg" gives 12,
        // "vq1a2.jpg" gives 1 and "vqabc.jpg" gives 0. Three digits reach 999 at most, which keeps
        // the index into used within its 1000 entries.
        for (const wchar* c = ext - SCREENSHOT_NUMBER_DIGITS; c < ext && *c >= u'0' && *c <= u'9'; ++c)
            number = number * 10 + (unsigned)(*c - u'0');
        if (number > largest) largest = number;
        used[number] = true;
    }
    if (largest + 1 < UI_SCREENSHOT_NUMBERS) return largest + 1;
    // Number 0 is never chosen here: the search starts at 1.
    for (unsigned number = 1; number < UI_SCREENSHOT_NUMBERS; ++number)
        if (!used[number]) return number;
    return 0;
}

unsigned UiScreenshotMakePath(unsigned chars, wchar* path) {
    ASSERT(path && chars);
    // Emptied first, so that each failure return below leaves the caller an empty path.
    path[0] = 0;
    wchar folder[MAX_PATH];
    if (s_screenshotUserData)
        StrCopy(folder, s_screenshotUserData, MAX_PATH);
    else
        InGetUserDataPath(folder, MAX_PATH);
    // Why: an empty folder would put "Screens" into whatever the current folder is.
    if (!folder[0]) {
        LogMsg(LOG_ERROR, "UiScreenshotMakePath: no user-data folder; no screenshot taken");
        return 0;
    }
    // Why: a path cut to fit would name another file or folder than the one meant.
    const unsigned needed = StrLen(folder) + 1 + StrLen(SCREENSHOT_FOLDER) + 1 + SCREENSHOT_NAME_CHARS + 1;
    if (needed > chars || needed > MAX_PATH) {
        LogMsg(LOG_ERROR, u"UiScreenshotMakePath: a screenshot path under '%s' would be too long; none taken",
               PathShow(folder).text);
        return 0;
    }
    wchar screens[MAX_PATH];
    PathCombine(screens, folder, SCREENSHOT_FOLDER, MAX_PATH);
    if (const unsigned error = PathCreateDirectory(screens, PATH_DIR_ALL_LEVELS)) {
        LogMsg(LOG_ERROR, u"UiScreenshotMakePath: cannot create '%s' (%u); no screenshot taken",
               PathShow(screens).text, error);
        return 0;
    }
    wchar pattern[MAX_PATH];
    PathCombine(pattern, screens, SCREENSHOT_PATTERN, MAX_PATH);
    TArray<PathFoundFile> found;
    // Why: an entry is over half a kilobyte and a large array grows by a fixed step; room for a full folder
    // up front saves copying the listing over and over while it grows.
    found.SetCount(UI_SCREENSHOT_NUMBERS, 0);
    PathFindFiles(&found, pattern, PATH_FIND_FILES | PATH_FIND_NAMES_ONLY);
    TArray<const wchar*> names;
    names.SetCount(found.Count());
    // These pointers lead into the entries of found, so that array must stay alive and unchanged
    // until the number is chosen.
    for (unsigned i = 0; i < found.Count(); ++i) names[i] = PathFindFileName(found[i].path);
    const unsigned number = UiScreenshotChooseNumber(names.Ptr(), names.Count());
    if (!number) {
        LogMsg(LOG_ERROR, u"UiScreenshotMakePath: every number from 1 to 999 is taken in '%s'",
               PathShow(screens).text);
        return 0;
    }
    wchar name[SCREENSHOT_NAME_CHARS + 1];
    StrPrintf(name, SCREENSHOT_NAME_CHARS + 1, SCREENSHOT_NAME_FORMAT, number);
    PathCombine(path, screens, name, chars);
    return 1;
}

void UiScreenshotPrepare(unsigned keepInterface) {
    // A repeated call before the write would store the raised settings as if they were the
    // player's, and the restore would then make them permanent.
    if (s_waitComplete) return;
    if (!keepInterface) {
        FrameShowInterface(0);
        AvSelectionDisable();
        s_hidUi = 1;
    }
    FrameShowCursor(0);
    ModelSuppressImpostors(1);
    // All current values are read before the first one is raised.
    s_shotReflections = MapGetPref(SCREENSHOT_MAP_PREF_REFLECTIONS);
    s_shotTerrain = MapGetPref(SCREENSHOT_MAP_PREF_TERRAIN);
    s_shotShadows = AvGetPref(AV_PREF_SHADOW_QUALITY);
    s_shotLodValid = GrDeviceIsCreated() != 0;
    if (s_shotLodValid) ScreenshotSaveTextureLod();
    MapSetPref(SCREENSHOT_MAP_PREF_TERRAIN, SCREENSHOT_HIGH_QUALITY);
    MapSetPref(SCREENSHOT_MAP_PREF_REFLECTIONS, SCREENSHOT_HIGH_QUALITY);
    // Shadows are raised but never lowered: a setting of 1 becomes 3, while one above 3 stays as
    // it is.
    AvSetPref(AV_PREF_SHADOW_QUALITY,
              s_shotShadows > SCREENSHOT_HIGH_QUALITY ? s_shotShadows : SCREENSHOT_HIGH_QUALITY);
    if (s_shotLodValid) ScreenshotSetTextureLod(nullptr);
    // Called after both map preferences are set, here and again when they are put back.
    MapApplyTerrainPrefs();
    s_waitComplete = 1;
}

unsigned UiScreenshotIsWaiting() {
    return s_waitComplete;
}

void UiScreenshotWrite() {
    if (!s_waitComplete) ASSERT_TEXT("s_waitComplete");
    wchar path[MAX_PATH];
    // A failure to get a path is told in the chat and then runs on into the restore below, so the
    // player's settings come back without a picture too.
    if (UiScreenshotMakePath(MAX_PATH, path))
        ScreenshotSavePicture(path);
    else
        CommCliDisplayCodedText(SCREENSHOT_CHAT_TYPE, TextGet(UI_SCREENSHOT_TEXT_FAILED));

    if (s_hidUi) {
        FrameShowInterface(1);
        AvSelectionEnable();
        s_hidUi = 0;
    }
    FrameShowCursor(1);
    ModelSuppressImpostors(0);
    MapSetPref(SCREENSHOT_MAP_PREF_TERRAIN, s_shotTerrain);
    MapSetPref(SCREENSHOT_MAP_PREF_REFLECTIONS, s_shotReflections);
    AvSetPref(AV_PREF_SHADOW_QUALITY, s_shotShadows);
    // The device is asked for again because it can have gone away between the two halves.
    if (s_shotLodValid && GrDeviceIsCreated()) ScreenshotSetTextureLod(s_shotTextureLod);
    MapApplyTerrainPrefs();
    s_waitComplete = 0;
}
