// DlgOptGr.cpp: the graphics options page: the display-mode list built from the adapter's enumeration, the
// refresh, anti-aliasing and scale lists, reading the device into them, applying a display change with its
// confirmation countdown or its undo, and the four quality presets.
#include "Vq/Ui/Dialog/DlgOptGr.h"

#include "Vq/AgentView/AgentView.h"
#include "Vq/Alert/Alert.h"
#include "Vq/Const/Const.h"
#include "Vq/Lang/LangText.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Net/Cli/GcPlatform.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Dialog/DlgOptGrAdv.h"
#include "Vq/Ui/Dialog/DlgOptPage.h"
#include "Vq/Ui/Dialog/DlgTimeout.h"

#include "Base/Os/Win32/Ime/Ime.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDef.h"
#include "Engine/Controls/CtlDropList.h"
#include "Engine/Controls/CtlSlider.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/DlgMsg.h"
#include "Engine/Event/Event.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrDdi.h"
#include "Engine/Map/Map.h"
#include "Engine/Services/PostProc/PostProc.h"
#include "Engine/Text/Text.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>

namespace {

// Device metrics the page reads and writes.
constexpr unsigned GR_PAGE_METRIC_WITHHELD = 2, GR_PAGE_METRIC_MULTI_SAMPLE = 5, GR_PAGE_METRIC_REFRESH = 8,
                   GR_PAGE_METRIC_SHADER = 9, GR_PAGE_METRIC_WIDTH = 10, GR_PAGE_METRIC_HEIGHT = 11,
                   GR_PAGE_METRIC_FILTER = 12, GR_PAGE_METRIC_TEXTURE = 13, GR_PAGE_METRIC_STYLE = 16,
                   GR_PAGE_METRIC_CAPS = 19;
constexpr unsigned GR_PAGE_MAP_PREF_REFLECTIONS = 1, GR_PAGE_MAP_PREF_TERRAIN = 2;
constexpr uint32_t GR_PAGE_FLAG_PLAYER_RESOLUTION = 82, GR_PAGE_FLAG_DPI_SCALING = 94;
constexpr uint32_t GR_PAGE_VALUE_FLAG_REFRESH = PREF_VALUE_REFRESH;

// Result bits of an apply.
constexpr uint32_t GR_APPLY_REFUSED = 1, GR_APPLY_CONFIRM = 2;

constexpr uint32_t GR_PAGE_CHECK_STYLE = CTL_BTN_STYLE_CHECKBOX;
constexpr uint32_t GR_PAGE_HIGH_TEXT_STYLE = 0x8000;
constexpr uint32_t GR_PAGE_COUNTDOWN_STYLE = FRAME_STYLE_POPUP;
constexpr uint32_t GR_PAGE_FAILED_STYLE = 0x88020;
constexpr int32_t GR_PAGE_HEADER_TEXT_STYLE = 8;
constexpr unsigned GR_PAGE_TEXT_HEADER = 1349, GR_PAGE_TEXT_SIZE = 1352, GR_PAGE_TEXT_KEEP = 1374,
                   GR_PAGE_TEXT_REVERT = 30, GR_PAGE_TEXT_DPI = 79619;
constexpr unsigned GR_PAGE_EMBEDDED_RESTORE_FAILED = 60;
constexpr uint32_t GR_PAGE_RESTORE_FAILED_URL = 1;
// The index is the entry's place in the resolution list, which for the windowed entries is also
// the window style that GrApply writes.
constexpr unsigned GR_PAGE_WINDOWED_TEXTS[DLG_OPT_GR_WINDOWED_ENTRIES] = {1351, 78864, 100267};
constexpr unsigned GR_PAGE_RATE_CHUNK = 64, GR_PAGE_RES_CHUNK = 10;
constexpr unsigned GR_PAGE_GROUP_SLOTS = 8;
constexpr float GR_PAGE_LIST_WIDTH = 300;
constexpr uint32_t GR_PAGE_TIMER_RELAYOUT = 0;
// A mode below any one of these limits is left out of the list: 800 x 600 at 24 bits stays, 800 x
// 600 at 16 bits goes.
constexpr uint32_t GR_PAGE_MIN_WIDTH = 800, GR_PAGE_MIN_HEIGHT = 600, GR_PAGE_MIN_BITS = 24;
// One pixel above the smallest listed mode, so a back buffer of exactly 800 x 600 turns the scale
// list off. Both sides must reach their limit: 800 x 1080 fails too.
constexpr uint32_t GR_PAGE_SCALE_MIN_WIDTH = 801, GR_PAGE_SCALE_MIN_HEIGHT = 601;
// Why: a driver whose enumeration never ends would hold the game thread forever.
constexpr unsigned GR_PAGE_MAX_MODES = 65536;

// Anti-aliasing kinds in list order: the capability bits each needs in metric 19, and its text.
struct GrMsKind {
    uint32_t caps;
    unsigned text;
};
constexpr unsigned GR_MS_KINDS = 6;
// From kind 2 up a kind is the device's multisample level plus one: level 1 is kind 2 and level 4
// is kind 5. Kind 1 is a post-processing effect and runs at level 0. GrFillMultiSample and GrApply
// both convert by this rule, so the table's rows can't be reordered alone.
constexpr uint32_t GR_MS_KIND_OFF = 0, GR_MS_KIND_FXAA = 1, GR_MS_KIND_FIRST_LEVEL = 2;
constexpr GrMsKind GR_MS_KINDS_TABLE[GR_MS_KINDS] = {{0, 1360},     {0x40000, 79607}, {0x400, 1361},
                                                     {0x800, 1362}, {0x1000, 1363},   {0x2000, 100268}};
static_assert(sizeof(GR_MS_KINDS_TABLE) / sizeof(GR_MS_KINDS_TABLE[0]) == GR_MS_KINDS);

// Interface scale choices: text and value; the last two need the largest fonts and a desktop.
struct GrScaleChoice {
    unsigned text;
    int32_t value;
};
// The value travels as the list item's unsigned data, so -1 is stored as 0xFFFFFFFF; GrNotify
// casts it back to signed before use.
constexpr GrScaleChoice GR_SCALE_CHOICES[] = {{1397, -1}, {1396, 0},  {1398, 1},
                                              {1399, 2},  {79617, 3}, {79618, 4}};
constexpr int32_t GR_SCALE_LARGEST_FIRST = 3;

// Quality presets by slider position.
struct GrPreset {
    uint32_t terrain, reflections, shader, shadows, textureLod, filter, postProcess, playerResolution;
};
// Indexed by the slider position. GrQualityPosition works the position out again from the terrain,
// reflection and shadow values and from post-processing, so a change to those columns has to be
// matched there.
constexpr GrPreset GR_PRESETS[] = {
    {1, 0, 1, 1, 1, 0, 0, 0},
    {2, 1, 2, 2, 0, 0, 0, 0},
    {3, 2, 3, 3, 0, 0, 1, 0},
    {3, 3, 3, 4, 0, 1, 1, 1},
};
// The last index of GR_PRESETS and the slider's upper end; a new preset row needs this raised with
// it.
constexpr int32_t GR_QUALITY_MAX = 3;

// The page's state, made on FRAME_MSG_CREATE and freed on FRAME_MSG_DESTROY. The two arrays belong
// together: a resolution holds only the start and length of its run in the rates, so they are
// rebuilt in one go by DlgOptGrBuildModeList.
class CDlgOptGr : public DlgOptPage {
public:
    explicit CDlgOptGr(uint32_t frameId) : DlgOptPage(frameId) {
        m_refreshRates.SetChunk(GR_PAGE_RATE_CHUNK);
        m_resolutions.SetChunk(GR_PAGE_RES_CHUNK);
    }
    void BuildLayout(Ui::CLayout* layout) override;

