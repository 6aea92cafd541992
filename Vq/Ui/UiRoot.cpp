// UiRoot.cpp: the root frame: its creation, keys, timers, per-frame upkeep, chat relay, shared answers and
// the confirmation before a web page opens; UiRootCreate.
#include "Vq/Ui/UiRoot.h"
#include "Vq/Lang/LangText.h"
#include "Vq/Ui/UiRootLocal.h"

#include "Vq/Ui/Account/UiAccountScreens.h"
#include "Vq/Ui/Pregame/UiPregame.h"
#include "Vq/Ui/Ui.h"
#include "Vq/Ui/UiContext.h"
#include "Vq/Ui/UiGame.h"
#include "Vq/Ui/UiInitLocal.h"
#include "Vq/Ui/UiInput.h"
#include "Vq/Ui/UiLanguage.h"
#include "Vq/UiMsg/UiMsg.h"
#include "Vq/Ui/UiScreenshot.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Controls/UiCtlMissionImage.h"

#include "Base/Os/Win32/OsHardware.h"
#include "Base/Os/Win32/OsWindow.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Base/Services/Url.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/DlgMsg.h"
#include "Engine/Event/Event.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Sound/Snd.h"
#include "Engine/Text/Text.h"
#include "Net/Msg/Msg.h"
#include "Vq/Chat/ChatEdit.h"
#include "Vq/Chat/ChatLog.h"
#include "Vq/Comm/CommCli.h"
#include "Vq/Const/ConstTime.h"
#include "Vq/Download/Download.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Mission/Cli/MissionCliTravel.h"
#include "Vq/Net/Cli/Gc.h"
#include "Vq/Net/Cli/GcPlatform.h"
#include "Vq/Param/Param.h"
#include "Vq/Pref/Pref.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr uint32_t UI_ROOT_KEY_DEBUG = 41, UI_ROOT_KEY_HIDE_UI = 72, UI_ROOT_KEY_SCREENSHOT = 174,
                   UI_ROOT_KEY_PEEK = 187;
// The debug and hide values are compared with the whole modifier word, so an extra modifier blocks
// them. The screenshot value is tested as a single bit and merely changes how the shot is taken.
constexpr uint32_t UI_ROOT_MOD_DEBUG = 4, UI_ROOT_MOD_HIDE_UI = 6, UI_ROOT_MOD_SCREENSHOT_HIDE = 4;

constexpr uint32_t UI_ROOT_STYLE_BTN = 0x40000;
// UiRootBtnImage reads these two bits back from the frame's styles to choose the picture. The exit
// button carries neither, which is how it is recognised.
constexpr uint32_t UI_ROOT_STYLE_BTN_RESTORE = 0x2000000;
constexpr uint32_t UI_ROOT_STYLE_BTN_MIN = 0x1000000;
constexpr uint32_t UI_ROOT_BTN_ART = 143762;
constexpr uint32_t UI_ROOT_DLG_ART = 144535;

constexpr uint32_t UI_ROOT_STYLE_URL_CONFIRM = 0x2B000;
constexpr uint32_t UI_ROOT_STYLE_CHAR_SELECT_CONFIRM = 0x89000;
constexpr uint32_t UI_ROOT_TEXT_URL_TITLE = 68604, UI_ROOT_TEXT_URL_WIKI_A = 7, UI_ROOT_TEXT_URL_WIKI_B = 69099,
                   UI_ROOT_TEXT_URL_CHECK = 68605, UI_ROOT_TEXT_CHAR_SELECT = 87737;
// A nonzero flag means the confirmation is still wanted. Ticking the box and answering OK clears
// the flag for that kind of address, and UiRootConfirmUrl then opens such pages directly.
constexpr uint32_t UI_ROOT_PREF_WARN_URL_GENERIC = 67, UI_ROOT_PREF_WARN_URL_WIKI = 68;
constexpr uint32_t UI_ROOT_PREF_RATING = 18;
constexpr uint32_t UI_ROOT_DEVICE_METRIC_POS_X = 6, UI_ROOT_DEVICE_METRIC_POS_Y = 7,
                   UI_ROOT_DEVICE_METRIC_WIDTH = 10, UI_ROOT_DEVICE_METRIC_HEIGHT = 11,
                   UI_ROOT_DEVICE_METRIC_BORDERLESS = 16;

// The period sets how often the clock is looked at, not how often the player is told. With a look
// every 300 seconds, a reminder can come up to about five minutes after its 60 minutes are over.
constexpr float UI_ROOT_PLAYTIME_PERIOD = 300.0f;   // seconds
constexpr uint32_t UI_ROOT_PLAYTIME_MINUTES = 60;   // between two reminders
constexpr uint32_t UI_ROOT_PLAYTIME_LONG = 120;     // minutes played past which the second text is shown
constexpr uint32_t UI_ROOT_TEXT_PLAYTIME = 31476, UI_ROOT_TEXT_PLAYTIME_LONG = 31477;
constexpr uint32_t UI_ROOT_COMM_INTERFACE = 2;
constexpr float UI_ROOT_RATING_PERIOD = 3600.0f;
constexpr uint32_t UI_ROOT_RATING_TERRITORY = 1;
constexpr uint32_t UI_ROOT_STYLE_RATING = 32;
constexpr uint32_t UI_ROOT_RATING_ART = 106033;
constexpr float UI_ROOT_RATING_FADE = 0.25f;  // seconds, in and out
// Counted from the notice's creation, so the 0.25 seconds of fading in are part of the three
// seconds.
constexpr float UI_ROOT_RATING_SHOWN = 3.0f;  // seconds the notice stays before it fades out
constexpr uint32_t UI_ROOT_RATING_TIMER_HIDE = 0;
constexpr uint32_t UI_ROOT_FLUSH_DEFAULT_MS = 16;

// The cursors installed at creation: {cursor, art, hot spot}.
struct UiRootCursor {
    unsigned cursor;
    uint32_t art;
    int32_t x, y;
};
// The hot spot is given in pixels of the cursor picture: 16, 16 for the last four, the top edge
// for the first two. UiRootCreateFrame installs the whole table, so a new row needs no other
// change.
constexpr UiRootCursor UI_ROOT_CURSORS[] = {
    {0, 8957, 0, 0},       {1, 134682, 8, 0},     {2, 134688, 16, 16},
    {3, 134690, 16, 16},   {4, 134692, 16, 16},   {5, 134694, 16, 16},
};

