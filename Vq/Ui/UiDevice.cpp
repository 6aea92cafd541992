// UiDevice.cpp: the mock-device table, the display-mode catalogue, the game window's device creation with
// its fallback modes, and the check of graphics adapters known to cause trouble.
#include "Vq/Ui/UiDevice.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/GrDdi.h"
#include "Platform/Window/PlatWindow.h"
#include "Vq/Alert/Alert.h"
#include "Vq/Const/Const.h"
#include "Vq/Param/Param.h"
#include "Vq/Pref/Pref.h"

#include <cstddef>
#include <string>

namespace {

// Picks a graphics mode by trial: metrics are written to the device for full screen and windowed
// use, a mode is selected, and GrDeviceValidate says whether it works. UiCreateDevice takes the
// wanted size from the preferences, checks it against a short-lived CUiDisplayModes, and goes from
// the preferred modes to the fallback table, stopping at the first success. UiCheckAdapter works
// on a device already created and may minimise its window to ask the player. What lasts between
// calls is kept in the preferences, apart from the interface number set by UiDeviceSetInterface.
const UiMockDevice UI_DEVICE_MOCKS[] = {
    {u"SteamDeck", 1280, 800, 96, 2, 1, 0},
};

// The graphics core's metric numbers.
enum : unsigned {
    UI_DEVICE_METRIC_COLOR_BITS = 0,
    UI_DEVICE_METRIC_GAMMA = 4,
    UI_DEVICE_METRIC_MULTISAMPLE = 5,
    UI_DEVICE_METRIC_POS_X = 6,
    UI_DEVICE_METRIC_POS_Y = 7,
    UI_DEVICE_METRIC_REFRESH = 8,
    UI_DEVICE_METRIC_SHADER_QUALITY = 9,
    UI_DEVICE_METRIC_WIDTH = 10,
    UI_DEVICE_METRIC_HEIGHT = 11,
    UI_DEVICE_METRIC_TEX_FILTER = 12,
    UI_DEVICE_METRIC_VERTICAL_SYNC = 15,
    UI_DEVICE_METRIC_BORDERLESS = 16,
    UI_DEVICE_METRIC_DEVICE_ID = 17,
    UI_DEVICE_METRIC_VENDOR_ID = 18,
};

constexpr uint32_t UI_DEVICE_PARAM_GLES = 11;                    // a flag without an option word
constexpr uint32_t UI_DEVICE_PREF_FLAG_WINDOWED_FULLSCREEN = 83; // the old borderless flag
constexpr uint32_t UI_DEVICE_HASH_SEED = 844963502;
// The depth used both to look up the wanted size in the catalogue and to request it. A size listed
// only at other depths counts as not offered.
constexpr uint32_t UI_DEVICE_FULLSCREEN_BITS = 24;
constexpr uint32_t UI_DEVICE_SAFE_WIDTH = 800, UI_DEVICE_SAFE_HEIGHT = 600;
constexpr uint32_t UI_DEVICE_BORDERLESS_DEFAULT = 2;
// Why: a back end that never reports the end of its list would keep device creation looping; no monitor
// offers anywhere near this many modes.
constexpr unsigned UI_DEVICE_MODES_MAX = 4096;
constexpr const wchar* UI_DEVICE_TITLE = u"Tarnholm Ashbound";

// The fallbacks after full screen and windowed: full screen, no multisampling, driver refresh.
struct UiDeviceFallback {
    uint32_t width, height, colorBits;
};
// Tried from top to bottom, and the first row that validates wins: the depth drops before the size
// does, so 1024 x 768 x 16 comes before 800 x 600 x 32.
constexpr UiDeviceFallback UI_DEVICE_FALLBACKS[] = {
    {1024, 768, 32}, {1024, 768, 16}, {800, 600, 32}, {800, 600, 16}, {640, 480, 16},
};

// Adapters that warn, as {PCI vendor id, lowest device id, highest device id}.
struct UiDeviceAdapterRange {
    // Both ends belong to the range, so a single adapter has the same id twice: 0x28 to 0x2D
    // covers six ids, 0x20 to 0x20 one.
    uint32_t vendorId, lowId, highId;
};
constexpr UiDeviceAdapterRange UI_DEVICE_WARN_ALWAYS[] = {
    {0x10DE, 0x20, 0x20}, {0x10DE, 0x28, 0x2D},     {0x10DE, 0x2E, 0x2F},
    {0x10DE, 0xA0, 0xA0}, {0x5333, 0x8A26, 0x8A26}, {0x5333, 0x8D04, 0x8D04},
};
// Consulted only when the device id differs from the stored one, so an unchanged adapter from this
// list is not asked about at every start.
constexpr UiDeviceAdapterRange UI_DEVICE_WARN_ON_CHANGE[] = {
    {0x1002, 0x4337, 0x4337}, {0x1002, 0x4C59, 0x4C5A}, {0x1002, 0x4C57, 0x4C57}, {0x1002, 0x5159, 0x515A},
    {0x1002, 0x5144, 0x5144}, {0x1002, 0x5157, 0x5157}, {0x8086, 0x7800, 0x7800}, {0x8086, 0x7120, 0x712A},
    {0x8086, 0x1132, 0x1132}, {0x8086, 0x2562, 0x2562}, {0x8086, 0x3582, 0x3582}, {0x8086, 0x2572, 0x2572},
    {0x10DE, 0x100, 0x10F},   {0x10DE, 0x110, 0x11F},   {0x10DE, 0x150, 0x15F},
};
// The row counts are pinned: adding or removing a row does not compile until the number here is
// changed with it.
static_assert(sizeof(UI_DEVICE_WARN_ALWAYS) / sizeof(UI_DEVICE_WARN_ALWAYS[0]) == 6);
static_assert(sizeof(UI_DEVICE_WARN_ON_CHANGE) / sizeof(UI_DEVICE_WARN_ON_CHANGE[0]) == 15);

// Embedded texts and help pages of the adapter warning.
constexpr unsigned UI_DEVICE_TEXT_QUESTION = 56, UI_DEVICE_TEXT_WARNING = 57;
constexpr uint32_t UI_DEVICE_URL_ADAPTER = 2;
constexpr unsigned UI_DEVICE_ALERT_BYTES = 1024;

// Zero means no override. A value set here holds for every later UiCreateDevice and takes
// precedence over the command-line flag.
unsigned s_uiDeviceInterface;

// Taking the array by reference lets the compiler deduce its length, so both lists share this scan
// without passing a count. The vendor has to match as well, since the id ranges mean nothing
// without it.
template <size_t N>
bool UiDeviceAdapterListed(const UiDeviceAdapterRange (&list)[N], uint32_t vendorId, uint32_t deviceId) {
    for (const UiDeviceAdapterRange& range : list)
        if (range.vendorId == vendorId && deviceId >= range.lowId && deviceId <= range.highId) return true;
    return false;
}

// Asks for mode 0, 1, 2 and so on until the back end says there is no such index. The limit is
// tested before the query, so indices 0 to 4095 are the ones read; modes gathered up to then stay
// in the catalogue.
void UiDeviceFillModes(unsigned interfaceId, CUiDisplayModes* modes) {
    for (unsigned index = 0;; ++index) {
        if (index == UI_DEVICE_MODES_MAX) {
            LogMsg(LOG_ERROR,
                   "UiCreateDevice: the adapter lists more than %u display modes; the rest ignored",
                   UI_DEVICE_MODES_MAX);
            return;
        }
        uint32_t width, height, colorBits, refreshRate;
        if (!GrDeviceEnumDisplayMode(interfaceId, 0, index, &width, &height, &colorBits, &refreshRate))
            return;
        modes->Add(width, height, colorBits, refreshRate);
    }
}

// Sets a metric in full-screen and windowed mode alike.
void UiDeviceSetBoth(HGrDevice device, unsigned metric, uint32_t value) {
    GrDeviceSetMetric(device, GR_MODE_FULLSCREEN, metric, value);
    GrDeviceSetMetric(device, GR_MODE_WINDOWED, metric, value);
}

// Fills in both modes before either is selected, so UiCreateDevice can go from full screen to
// windowed by changing the mode alone. The borderless metric is missing here because its
// preference may still be converted from the old flag first.
void UiDeviceSetMetrics(HGrDevice device, const UiMockDevice* mock, uint32_t width, uint32_t height,
                        uint32_t refresh) {
    GrDeviceSetMetric(device, GR_MODE_WINDOWED, UI_DEVICE_METRIC_POS_X, PrGetValue(PREF_VALUE_WINDOW_POS_X));
    GrDeviceSetMetric(device, GR_MODE_WINDOWED, UI_DEVICE_METRIC_POS_Y, PrGetValue(PREF_VALUE_WINDOW_POS_Y));
    // A mock device replaces only the window's size: with the SteamDeck row the window is 1280 x
    // 800 whatever the preferences say, while its position still comes from them.
    GrDeviceSetMetric(device, GR_MODE_WINDOWED, UI_DEVICE_METRIC_WIDTH,
                      mock ? mock->width : PrGetValue(PREF_VALUE_WINDOW_SIZE_X));
    GrDeviceSetMetric(device, GR_MODE_WINDOWED, UI_DEVICE_METRIC_HEIGHT,
                      mock ? mock->height : PrGetValue(PREF_VALUE_WINDOW_SIZE_Y));
    GrDeviceSetMetric(device, GR_MODE_FULLSCREEN, UI_DEVICE_METRIC_WIDTH, width);
    GrDeviceSetMetric(device, GR_MODE_FULLSCREEN, UI_DEVICE_METRIC_HEIGHT, height);
    GrDeviceSetMetric(device, GR_MODE_FULLSCREEN, UI_DEVICE_METRIC_REFRESH, refresh);
    GrDeviceSetMetric(device, GR_MODE_FULLSCREEN, UI_DEVICE_METRIC_COLOR_BITS, UI_DEVICE_FULLSCREEN_BITS);
    UiDeviceSetBoth(device, UI_DEVICE_METRIC_GAMMA, PrGetValue(PREF_VALUE_FULLSCREEN_GAMMA));
    UiDeviceSetBoth(device, UI_DEVICE_METRIC_VERTICAL_SYNC, PrGetFlag(PREF_FLAG_VERTICAL_SYNC) ? 1 : 0);
    UiDeviceSetBoth(device, UI_DEVICE_METRIC_MULTISAMPLE, (uint32_t)PrGetEnum(PREF_ENUM_MULTI_SAMPLE));
    UiDeviceSetBoth(device, UI_DEVICE_METRIC_SHADER_QUALITY, (uint32_t)PrGetEnum(PREF_ENUM_SHADER_QUALITY));
    UiDeviceSetBoth(device, UI_DEVICE_METRIC_TEX_FILTER, PrGetValue(PREF_VALUE_TEX_FILTER_MODE));
    GrDeviceSetTitle(device, UI_DEVICE_TITLE);
}

// Changes the device step by step and does not undo anything: on success it keeps the row that
// validated, and on failure it is left in full screen with the last row, 640 x 480 x 16. The
// preferences are not touched, so the next start tries the player's own choice again.
bool UiDeviceTryFallbacks(HGrDevice device) {
    UiDeviceSetBoth(device, UI_DEVICE_METRIC_MULTISAMPLE, 0);
    GrDeviceSetMode(device, GR_MODE_FULLSCREEN);
    // The rate set earlier was picked for another size and may not exist at the sizes below.
    GrDeviceSetMetric(device, GR_MODE_FULLSCREEN, UI_DEVICE_METRIC_REFRESH, 0);
    for (const UiDeviceFallback& fallback : UI_DEVICE_FALLBACKS) {
        GrDeviceSetMetric(device, GR_MODE_FULLSCREEN, UI_DEVICE_METRIC_WIDTH, fallback.width);
        GrDeviceSetMetric(device, GR_MODE_FULLSCREEN, UI_DEVICE_METRIC_HEIGHT, fallback.height);
        GrDeviceSetMetric(device, GR_MODE_FULLSCREEN, UI_DEVICE_METRIC_COLOR_BITS, fallback.colorBits);
        if (GrDeviceValidate(device)) {
            LogMsg(LOG_DEBUG, "UiCreateDevice: full screen %u x %u x %u after the preferred modes failed",
                   fallback.width, fallback.height, fallback.colorBits);
            return true;
        }
    }
    return false;
}

// Returns a string of its own because the buffer ends with the call, and UiCheckAdapter needs two
// of these texts at the same time.
std::string UiDeviceEmbedded(unsigned index) {
    char text[UI_DEVICE_ALERT_BYTES];
    StrToUtf8(text, ConstTxtEmbGetText(index), sizeof(text));
    return text;
}

} // namespace