    // The list position of each anti-aliasing kind. A kind that is not offered holds 0, which is
    // the position of the off item.
    uint32_t m_msIndex[GR_MS_KINDS] = {};
    // The rates of all entries, one run after another; 0 stands for the device's default rate.
    TArray<uint32_t> m_refreshRates;
    // In the order of the resolution list's items, so a list position is also an index here:
    // windowed entries first, then fullscreen sizes in rising order.
    TArray<DlgOptGrRes> m_resolutions;
    // Set while a relayout timer is waiting, so that a burst of child size changes leads to one
    // rebuild.
    uint32_t m_relayoutPending = 0;
    // What the refresh and anti-aliasing lists hold: the entry whose rates, the kinds offered (bits).
    uint32_t m_refreshEntry = UINT32_MAX;
    // The starting value has bits that no real mask of six kinds can have, so the first fill can't
    // be mistaken for an unchanged one.
    uint32_t m_msKinds = UINT32_MAX;
};

// ---- Seams

uint32_t GrPageRealFeature(unsigned feature) {
    return ClientFeatureIsEnabled(feature);
}
const DlgOptGrSeams GR_PAGE_REAL_SEAMS = {GrPageRealFeature, GcPlatformIsSteamDeck, EventPostQuit};
// Null selects the real functions. The pointer is kept, not the struct's contents, so a test's
// struct must live until the seams are set back.
const DlgOptGrSeams* s_grPageSeams;

// ---- The display-mode list

// One size's group while the list is built: the key first, so that the table finds it by its 8 bytes.
struct GrModeGroup {
    uint64_t key; // width | height << 32
    // The table reaches a group through this member's offset, given to it in
    // DlgOptGrBuildModeList.
    CHashLink link;
    // Starts at 1 for the default rate and grows by one for each kept mode of this size.
    uint32_t rateCount;
    uint32_t next; // the next free slot of its rates while they are copied
};

// Orders by width, then height: 1280 x 720, 1280 x 1024, 1920 x 1080. Equal sizes compare false
// both ways, as std::sort requires.
bool GrResBefore(const DlgOptGrRes& a, const DlgOptGrRes& b) {
    return a.width != b.width ? a.width < b.width : a.height < b.height;
}

// ---- Children

uint32_t GrChild(uint32_t frameId, uint32_t code) {
    return FrameGetChild(frameId, code);
}

uint32_t GrCreateText(uint32_t frameId, uint32_t style, uint32_t code, unsigned text, const wchar* name) {
    return FrameCreate(frameId, style, code, CtlTextProc, (uintptr_t)TextGet(text), name);
}

void GrCurrentBackBuffer(uint32_t* width, uint32_t* height) {
    *width = GrDeviceGetMetric(nullptr, GR_PAGE_METRIC_WIDTH);
    *height = GrDeviceGetMetric(nullptr, GR_PAGE_METRIC_HEIGHT);
}

// The toolkit here has no automatic interface scale: the scale is always the player's.
bool GrScaleIsAutomatic() {
    return false;
}

bool GrScaleUsable() {
    uint32_t width, height;
    GrCurrentBackBuffer(&width, &height);
    return width >= GR_PAGE_SCALE_MIN_WIDTH && height >= GR_PAGE_SCALE_MIN_HEIGHT && !GrScaleIsAutomatic();
}

// Finds the item by its data, because the positions shift when choices are left out. With no item
// for the current scale, the selection stays as it was.
void GrSelectScale(uint32_t list) {
    const uint32_t current = (uint32_t)FrameGetUiScale();
    const uint32_t count = CtlDropListGetCount(list);
    for (uint32_t i = 0; i < count; ++i) {
        if (CtlDropListGetItemData(list, i) != current) continue;
        CtlDropListSetSelection(list, (int32_t)i);
        return;
    }
}

// Runs once, while the page is created. Later screen size changes go through GrScreenSizeChanged,
// which reselects and enables or disables but does not add or remove items.
void GrFillScale(uint32_t frameId) {
    const uint32_t list = GrChild(frameId, DLG_OPT_GR_CHILD_SCALE);
    if (!list) return;
    CtlDropListClear(list);
    FrameEnable(list, GrScaleUsable() ? 1 : 0);
    const DlgOptGrSeams& seams = DlgOptGrGetSeams();
    const bool largest = !seams.isHandheld() && seams.featureIsEnabled(CLIENT_FEATURE_LARGEST_FONTS);
    for (const GrScaleChoice& choice : GR_SCALE_CHOICES) {
        // Values 3 and 4 are dropped on a handheld or when the feature is off, leaving the four
        // items -1 to 2.
        if (choice.value >= GR_SCALE_LARGEST_FIRST && !largest) continue;
        CtlDropListAddItem(list, TextGet(choice.text), (uint32_t)choice.value);
    }
    GrSelectScale(list);
}

void GrScreenSizeChanged(uint32_t frameId) {
    const uint32_t list = GrChild(frameId, DLG_OPT_GR_CHILD_SCALE);
    if (!list) return;
    if (!GrScaleUsable()) {
        // The list may be empty, and then there is no first item to select.
        if (CtlDropListGetCount(list)) CtlDropListSetSelection(list, 0);
        FrameEnable(list, 0);
        return;
    }
    GrSelectScale(list);
    FrameEnable(list, 1);
}

// The withheld metric counts only while the device is in fullscreen mode; in a window the levels
// stay offered whatever it says.
bool GrMultiSampleWithheld() {
    return GrDeviceGetMode(nullptr) == GR_MODE_FULLSCREEN &&
           GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_PAGE_METRIC_WITHHELD) != 0;
}