uint32_t s_rootCount;
uint32_t s_rootFrame;
// s_netGraph doubles as the mark that the graphs exist: UiRootToggleDebug and UiRootCloseGraphs
// look at it alone. The other two may stay null because they depend on the account and the server.
HGrPerfGraph s_netGraph, s_pingGraph, s_serverGraph;
uint32_t s_debugMode;
uint32_t s_interfaceHidden;
uint32_t s_confirmResult;
uintptr_t s_sharedValue;
uintptr_t s_pendingCharSelect;
// Nonzero while the root is subscribed to FRAME_MSG_UPDATE. It keeps that subscription from being
// made or dropped twice, so change it only together with the subscription.
uint32_t s_updating;
// Owned heap copy of the address the open confirmation asks about. It must outlive the answer and
// is freed when the box reports its destruction, when a new question replaces it, or with the
// root.
char* s_urlCopy;
// Shared by the window buttons and counted by s_btnCount: the first button created loads it and
// the last one destroyed closes it.
HFrameImageList s_btnImages;
unsigned s_btnCount;

void UiRootRealMinimize() {
    if (GrDeviceIsCreated()) OsWindowMinimize((HPlatWindow)GrDeviceGetWindow(nullptr));
}

// Handles both ways of not being an ordinary window: a borderless window is already in windowed
// mode and just loses its borderless setting, while another mode is switched to windowed.
void UiRootRealSetWindowed() {
    if (!GrDeviceIsCreated()) return;
    if (GrDeviceGetMode(nullptr) == GR_MODE_WINDOWED)
        GrDeviceSetMetric(nullptr, GR_MODE_WINDOWED, UI_ROOT_DEVICE_METRIC_BORDERLESS, 0);
    else
        GrDeviceSetMode(nullptr, GR_MODE_WINDOWED);
}

uint32_t UiRootRealStressMs() {
    return ParamGetValue(PARAM_STRESS);
}

// Leaves full screen before the failure is raised. The function is marked noreturn, so
// OsHardwareFailure must not come back.
[[noreturn]] void UiRootRealHardwareFailure() {
    if (GrDeviceIsCreated()) {
        GrDeviceSetMode(nullptr, GR_MODE_WINDOWED);
        GrDeviceValidate(nullptr);
    }
    OsHardwareFailure();
}

void UiRootRealSoundUpkeep() {
    SndUpdate();
}

void UiRootRealChatReady(uint32_t ready) {
    ready ? ChatLogReady() : ChatLogNotReady();
}

// Calls out of this file that a test may want to replace go through this table. Its entries are
// called without a null check, so a replacement has to fill in every one that can be reached.
UiRootCalls s_rootCalls = UiRootDefaultCalls();

// ---- Events and timers

void UiRootOnWindowMove(const EventHdr*, const void*) {
    // Positions are stored in windowed mode only; otherwise moving to full screen would overwrite
    // the place where the player left the window.
    if (!GrDeviceIsCreated() || GrDeviceGetMode(nullptr) != GR_MODE_WINDOWED) return;
    PrSetValue(PREF_VALUE_WINDOW_POS_X, GrDeviceGetMetric(nullptr, UI_ROOT_DEVICE_METRIC_POS_X));
    PrSetValue(PREF_VALUE_WINDOW_POS_Y, GrDeviceGetMetric(nullptr, UI_ROOT_DEVICE_METRIC_POS_Y));
}

void UiRootPlaytimeReminder(uint32_t frame) {
    // Armed before the early return, so the check goes on whether or not a reminder is due this
    // time.
    FrameSetTimer(frame, UI_ROOT_TIMER_PLAYTIME, UI_ROOT_PLAYTIME_PERIOD);
    UiContext* context = UiContextGet();
    const uint32_t now = TimeGetMinutes();
    // Why a signed difference: the minute clock is compared the way every tick is.
    if ((int32_t)(now - context->lastReminder) < (int32_t)UI_ROOT_PLAYTIME_MINUTES) return;
    // Moved only when a reminder is shown, so the 60 minutes count from the last one displayed.
    context->lastReminder = now;
    // Both clocks are in minutes and the formatter gets seconds. With playStart 1000 and now 1130,
    // played is 130, which is past 120, so the second text is used with 7800 seconds.
    const uint32_t played = now - context->playStart;
    const uint32_t textId = played <= UI_ROOT_PLAYTIME_LONG ? UI_ROOT_TEXT_PLAYTIME : UI_ROOT_TEXT_PLAYTIME_LONG;
    s_rootCalls.chatDisplay(UI_ROOT_COMM_INTERFACE,
                        TextFormat(textId, TEXT_PARAM_SEGMENT1, ConstTimeFormatElapsed(played * 60)));
}

void UiRootRatingNotice(uint32_t frame) {
    // Armed before the territory and preference are tested, so a change in either is noticed at
    // the next hourly pass rather than ending the cycle.
    FrameSetTimer(frame, UI_ROOT_TIMER_RATING, UI_ROOT_RATING_PERIOD);
    if (s_rootCalls.accountTerritory() != UI_ROOT_RATING_TERRITORY || !PrGetFlag(UI_ROOT_PREF_RATING)) return;
    uint32_t notice = FrameGetChild(frame, UI_ROOT_CHILD_RATING);
    if (!notice) notice = FrameCreate(frame, UI_ROOT_STYLE_RATING, UI_ROOT_CHILD_RATING, UiRootRatingProc, 0,
                                      u"RatingKorea");
    if (!notice) return;
    FrameSetDepthLayer(notice, 1);
    FrameFadeOpacity(notice, 0.0f, 1.0f, UI_ROOT_RATING_FADE, FRAME_FADE_FROM_SOURCE);
    FrameApplyForm(notice, u"UiRoot");
}