// ---- The display-mode catalogue -------------------------------------------------------------------------

uint32_t UiDisplayModeHash(uint32_t width, uint32_t height, uint32_t colorBits) {
    // Bytes are taken by shifting, not by reading memory, so the hash does not depend on the
    // machine's byte order. A width of 1280 (0x500) goes in as 0x00, 0x05, 0x00, 0x00.
    const uint32_t key[3] = {width, height, colorBits};
    uint32_t h = UI_DEVICE_HASH_SEED;
    for (uint32_t word : key)
        for (unsigned shift = 0; shift < 32; shift += 8) h = HashStep(h, (uint8_t)(word >> shift));
    return h;
}

CUiDisplayModes::CUiDisplayModes() {
    // The table chains entries through the link inside each Entry and needs its offset before the
    // first Add or Find.
    m_table.Initialize(offsetof(Entry, link), 0);
}

// The table goes first because its links lie inside the entries; deleting those first would leave
// it pointing into freed memory.
CUiDisplayModes::~CUiDisplayModes() {
    m_table.Destroy();
    for (unsigned i = 0; i < m_entries.Count(); ++i) delete m_entries[i];
}

CUiDisplayModes::Entry* CUiDisplayModes::FindEntry(uint32_t width, uint32_t height,
                                                   uint32_t colorBits) const {
    const uint32_t hash = UiDisplayModeHash(width, height, colorBits);
    // Different modes can share a hash, so each candidate's full key is compared before it counts
    // as found.
    for (Entry* entry = m_table.FindHash(hash); entry; entry = m_table.FindHashNext(entry))
        if (entry->key[0] == width && entry->key[1] == height && entry->key[2] == colorBits) return entry;
    return nullptr;
}