// Works out which kinds the device and preferences allow, refills the list if that set changed,
// and selects the kind in use. For example, capabilities 0x400 and 0x800 with post-processing off
// give kinds 0, 2 and 3: the mask is 13 and the list positions are 0, 1 and 2.
void GrFillMultiSample(CDlgOptGr* page) {
    const uint32_t list = GrChild(page->m_frameId, DLG_OPT_GR_CHILD_MULTI_SAMPLE);
    if (!list) return;
    const bool withheld = GrMultiSampleWithheld();
    const uint32_t caps = GrDeviceGetMetric(nullptr, GR_PAGE_METRIC_CAPS);
    const bool postProcess = PrGetFlag(PREF_FLAG_POST_PROCESS) != 0;
    uint32_t kinds = 0, added = 0;
    for (uint32_t kind = 0; kind < GR_MS_KINDS; ++kind) {
        page->m_msIndex[kind] = 0;
        const GrMsKind& info = GR_MS_KINDS_TABLE[kind];
        // All the required bits must be present. The off kind requires none and passes the two
        // tests below as well, so the list is never left without an item.
        if ((caps & info.caps) != info.caps) continue;
        if (kind >= GR_MS_KIND_FIRST_LEVEL && withheld) continue;
        if (kind == GR_MS_KIND_FXAA && !postProcess) continue;
        kinds |= 1u << kind;
        page->m_msIndex[kind] = added++;
    }
    // Why only on a change: every layout pass reads the device again, and items added anew wait for their
    // texts once more, which asks for another layout pass.
    if (kinds != page->m_msKinds || CtlDropListGetCount(list) != added) {
        CtlDropListClear(list);
        // The item data is the kind, not the position, so GrApply can read the choice whatever
        // kinds were skipped.
        for (uint32_t kind = 0; kind < GR_MS_KINDS; ++kind)
            if (kinds & (1u << kind)) CtlDropListAddItem(list, TextGet(GR_MS_KINDS_TABLE[kind].text), kind);
        page->m_msKinds = kinds;
    }
    // A multisample level from 1 to 4 takes precedence over FXAA: level 3 selects kind 4 even if
    // the FXAA bit is set. Any other level falls through to FXAA or off.
    const uint32_t level = GrDeviceGetMetric(nullptr, GR_PAGE_METRIC_MULTI_SAMPLE);
    uint32_t kind = GR_MS_KIND_OFF;
    if (level >= 1 && level <= 4)
        kind = level + 1;
    else if (PrGetPostProcessMask() & POSTPROC_FXAA)
        kind = GR_MS_KIND_FXAA;
    // A kind in use that is not offered has index 0, so the off item is shown for it.
    CtlDropListSetSelection(list, (int32_t)page->m_msIndex[kind]);
}

// Shows the rates of one entry, which must be a valid index into m_resolutions. A windowed entry
// has one rate, the default, and its list is disabled.
void GrFillRefresh(CDlgOptGr* page, uint32_t entryIndex) {
    const uint32_t list = GrChild(page->m_frameId, DLG_OPT_GR_CHILD_REFRESH);
    if (!list) return;
    const DlgOptGrRes& res = page->m_resolutions[entryIndex];
    if (!res.refreshCount) ASSERT_TEXT("res.refreshCount");
    // Why only on a change: as with the anti-aliasing list, a list filled anew on every layout pass would
    // never show its decoded texts.
    const bool same = entryIndex == page->m_refreshEntry && CtlDropListGetCount(list) == res.refreshCount;
    page->m_refreshEntry = entryIndex;
    if (!same) {
        CtlDropListClear(list);
        for (uint32_t i = 0; i < res.refreshCount; ++i) {
            // The item position is relative to the entry's own run; GrApply adds refreshFirst
            // again to get back to the rate.
            const uint32_t rate = page->m_refreshRates[res.refreshFirst + i];
            CtlDropListAddItem(list,
                               rate ? TextFormat(DLG_OPT_GR_TEXT_RATE, TEXT_PARAM_NUM1, rate)
                                    : TextGet(DLG_OPT_GR_TEXT_DEFAULT_RATE),
                               rate);
        }
    }
    // This resets the choice to the default rate even when the items were kept. Callers that want
    // another rate select it afterwards, as GrSelectCurrent and GrRestore do.
    CtlDropListSetSelection(list, 0);
    FrameEnable(list, res.mode == GR_MODE_FULLSCREEN ? 1 : 0);
}

// Collects the adapter's modes, turns them into entries and rates, and fills the resolution list.
// If the adapter reports no modes, the windowed entries are still there, so entry 0 exists.
void GrBuildModes(CDlgOptGr* page) {
    TArray<DlgOptGrMode> modes;
    // Why the device's interface: the modes are those of the adapter the game window's device runs on.
    const unsigned interfaceId = GrDeviceGetInterface(nullptr);
    // An interface number outside the known range would be no valid enumeration source, so the
    // first one is used.
    const unsigned enumInterface = interfaceId < GR_INTERFACES ? interfaceId : 0;
    for (unsigned index = 0;; ++index) {
        if (index == GR_PAGE_MAX_MODES) {
            LogMsg(LOG_ERROR,
                   "GrBuildModes: the adapter lists more than %u display modes; the rest are left out",
                   GR_PAGE_MAX_MODES);
            break;
        }
        DlgOptGrMode mode;
        if (!GrDeviceEnumDisplayMode(enumInterface, 0, index, &mode.width, &mode.height, &mode.colorBits,
                                     &mode.refreshRate))
            break;
        modes.Add(mode);
    }
    DlgOptGrBuildModeList(modes.Ptr(), modes.Count(), &page->m_resolutions, &page->m_refreshRates);
    // The entry numbers now refer to a new array. Without this reset GrFillRefresh could take the
    // old rates for those of an entry with the same number.
    page->m_refreshEntry = UINT32_MAX;
    const uint32_t list = GrChild(page->m_frameId, DLG_OPT_GR_CHILD_RESOLUTION);
    if (!list) return;
    CtlDropListClear(list);
    for (uint32_t i = 0; i < page->m_resolutions.Count(); ++i) {
        const DlgOptGrRes& res = page->m_resolutions[i];
        if (i < DLG_OPT_GR_WINDOWED_ENTRIES) {
            CtlDropListAddItem(list, TextGet(GR_PAGE_WINDOWED_TEXTS[i]), i);
            continue;
        }
        wchar size[32];
        // The longest result is two ten-digit numbers and the three characters between them, 23 in
        // all, so 32 leaves room for the terminator.
        StrPrintf(size, 32, u"%u x %u", res.width, res.height);
        CtlDropListAddItem(list, TextFormat(GR_PAGE_TEXT_SIZE, TEXT_PARAM_STR1, size), i);
    }
}

// Derives the slider position from the live settings, which the player may have mixed. With
// post-processing off, terrain 1 gives 0 and terrain 2 gives 1; with it on, both give 2. Terrain 3
// gives 3 only with reflections at 3 and shadows at 4, otherwise 2. Shader, filter and texture
// settings have no influence.
int32_t GrQualityPosition() {
    const uint32_t terrain = MapGetPref(GR_PAGE_MAP_PREF_TERRAIN);
    const bool postProcess = PostProcIsEnabled() != 0;
    switch (terrain) {
    case 1:
        return postProcess ? 2 : 0;
    case 2:
        return postProcess ? 2 : 1;
    case 3:
        return MapGetPref(GR_PAGE_MAP_PREF_REFLECTIONS) == 3 && AvGetPref(AV_PREF_SHADOW_QUALITY) == 4 ? 3
                                                                                                       : 2;
    default:
        ASSERT_TEXT("No valid case for switch variable 'texPref'");
    }
    return 0;
}