void UiRootGraphSample() {
    // The graphs are tested one by one since ping and server graphs are optional. The order of the
    // values must match the order of names in UiRootCreateGraphs, as a sample carries no names.
    if (s_netGraph) {
        const float bytes[2] = {(float)MsgPerfGetRate(0), (float)MsgPerfGetRate(1)};
        GrPerfGraphAddSample(s_netGraph, bytes);
    }
    if (s_pingGraph) {
        uint32_t last = 0, average = 0;
        GcGetPing(&last, &average);
        const float ping[2] = {(float)last, (float)average};
        GrPerfGraphAddSample(s_pingGraph, ping);
    }
    if (s_serverGraph) {
        float fraction = 0;
        uint32_t count = 0;
        GcGetNetStats(&fraction, &count);
        // The fraction becomes a percentage to suit the graph's range of 0 to 100: 0.25 is drawn
        // as 25. The second value is passed on unscaled.
        const float perf[2] = {fraction * 100.0f, (float)count};
        GrPerfGraphAddSample(s_serverGraph, perf);
    }
}

void UiRootOnTimer(uint32_t frame, const FrameMsgTimer* timer) {
    switch (timer->code) {
    case UI_ROOT_TIMER_RATING: UiRootRatingNotice(frame); break;
    case UI_ROOT_TIMER_PLAYTIME: UiRootPlaytimeReminder(frame); break;
    case UI_ROOT_TIMER_GRAPHS:
        UiRootGraphSample();
        // Sets the next sample one second ahead; the chain starts in UiRootToggleDebug and is cut
        // by UiRootCloseGraphs.
        FrameSetTimer(frame, UI_ROOT_TIMER_GRAPHS, 1.0f);
        break;
    default: break;
    }
}

// ---- Keys

void UiRootCreateGraphs() {
    static const wchar* const netNames[] = {u"Bytes in", u"Bytes out"};
    static const uint32_t netColours[] = {0xFFCDCD00, 0xFF00CDCD};
    const GrPerfRange netRange = {0, 2000};
    s_netGraph = GrPerfGraphCreate(u"Network Traffic", 2, netNames, netColours, &netRange, 0, nullptr);
    // The ping graph is for game masters, and the server graph needs performance data to be
    // available. Both are decided once, at creation; a later change does not add a graph.
    if (s_rootCalls.isGameMaster()) {
        static const wchar* const names[] = {u"Current", u"Average"};
        static const uint32_t colours[] = {0xFF00CDCD, 0xFFFFFF00};
        const GrPerfRange range = {0, 1000};
        s_pingGraph = GrPerfGraphCreate(u"Ping (ms)", 2, names, colours, &range, 0, nullptr);
    }
    if (s_rootCalls.serverPerfAvailable()) {
        static const wchar* const names[] = {u"Last CPU", u"Last Tick Rate"};
        static const uint32_t colours[] = {0xFFCDCD00, 0xFF00C8E1};
        const GrPerfRange range = {0, 100};
        s_serverGraph = GrPerfGraphCreate(u"Srv Context Cpu", 2, names, colours, &range, 0, nullptr);
    }
}

// Nulling each handle after closing it lets this run again without harm and lets debug mode build
// new graphs. The timer is killed too, as there is nothing left to sample.
void UiRootCloseGraphs(uint32_t frame) {
    if (!s_netGraph) return;
    for (HGrPerfGraph* graph : {&s_netGraph, &s_pingGraph, &s_serverGraph}) {
        if (*graph) HandleClose(*graph);
        *graph = nullptr;
    }
    FrameKillTimer(frame, UI_ROOT_TIMER_GRAPHS);
}

void UiRootToggleDebug(uint32_t frame) {
    s_debugMode = !s_debugMode;
    if (GrDeviceIsCreated()) GrDeviceSetDebugMode(nullptr, s_debugMode);
    // Switching debug mode off stops here and leaves the graphs in place, still sampled. Switching
    // it on again finds s_netGraph and creates nothing; the graphs go when the root is destroyed.
    if (!s_debugMode || s_netGraph) return;
    UiRootCreateGraphs();
    // Takes the first sample now, so the graphs do not wait a second for their first point.
    UiRootGraphSample();
    FrameSetTimer(frame, UI_ROOT_TIMER_GRAPHS, 1.0f);
}

void UiRootOnKeyDown(uint32_t frame, const FrameMsgKey* key) {
    switch (key->key) {
    case UI_ROOT_KEY_DEBUG:
        if (key->modifiers == UI_ROOT_MOD_DEBUG) UiRootToggleDebug(frame);
        break;
    case UI_ROOT_KEY_HIDE_UI:
        if (key->modifiers != UI_ROOT_MOD_HIDE_UI) break;
        s_interfaceHidden = !s_interfaceHidden;
        FrameShowInterface(!s_interfaceHidden);
        break;
    case UI_ROOT_KEY_SCREENSHOT:
        // The picture is not written here. This prepares the shot, and the subscription brings
        // FRAME_MSG_POST_RENDER, where UiRootFrameProc writes it after the frame is drawn.
        UiScreenshotPrepare((key->modifiers & UI_ROOT_MOD_SCREENSHOT_HIDE) ? 0 : 1);
        FrameSubscribeMsg(frame, FRAME_MSG_POST_RENDER);
        break;
    // Lasts while the key is held: the key-up case in UiRootFrameProc ends it.
    case UI_ROOT_KEY_PEEK: UiLanguagePeek(); break;
    default: break;
    }
}

// ---- Web pages

void UiRootFreeUrlCopy() {
    // The pointer is cleared after the release, so the several paths that call this may follow one
    // another.
    if (s_urlCopy) MemFree(s_urlCopy);
    s_urlCopy = nullptr;
}

// A plain, case-sensitive search through the whole string, not just the host part. The result
// selects the warning preference and the wording of the question, not whether a page may open.
bool UiRootIsWikiUrl(const char* url) {
    return strstr(url, "wiki.") != nullptr;
}