// A new size and depth gets an entry in both containers: m_entries owns it, the table only finds
// it. Repeated modes from the adapter are harmless, since they end at the existing entry and rate.
void CUiDisplayModes::Add(uint32_t width, uint32_t height, uint32_t colorBits, uint32_t refreshRate) {
    Entry* entry = FindEntry(width, height, colorBits);
    if (!entry) {
        entry = new Entry;
        entry->key[0] = width;
        entry->key[1] = height;
        entry->key[2] = colorBits;
        m_entries.Add(entry);
        m_table.Add(entry, UiDisplayModeHash(width, height, colorBits));
    }
    // On a miss FindSorted leaves the place where the rate belongs, which keeps the list ascending
    // for later searches: adding 75 to {60, 144} gives index 1 and {60, 75, 144}.
    unsigned index;
    if (!entry->rates.FindSorted(refreshRate, &index)) entry->rates.Insert(refreshRate, index);
}

// The pointer leads into the catalogue's own entry: it ends with the catalogue, and a later Add of
// the same size and depth changes the list behind it.
const TArray<uint32_t>* CUiDisplayModes::Find(uint32_t width, uint32_t height, uint32_t colorBits) const {
    const Entry* entry = FindEntry(width, height, colorBits);
    return entry ? &entry->rates : nullptr;
}