// Sets the lists and the slider from the device's state, not from what was last picked. It runs on
// creation, on every layout pass and after the advanced section applies a change. GrBuildModes
// must have run first, since an entry is read even when none matches.
void GrSelectCurrent(CDlgOptGr* page) {
    const uint32_t frameId = page->m_frameId;
    const uint32_t mode = GrDeviceGetMode(nullptr);
    uint32_t width, height;
    GrCurrentBackBuffer(&width, &height);
    const uint32_t style = GrDeviceGetMetric(nullptr, GR_PAGE_METRIC_STYLE);
    // With no match, such as a fullscreen size that the adapter did not list, the first windowed
    // entry is shown.
    uint32_t entry = 0;
    for (uint32_t i = 0; i < page->m_resolutions.Count(); ++i) {
        const DlgOptGrRes& res = page->m_resolutions[i];
        if (res.mode != mode) continue;
        // Why: only a windowed entry has a style; the fullscreen mode's style metric says nothing of it.
        if (mode == GR_MODE_WINDOWED && res.windowStyle != style) continue;
        if (mode == GR_MODE_FULLSCREEN && (res.width != width || res.height != height)) continue;
        entry = i;
        break;
    }
    if (const uint32_t list = GrChild(frameId, DLG_OPT_GR_CHILD_RESOLUTION))
        CtlDropListSetSelection(list, (int32_t)entry);
    // Must come before the rate is selected below: it loads this entry's rates and leaves the
    // first one selected.
    GrFillRefresh(page, entry);
    if (const uint32_t list = GrChild(frameId, DLG_OPT_GR_CHILD_REFRESH)) {
        const DlgOptGrRes& res = page->m_resolutions[entry];
        const uint32_t refresh = GrDeviceGetMetric(nullptr, GR_PAGE_METRIC_REFRESH);
        // A rate that is not in the run shows as the default, the run's first item.
        uint32_t item = 0;
        for (uint32_t i = 0; i < res.refreshCount; ++i) {
            if (page->m_refreshRates[res.refreshFirst + i] != refresh) continue;
            item = i;
            break;
        }
        CtlDropListSetSelection(list, (int32_t)item);
    }
    GrFillMultiSample(page);
    if (const uint32_t slider = GrChild(frameId, DLG_OPT_GR_CHILD_QUALITY))
        CtlSliderSetValue(slider, GrQualityPosition());
}

// Keeps the current list positions in the two lists' own user data as the state that GrRestore
// goes back to. Call it only for settings that count as accepted; during a countdown it would
// overwrite the state to return to.
void GrRemember(uint32_t frameId) {
    for (const uint32_t code : {DLG_OPT_GR_CHILD_RESOLUTION, DLG_OPT_GR_CHILD_REFRESH}) {
        const uint32_t list = GrChild(frameId, code);
        if (list) FrameSetUserData(list, (uint32_t)CtlDropListGetSelection(list));
    }
}

// The device keeps these metrics per mode, so both are written and a later switch between window
// and fullscreen keeps the quality settings.
void GrSetBothModes(unsigned metric, uint32_t value) {
    GrDeviceSetMetric(nullptr, GR_MODE_WINDOWED, metric, value);
    GrDeviceSetMetric(nullptr, GR_MODE_FULLSCREEN, metric, value);
}

// Carries the lists' choices to the device and the preferences, writing only what differs, then
// has the device validate them. The result says whether the device refused and whether the player
// must confirm. It opens no dialog and remembers nothing, which lets GrRestore use it without
// starting another countdown.
uint32_t GrApply(CDlgOptGr* page) {
    const uint32_t frameId = page->m_frameId;
    uint32_t result = 0;
    const int32_t resIndex = CtlDropListGetSelection(GrChild(frameId, DLG_OPT_GR_CHILD_RESOLUTION));
    if (resIndex == CTL_DROPLIST_INDEX_NULL) ASSERT_TEXT("resIndex != CTL_DROPLIST_INDEX_NULL");
    const DlgOptGrRes res = page->m_resolutions[(uint32_t)resIndex];
    if (res.mode == GR_MODE_WINDOWED) {
        // The windowed entries come first and in style order, so the list position is the style.
        const uint32_t style = (uint32_t)resIndex;
        if (GrDeviceGetModeMetric(nullptr, GR_MODE_WINDOWED, GR_PAGE_METRIC_STYLE) != style) {
            GrDeviceSetMetric(nullptr, GR_MODE_WINDOWED, GR_PAGE_METRIC_STYLE, style);
            PrSetValue(PREF_VALUE_SCREEN_BORDERLESS, style);
        }
    } else {
        // A new fullscreen size or rate may leave the player without a readable picture, so it
        // asks for confirmation. A change of window style does not.
        if (GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_PAGE_METRIC_WIDTH) != res.width ||
            GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_PAGE_METRIC_HEIGHT) != res.height) {
            GrDeviceSetMetric(nullptr, GR_MODE_FULLSCREEN, GR_PAGE_METRIC_WIDTH, res.width);
            GrDeviceSetMetric(nullptr, GR_MODE_FULLSCREEN, GR_PAGE_METRIC_HEIGHT, res.height);
            result |= GR_APPLY_CONFIRM;
        }
        const int32_t refreshIndex = CtlDropListGetSelection(GrChild(frameId, DLG_OPT_GR_CHILD_REFRESH));
        if (refreshIndex == CTL_DROPLIST_INDEX_NULL) ASSERT_TEXT("refreshIndex != CTL_DROPLIST_INDEX_NULL");
        const uint32_t rate = page->m_refreshRates[res.refreshFirst + (uint32_t)refreshIndex];
        if (GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_PAGE_METRIC_REFRESH) != rate) {
            GrDeviceSetMetric(nullptr, GR_MODE_FULLSCREEN, GR_PAGE_METRIC_REFRESH, rate);
            PrSetValue(GR_PAGE_VALUE_FLAG_REFRESH, rate);
            result |= GR_APPLY_CONFIRM;
        }
    }
    // The switch follows the metric writes above, so the target mode already has its new size and
    // rate or style when it is entered. Only entering fullscreen asks for confirmation.
    if (GrDeviceGetMode(nullptr) != res.mode) {
        GrDeviceSetMode(nullptr, res.mode);
        if (res.mode == GR_MODE_FULLSCREEN) result |= GR_APPLY_CONFIRM;
        if (res.mode == GR_MODE_WINDOWED) PrSetFlag(PREF_FLAG_WINDOWED, 1);
    }
    const uint32_t msList = GrChild(frameId, DLG_OPT_GR_CHILD_MULTI_SAMPLE);
    const int32_t multiSampleIndex = CtlDropListGetSelection(msList);
    if (multiSampleIndex == CTL_DROPLIST_INDEX_NULL)
        ASSERT_TEXT("multiSampleIndex != CTL_DROPLIST_INDEX_NULL");
    const uint32_t kind = CtlDropListGetItemData(msList, (uint32_t)multiSampleIndex);
    // Kinds 2 to 5 become levels 1 to 4; off and FXAA both become level 0.
    const uint32_t level = kind >= GR_MS_KIND_FIRST_LEVEL ? kind - 1 : 0;
    if (GrDeviceGetModeMetric(nullptr, res.mode, GR_PAGE_METRIC_MULTI_SAMPLE) != level) {
        // The windowed level is written in either mode; the fullscreen one is left alone while the
        // device withholds it.
        GrDeviceSetMetric(nullptr, GR_MODE_WINDOWED, GR_PAGE_METRIC_MULTI_SAMPLE, level);
        if (!GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_PAGE_METRIC_WITHHELD))
            GrDeviceSetMetric(nullptr, GR_MODE_FULLSCREEN, GR_PAGE_METRIC_MULTI_SAMPLE, level);
        PrSetEnum(PREF_ENUM_MULTI_SAMPLE, (int32_t)level);
    }
    // On refusal the post-processing part is not reached. The caller deals with the display
    // metrics already written, by applying the remembered entries.
    if (!GrDeviceValidate(nullptr)) return result | GR_APPLY_REFUSED;
    // Taken before the flag is written, so that the comparison below shows whether this choice
    // changed the effects.
    const uint32_t maskBefore = DlgOptGrEffectMask();
    PrSetFlag(PREF_FLAG_POST_PROC_FXAA, kind == GR_MS_KIND_FXAA ? 1 : 0);
    const uint32_t mask = DlgOptGrEffectMask();
    // Why only while enabled: the FXAA flag changes with every anti-aliasing choice, and post-processing
    // the player turned off must stay off.
    if (mask != maskBefore && PostProcIsEnabled()) {
        PostProcReset();
        PostProcSetEffects(nullptr, mask);
    }
    return result;
}