void UiRootOnUrlConfirmNotify(uint32_t childId, uint32_t notifyId) {
    // The box is going away, answered or not, so the copy has no more use. Answers arrive before
    // this, while s_urlCopy is still set, which the assertion below relies on.
    if (notifyId == FRAME_NOTIFY_DESTROYING) {
        UiRootFreeUrlCopy();
        return;
    }
    if (notifyId != DLG_MSG_RESULT_CANCEL && notifyId != DLG_MSG_RESULT_OK) return;
    ASSERT(s_urlCopy);
    if (notifyId == DLG_MSG_RESULT_CANCEL) {
        const UiMsgOpenUrl record = {s_urlCopy};
        FrameBroadcastMsg(UI_MSG_URL_NOT_OPENED, (uintptr_t)&record, nullptr);
    } else if (notifyId == DLG_MSG_RESULT_OK) {
        // The check box counts only together with OK; after Cancel the warning preference stays as
        // it was, even if the box was ticked.
        if (DlgMsgIsChecked(childId))
            PrSetFlag(UiRootIsWikiUrl(s_urlCopy) ? UI_ROOT_PREF_WARN_URL_WIKI : UI_ROOT_PREF_WARN_URL_GENERIC, 0);
        UiRootOpenUrl(s_urlCopy);
    }
}

// ---- Chat relay and game presence

constexpr uint32_t UI_ROOT_CHAT_FIRST = UI_MSG_CHAT_LINE, UI_ROOT_CHAT_LAST = UI_MSG_CHAR_082;

void UiRootOnPresence(uint32_t frame, const UiMsgGamePresence* presence) {
    // The reset comes before the test, so a message without a presence still drops the sent texts
    // and stops the playtime reminder. Chat and the timer are set up only past the test.
    s_rootCalls.freeSentTexts();
    FrameKillTimer(frame, UI_ROOT_TIMER_PLAYTIME);
    if (!presence || (!presence->a && !presence->b)) return;
    s_rootCalls.chatCreate();
    // Subscribes to a contiguous range of ids, the same one UiRootOnUiMsg uses to route them here.
    // A message id placed between the two ends would be treated as chat.
    for (uint32_t id = UI_ROOT_CHAT_FIRST; id <= UI_ROOT_CHAT_LAST; ++id) FrameSubscribeMsg(frame, id);
    FrameSetTimer(frame, UI_ROOT_TIMER_PLAYTIME, UI_ROOT_PLAYTIME_PERIOD);
}

// The shape in which the chat messages other than UI_MSG_CHAT_LINE are read. The message pointer
// is cast to it, so the order and sizes of the fields, the unused one included, must match the
// sender's record.
struct UiRootChatRecord {
    uint32_t channel;
    uint32_t unused;
    uint32_t value;
    const wchar* name;
};

void UiRootOnChatMsg(uint32_t msgId, uintptr_t msg) {
    if (!msg) return;
    if (msgId == UI_MSG_CHAT_LINE) {
        const UiMsgChatLine* line = (const UiMsgChatLine*)msg;
        if (line->text) s_rootCalls.chatAdd(line->text, line->commType);
        return;
    }
    const UiRootChatRecord* record = (const UiRootChatRecord*)msg;
    // An empty name is treated like a null one, so the tests below have a single case for no name.
    const wchar* name = record->name && record->name[0] ? record->name : nullptr;
    const wchar* coded = nullptr;
    // UI_MSG_CHAR_082 puts the name in directly, with an empty string if there is none, and uses
    // text 1644 only for channel 11 seen by an observer. The other ids wrap the name in text 2067
    // and insert that as a segment; without a name they take 1643 as it is.
    if (msgId == UI_MSG_CHAR_082)
        coded = TextFormat(record->channel == 11 && MissionCliIsObserver() ? 1644 : 1643, TEXT_PARAM_STR1,
                           name ? name : u"");
    else
        coded = name ? TextFormat(1643, TEXT_PARAM_SEGMENT1, TextFormat(2067, TEXT_PARAM_STR1, name))
                     : TextGet(1643);
    s_rootCalls.chatAdd(coded, record->channel);
}

// Used at creation and after leaving a game. The two game messages subscribed here serve as the
// sign that the game view has come up, which is when UiRootOnGameView undoes all of this.
void UiRootSubscribeOutsideGame(uint32_t frame) {
    if (!s_updating) FrameSubscribeMsg(frame, FRAME_MSG_UPDATE);
    s_updating = 1;
    FrameSubscribeMsg(frame, UI_MSG_MAP_SKILL_ICONS);
    FrameSubscribeMsg(frame, UI_MSG_AGENT_INIT_REPORTING);
}

// Runs on whichever of the two messages comes first and drops both, so the switch is made once per
// game. From here the root's own per-frame upkeep rests until UI_MSG_GAME_LEAVE.
void UiRootOnGameView(uint32_t frame) {
    if (s_updating) FrameUnsubscribeMsg(frame, FRAME_MSG_UPDATE);
    s_updating = 0;
    FrameUnsubscribeMsg(frame, UI_MSG_MAP_SKILL_ICONS);
    FrameUnsubscribeMsg(frame, UI_MSG_AGENT_INIT_REPORTING);
    s_rootCalls.chatReady(1);
}

// ---- Per frame, layout, screen size

void UiRootOnUpdate(const FrameMsgUpdate* update) {
    s_rootCalls.downloadPoll();
    const float seconds = update ? update->raw : 0.0f;
    // Seconds become whole milliseconds, 0.25 giving 250. A missing record, zero or a negative
    // time gives 0, because converting a negative float to unsigned is undefined.
    TextUpdate(seconds > 0 ? (unsigned)(seconds * 1000.0f) : 0u);
    TextReleaseBuffers();
    s_rootCalls.flush(MissionCliConfigGetInt("MsgQueueFlushMs", UI_ROOT_FLUSH_DEFAULT_MS));
    s_rootCalls.soundUpkeep();
    // A budget of 0 skips the check. Otherwise a failed check ends in hardwareFailure, whose
    // default target does not return.
    if (const uint32_t budget = UiRootStressBudget(s_rootCalls.stressMs()))
        if (!s_rootCalls.hardwareCheck(budget)) s_rootCalls.hardwareFailure();
}

