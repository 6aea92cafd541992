// MainClient.cpp: the client's event context: its creation, the start-up update with or without the
// splash window, the client start, the focus and time-step handlers and the client's shut-down.
#include "Vq/Main/MainLocal.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Random.h"
#include "Base/Rtl/Time.h"
#include "Engine/Agent/AgMsg.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Model/MdlCache.h"
#include "Engine/Model/MdlChunkExpand.h"
#include "Engine/Model/Model.h"
#include "Engine/Sound/Snd.h"
#include "Engine/Text/Text.h"
#include "Net/FileCli/FcCli.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/Char/CharMsg.h"
#include "Vq/Char/Cli/ChCliModules.h"
#include "Vq/Comm/CommCli.h"
#include "Vq/Composite/Composite.h"
#include "Vq/Composite/CpsApi.h"
#include "Vq/Const/Const.h"
#include "Vq/Download/Download.h"
#include "Vq/Friend/Friend.h"
#include "Vq/Item/Cli/ItCliMsg.h"
#include "Vq/Main/MainLogin.h"
#include "Vq/Main/VqIni.h"
#include "Vq/Mission/MissionCli.h"
#include "Vq/Net/Cli/Gc.h"
#include "Vq/Param/Param.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Game/GmUiEntry.h"
#include "Vq/Ui/Ui.h"

namespace {

// Drives the client through event handlers on one context. ClientOnCreate registers them and then
// runs the start-up update, either through DownloadRunUpdate or by polling DownloadHeadlessPoll on
// a timer. Both ways lead to ClientStart, to a quit or to MainFail. ClientStart brings up
// messages, network, preferences, user interface and sound in a fixed order, and ClientOnShutdown
// takes the systems down at the quit event. The time step does nothing until s_clientStarted is
// set, and s_focused decides the frame rate and whether sound counts the program as active.
uint32_t s_clientStarted;
uint32_t s_focused;
uint32_t s_lastProgress;
FClientUiInitialize s_uiInitialize = UiInitialize;

constexpr uint32_t SOUND_CHANNEL_CONFIG_FILE = 175192;
constexpr uint32_t SOUND_REVERB_PRESETS_FILE = 175191;

// An event without data, or with fewer than four bytes, reads as 0: for the focus state that means
// focus lost, for a time step no time passed. The copy avoids reading through a pointer that may
// not be aligned.
uint32_t FirstWord(const EventHdr* hdr, const void* data) {
    if (!data || hdr->bytes < sizeof(uint32_t)) return 0;
    uint32_t word;
    MemCopy(&word, data, sizeof(word));
    return word;
}

// Seeds the context's generator from the calendar time, folded as the client always has.
void SeedRandom() {
    const uint64_t t = TimeGetFileTime();
    const uint32_t hi = (uint32_t)(t >> 32), lo = (uint32_t)t;
    // This is the low word of the time shifted right by 10, mixed with the inverted low word. With
    // hi = 1 and lo = 0x400 the shifted part is 0x00400001, a is 0xFFBFFBFE and b is 0xFFFFFBFE.
    const uint32_t a = ((hi << 22) | (lo >> 10)) ^ ~lo;
    const uint32_t b = ~hi ^ lo;
    // The shifts lay the bytes out lowest first, so the hashes do not depend on the machine's byte
    // order.
    const uint8_t aBytes[4] = {(uint8_t)a, (uint8_t)(a >> 8), (uint8_t)(a >> 16), (uint8_t)(a >> 24)};
    const uint8_t bBytes[4] = {(uint8_t)b, (uint8_t)(b >> 8), (uint8_t)(b >> 16), (uint8_t)(b >> 24)};
    RandomSeed(HashData(aBytes, 4), HashData(bBytes, 4));
}

// ClientOnCreate makes the first call itself with null arguments, so the body must not read them.
// Later calls come from the timer set at the end.
void ClientHeadlessUpdatePoll(const EventHdr*, const void*) {
    const uint32_t state = DownloadHeadlessPoll();
    switch (state) {
    case DOWNLOAD_STATE_FAILED:
        LogMsg(LOG_ERROR, "Download failed, shutting down.");
        MainFail();
        return;
    case DOWNLOAD_STATE_PATCHED:
        LogMsg(LOG_ERROR, "Executable patched, shutting down.");
        EventPostQuit();
        return;
    case DOWNLOAD_STATE_DONE:
        ClientStart();
        return;
    case DOWNLOAD_STATE_EXECUTABLE:
    case DOWNLOAD_STATE_MANIFEST: {
        DownloadTrackState track;
        DownloadGetTrackState(&track);
        // At 100 percent the line is logged even when the change number stands still.
        if (track.change != s_lastProgress || track.percent == 100) {
            s_lastProgress = track.change;
            if (state == DOWNLOAD_STATE_EXECUTABLE)
                LogMsg(LOG_DEBUG, "Download executable progress: %u%%", track.percent);
            else if (track.filesLeft < 0) // Why: -1 means the count is not known while files are fetched
                LogMsg(LOG_DEBUG, "Download manifest progress: %u%%", track.percent);
            else
                LogMsg(LOG_DEBUG, "Download manifest progress: %d files remaining (%u%%)", track.filesLeft,
                       track.percent);
        }
        break;
    }
    default:
        break;
    }
    // Only states that still need waiting get here. Failed, patched and done return earlier, which
    // ends the polling and keeps ClientStart from being called again by a later poll.
    EventSetTimer(0.01f, ClientHeadlessUpdatePoll, 0);
}

// Both files share one path buffer, so the categories must be loaded before the second
// FileIdToPath overwrites it.
void LoadSoundSettings() {
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(SOUND_CHANNEL_CONFIG_FILE, path);
    SndLoadCategories(path);
    FileIdToPath(SOUND_REVERB_PRESETS_FILE, path);
    SndLoadReverbPresets(path);
}

} // namespace