// Puts the remembered positions back into the lists and applies them like a player's choice. It
// serves both an expired countdown and a refused change. The confirm bit of the result is ignored,
// since these settings were accepted before.
void GrRestore(CDlgOptGr* page) {
    const uint32_t frameId = page->m_frameId;
    const uint32_t resList = GrChild(frameId, DLG_OPT_GR_CHILD_RESOLUTION);
    const uint32_t entry = FrameGetUserData(resList);
    // Why: the word is the page's own, but an entry past the list would be a read past the array.
    if (entry < page->m_resolutions.Count()) {
        CtlDropListSetSelection(resList, (int32_t)entry);
        // The remembered rate is a position within this entry's run, so the list must hold that
        // run before the position is selected.
        GrFillRefresh(page, entry);
        const uint32_t refreshList = GrChild(frameId, DLG_OPT_GR_CHILD_REFRESH);
        const uint32_t rate = FrameGetUserData(refreshList);
        // Guards the position against the length of this entry's run; out of range, the default
        // rate chosen by GrFillRefresh stays.
        if (rate < page->m_resolutions[entry].refreshCount)
            CtlDropListSetSelection(refreshList, (int32_t)rate);
    }
    const uint32_t msList = GrChild(frameId, DLG_OPT_GR_CHILD_MULTI_SAMPLE);
    if (CtlDropListGetCount(msList)) CtlDropListSetSelection(msList, (int32_t)FrameGetUserData(msList));
    // If the accepted settings are refused as well, nothing is left to fall back on, so the client
    // reports it and quits instead of trying again.
    if (!(GrApply(page) & GR_APPLY_REFUSED)) return;
    LogMsg(LOG_ERROR, "GrRestore: the device refused the previous display settings too; the client ends");
    char text[1024];
    StrToUtf8(text, ConstTxtEmbGetText(GR_PAGE_EMBEDDED_RESTORE_FAILED), sizeof(text));
    AlertShow(text, GR_PAGE_RESTORE_FAILED_URL);
    DlgOptGrGetSeams().quit();
}

// Removes an earlier box with the same code, so that a later lookup by that code finds the new
// one.
void GrReplaceChild(uint32_t frameId, uint32_t code) {
    if (const uint32_t old = GrChild(frameId, code)) FrameDestroy(old);
}

void GrShowRefused(uint32_t frameId) {
    GrReplaceChild(frameId, DLG_OPT_GR_CHILD_FAILED);
    const uint32_t box =
        FrameCreate(frameId, GR_PAGE_FAILED_STYLE, DLG_OPT_GR_CHILD_FAILED, UiCtlMsgBoxProc, 0, nullptr);
    if (!box) return;
    TArray<wchar> text;
    TextFormatInto(&text, DLG_OPT_GR_TEXT_FAILED);
    FrameSendMsg(box, DLG_MSG_MSG_SET_TEXT, (uintptr_t)text.Ptr(), nullptr);
    FrameAddClass(box, UiCtlDlgProc, 0);
    FrameSendMsg(box, DLG_MSG_MSG_SET_OK_TEXT, (uintptr_t)TextGet(TEXT_ID_OK), nullptr);
}

// Asks the player to keep the new display settings. The answer arrives in GrNotify: keeping them
// calls GrRemember, expiry calls GrRestore. While the box exists, layout passes do not remember
// the settings either.
void GrStartCountdown(uint32_t frameId) {
    // Why: a second change while one waits keeps the first one's remembered settings to return to.
    GrReplaceChild(frameId, DLG_OPT_GR_CHILD_COUNTDOWN);
    const uint32_t countdown =
        FrameCreate(frameId, GR_PAGE_COUNTDOWN_STYLE, DLG_OPT_GR_CHILD_COUNTDOWN, DlgTimeoutProc,
                    (uintptr_t)TextGet(DLG_OPT_GR_TEXT_COUNTDOWN), nullptr);
    if (!countdown) return;
    FrameAddClass(countdown, UiCtlDlgProc, 0);
    // The No button carries the revert text and the Yes button the keep text.
    FrameSendMsg(countdown, DLG_MSG_MSG_SET_NO_TEXT, (uintptr_t)TextGet(GR_PAGE_TEXT_REVERT), nullptr);
    FrameSendMsg(countdown, DLG_MSG_MSG_SET_YES_TEXT, (uintptr_t)TextGet(GR_PAGE_TEXT_KEEP), nullptr);
    DlgTimeoutStart(countdown, DLG_OPT_GR_CONFIRM_SECONDS);
}

// The one path for a display choice made in the lists: apply it, then undo, ask or accept. Refusal
// is tested first because a refused result can also carry the confirm bit.
uint32_t GrCommitDisplay(CDlgOptGr* page) {
    const uint32_t result = GrApply(page);
    if (result & GR_APPLY_REFUSED) {
        GrRestore(page);
        GrShowRefused(page->m_frameId);
    } else if (result & GR_APPLY_CONFIRM) {
        GrStartCountdown(page->m_frameId);
    } else {
        // A change that needs no confirmation, such as another window style, becomes the state to
        // return to at once.
        GrRemember(page->m_frameId);
    }
    return result;
}