void UiRootOnLayout(uint32_t frame) {
    const bool device = GrDeviceIsCreated() != 0;
    const bool windowed = device && GrDeviceGetMode(nullptr) == GR_MODE_WINDOWED;
    const bool borderless = device && GrDeviceGetMetric(nullptr, UI_ROOT_DEVICE_METRIC_BORDERLESS) != 0;
    // The root's own buttons stand in for a window frame, so they appear in full screen and in a
    // borderless window, and are hidden in a bordered one, on Steam Deck and without a device.
    const bool show = device && !GcPlatformIsSteamDeck() && (!windowed || borderless);
    for (uint32_t code : {UI_ROOT_CHILD_BTN_EXIT, UI_ROOT_CHILD_BTN_RESTORE, UI_ROOT_CHILD_BTN_MIN})
        if (const uint32_t button = FrameGetChild(frame, code)) FrameShow(button, show);
    // Hiding the buttons needs no device, but the preferences below do; stopping here keeps stored
    // sizes from being replaced.
    if (!device) return;
    PrSetFlag(PREF_FLAG_WINDOWED, windowed);
    PrSetValue(PREF_VALUE_SCREEN_BORDERLESS, borderless);
    const uint32_t width = GrDeviceGetMetric(nullptr, UI_ROOT_DEVICE_METRIC_WIDTH);
    const uint32_t height = GrDeviceGetMetric(nullptr, UI_ROOT_DEVICE_METRIC_HEIGHT);
    // A borderless window is stored with the windowed sizes. Full screen at 1920 by 1080 goes to
    // the screen values instead, so each kind keeps its own last size.
    PrSetValue(windowed || borderless ? PREF_VALUE_WINDOW_SIZE_X : PREF_VALUE_SCREEN_SIZE_X, width);
    PrSetValue(windowed || borderless ? PREF_VALUE_WINDOW_SIZE_Y : PREF_VALUE_SCREEN_SIZE_Y, height);
}

void UiRootOnScreenSize() {
    if (UiInitGetMockDevice() || !GrDeviceIsCreated()) return;
    const int32_t scale = UiRootChooseUiScale(GrDeviceGetMetric(nullptr, UI_ROOT_DEVICE_METRIC_WIDTH),
                                              GrDeviceGetMetric(nullptr, UI_ROOT_DEVICE_METRIC_HEIGHT),
                                              GcPlatformIsSteamDeck() ? 1u : 0u);
    // The scale is set only when it differs, which spares the frames a change that would alter
    // nothing.
    if (scale != FrameGetUiScale()) FrameSetUiScale(scale);
}

// ---- Notifications

void UiRootOnNotify(const FrameNotifyRecord* n) {
    switch (n->childCode) {
    case UI_ROOT_CHILD_BTN_EXIT:
        if (n->notifyId == CTL_BTN_NOTIFY_CLICKED) s_rootCalls.postQuit();
        break;
    case UI_ROOT_CHILD_BTN_RESTORE:
        if (n->notifyId == CTL_BTN_NOTIFY_CLICKED) s_rootCalls.setWindowed();
        break;
    case UI_ROOT_CHILD_BTN_MIN:
        if (n->notifyId == CTL_BTN_NOTIFY_CLICKED) s_rootCalls.minimize();
        break;
    case UI_ROOT_CHILD_URL_CONFIRM: UiRootOnUrlConfirmNotify(n->childId, n->notifyId); break;
    case UI_ROOT_CHILD_CHAR_SELECT_CONFIRM:
        if (n->notifyId == DLG_MSG_RESULT_OK) {
            // Set before the broadcast, so a listener that answers UI_MSG_GAME_LEAVE by asking for
            // UI_MSG_CONFIRM_RESULT already reads 1. The root subscribes to the leave message as
            // well and disconnects there.
            s_confirmResult = 1;
            s_rootCalls.resetChapterMasks();
            const UiMsgGameLeave leave = {1, 1};
            FrameBroadcastMsg(UI_MSG_GAME_LEAVE, (uintptr_t)&leave, nullptr);
        }
        break;
    default: break;
    }
}

// Builds a two-button box under the given child code, which is also how UiRootOnNotify tells the
// boxes apart. Returns 0 if the frame could not be created; a checkText of 0 leaves the check box
// without a text.
uint32_t UiRootMessageBox(uint32_t frame, uint32_t code, uint32_t style, const wchar* coded, uint32_t checkText) {
    // At most one box per code: an older question is dropped without an answer before the new one
    // is made.
    if (const uint32_t old = FrameGetChild(frame, code)) FrameDestroy(old);
    const uint32_t box = FrameCreate(frame, style, code, UiCtlMsgBoxProc, 0, nullptr);
    if (!box) return 0;
    FrameSendMsg(box, DLG_MSG_MSG_SET_TEXT, (uintptr_t)coded, nullptr);
    FrameSendMsg(box, DLG_MSG_MSG_SET_OK_TEXT, (uintptr_t)TextGet(TEXT_ID_OK), nullptr);
    FrameSendMsg(box, DLG_MSG_MSG_SET_CANCEL_TEXT, (uintptr_t)TextGet(TEXT_ID_CANCEL), nullptr);
    if (checkText) FrameSendMsg(box, DLG_MSG_MSG_SET_CHECK_TEXT, (uintptr_t)TextGet(checkText), nullptr);
    FrameAddClass(box, UiCtlDlgProc, 0);
    return box;
}

// ---- Creation and destruction