// The first matching option wins: with both PARAM_NOSOUND and PARAM_MUTE the device is
// SND_DEVICE_NONE. With none of them, or with PARAM_SNDFASTBUF, the device setting is left as it
// was.
void ClientChooseSound() {
    if (ParamGetFlag(PARAM_NOSOUND)) {
        SndSetDeviceSetting(SND_DEVICE_NONE);
    } else if (ParamGetFlag(PARAM_MUTE)) {
        SndSetDeviceSetting(SND_DEVICE_MUTE);
    } else if (ParamGetFlag(PARAM_DSOUND)) {
        SndSetDeviceSetting(SND_DEVICE_DSOUND);
    } else if (ParamGetFlag(PARAM_SNDASIO)) {
        SndSetValue(SND_VALUE_ASIO, 1);
        SndSetDeviceSetting(SND_DEVICE_SMX);
    } else if (ParamGetFlag(PARAM_SNDWINMM)) {
        SndSetValue(SND_VALUE_WINMM, 1);
        SndSetDeviceSetting(SND_DEVICE_SMX);
    } else if (ParamGetFlag(PARAM_SNDFASTBUF)) {
        SndSetValue(SND_VALUE_FAST_BUFFER, 1);
    } else if (ParamGetFlag(PARAM_SMX)) {
        SndSetDeviceSetting(SND_DEVICE_SMX);
    }
}

// Any nonzero value counts as 1, so a call with 5 while already focused changes nothing. Sound and
// frame rate are touched only when the state really flips.
void ClientSetFocus(uint32_t focused) {
    if (s_focused == (focused != 0)) return;
    s_focused = focused != 0;
    SndSetAppActive(s_focused);
    UiSetFrameRate(s_focused ? 0 : 60);
}

// Outside full screen this event is ignored, and focus follows the gained and lost events alone.
void ClientOnFocusState(const EventHdr* hdr, const void* data) {
    if (GrDeviceGetMode(nullptr) == GR_MODE_FULLSCREEN) ClientSetFocus(FirstWord(hdr, data));
}

void ClientOnFocusGained(const EventHdr*, const void*) {
    if (!s_focused) ClientSetFocus(1);
}

void ClientOnFocusLost(const EventHdr*, const void*) {
    if (s_focused) ClientSetFocus(0);
}

void ClientOnTimeStep(const EventHdr* hdr, const void* data) {
    if (!s_clientStarted) return;
    // Set again at every step, so a rate set elsewhere lasts only until the next one.
    UiSetFrameRate(s_focused ? 0 : 60);
    AgentUpdate(FirstWord(hdr, data));
    MainFrameDumpPoll();
}

// Registered before the update runs, so a quit can arrive when ClientStart never ran or stopped
// halfway. Each call here must therefore cope with a system that was not started. Preferences are
// flushed first, while the other systems still stand.
void ClientOnShutdown(const EventHdr*, const void*) {
    PrFlushLocal();
    UiShutdown();
    AvShutdown(); // the views go before their agents; nothing when no map was entered
    AgentShutdown(1);
    GcShutdown();
    CompositeShutdown();
    ModelShutdown();
    SndDestroy();
}