// Sets each part of a preset twice, in the running engine and in the preferences, so that it takes
// effect now and is kept. It does not go through GrApply, so there is no countdown and the display
// mode is untouched.
void GrApplyQuality(CDlgOptGr* page, int32_t position) {
    if (position < 0 || position > GR_QUALITY_MAX) ASSERT_TEXT("No valid case for switch variable 'quality'");
    const GrPreset& preset = GR_PRESETS[position];
    MapSetPref(GR_PAGE_MAP_PREF_TERRAIN, preset.terrain);
    PrSetEnum(PREF_ENUM_TERRAIN_QUALITY, (int32_t)preset.terrain);
    MapSetPref(GR_PAGE_MAP_PREF_REFLECTIONS, preset.reflections);
    PrSetEnum(PREF_ENUM_REFLECTIONS, (int32_t)preset.reflections);
    GrSetBothModes(GR_PAGE_METRIC_SHADER, preset.shader);
    PrSetEnum(PREF_ENUM_SHADER_QUALITY, (int32_t)preset.shader);
    GrSetBothModes(GR_PAGE_METRIC_FILTER, preset.filter);
    PrSetValue(PREF_VALUE_TEX_FILTER_MODE, preset.filter);
    AvSetPref(AV_PREF_SHADOW_QUALITY, preset.shadows);
    PrSetEnum(PREF_ENUM_SHADOW_QUALITY, (int32_t)preset.shadows);
    GrSetBothModes(GR_PAGE_METRIC_TEXTURE, preset.textureLod);
    PrSetValue(PREF_VALUE_TEXTURE_LOD, preset.textureLod);
    if (preset.postProcess)
        PostProcSetEffects(nullptr, DlgOptGrEffectMask());
    else
        PostProcReset();
    PrSetFlag(PREF_FLAG_POST_PROCESS, preset.postProcess);
    PrSetFlag(GR_PAGE_FLAG_PLAYER_RESOLUTION, preset.playerResolution);
    // Comes after both map preferences are set, so that terrain and reflections are applied
    // together.
    MapApplyTerrainPrefs();
    // The advanced section shows the same settings, so it has to read them again after they
    // changed behind it.
    if (const uint32_t advanced = GrChild(page->m_frameId, DLG_OPT_GR_CHILD_ADVANCED))
        FrameSendMsg(advanced, DLG_OPT_GR_ADV_MSG_READ, 0, nullptr);
}

// Builds the page in an order the steps rely on: the controls first, as the fill functions look
// them up by code, then the modes, then the selection that indexes them, and last the layout.
void GrCreate(CDlgOptGr* page) {
    const uint32_t frameId = page->m_frameId;
    const uint32_t header =
        GrCreateText(frameId, 0, DLG_OPT_GR_CHILD_HEADER, GR_PAGE_TEXT_HEADER, u"TxtHeader");
    FrameSetTextStyle(header, GR_PAGE_HEADER_TEXT_STYLE);
    struct Row {
        uint32_t labelCode;
        unsigned labelText;
        const wchar* labelName;
        uint32_t listCode;
        const wchar* listName;
    };
    static const Row ROWS[] = {
        {DLG_OPT_GR_CHILD_TXT_RESOLUTION, 1350, u"TxtResolution", DLG_OPT_GR_CHILD_RESOLUTION,
         u"DropResolution"},
        {DLG_OPT_GR_CHILD_TXT_REFRESH, 1353, u"TxtRefresh", DLG_OPT_GR_CHILD_REFRESH, u"DropRefresh"},
        {DLG_OPT_GR_CHILD_TXT_MULTI_SAMPLE, 1364, u"TxtMultiSample", DLG_OPT_GR_CHILD_MULTI_SAMPLE,
         u"DropMultiSample"},
        {DLG_OPT_GR_CHILD_TXT_SCALE, 1395, u"TxtScale", DLG_OPT_GR_CHILD_SCALE, u"DropScale"},
    };
    for (const Row& row : ROWS) {
        GrCreateText(frameId, 0, row.labelCode, row.labelText, row.labelName);
        FrameCreate(frameId, 0, row.listCode, UiCtlDropListSkinProc, 0, row.listName);
    }
    const uint32_t dpi = FrameCreate(frameId, GR_PAGE_CHECK_STYLE, DLG_OPT_GR_CHILD_DPI_SCALING, UiCtlBtnProc,
                                     0, u"ChkDpiScaling");
    CtlBtnSetText(dpi, TextGet(GR_PAGE_TEXT_DPI));
    GrCreateText(frameId, 0, DLG_OPT_GR_CHILD_TXT_QUALITY, 1357, u"TxtQualityLabel");
    GrCreateText(frameId, 0, DLG_OPT_GR_CHILD_TXT_QUALITY_LOW, 1358, u"TxtQualityLow");
    GrCreateText(frameId, GR_PAGE_HIGH_TEXT_STYLE, DLG_OPT_GR_CHILD_TXT_QUALITY_HIGH, 1359,
                 u"TxtQualityHigh");
    const CtlSliderRange range = {0, GR_QUALITY_MAX};
    FrameCreate(frameId, 0, DLG_OPT_GR_CHILD_QUALITY, UiCtlSliderSkinProc, (uintptr_t)&range,
                u"SliderQuality");
    FrameCreate(frameId, 0, DLG_OPT_GR_CHILD_ADVANCED, DlgOptGrAdvProc, 0, u"Advanced");
    // The page's procedure handles these three messages; without the subscriptions it would miss
    // language and screen size changes.
    FrameSubscribeMsg(frameId, FRAME_MSG_LANGUAGE);
    FrameSubscribeMsg(frameId, FRAME_MSG_IME_LANGUAGE);
    FrameSubscribeMsg(frameId, FRAME_MSG_SCREEN_SIZE);
    CtlBtnSetChecked(dpi, PrGetFlag(GR_PAGE_FLAG_DPI_SCALING));
    GrFillMultiSample(page);
    GrFillScale(frameId);
    GrBuildModes(page);
    GrSelectCurrent(page);
    // Gives GrRestore a valid state before the player's first change.
    GrRemember(frameId);
    page->BuildLayout(&page->m_layout);
}