void UiRootCreateFrame(uint32_t frame, uintptr_t mockDevice) {
    // One root at a time: creation expects the count to be 0 before it and destruction expects it
    // to be 0 after it.
    ASSERT(!s_rootCount++);
    s_rootFrame = frame;
    EventRegisterHandler(EVENT_WINDOW_MOVE, UiRootOnWindowMove, 0);
    s_rootCalls.setAppCaption("Tarnholm Ashbound");
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(UI_ROOT_DLG_ART, path);
    if (const HFrameImageList dialogArt = FrameImageListCreate(0, 0, 0, {64, 64}, {256, 64}, path, 3)) {
        DlgMsgSetImageList(dialogArt);
        HandleClose(dialogArt); // the dialogs keep their own duplicate
    }
    for (const UiRootCursor& c : UI_ROOT_CURSORS) {
        FileIdToPath(c.art, path);
        FrameSetSystemCursorArt(c.cursor, path, {c.x, c.y});
    }
    // The keys handled in UiRootOnKeyDown are registered here, so a new key needs both a
    // registration and a case there.
    FrameRegisterKey(frame, UI_ROOT_KEY_SCREENSHOT, 5);
    FrameRegisterKey(frame, UI_ROOT_KEY_PEEK, 5);
    FrameRegisterKey(frame, UI_ROOT_KEY_HIDE_UI, 41);
    FrameRegisterKey(frame, UI_ROOT_KEY_DEBUG, 33);
    for (uint32_t id : {UI_MSG_GAME_PRESENCE, UI_MSG_GAME_LEAVE, UI_MSG_RATING_NOTICE_START, UI_MSG_PREGAME_SHOWN,
                        UI_MSG_CHAR_SELECT_REQUEST, UI_MSG_CONFIRM_RESULT, UI_MSG_SHARED_VALUE_SET,
                        UI_MSG_SHARED_VALUE_GET})
        FrameSubscribeMsg(frame, id);
    // Must be 0 before the next call, which subscribes to FRAME_MSG_UPDATE only if it is; a
    // leftover value would leave this root without updates.
    s_updating = 0;
    UiRootSubscribeOutsideGame(frame);
    StoreSetInGame(1);
    FrameCreate(frame, UI_ROOT_STYLE_BTN, UI_ROOT_CHILD_BTN_EXIT, UiRootBtnProc, 0, u"BtnExit");
    FrameCreate(frame, UI_ROOT_STYLE_BTN | UI_ROOT_STYLE_BTN_RESTORE, UI_ROOT_CHILD_BTN_RESTORE, UiRootBtnProc, 0,
                u"BtnRestore");
    FrameCreate(frame, UI_ROOT_STYLE_BTN | UI_ROOT_STYLE_BTN_MIN, UI_ROOT_CHILD_BTN_MIN, UiRootBtnProc, 0, u"BtnMin");
    if (mockDevice) FrameCreate(frame, FRAME_STYLE_OVERLAY, UI_ROOT_CHILD_MOCK, nullptr, mockDevice, u"MockDevice");
    const uint32_t game = FrameCreate(frame, 0, UI_ROOT_CHILD_GAME, UiGameFrameProc, 0, u"Game");
    FrameSetDepthLayer(game, -1);
    FrameAddClass(frame, UiRootMenuClassProc, 0);
    FrameApplyForm(frame, u"UiRoot");
    for (uint32_t id : {UI_MSG_GUILD_OWN, UI_MSG_GUILD_RESET, UI_MSG_GUILD_MEMBER_ADDED, UI_MSG_GUILD_MEMBER_REMOVED,
                        UI_MSG_GUILD_MEMBER_UPDATED, UI_MSG_PARTY_OWN, UI_MSG_PARTY_PLAYER_ADDED,
                        UI_MSG_PARTY_PLAYER_REMOVED, UI_MSG_OPEN_URL})
        FrameSubscribeMsg(frame, id);
    FrameSubscribeMsg(frame, FRAME_MSG_SCREEN_SIZE);
}

void UiRootDestroyFrame(uint32_t frame) {
    ASSERT(!--s_rootCount);
    // Undoes the creation: chat, graphs with their timer, the window-move handler and the address
    // copy. The handler has to go, or window moves would go on calling into this file with no
    // root.
    s_rootCalls.chatDestroy();
    UiRootCloseGraphs(frame);
    EventUnregisterHandler(EVENT_WINDOW_MOVE, UiRootOnWindowMove);
    UiRootFreeUrlCopy();
    s_updating = 0;
    s_rootFrame = 0;
}

// Returns whether the message was dealt with; if so, UiRootFrameProc does not pass it to the base
// procedure. The chat range is tested first, so a case inside that range would not be reached in
// the switch.
bool UiRootOnUiMsg(uint32_t frame, uint32_t msgId, uintptr_t msg) {
    if (msgId >= UI_ROOT_CHAT_FIRST && msgId <= UI_ROOT_CHAT_LAST) {
        UiRootOnChatMsg(msgId, msg);
        return true;
    }
    switch (msgId) {
    case UI_MSG_GAME_PRESENCE: UiRootOnPresence(frame, (const UiMsgGamePresence*)msg); return true;
    case UI_MSG_GAME_LEAVE:
        // Chat is marked not ready before the connection ends. The subscriptions are then
        // restored, so the root does its upkeep again and can notice the next game view.
        s_rootCalls.chatReady(0);
        s_rootCalls.disconnect();
        UiRootSubscribeOutsideGame(frame);
        return true;
    case UI_MSG_MAP_SKILL_ICONS:
    case UI_MSG_AGENT_INIT_REPORTING: UiRootOnGameView(frame); return true;
    // The first notice comes after one second; UiRootRatingNotice then sets the hourly rhythm,
    // which lasts until UI_MSG_PREGAME_SHOWN kills the timer.
    case UI_MSG_RATING_NOTICE_START: FrameSetTimer(frame, UI_ROOT_TIMER_RATING, 1.0f); return true;
    case UI_MSG_PREGAME_SHOWN: FrameKillTimer(frame, UI_ROOT_TIMER_RATING); return true;
    case UI_MSG_CHAR_SELECT_REQUEST:
        s_pendingCharSelect = msg;
        if (msg)
            UiRootMessageBox(frame, UI_ROOT_CHILD_CHAR_SELECT_CONFIRM, UI_ROOT_STYLE_CHAR_SELECT_CONFIRM,
                             TextGet(UI_ROOT_TEXT_CHAR_SELECT), 0);
        return true;
    case UI_MSG_CONFIRM_RESULT:
        // A question message: the sender passes the address of its own variable and reads the
        // answer from it after the call. A null address is ignored.
        if (msg) *(uint32_t*)msg = s_confirmResult;
        return true;
    // The message points to the value and does not carry it. A null message resets the shared
    // value to 0, so later reads get 0.
    case UI_MSG_SHARED_VALUE_SET: s_sharedValue = msg ? *(const uintptr_t*)msg : 0; return true;
    case UI_MSG_SHARED_VALUE_GET:
        if (msg) *(uintptr_t*)msg = s_sharedValue;
        return true;
    case UI_MSG_GUILD_OWN:
    case UI_MSG_GUILD_RESET:
    case UI_MSG_GUILD_MEMBER_ADDED:
    case UI_MSG_GUILD_MEMBER_REMOVED:
    case UI_MSG_GUILD_MEMBER_UPDATED:
    case UI_MSG_PARTY_OWN:
    case UI_MSG_PARTY_PLAYER_ADDED:
    case UI_MSG_PARTY_PLAYER_REMOVED: s_rootCalls.chatEditRefresh(); return true;
    case UI_MSG_OPEN_URL: {
        const UiMsgOpenUrl* record = (const UiMsgOpenUrl*)msg;
        // A missing or empty address is dropped here because UiRootConfirmUrl asserts that it gets
        // a nonempty one.
        if (record && record->url && record->url[0]) UiRootConfirmUrl(frame, record->url);
        return true;
    }
    default: return false;
    }
}

} // namespace