uint32_t UiDisplayModePickRefresh(const CUiDisplayModes& modes, uint32_t width, uint32_t height,
                                  uint32_t colorBits, uint32_t preferred) {
    // There is no search for the nearest rate: with {60, 75} listed, a preference of 75 gives 75
    // and one of 120 gives 0. A size that is not listed gives 0 too.
    const TArray<uint32_t>* rates = modes.Find(width, height, colorBits);
    return rates && rates->FindSorted(preferred, nullptr) ? preferred : 0;
}

// ---- The device ------------------------------------------------------------------------------------------

const UiMockDevice* UiFindMockDevice(const wchar* name) {
    if (!name) return nullptr;
    for (const UiMockDevice& mock : UI_DEVICE_MOCKS)
        if (!StrCmpI(mock.name, name)) return &mock;
    return nullptr;
}

void UiDeviceSetInterface(unsigned interfaceId) {
    ASSERT(interfaceId < GR_INTERFACES);
    s_uiDeviceInterface = interfaceId;
}

uint32_t UiCreateDevice(HGrDevice* device, bool safeMode, const UiMockDevice* mock) {
    ASSERT(device);
    unsigned interfaceId = s_uiDeviceInterface;
    // The override comes first, then the command-line flag; 0 leaves the choice of interface to
    // GrDeviceCreate.
    if (!interfaceId) interfaceId = ParamGetFlag(UI_DEVICE_PARAM_GLES) ? (unsigned)GR_INTERFACE_GLES3 : 0u;
    *device = GrDeviceCreate(interfaceId, 0, nullptr);
    if (!*device) {
        LogMsg(LOG_ERROR, "UiCreateDevice: no device on interface %u; the game window cannot open",
               interfaceId);
        return 0;
    }

    // These values stand in safe mode, and also when the adapter does not list the wanted size at
    // the full-screen depth.
    uint32_t width = UI_DEVICE_SAFE_WIDTH, height = UI_DEVICE_SAFE_HEIGHT, refresh = 0;
    {
        // Why scoped: the catalogue is only wanted for the choice below, not while the device runs.
        CUiDisplayModes modes;
        // The device is asked for its interface because interfaceId may still be 0, which does not
        // say which one was opened.
        UiDeviceFillModes(GrDeviceGetInterface(*device), &modes);
        const uint32_t wantWidth = PrGetValue(PREF_VALUE_SCREEN_SIZE_X);
        const uint32_t wantHeight = PrGetValue(PREF_VALUE_SCREEN_SIZE_Y);
        if (!safeMode && modes.Find(wantWidth, wantHeight, UI_DEVICE_FULLSCREEN_BITS)) {
            width = wantWidth;
            height = wantHeight;
            refresh = UiDisplayModePickRefresh(modes, width, height, UI_DEVICE_FULLSCREEN_BITS,
                                               PrGetValue(PREF_VALUE_REFRESH));
        }
    }
    UiDeviceSetMetrics(*device, mock, width, height, refresh);

    // PARAM_MCE forces full screen even with a mock device or a windowed setting. Without it, a
    // mock device, the windowed preference or the windowed option each suffices to skip this
    // attempt.
    const bool fullscreenFirst =
        ParamGetFlag(PARAM_MCE) || (!mock && !PrGetFlag(PREF_FLAG_WINDOWED) && !ParamGetFlag(PARAM_WINDOWED));
    if (fullscreenFirst) {
        GrDeviceSetMode(*device, GR_MODE_FULLSCREEN);
        if (GrDeviceValidate(*device)) return 1;
    }

    // Converts the old flag to the newer preference once and clears it, so a borderless value
    // chosen later is not overwritten at the next start. This has to come before the metric below
    // reads the preference.
    if (PrGetFlag(UI_DEVICE_PREF_FLAG_WINDOWED_FULLSCREEN)) {
        PrSetValue(PREF_VALUE_SCREEN_BORDERLESS, UI_DEVICE_BORDERLESS_DEFAULT);
        PrSetFlag(UI_DEVICE_PREF_FLAG_WINDOWED_FULLSCREEN, 0);
    }
    GrDeviceSetMetric(*device, GR_MODE_WINDOWED, UI_DEVICE_METRIC_BORDERLESS,
                      PrGetValue(PREF_VALUE_SCREEN_BORDERLESS));
    GrDeviceSetMode(*device, GR_MODE_WINDOWED);
    if (GrDeviceValidate(*device)) return 1;

    if (UiDeviceTryFallbacks(*device)) return 1;
    LogMsg(LOG_ERROR, "UiCreateDevice: no display mode validated, the fallbacks included");
    return 0;
}