void GrNotify(CDlgOptGr* page, const FrameNotifyRecord& record) {
    const uint32_t frameId = page->m_frameId;
    if (record.notifyId == FRAME_NOTIFY_SIZE) {
        // Children with codes from the countdown's upwards ask for no relayout. The rebuild is put
        // off to a timer, so several size changes in a row are handled once.
        if (record.childCode < DLG_OPT_GR_CHILD_COUNTDOWN && !page->m_relayoutPending) {
            page->m_relayoutPending = 1;
            FrameSetTimer(frameId, GR_PAGE_TIMER_RELAYOUT, 0);
        }
        return;
    }
    switch (record.childCode) {
    case DLG_OPT_GR_CHILD_ADVANCED:
        // The advanced section can change the device's settings itself, so the lists and the
        // slider are read from the device again.
        if (record.notifyId == DLG_OPT_GR_ADV_NOTIFY_APPLIED) GrSelectCurrent(page);
        return;
    case DLG_OPT_GR_CHILD_COUNTDOWN:
        if (record.notifyId == DLG_TIMEOUT_NOTIFY_KEEP) GrRemember(frameId);
        if (record.notifyId == DLG_TIMEOUT_NOTIFY_EXPIRED) GrRestore(page);
        return;
    case DLG_OPT_GR_CHILD_RESOLUTION: {
        if (record.notifyId != CTL_DROPLIST_NOTIFY_SELECTED) return;
        const int32_t entry = CtlDropListGetSelection(record.childId);
        if (entry == CTL_DROPLIST_INDEX_NULL) return;
        // Loads the rates of the new size and selects the default one, which the commit then
        // applies. Picking a size therefore drops a rate chosen for the previous one.
        GrFillRefresh(page, (uint32_t)entry);
        GrCommitDisplay(page);
        return;
    }
    case DLG_OPT_GR_CHILD_REFRESH:
        if (record.notifyId == CTL_DROPLIST_NOTIFY_SELECTED) GrCommitDisplay(page);
        return;
    case DLG_OPT_GR_CHILD_MULTI_SAMPLE:
        if (record.notifyId != CTL_DROPLIST_NOTIFY_SELECTED) return;
        // After a refusal there is nothing new for the advanced section to show. Otherwise it
        // reads again, because the choice may have changed the FXAA flag.
        if (GrCommitDisplay(page) & GR_APPLY_REFUSED) return;
        if (const uint32_t advanced = GrChild(frameId, DLG_OPT_GR_CHILD_ADVANCED))
            FrameSendMsg(advanced, DLG_OPT_GR_ADV_MSG_READ, 0, nullptr);
        return;
    case DLG_OPT_GR_CHILD_QUALITY:
        if (record.notifyId == CTL_SLIDER_NOTIFY_CHANGED) GrApplyQuality(page, (int32_t)record.wparam);
        return;
    case DLG_OPT_GR_CHILD_SCALE: {
        if (record.notifyId != CTL_DROPLIST_NOTIFY_SELECTED) return;
        const int32_t index = CtlDropListGetSelection(record.childId);
        if (index == CTL_DROPLIST_INDEX_NULL) return;
        const int32_t value = (int32_t)CtlDropListGetItemData(record.childId, (uint32_t)index);
        FrameSetUiScale(value);
        // A handheld keeps its scale in a preference of its own, so the desktop's choice is not
        // overwritten.
        if (DlgOptGrGetSeams().isHandheld())
            PrSetValue(PREF_VALUE_MOBILE_UI_SCALE, (uint32_t)value);
        else
            PrSetEnum(PREF_ENUM_UI_SCALE, value);
        return;
    }
    case DLG_OPT_GR_CHILD_DPI_SCALING:
        // Other button notifications must stop here, since the lines below would take them for an
        // uncheck.
        if (record.notifyId != CTL_BTN_NOTIFY_CHECKED && record.notifyId != CTL_BTN_NOTIFY_UNCHECKED) return;
        FrameSetDpiScaling(record.notifyId == CTL_BTN_NOTIFY_CHECKED ? 1 : 0, 0);
        PrSetFlag(GR_PAGE_FLAG_DPI_SCALING, record.notifyId == CTL_BTN_NOTIFY_CHECKED ? 1 : 0);
        return;
    default:
        return;
    }
}

// Rebuilds the layout and has the frame both measured and arranged again, as new texts or child
// sizes can change the page's own size too.
void GrRebuildLayout(CDlgOptGr* page) {
    page->BuildLayout(&page->m_layout);
    FrameInvalidateLayout(page->m_frameId);
    FrameInvalidateSize(page->m_frameId);
}

} // namespace

// Describes the page from top to bottom by child code, so it doesn't depend on the frames'
// creation order. It runs again on the same layout object for each rebuild, hence the clearing
// first. Each row and the column need their End before the wrap is closed.
void CDlgOptGr::BuildLayout(Ui::CLayout* layout) {
    layout->Clear();
    const bool wrapped = DlgOptPageBeginWrap(layout);
    layout->BeginColumn(3, 0, 1);
    layout->AddFrame(DLG_OPT_GR_CHILD_HEADER, 0, 0, 1);
    const uint32_t rows[][2] = {{DLG_OPT_GR_CHILD_TXT_RESOLUTION, DLG_OPT_GR_CHILD_RESOLUTION},
                                {DLG_OPT_GR_CHILD_TXT_REFRESH, DLG_OPT_GR_CHILD_REFRESH},
                                {DLG_OPT_GR_CHILD_TXT_SCALE, DLG_OPT_GR_CHILD_SCALE},
                                {DLG_OPT_GR_CHILD_TXT_MULTI_SAMPLE, DLG_OPT_GR_CHILD_MULTI_SAMPLE}};
    for (const auto& row : rows) {
        layout->BeginRow(3, 0, 1);
        layout->AddFrame(row[0], 0, 1, 1);
        layout->AddFrame(row[1], 2, 1, 1)->SetDims({GR_PAGE_LIST_WIDTH, 0}, 2);
        layout->End();
    }
    layout->AddFrame(DLG_OPT_GR_CHILD_DPI_SCALING, 0, 0, 1);
    layout->AddFrame(DLG_OPT_GR_CHILD_TXT_QUALITY, 0, 0, 1);
    layout->BeginRow(3, 0, 1);
    layout->AddFrame(DLG_OPT_GR_CHILD_TXT_QUALITY_LOW, 0, 1, 1);
    layout->AddFrame(DLG_OPT_GR_CHILD_QUALITY, 3, 1, 1);
    layout->AddFrame(DLG_OPT_GR_CHILD_TXT_QUALITY_HIGH, 2, 1, 1);
    layout->End();
    layout->AddFrame(DLG_OPT_GR_CHILD_ADVANCED, 3, 0, 1);
    layout->End();
    DlgOptPageEndWrap(layout, wrapped);
}