UiRootCalls UiRootDefaultCalls() {
    // Starts zeroed, so a new entry of the table that is not assigned below stays null and would
    // fail at its first call.
    UiRootCalls calls = {};
    calls.openAddress = UrlOpenAddress;
    calls.postQuit = EventPostQuit;
    calls.minimize = UiRootRealMinimize;
    calls.setWindowed = UiRootRealSetWindowed;
    calls.downloadPoll = DownloadPoll;
    calls.flush = GcSetFlushInterval;
    calls.soundUpkeep = UiRootRealSoundUpkeep;
    calls.chatCreate = ChatCreate;
    calls.chatDestroy = ChatDestroy;
    calls.chatAdd = ChatLogAdd;
    calls.chatDisplay = CommCliDisplayCodedText;
    calls.chatReady = UiRootRealChatReady;
    calls.chatEditRefresh = ChatEditRefresh;
    calls.freeSentTexts = CommCliFreeSentTexts;
    calls.disconnect = MissionCliDisconnect;
    calls.resetChapterMasks = MissionCliResetChapterMasks;
    calls.isGameMaster = MissionCliIsGameMaster;
    calls.serverPerfAvailable = GcServerPerfAvailable;
    calls.accountTerritory = GcGetAccountTerritory;
    calls.setAppCaption = OsSetAppCaption;
    calls.stressMs = UiRootRealStressMs;
    calls.hardwareCheck = OsHardwareCheck;
    calls.hardwareFailure = UiRootRealHardwareFailure;
    return calls;
}

// The table is copied, so the caller's may go out of scope. Null puts the real functions back,
// which a test should do when it ends.
void UiRootSetCallsForTest(const UiRootCalls* calls) {
    s_rootCalls = calls ? *calls : UiRootDefaultCalls();
}

UiRootTestState UiRootGetTestState() {
    // Counts the live graphs, 0 to 3. The values returned below are positional and must follow the
    // order of the struct's fields.
    const uint32_t graphs = (s_netGraph ? 1u : 0u) + (s_pingGraph ? 1u : 0u) + (s_serverGraph ? 1u : 0u);
    return {s_rootCount, s_debugMode, s_interfaceHidden, s_confirmResult, graphs, s_updating, s_urlCopy};
}

uint32_t UiRootStressBudget(uint32_t stressMs) {
    // Why bounded: the check runs on every frame of the game thread, so a huge value must not stall it.
    return stressMs < UI_ROOT_STRESS_MAX_MS ? stressMs : UI_ROOT_STRESS_MAX_MS;
}

int32_t UiRootChooseUiScale(uint32_t width, uint32_t height, uint32_t handheld) {
    // Either side being too small is enough: 1024 by 600 gives -1 whatever the preference, while
    // 1024 by 768 uses the stored scale.
    if (width <= 800 || height <= 600) return -1;
    return handheld ? (int32_t)PrGetValue(PREF_VALUE_MOBILE_UI_SCALE) : PrGetEnum(PREF_ENUM_UI_SCALE);
}

// Opens without asking; the question, if wanted, belongs to UiRootConfirmUrl. UI_MSG_URL_OPENED
// goes out only after success, and a failure is just logged.
void UiRootOpenUrl(const char* url) {
    ASSERT(url);
    ASSERT(url[0]);
    // In full screen the game would cover the page, so it is minimised first.
    if (GrDeviceIsCreated() && GrDeviceGetMode(nullptr) == GR_MODE_FULLSCREEN) s_rootCalls.minimize();
    if (!s_rootCalls.openAddress(url)) {
        LogMsg(LOG_ERROR, "UiRootOpenUrl: the address was not opened");
        return;
    }
    // The record is on the stack and borrows the address, so a listener that needs either after
    // the broadcast must copy it.
    const UiMsgOpenUrl record = {url};
    FrameBroadcastMsg(UI_MSG_URL_OPENED, (uintptr_t)&record, nullptr);
}

void UiRootConfirmUrl(uint32_t frame, const char* url) {
    ASSERT(url);
    ASSERT(url[0]);
    const bool wiki = UiRootIsWikiUrl(url);
    if (!PrGetFlag(wiki ? UI_ROOT_PREF_WARN_URL_WIKI : UI_ROOT_PREF_WARN_URL_GENERIC)) {
        UiRootOpenUrl(url);
        return;
    }
    // The old box must go before the new copy is made. Its destruction notifies the root, which
    // frees s_urlCopy; if that were left to UiRootMessageBox, the copy made below would be freed
    // while the new box still needs it.
    if (const uint32_t old = FrameGetChild(frame, UI_ROOT_CHILD_URL_CONFIRM)) FrameDestroy(old);
    UiRootFreeUrlCopy();
    // The answer comes long after this call, when the sender's string may be gone, so the box
    // works with a copy of its own.
    s_urlCopy = StrDup(url);
    const wchar* coded = TextGet(UI_ROOT_TEXT_URL_TITLE);
    // For a wiki address two more texts are appended in order to the common title: 68604, then 7,
    // then 69099.
    if (wiki) coded = TextConcatId(TextConcatId(coded, UI_ROOT_TEXT_URL_WIKI_A), UI_ROOT_TEXT_URL_WIKI_B);
    UiRootMessageBox(frame, UI_ROOT_CHILD_URL_CONFIRM, UI_ROOT_STYLE_URL_CONFIRM, coded, UI_ROOT_TEXT_URL_CHECK);
}