void ClientOnCreate(const EventHdr*, const void*) {
    EventRegisterHandler(EVENT_QUIT, ClientOnShutdown, 0);
    EventRegisterHandler(EVENT_ACTIVATE_APP, ClientOnFocusState, 0);
    EventRegisterHandler(EVENT_SET_FOCUS, ClientOnFocusGained, 0);
    EventRegisterHandler(EVENT_KILL_FOCUS, ClientOnFocusLost, 0);
    EventRegisterHandler(EVENT_TIME_STEP, ClientOnTimeStep, 1);
    EventSetFrameRateLimit(60);
    SeedRandom();
    TextSetSecureStrings(CONST_SECURE_STRING_BITS, ConstSecureStrings());
    ModelSetKeepUnusedFiles(1);
    MdlSetBloat(MdlBloatAll);
    if (EventIsPlayback()) ModelSuppressImpostors(1);
    const uint32_t image = ParamGetFlag(PARAM_IMAGE);
    const uint32_t updateOrRepair = ParamGetFlag(PARAM_UPDATE) || ParamGetFlag(PARAM_REPAIR);
    const uint32_t fqdn = ParamGetFlag(PARAM_FQDN);
    // MainInstCheck decides this during MainStartup, before this context exists. A copy that was
    // let through without being recognised as installed counts as not installed.
    const uint32_t notInstalled = !MainInstIsInstalled();
    // This branch settles every result of DownloadRunUpdate itself and returns, so the headless
    // polling below never runs beside it.
    if (!ParamGetFlag(PARAM_NOPATCHUI)) {
        const uint32_t update = DownloadRunUpdate(notInstalled, image, updateOrRepair, 0, fqdn);
        if (update == DOWNLOAD_UPDATE_START) {
            ClientStart();
        } else if (update == DOWNLOAD_UPDATE_PATCHED) {
            LogMsg(LOG_ERROR, "Executable patched, shutting down.");
            EventPostQuit();
        } else if (update != DOWNLOAD_UPDATE_QUIT) { // a quit request already ends the context in order
            MainFail();
        }
        return;
    }
    DownloadAttachArchive(image, fqdn);
    DownloadTrackBegin(0, 0);
    LogMsg(LOG_DEBUG, "Download progress: connecting");
    ClientHeadlessUpdatePoll(nullptr, nullptr);
}

// A failed step calls MainFail and returns without undoing the earlier ones; that is left to
// ClientOnShutdown.
void ClientStart() {
    s_clientStarted = 1;
    if (!CompositeInitialize()) {
        MainFail();
        return;
    }
    // Why: the game channel's rows must all be there before its first connection.
    GcRegisterSystemReport();
    AgMsgRegister();
    CharMsgRegister();
    // The character module shows its chat lines, hides ignored players and gives a roster hero the
    // player's look through the modules above it.
    g_charCliModuleHooks.commDisplayCodedText = CommCliDisplayCodedText;
    g_charCliModuleHooks.friendIsIgnored = FriendIsIgnored;
    g_charCliModuleHooks.compositeGetPlayerAppearance = [] {
        CpsSummary summary;
        return CpsGetSummary(nullptr, &summary) ? summary.appearance : 0;
    };
    ItemMsgRegister();
    MissionCliRegisterMessages();
    if (!GcInitialize(FcGetClientPort())) {
        MainFail();
        return;
    }
    // The game windows own the lists of the mapped preference rows; the store reads them from its start.
    PrSetGameValueLists(GmPrefGetGameValueList);
    PrInitialize();
    // Why here: the deployment's setting is the preference from now on, as if the options had set it.
    if (const int32_t postProcess = VqIniGetPostProcess(); postProcess >= 0)
        PrSetFlag(PREF_FLAG_POST_PROCESS, (uint32_t)postProcess);
    // Filled only after PrInitialize and the post-processing override, because the record copies
    // preferences as they stand at this moment.
    ClientLogin login;
    MainCliFillLogin(&login);
    // The result is kept and tested only after the wiping below, so the password is also cleared
    // when the start fails.
    const uint32_t started = s_uiInitialize(MainGetLogQueue(), &login);
    // Why: the password has had its one reader; no copy of it outlives the call.
    MemZeroSecure(login.password, sizeof(login.password));
    ParamWipePassword();
    if (!started) {
        LogMsg(LOG_ERROR, "ClientStart: the game window, graphics device or frame system did not start; "
                          "shutting down.");
        MainFail();
        return;
    }
    // The device choice and the sound files are handed over before SndInitialize; keep that order.
    ClientChooseSound();
    LoadSoundSettings();
    SndInitialize(0);
    UiRootCreate();
    if (ParamGetFlag(PARAM_LODFULL)) {
        ModelForceHighLod(1);
        ModelSuppressImpostors(1);
    }
    // Comes last, so the splash window stays until the root of the user interface exists.
    DnSplashDestroy();
}

void ClientResetForTest() {
    s_clientStarted = s_focused = s_lastProgress = 0;
    s_uiInitialize = UiInitialize;
}

// With 1, ClientOnTimeStep passes its first check although ClientStart has not run.
void ClientSetStartedForTest(uint32_t started) {
    s_clientStarted = started;
}

void ClientSetUiInitializeForTest(FClientUiInitialize initialize) {
    s_uiInitialize = initialize ? initialize : UiInitialize;
}