// Groups the modes by size and lays out their rates in runs. For 1920 x 1080 at 60 and 144 and
// 1280 x 720 at 60, the rates become 0, then 0, 60, 144, then 0, 60. The windowed entries share
// the run at 0; 1920 x 1080 has start 1 and length 3, 1280 x 720 has start 4 and length 2. Sorting
// then puts 1280 x 720 first among the fullscreen entries.
void DlgOptGrBuildModeList(const DlgOptGrMode* modes, unsigned count, TArray<DlgOptGrRes>* resolutions,
                           TArray<uint32_t>* refreshRates) {
    resolutions->SetCount(0);
    refreshRates->SetCount(0);
    for (uint32_t style = 0; style < DLG_OPT_GR_WINDOWED_ENTRIES; ++style)
        resolutions->Add({GR_MODE_WINDOWED, style, 0, 0, 0, 1});
    // The one default rate that all windowed entries point to, at index 0 with length 1.
    refreshRates->Add(0);

    // Each kept mode's group, found through the table by the group's 8-byte size key. Why raw storage: only
    // the groups found are built, not one per mode.
    struct GroupStore {
        alignas(GrModeGroup) unsigned char bytes[sizeof(GrModeGroup)];
    };
    // There can't be more groups than modes, so this room is enough and never moves, which matters
    // because the table links the groups in place. With no modes it still holds one.
    std::unique_ptr<GroupStore[]> store(new GroupStore[count ? count : 1]);
    GrModeGroup* groups = reinterpret_cast<GrModeGroup*>(store.get());
    std::unique_ptr<uint32_t[]> groupOf(new uint32_t[count ? count : 1]);
    THashTable<GrModeGroup> table;
    table.Initialize(offsetof(GrModeGroup, link), GR_PAGE_GROUP_SLOTS);
    uint32_t groupCount = 0;
    for (unsigned i = 0; i < count; ++i) {
        const DlgOptGrMode& mode = modes[i];
        // Marks the mode as left out until it has passed the limits below; the copying pass skips
        // this value.
        groupOf[i] = UINT32_MAX;
        if (mode.colorBits < GR_PAGE_MIN_BITS || mode.width < GR_PAGE_MIN_WIDTH ||
            mode.height < GR_PAGE_MIN_HEIGHT)
            continue;
        // Width in the low half, height in the high half: 1920 x 1080 gives 0x0000043800000780.
        // The second pass splits it the same way.
        const uint64_t key = (uint64_t)mode.width | (uint64_t)mode.height << 32;
        GrModeGroup* group = table.FindKey64(key);
        if (!group) {
            group = new (&groups[groupCount++]) GrModeGroup;
            group->key = key;
            group->rateCount = 1; // the device's default rate
            table.Add(group, HashKey8(key));
        }
        ++group->rateCount;
        groupOf[i] = (uint32_t)(group - groups);
    }
    // Each group's rates in one run of refreshRates, in the order the groups were found.
    uint32_t next = refreshRates->Count();
    for (uint32_t g = 0; g < groupCount; ++g) {
        GrModeGroup& group = groups[g];
        const uint32_t width = (uint32_t)group.key, height = (uint32_t)(group.key >> 32);
        resolutions->Add({GR_MODE_FULLSCREEN, 0, width, height, next, group.rateCount});
        // Leaves the run's first slot for the default rate; the modes' rates fill the ones after
        // it.
        group.next = next + 1;
        next += group.rateCount;
    }
    // The array gets its full length before its pointer is taken, since growing it later could
    // move the storage.
    refreshRates->SetCount(next);
    uint32_t* rates = refreshRates->Ptr();
    for (uint32_t g = 0; g < groupCount; ++g)
        rates[(*resolutions)[DLG_OPT_GR_WINDOWED_ENTRIES + g].refreshFirst] = 0;
    // Copies each kept mode's rate to its group's next free slot. Each group counted one slot per
    // kept mode, so a run can't spill into the next.
    for (unsigned i = 0; i < count; ++i)
        if (groupOf[i] != UINT32_MAX) rates[groups[groupOf[i]].next++] = modes[i].refreshRate;
    // Sorts within each run only. The default rate is 0 and so stays in front, where GrFillRefresh
    // expects it.
    for (uint32_t g = 0; g < groupCount; ++g) {
        const DlgOptGrRes& res = (*resolutions)[DLG_OPT_GR_WINDOWED_ENTRIES + g];
        std::sort(rates + res.refreshFirst, rates + res.refreshFirst + res.refreshCount);
    }
    // The table goes before the groups, as their links are part of it. The groups were built in
    // raw bytes, so their destructors must be called by hand.
    table.Destroy();
    for (uint32_t g = 0; g < groupCount; ++g) groups[g].~GrModeGroup();
    // Last, because the loops above find a group's entry by its number. The windowed entries are
    // left out so that their index stays equal to their style; the rates needn't move, as each
    // entry carries its own start.
    std::sort(resolutions->Ptr() + DLG_OPT_GR_WINDOWED_ENTRIES, resolutions->Term(), GrResBefore);
}

// Messages that return 0 end here; those that break, and any others, go on to the base procedure
// as well.
int32_t DlgOptGrProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        ((FrameClassCreate*)msg)->baseProc = CtlDefProc;
        return 0;
    case FRAME_MSG_CREATE:
        GrCreate(CtlInstance::Create<CDlgOptGr>(hdr));
        return 0;
    case FRAME_MSG_DESTROY:
        CtlInstance::Destroy<CDlgOptGr>(hdr);
        return 0;
    case FRAME_MSG_NOTIFY:
        GrNotify(CtlInstance::Get<CDlgOptGr>(hdr), *(const FrameNotifyRecord*)msg);
        return 0;
    case FRAME_MSG_LAYOUT: {
        CDlgOptGr* page = CtlInstance::Get<CDlgOptGr>(hdr);
        // Every layout pass shows the device's state again. Choices in the lists are applied as
        // they are made, so nothing pending is lost.
        GrSelectCurrent(page);
        // With a countdown open the selected settings are not confirmed yet; remembering them
        // would leave nothing to revert to.
        if (!GrChild(hdr->frameId, DLG_OPT_GR_CHILD_COUNTDOWN)) GrRemember(hdr->frameId);
        DlgOptPageArrange(*page, msg);
        return 0;
    }
    case FRAME_MSG_MEASURE:
        DlgOptPageMeasure(*CtlInstance::Get<CDlgOptGr>(hdr), msg);
        return 0;
    case FRAME_MSG_TIMER: {
        CDlgOptGr* page = CtlInstance::Get<CDlgOptGr>(hdr);
        // Cleared before the rebuild, so that a size change reported from then on can start a new
        // timer.
        page->m_relayoutPending = 0;
        GrRebuildLayout(page);
        return 0;
    }
    case FRAME_MSG_LANGUAGE:
        GrRebuildLayout(CtlInstance::Get<CDlgOptGr>(hdr));
        break;
    case FRAME_MSG_IME_LANGUAGE:
        if (((const FrameMsgImeLanguage*)msg)->language == IME_LANG_CHS)
            GrFillMultiSample(CtlInstance::Get<CDlgOptGr>(hdr));
        break;
    case FRAME_MSG_SCREEN_SIZE:
        GrScreenSizeChanged(hdr->frameId);
        break;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

// The player's effect mask, without HD bloom and SSAO when the advanced post-processing feature is
// off. GrApply and GrApplyQuality take the mask from here, so neither turns on an effect that the
// feature withholds.
uint32_t DlgOptGrEffectMask() {
    const uint32_t mask = PrGetPostProcessMask();
    if (DlgOptGrGetSeams().featureIsEnabled(CLIENT_FEATURE_ADVANCED_POST_PROCESSING)) return mask;
    return mask & ~(POSTPROC_BLOOM_HD | POSTPROC_SSAO);
}

const DlgOptGrSeams& DlgOptGrGetSeams() {
    return s_grPageSeams ? *s_grPageSeams : GR_PAGE_REAL_SEAMS;
}

void DlgOptGrTestSetSeams(const DlgOptGrSeams* seams) {
    // Passing null brings the real functions back.
    s_grPageSeams = seams;
}