// Most messages are handled here and then still passed to the base procedure. The exception is a
// UI message that UiRootOnUiMsg accepted, which ends with 1.
int32_t UiRootFrameProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    const uint32_t frame = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: UiRootCreateFrame(frame, *(const uintptr_t*)msg); break;
    case FRAME_MSG_DESTROY: UiRootDestroyFrame(frame); break;
    case FRAME_MSG_KEY_DOWN: UiRootOnKeyDown(frame, (const FrameMsgKey*)msg); break;
    case FRAME_MSG_KEY_UP:
        if (((const FrameMsgKey*)msg)->key == UI_ROOT_KEY_PEEK) UiLanguageEndPeek();
        break;
    case FRAME_MSG_NOTIFY: UiRootOnNotify((const FrameNotifyRecord*)msg); break;
    case FRAME_MSG_TIMER: UiRootOnTimer(frame, (const FrameMsgTimer*)msg); break;
    case FRAME_MSG_UPDATE: UiRootOnUpdate((const FrameMsgUpdate*)msg); break;
    case FRAME_MSG_LAYOUT: UiRootOnLayout(frame); break;
    case FRAME_MSG_SCREEN_SIZE: UiRootOnScreenSize(); break;
    case FRAME_MSG_POST_RENDER:
        // The subscription lasts for one frame per key press; without this line the handler would
        // run after every rendered frame.
        FrameUnsubscribeMsg(frame, FRAME_MSG_POST_RENDER);
        if (UiScreenshotIsWaiting()) UiScreenshotWrite();
        break;
    default:
        if (hdr->msgId >= UI_MSG_FIRST && UiRootOnUiMsg(frame, hdr->msgId, msg)) return 1;
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

void UiRootCreate() {
    LogMsg(LOG_DEBUG, "UiRootCreate()");
    const UiTuning& tuning = UiGetTuning();
    // Why the guard: before a tuning profile was read its sizes are 0, and the toolkit refuses an empty overlay.
    if (tuning.cursorOverlaySize) {
        const float diameter = (float)tuning.cursorDiameter;
        // The second pair is the centre of the cursor, half its diameter: a diameter of 32 gives
        // 16, 16.
        FrameSetGamepadCursor(nullptr, {diameter, diameter}, {diameter / 2, diameter / 2},
                              (float)tuning.cursorOverlaySize);
    }
    if (ClientFeatureIsEnabled(CLIENT_FEATURE_ON_SCREEN_KEYBOARD)) CtlEditEnableOsk(1);
    FrameCreate(0, 0, 0, UiRootFrameProc, (uintptr_t)UiInitGetMockDevice(), u"Root");
    FrameApplyForm(0, u"SCREEN");
}

// ---- The window buttons

namespace {

// The sheet holds pairs, plain before hover: 0 and 1 for exit, 2 and 3 for restore, 4 and 5 for
// minimise. The index chosen is the hover picture and one less is the plain one, so a restore
// button without hover shows 2.
unsigned UiRootBtnImage(uint32_t styles, bool hover) {
    const unsigned index = (styles & UI_ROOT_STYLE_BTN_MIN) ? 5u : (styles & UI_ROOT_STYLE_BTN_RESTORE) ? 3u : 1u;
    return hover ? index : index - 1;
}

} // namespace

int32_t UiRootBtnProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    // Builds on the standard button, which does the clicking and notifying; this procedure adds
    // just the pictures.
    case FRAME_MSG_CLASS_CREATE: ((FrameClassCreate*)msg)->baseProc = CtlBtnProc; break;
    case FRAME_MSG_CREATE:
        // The count rises even if the list cannot be loaded, so it stays in step with the decrease
        // on destruction. The buttons then go without a picture, hence the null tests on
        // s_btnImages.
        if (!s_btnCount++) {
            wchar path[FILE_ID_PATH_CHARS];
            FileIdToPath(UI_ROOT_BTN_ART, path);
            s_btnImages = FrameImageListCreate(0, 0, 0, {21, 21}, {128, 32}, path, 6);
        }
        if (s_btnImages) CtlBtnSetImage(hdr->frameId, s_btnImages, UiRootBtnImage(hdr->styles, false));
        break;
    case FRAME_MSG_DESTROY:
        if (!--s_btnCount && s_btnImages) {
            HandleClose(s_btnImages);
            s_btnImages = nullptr;
        }
        break;
    // Asks for the current mouse focus instead of reading the message, so entering and leaving
    // share one path.
    case FRAME_MSG_MOUSE_HOVER:
        if (s_btnImages)
            CtlBtnSetImage(hdr->frameId, s_btnImages,
                           UiRootBtnImage(hdr->styles, FrameHasMouseFocus(hdr->frameId) != 0));
        break;
    default: break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

// ---- The rating notice

int32_t UiRootRatingProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        FrameSetMouseMask(hdr->frameId, 0, 0xFFFFFFFFu);
        FrameSetTimer(hdr->frameId, UI_ROOT_RATING_TIMER_HIDE, UI_ROOT_RATING_SHOWN);
        break;
    case FRAME_MSG_TIMER:
        // Killed so that the fade-out starts once. It is the mirror of the fade-in from
        // UiRootRatingNotice, with the same length of 0.25 seconds.
        FrameKillTimer(hdr->frameId, UI_ROOT_RATING_TIMER_HIDE);
        FrameFadeOpacity(hdr->frameId, 1.0f, 0.0f, UI_ROOT_RATING_FADE, 0);
        break;
    case FRAME_MSG_DRAW_LAYER: {
        const FrameMsgDrawLayer* draw = (const FrameMsgDrawLayer*)msg;
        if (draw->kind != 0) break;
        const HGrMaterial material = UiMaterialFromFileId(UI_ROOT_RATING_ART);
        FrameContentAddMaterial(hdr->frameId, draw->rect, material, {0, 0}, {1, 1}, draw->layer, draw->outModel);
        // The material is made anew for each draw, so its handle is released here or each draw
        // would leak one. Returning 1 keeps the base procedure from handling this layer too.
        HandleClose(material);
        return 1;
    }
    default: break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}