uint32_t UiCheckAdapter(HGrDevice device) {
    const uint32_t vendorId = GrDeviceGetMetric(device, UI_DEVICE_METRIC_VENDOR_ID);
    const uint32_t deviceId = GrDeviceGetMetric(device, UI_DEVICE_METRIC_DEVICE_ID);
    bool warn = UiDeviceAdapterListed(UI_DEVICE_WARN_ALWAYS, vendorId, deviceId);
    // The new id is stored before the player answers, so the list for changed adapters is
    // consulted once for each change.
    if (!warn && deviceId != PrGetValue(PREF_VALUE_LAST_DEVICE)) {
        PrSetValue(PREF_VALUE_LAST_DEVICE, deviceId);
        warn = UiDeviceAdapterListed(UI_DEVICE_WARN_ON_CHANGE, vendorId, deviceId);
    }
    if (!warn) return 1;

    LogMsg(LOG_DEBUG, "UiCheckAdapter: adapter %04x:%04x is known to cause trouble; asking the player",
           vendorId, deviceId);
    // Why minimised: the blocking alert would otherwise sit behind a full-screen game window.
    const HPlatWindow window = (HPlatWindow)(uint32_t)GrDeviceGetWindow(device);
    PlatWindowMinimize(window);
    const std::string message = UiDeviceEmbedded(UI_DEVICE_TEXT_WARNING);
    const std::string question = UiDeviceEmbedded(UI_DEVICE_TEXT_QUESTION);
    // A refusal leaves the window minimised, as the caller is about to close the device.
    if (!AlertAsk(message.c_str(), question.c_str(), UI_DEVICE_URL_ADAPTER)) {
        LogMsg(LOG_DEBUG, "UiCheckAdapter: the player declined adapter %04x:%04x", vendorId, deviceId);
        return 0;
    }
    // The window has to be back before the device is validated again in the mode it already had.
    PlatWindowRestore(window);
    if (!GrDeviceValidate(device)) {
        LogMsg(LOG_ERROR, "UiCheckAdapter: the device did not validate again after the warning");
        return 0;
    }
    return 1;
}
