// GmHud.cpp: the game view's HUD: the children made at the view's creation, the show masks, the customisable
// windows and their window preferences, the start-menu buttons, the trade button's rule, the world-map
// overlay and the agent-family child codes.
#include "Vq/Ui/Game/GmChat.h"
#include "Vq/Ui/Game/GmHud.h"
#include "Vq/Ui/Game/GmLevelProgress.h"
#include "Vq/Ui/Game/GmSkBar.h"
#include "Vq/Ui/Game/GmSkMonitor.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Text/Text.h"
#include "Vq/Ui/Controls/DnStat.h"
#include "Vq/Ui/Controls/StClock.h"
#include "Vq/Ui/Controls/UiCtlDistrict.h"
#include "Vq/Ui/Controls/UiCtlPlace.h"
#include "Vq/Ui/Game/AgentText/AgentText.h"
#include "Vq/Ui/Game/Controls/GmCtlVirtualJoystick.h"
#include "Vq/Ui/Game/Compass/Compass.h"
#include "Vq/Ui/Game/GmAgentStatus.h"
#include "Vq/Ui/Game/GmBundle.h"
#include "Vq/Ui/Game/GmCoreAction.h"
#include "Vq/Ui/Game/GmDialog.h"
#include "Vq/Ui/Game/GmDmgMonitor.h"
#include "Vq/Ui/Game/GmEffect.h"
#include "Vq/Ui/Game/GmHudLocal.h"
#include "Vq/Ui/Game/GmLocal.h"
#include "Vq/Ui/Game/GmMissionProgress.h"
#include "Vq/Ui/Game/GmMissionStatus.h"
#include "Vq/Ui/Game/GmMobileActionCluster.h"
#include "Vq/Ui/Game/GmNpc.h"
#include "Vq/Ui/Game/GmPerf.h"
#include "Vq/Ui/Game/GmStartMenu.h"
#include "Vq/Ui/Game/GmStartMenuCmd.h"
#include "Vq/Ui/Game/GmView.h"
#include "Vq/Ui/Game/GmWeaponBar.h"
#include "Vq/Ui/Game/Map/GmMapWorld.h"
#include "Vq/Ui/Game/Observe/ObObserveOptions.h"
#include "Vq/Ui/Game/Party/PtFrame.h"
#include "Vq/Ui/Game/Party/PtObserve.h"
#include "Vq/Ui/Game/Quest/Quest.h"
#include "Vq/Ui/UiInput.h"

#include <climits>
#include <cstring>
#include <iterator>

namespace {

// Builds the frames laid over the game view and decides which of them are visible. Creation makes
// an observer's or a player's set and then a shared one. One byte per child code is the common
// state: a show type owns one bit, and a child shows only while no bit is set, so preferences,
// cinematics, the world map and single-window switches do not undo each other. The bytes can be
// set before a frame exists and are applied when it is made. The world map and the party window
// are made on demand, the map moving through opening, full and closing states with a timer.
constexpr int32_t GM_HUD_NO_DEPTH = INT32_MIN;
constexpr float GM_HUD_PROMPT_SIDE = 16;
constexpr int32_t GM_HUD_PROMPT_DEPTH = 6;
constexpr uint32_t GM_HUD_TOOLKIT_STYLES = 0x7FF;
constexpr uint32_t GM_HUD_MAP_OUTPOST = 0;
constexpr uint32_t GM_HUD_MAP_EXPLORABLE = 1;
constexpr uint32_t GM_AGENT_TYPE_CHARACTER = 219;
constexpr uint32_t GM_ALLEGIANCE_NO_TRADE = 3;
constexpr uint32_t GM_HUD_CUSTOMIZE_TERM = 148;
// The number of codes one agent family may use, one for each agent id from 0 to 0xFFFFFF.
constexpr uint32_t GM_HUD_FAMILY_SPAN = 0x1000000;
constexpr uint32_t GM_HUD_CMDLINE_PERF = 27;
constexpr uint32_t GM_HUD_BAG_SLOT_AUXILIARY = 6;
constexpr float GM_WORLD_MAP_FADE_SECONDS = 0.3f;
constexpr uint32_t GM_TRADE_MSG_HOLDS = 86;
constexpr uint32_t GM_WORLD_MAP_MSG_OPEN = 85;
constexpr uint32_t GM_HUD_MSG_AGENT = 85;
constexpr uint32_t GM_SKILL_BAR_MSG_AGENT = 86;
// Either bit in a window's defaults keeps it shown whatever the stored preference says. A default
// of 2 contains neither, so there the preference decides.
constexpr uint32_t GM_HUD_DEFAULT_ALWAYS = 0x1 | 0x4;
constexpr uint32_t GM_HUD_WINDOW_PREF_PARTY = 75;
constexpr uint32_t GM_HUD_PREF_FLAG_PARTY_SHOWN = 36;
constexpr uint32_t GM_PARTY_MSG_MOBILE = 89;
constexpr uint32_t GM_PARTY_CTL_MSG_MOBILE = 93;
constexpr uint32_t GM_PARTY_MSG_MISSION_SELECT = 92;
constexpr uint32_t GM_HUD_CHILD_SELECT_MISSION = 62;
constexpr UiFrameQueueCreate GM_QUEUE_UNLOCK = {1, 0};
constexpr uint32_t GM_HUD_PARTY_TAG_WORLD_EXCLUDED = 1;
constexpr uint32_t GM_HUD_PARTY_TAG_MISSION_FLAGS = 0x80010;
constexpr uint32_t GM_HUD_PARTY_TAG_WHITE = 0xFFFFFFFF;
constexpr uint32_t GM_HUD_PARTY_TAG_CYAN = 0xFF00FFFF;
constexpr int32_t GM_HUD_PARTY_TAG_DEPTH = -8;
constexpr unsigned GM_HUD_TEXT_TRADE = 1094;

// The customisable HUD windows: code, window preference, defaults.
constexpr uint32_t s_playCodes[] = {11,  13,  14,  15,  16,  78,  79,  77,  85,  90,  91,  103, 104, 105, 106,
                                    107, 108, 113, 114, 115, 116, 122, 120, 121, 123, 125, 126, 124, 82};
// Parallel to the codes above and the defaults below: entry i of all three describes one window.
// Entry 1, for example, is code 13 with preference 4 and default 0. An insertion must go to the
// same position in each; the asserts below catch only a wrong length.
constexpr uint32_t s_playPrefs[] = {3,  4,  7,  8,  6,  10, 11, 12, 31, 15, 16, 21, 0,  1, 2,
                                    13, 18, 22, 23, 25, 26, 28, 30, 32, 33, 36, 37, 35, 14};
constexpr uint32_t s_playDefaults[] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0,
                                       0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 4, 2};
constexpr uint32_t s_observeCodes[] = {13, 15, 91, 97, 99, 114, 116, 122, 123};
// No preference here occurs in the play table, so a window present in both modes keeps two
// placements: code 13 uses preference 4 when playing and 5 when observing.
constexpr uint32_t s_observePrefs[] = {5, 9, 17, 19, 20, 24, 27, 29, 34};
constexpr uint32_t s_observeDefaults[] = {0, 0, 0, 0, 0, 0, 0, 1, 0};
static_assert(std::size(s_playCodes) == 29 && std::size(s_playPrefs) == 29 && std::size(s_playDefaults) == 29);
static_assert(std::size(s_observeCodes) == 9 && std::size(s_observePrefs) == 9 && std::size(s_observeDefaults) == 9);

// Queue parameters {priority, group} of the queue frames.
constexpr UiFrameQueueCreate GM_QUEUE_NPC = {3, 0};
constexpr UiFrameQueueCreate GM_QUEUE_PLAIN = {0, 0};
constexpr UiFrameQueueCreate GM_QUEUE_HINT = {2, 1};

// A set bit hides the child for one show type, so 0 means visible. A byte has room for eight show
// types. Only codes below the term have an entry; agent-family codes lie outside and must not be
// used as an index.
uint8_t s_gmHudMasks[GM_VIEW_CONTROL_DIRECTLY_MAPPED_TERM];
uint32_t s_gmHudTradeActivity;

bool GmHudObserving() {
    return GmCallsGet().isObserver() != 0;
}

// One HUD child: created under the view with its code, style, procedure, parameter and name, titled, in its
// depth layer, hidden at once while its mask says so.
uint32_t GmHudCreate(uint32_t view, uint32_t code, uint32_t style, FrameProc proc, uintptr_t param,
                     const wchar* name, uint32_t title, int32_t depth = GM_HUD_NO_DEPTH) {
    // Style bits past the toolkit's belong to the child's classes: a stand-in frame without a procedure gets
    // only the toolkit's, which its layout and drawing read.
    if (!proc) style &= GM_HUD_TOOLKIT_STYLES;
    const uint32_t frame = FrameCreate(view, style, code, proc, param, name);
    if (!frame) return 0;
    if (title) FrameSetTitle(frame, TextGet(title));
    if (depth != GM_HUD_NO_DEPTH) FrameSetDepthLayer(frame, depth);
    // The range test comes first because per-agent children, such as party tags, also pass through
    // here with codes that have no mask. Applying the mask at creation makes a hide request stick
    // even when it came before the frame.
    if (code < GM_VIEW_CONTROL_DIRECTLY_MAPPED_TERM && s_gmHudMasks[code]) FrameShow(frame, 0);
    return frame;
}

// Names the mobile HUD leaves off.
const wchar* GmHudDesktopName(const wchar* name) {
    return GmViewIsMobileHud() ? nullptr : name;
}

void GmHudSendAgent(uint32_t frame, unsigned msgId, uint32_t agent) {
    // A frame that could not be created is 0 and is skipped, so callers can pass the result of a
    // creation straight in. The agent goes by address, valid during the send only.
    if (frame) FrameSendMsg(frame, msgId, (uintptr_t)&agent, nullptr);
}

// Makes the children that only a playing user has. Mobile and desktop differ: the joystick, swipe
// zone and action clusters are mobile only, the skill bar and weapon bar desktop only, and several
// shared children lose their name on mobile. The controlled agent may still be 0 here;
// GmViewHudControlledChanged hands the later one to the bars, strips and action cluster.
void GmHudCreatePlayer(uint32_t view) {
    const GmCalls& calls = GmCallsGet();
    const GmHudCalls& hud = GmHudCallsGet();
    const bool mobile = GmViewIsMobileHud();
    const uint32_t agent = calls.controlledAgent();
    const uint32_t mapKind = calls.mapKind();
    GmHudCreate(view, GM_HUD_NPC_DIALOGUE_1, 0, UiFrameQueueProc, (uintptr_t)&GM_QUEUE_NPC, u"NpcDialogue1", 731);
    GmHudCreate(view, GM_HUD_NPC_DIALOGUE_2, 0, UiFrameQueueProc, (uintptr_t)&GM_QUEUE_NPC, u"NpcDialogue2", 732);
    GmHudCreate(view, GM_HUD_BUNDLE, 0, GmBundleProc, 0, u"Bundle", 734, 2);
    if (mobile) {
        GmHudCreate(view, GM_HUD_JOYSTICK, 0, GmCtlVirtualJoystickProc, 0, u"JoystickRegion", 0, -1);
        // The swipe zone's tuning words: the UI tuning's swipe values, with the screen-scale bend on.
        uint32_t swipeTuning[6] = {0, 0, 0, 0, 0, 1};
        // Overwrites the leading words with as many bytes as the tuning holds, so that array must
        // not grow past these six words.
        std::memcpy(swipeTuning, UiGetTuning().swipeZone, sizeof(UiGetTuning().swipeZone));
        if (const uint32_t zone = GmHudCreate(view, GM_HUD_SWIPE_ZONE, 0, GmCameraSwipeZoneProc, 0, u"CameraSwipeZone", 0, -1))
            GmCameraSwipeZoneSetParams(zone, swipeTuning, {1000.0f, 500.0f});
        // The cluster learns at creation whether the map is an outpost; a later change of
        // character sends it only the new agent.
        const GmMobileActionClusterCreate cluster = {
            agent, GM_MOBILE_CLUSTER_USABLE | (mapKind == GM_HUD_MAP_OUTPOST ? GM_MOBILE_CLUSTER_OUTPOST : 0u)};
        GmHudCreate(view, GM_HUD_MOBILE_ACTIONS, 0, GmMobileActionClusterProc, (uintptr_t)&cluster,
                    u"MobileActionCluster", 0);
        GmHudCreate(view, GM_HUD_MOBILE_WEAPONS, 0, GmMobileWeaponClusterProc, 0, u"MobileWeaponCluster", 0);
    }
    GmHudCreate(view, GM_HUD_COMPASS, 0, CompassFrameProc, 0, GmHudDesktopName(u"Compass"), 735, -1);
    const uint32_t effects = GmHudCreate(view, GM_HUD_EFFECTS, 0x1000, GmEffectProc, 0, GmHudDesktopName(u"Effects"), 737, -3);
    if (effects && mobile) FrameSendMsg(effects, GM_EFFECT_MSG_SET_MODE, 2, nullptr);
    GmHudSendAgent(effects, GM_HUD_MSG_AGENT, agent);
    GmHudCreate(view, GM_HUD_HINT, 0, UiFrameQueueProc, (uintptr_t)&GM_QUEUE_HINT, u"Hint", 741);
    GmHudCreate(view, GM_HUD_LEVEL_PROGRESS, mobile ? 0x1000 : 0, GmLevelProgressProc, 0,
                GmHudDesktopName(u"LevelProgress"), 739);
    GmHudCreate(view, GM_HUD_MISSION_PROGRESS, 0, MissionProgressListProc, 0, GmHudDesktopName(u"MissionProgress"),
                742);
    if (!mobile)
        GmHudSendAgent(GmHudCreate(view, GM_HUD_SKILL_BAR, mapKind == GM_HUD_MAP_OUTPOST ? 0xE000 : 0xC000, GmSkillBarProc, 0,
                                   u"SkillBar", 745),
                       GM_SKILL_BAR_MSG_AGENT, agent);
    GmHudCreate(view, GM_HUD_SKILL_WARMUP, 0, GmSkillWarmupProc, 0, u"SkillWarmup", 747, 1);
    GmHudSendAgent(GmHudCreate(view, GM_HUD_SKILL_UPKEEP, 0x3000, GmEffectProc, 0, GmHudDesktopName(u"SkillUpkeep"), 748),
                   GM_HUD_MSG_AGENT, agent);
    // The player's own bars: status controls whose create parameter is the agent they follow.
    GmHudCreate(view, GM_HUD_STAT_ENERGY, mobile ? 0x1092000 : 0x92000, GmAgentStatusProc, agent,
                GmHudDesktopName(u"StatEnergy"), 738, 1);
    GmHudCreate(view, GM_HUD_STAT_HEALTH, mobile ? 0x8A2000 : 0xA2000, GmAgentStatusProc, agent,
                GmHudDesktopName(u"StatHealth"), 740, 1);
    // The trade button waits for a tradable target.
    s_gmHudMasks[GM_HUD_TRADE_BUTTON] |= 1u << GM_SHOW_TYPE_SINGLE;
    const CtlBtnCreateParam tradeCaption = {TextGet(GM_HUD_TEXT_TRADE)};
    GmHudCreate(view, GM_HUD_TRADE_BUTTON, 0x40000, UiCtlBoxedBtnProc, (uintptr_t)&tradeCaption, u"BtnTrade", 39368);
    // Desktop only, and left out in an explorable map when the mission test says so; in an outpost
    // that test is not even made.
    if (!mobile && !(mapKind == GM_HUD_MAP_EXPLORABLE && hud.chapter5Mission()))
        GmHudCreate(view, GM_HUD_WEAPON_BAR, 0, GmWeaponBarProc, 0, u"WeaponBar", 752);
    GmHudCreate(view, GM_HUD_TASK_TRACKER, 0, QuestTrackerProc, 0, u"TaskTracker", 79570, -1);
    GmHudCreate(view, GM_HUD_INPUT_GUIDE, 0, nullptr, 0, u"InputGuide", 79568);
}

// Selects the play or the observe table as a whole, so codes, defaults and preferences share one
// index. An index is meaningful only for the mode in which the table was fetched.
void GmHudCustomizeTable(GmViewHudCustomizeInfo* info, uint32_t view) {
    const bool observing = GmHudObserving();
    info->view = view;
    info->codeCount = observing ? (unsigned)std::size(s_observeCodes) : (unsigned)std::size(s_playCodes);
    info->codes = observing ? s_observeCodes : s_playCodes;
    info->defaults = observing ? s_observeDefaults : s_playDefaults;
    info->windowPrefs = observing ? s_observePrefs : s_playPrefs;
    info->term = GM_HUD_CUSTOMIZE_TERM;
}

void GmHudShowFromMask(uint32_t view, uint32_t code) {
    // A missing child is no error: its mask is kept and is applied when the frame is created.
    if (const uint32_t child = FrameGetChild(view, code)) FrameShow(child, s_gmHudMasks[code] == 0);
}

// The spawned party frames (code 147, any number) show as the party window's mask says.
void GmHudShowSpawnedParty(uint32_t view) {
    const bool partyShown = s_gmHudMasks[GM_HUD_PARTY] == 0;
    // The children are walked one by one because several may share this code, while a lookup by
    // code hands back a single frame. The siblings of other codes are passed over.
    for (uint32_t child = FrameGetRelated(view, FRAME_REL_CHILD_FIRST, 0); child;
         child = FrameGetRelated(view, FRAME_REL_CHILD_NEXT, child))
        if (FrameGetChildCode(child) == GM_HUD_SPAWNED_PARTY) FrameShow(child, partyShown);
}

} // namespace

void GmViewHudControlledChanged(uint32_t view) {
    // The bars were made for the character controlled at the view's creation (often none yet): they follow
    // the one the character module now controls.
    const uint32_t agent = GmCallsGet().controlledAgent();
    // The status bars take the agent id itself as the message word, while the effect strips and
    // the action cluster below take its address. Mixing the two up would make a receiver read an
    // id as a pointer.
    for (uint32_t code : {(uint32_t)GM_HUD_STAT_ENERGY, (uint32_t)GM_HUD_STAT_HEALTH})
        if (const uint32_t bar = FrameGetChild(view, code))
            FrameSendMsg(bar, AGENT_STATUS_MSG_SET_AGENT, agent, nullptr);
    for (uint32_t code : {(uint32_t)GM_HUD_EFFECTS, (uint32_t)GM_HUD_SKILL_UPKEEP})
        if (const uint32_t strip = FrameGetChild(view, code))
            FrameSendMsg(strip, GM_EFFECT_MSG_SET_AGENT, (uintptr_t)&agent, nullptr);
    if (const uint32_t cluster = FrameGetChild(view, GM_HUD_MOBILE_ACTIONS))
        FrameSendMsg(cluster, GM_MOBILE_CLUSTER_MSG_AGENT, (uintptr_t)&agent, nullptr);
}

bool GmViewAgentChildCode(uint32_t familyBase, uint32_t agent, uint32_t* code) {
    if (familyBase != GM_HUD_AGENT_TEXT && familyBase != GM_HUD_AGENT_BUBBLE && familyBase != GM_HUD_AGENT_MARKER &&
        familyBase != GM_HUD_AGENT_PARTY_TAG)
        ASSERT_TEXT("familyBase");
    // The largest accepted id is 0xFFFFFF. A larger one is refused with a log line instead of an
    // assert, and *code is then left untouched, so callers must test the result before using it.
    if (agent >= GM_HUD_FAMILY_SPAN) {
        // Server agent ids this large would land in the next family's codes.
        LogMsg(LOG_ERROR, "GmViewAgentChildCode: agent id 0x%x is beyond the family range", agent);
        return false;
    }
    if (!code) ASSERT_TEXT("code");
    *code = familyBase + agent;
    return true;
}

void GmViewHudReset(uint32_t) {
    // Clears the reasons for hiding but touches no frame. Existing children keep their state until
    // the next show call or creation reads the mask.
    for (uint8_t& mask : s_gmHudMasks) mask = 0;
}

uint8_t GmViewGetShowMask(uint32_t code) {
    if (code >= GM_VIEW_CONTROL_DIRECTLY_MAPPED_TERM) ASSERT_TEXT("controlCode < CONTROL_DIRECTLY_MAPPED_TERM");
    return s_gmHudMasks[code];
}

void GmViewSetChildShown(uint32_t view, uint32_t code, bool shown, unsigned showType) {
    if (code >= GM_VIEW_CONTROL_DIRECTLY_MAPPED_TERM) ASSERT_TEXT("controlCode < CONTROL_DIRECTLY_MAPPED_TERM");
    if (showType >= GM_SHOW_TYPES) ASSERT_TEXT("showType < SHOW_TYPES");
    // The bit belongs to the reason for hiding, not to the child.
    const uint8_t bit = (uint8_t)(1u << showType);
    // Only this show type's bit changes. If the cinematic and the customise bit are both set,
    // ending the cinematic leaves the customise bit, so a window the user turned off stays hidden.
    s_gmHudMasks[code] = shown ? (uint8_t)(s_gmHudMasks[code] & ~bit) : (uint8_t)(s_gmHudMasks[code] | bit);
    GmHudShowFromMask(view, code);
}

void GmViewSetAllShown(uint32_t view, unsigned showType, bool shown) {
    uint32_t first = 0, last = 0;
    switch (showType) {
    // The ranges include both ends, and the two show types cover slightly different codes: code 10
    // and codes 145 and 146 are touched by a cinematic but not by the world map.
    case GM_SHOW_TYPE_CINEMATIC: first = 10, last = 146; break;
    case GM_SHOW_TYPE_WORLD_MAP: first = 11, last = 144; break;
    default: ASSERT_TEXT("No valid case for switch variable");
    }
    for (uint32_t code = first; code <= last; ++code) GmViewSetChildShown(view, code, shown, showType);
    // The spawned party frames have code 147, beyond both ranges and without a unique lookup, so
    // they are brought in line with the party window's mask here, after the loop has updated it.
    if (GmHudObserving()) GmHudShowSpawnedParty(view);
}

// Builds the HUD once for a view: the observer's or the player's own children first, then those
// both have. Masks set before this call take effect as the children are created. Stored placements
// are not applied here; that is left to GmViewHudApplyAllWindowPrefs, which needs the children to
// exist.
void GmViewCreateHud(uint32_t view) {
    const GmCalls& calls = GmCallsGet();
    const GmHudCalls& hud = GmHudCallsGet();
    const bool mobile = GmViewIsMobileHud();
    const bool outpost = calls.mapKind() == GM_HUD_MAP_OUTPOST;
    if (GmHudObserving()) {
        GmHudCreate(view, GM_HUD_OBSERVE_AUTO, 0, ObObserveOptionsProc, 0, u"ObserveAuto", 743);
        GmHudCreate(view, GM_HUD_OBSERVED_PARTIES, 0, PtObservedPartiesHudProc, 0, u"ObservedPartiesHud", 744, -4);
    } else {
        GmHudCreatePlayer(view);
    }
    GmHudCreate(view, GM_HUD_BLURB, 0, UiFrameQueueProc, (uintptr_t)&GM_QUEUE_PLAIN, u"Blurb", 733);
    // Comes directly after the blurb queue is made, because the blurb needs that frame to go into.
    GmViewShowBlurb(view);
    GmHudCreate(view, GM_HUD_CHAT, 0, GmChatProc, 0, GmHudDesktopName(u"Chat"), 845);
    GmHudCreate(view, GM_HUD_DAMAGE_MONITOR, 0, GmDmgMonitorProc, 0, u"DamageMonitor", 51742, 1);
    GmHudDistrict district{};
    hud.district(&district);
    // The district chooser needs all three: an outpost, the desktop HUD and a known district
    // instance. The current district is then sent by message, as the frame is created without a
    // parameter.
    if (outpost && !mobile && district.instance != UI_CTL_DISTRICT_INSTANCE_NONE) {
        const uint32_t chooser =
            GmHudCreate(view, GM_HUD_DISTRICT, UI_CTL_DISTRICT_STYLE_TRAVEL, UiCtlDistrictProc, 0, u"District", 736);
        const UiCtlDistrictRecord record = {district.mission, district.territory, district.language,
                                            district.instance};
        if (chooser) FrameSendMsg(chooser, UI_CTL_DISTRICT_MSG_SET_CURRENT, (uintptr_t)&record, nullptr);
    }
    GmHudCreate(view, GM_HUD_DOWNLOAD_STATUS, 0, DnStatProc, 0, u"DnStat", 57883);
    GmHudCreate(view, GM_HUD_CLOCK, 0x800, StClockProc, 0, u"StClock", 78872, 10);
    // The auxiliary inventory dialog opens by itself only in an outpost, and only when a bag is in
    // that slot.
    if (outpost && hud.bagInSlot(GM_HUD_BAG_SLOT_AUXILIARY)) GmViewDialogShow(view, GM_DIALOG_INV_AUXILIARY, true, 0);
    GmHudCreate(view, GM_HUD_MISSION_STATUS, 0, GmMissionStatusProc, 0, u"MissionStatus", 59866, 4);
    GmHudCreate(view, GM_HUD_NOTIFY_TEXT, 0, UiFrameQueueProc, (uintptr_t)&GM_QUEUE_PLAIN, u"NotifyText", 51771);
    // The performance display exists only when its command line flag is set.
    if (hud.commandLineFlag(GM_HUD_CMDLINE_PERF)) GmHudCreate(view, GM_HUD_PERF, 0, GmPerfProc, 0, u"Perf", 0, 9);
    GmHudCreate(view, GM_HUD_SKILL_MONITOR, 0, GmSkillMonitorProc, 0, GmHudDesktopName(u"SkillMonitor"), 746, 1);
    if (mobile) {
        GmHudCreate(view, GM_HUD_MOBILE_ACTION_IMAGES, 0, nullptr, 0, nullptr, 0, 8);
        GmHudCreate(view, GM_HUD_MOBILE_MENU_BUTTON, 0, GmMobileMenuBtnProc, 0, nullptr, 0, 8);
    } else {
        GmHudCreate(view, GM_HUD_START_MENU_BAR, 0x20, GmStartMenuProc, 0, u"StartMenuBar", 749, 8);
    }
    GmHudCreate(view, GM_HUD_TARGET, mobile ? 0x1000 : 0, GmAgentSelectionProc, 0, GmHudDesktopName(u"Target"),
                750);
    GmViewCreateStartMenuButtons(view);
}

void GmViewHudGetCustomizeInfo(uint32_t view, GmViewHudCustomizeInfo* info) {
    if (!info) ASSERT_TEXT("info");
    GmHudCustomizeTable(info, view);
}

void GmViewHudApplyWindowPref(uint32_t view, unsigned index) {
    GmViewHudCustomizeInfo info;
    GmHudCustomizeTable(&info, view);
    if (index >= info.codeCount) ASSERT_TEXT("customizeIndex < create.codeCount");
    // The mobile HUD lays its windows out itself and keeps no placements.
    if (GmViewIsMobileHud()) return;
    const uint32_t code = info.codes[index];
    const uint32_t child = FrameGetChild(view, code);
    // A window that is absent in this map or mode is passed over, and its mask stays as it was.
    if (!child) return;
    PrWindow record;
    GmHudCallsGet().windowGet(info.windowPrefs[index], &record);
    GmViewPlaceFromWindowPref(child, record, info.windowPrefs[index]);
    // Entry 0 of the play table has default 1 and is shown even if its stored flag is off. Entry
    // 28 has default 2, and 2 & 5 is 0, so bit 0 of the stored flags decides. Entry 27 has default
    // 4 and is again always wanted.
    const bool shown = (info.defaults[index] & GM_HUD_DEFAULT_ALWAYS) || (record.flags & 1);
    // Only the customise bit is written, so a window wanted by its preference stays hidden while a
    // cinematic or the world map still hides it.
    GmViewSetChildShown(view, code, shown, GM_SHOW_TYPE_CUSTOMIZE);
}

void GmViewHudApplyAllWindowPrefs(uint32_t view) {
    GmViewHudCustomizeInfo info;
    GmHudCustomizeTable(&info, view);
    for (unsigned index = 0; index < info.codeCount; ++index) GmViewHudApplyWindowPref(view, index);
}

void GmViewHudWindowPrefChanged(uint32_t view, uint32_t windowPref) {
    GmViewHudCustomizeInfo info;
    GmHudCustomizeTable(&info, view);
    // The index is looked up from the preference in the current mode's table. A preference of the
    // other mode matches nothing and is ignored.
    for (unsigned index = 0; index < info.codeCount; ++index)
        if (info.windowPrefs[index] == windowPref) GmViewHudApplyWindowPref(view, index);
}

void GmViewCreateStartMenuButtons(uint32_t view) {
    const GmHudCalls& hud = GmHudCallsGet();
    // Counts down from the last item to 0; the test before the decrement keeps the unsigned
    // counter from running below zero.
    for (uint32_t item = GM_START_MENU_ITEMS; item-- > 0;)
        if (hud.startMenuAvailable(item) && hud.startMenuOnBar(item) &&
            !FrameGetChild(view, GM_HUD_START_MENU_BUTTON_FIRST + item))
            hud.startMenuCreateButton(view, item);
}

void GmViewTradeTargetChanged(uint32_t view, uint32_t agent, bool askTradeWindow) {
    // Without the button, as in observer mode, there is nothing to decide.
    if (!FrameGetChild(view, GM_HUD_TRADE_BUTTON)) return;
    const GmCalls& calls = GmCallsGet();
    bool tradable = false;
    // The checks run in this order because type, player and allegiance may be asked only of an
    // agent whose view is valid. Agent 0, no target, ends as not tradable.
    if (agent && calls.avValidate(agent) && calls.avGetType(agent) == GM_AGENT_TYPE_CHARACTER) {
        const uint32_t player = calls.avGetPlayerId(agent);
        // The target must be a player other than the local one, with an allegiance other than 3.
        // Characters without a player id give 0 and fail at the first test.
        tradable = player && player != calls.playerId() && calls.avGetAllegiance(agent) != GM_ALLEGIANCE_NO_TRADE;
    }
    if (tradable && askTradeWindow) {
        // Only when asked, an open trade window is queried whether it holds this agent already;
        // any nonzero answer hides the button. With no trade window the target stays tradable.
        if (const uint32_t trade = FrameGetChild(view, GM_DIALOG_CHILD_FIRST + GM_DIALOG_TRADE)) {
            uint32_t holds = 0;
            FrameSendMsg(trade, GM_TRADE_MSG_HOLDS, agent, &holds);
            tradable = holds == 0;
        }
    }
    GmViewSetChildShown(view, GM_HUD_TRADE_BUTTON, tradable, GM_SHOW_TYPE_SINGLE);
}

void GmViewTradeSetActivity(uint32_t ms) {
    s_gmHudTradeActivity = ms;
}

uint32_t GmViewTradeGetActivity() {
    return s_gmHudTradeActivity;
}

// Opens or closes the overlay as a small state machine kept in the overlay's user data. Opening
// fades it in and lets GmViewWorldMapTimer declare it full; closing fades it out and destroys it
// at the end of the fade. The view flag and the hiding of the HUD apply only in the full state, so
// the HUD remains visible underneath during both fades.
void GmViewWorldMapShow(uint32_t view, bool show) {
    uint32_t overlay = FrameGetChild(view, GM_HUD_WORLD_MAP);
    if (show) {
        // An overlay that is opening or already full needs nothing. One that is closing still
        // exists and is reused instead of being made a second time.
        if (overlay && FrameGetUserData(overlay) != GM_WORLD_MAP_CLOSING) return;
        if (!overlay) {
            overlay = FrameCreate(view, 0xA0, GM_HUD_WORLD_MAP, GmMapWorldProc, GmHudCallsGet().playerWorld(), nullptr);
            if (!overlay) return;
            FrameSetOpacity(overlay, 0);
            FrameGamepadLink(overlay);
            // The overlay is not made by GmHudCreate, so its mask has to be applied here.
            if (s_gmHudMasks[GM_HUD_WORLD_MAP]) FrameShow(overlay, 0);
        }
        // A closing overlay turns round: its fade (and the destruction at its end) gives way to this one.
        FrameSetUserData(overlay, GM_WORLD_MAP_OPENING);
        FrameFadeOpacity(overlay, 0, 1, GM_WORLD_MAP_FADE_SECONDS, 0);
        // The timer runs as long as the fade, 0.3 seconds, so the map becomes full just as it is
        // opaque. It is set on the view, not on the overlay.
        FrameSetTimer(view, GM_VIEW_TIMER_WORLD_MAP, GM_WORLD_MAP_FADE_SECONDS);
        const uint32_t open = 1;
        FrameSendMsg(overlay, GM_WORLD_MAP_MSG_OPEN, (uintptr_t)&open, nullptr);
        return;
    }
    if (!overlay) return;
    const uint32_t state = FrameGetUserData(overlay);
    // Closing during the fade-in cancels the step to full. The flag and the world-map bits were
    // not set yet, so there is nothing to undo.
    if (state == GM_WORLD_MAP_OPENING) FrameKillTimer(view, GM_VIEW_TIMER_WORLD_MAP);
    // Reverses what the timer did when the map became full. Without this the HUD children would
    // keep their world-map bit and stay hidden after the overlay is gone.
    if (state == GM_WORLD_MAP_FULL) {
        GmViewSetFlag(GM_VIEW_FLAG_WORLD_MAP, false);
        GmViewSetAllShown(view, GM_SHOW_TYPE_WORLD_MAP, true);
    }
    const uint32_t open = 0;
    FrameSendMsg(overlay, GM_WORLD_MAP_MSG_OPEN, (uintptr_t)&open, nullptr);
    // The state is set before the fade starts; until the frame is destroyed, this mark tells a new
    // show request that the overlay can be turned round.
    FrameSetUserData(overlay, GM_WORLD_MAP_CLOSING);
    FrameFadeOpacity(overlay, 1, 0, GM_WORLD_MAP_FADE_SECONDS, FRAME_FADE_DESTROY);
}

void GmViewWorldMapToggle(uint32_t view) {
    const uint32_t overlay = FrameGetChild(view, GM_HUD_WORLD_MAP);
    // No overlay is treated like a closing one, so a toggle opens the map in both cases.
    const uint32_t state = overlay ? FrameGetUserData(overlay) : GM_WORLD_MAP_CLOSING;
    switch (state) {
    case GM_WORLD_MAP_OPENING:
    case GM_WORLD_MAP_FULL: GmViewWorldMapShow(view, false); break;
    case GM_WORLD_MAP_CLOSING: GmViewWorldMapShow(view, true); break;
    default: ASSERT_TEXT("No valid case for switch variable");
    }
}

bool GmViewWorldMapIsFullScreen(uint32_t view) {
    const uint32_t overlay = FrameGetChild(view, GM_HUD_WORLD_MAP);
    return overlay && FrameGetUserData(overlay) == GM_WORLD_MAP_FULL;
}

void GmViewWorldMapTimer(uint32_t view) {
    const uint32_t overlay = FrameGetChild(view, GM_HUD_WORLD_MAP);
    // The overlay may be gone or closing by the time the timer fires; only one still opening may
    // become full.
    if (!overlay || FrameGetUserData(overlay) != GM_WORLD_MAP_OPENING) return;
    FrameSetUserData(overlay, GM_WORLD_MAP_FULL);
    GmViewSetFlag(GM_VIEW_FLAG_WORLD_MAP, true);
    // The children are hidden only now that the map covers the view.
    GmViewSetAllShown(view, GM_SHOW_TYPE_WORLD_MAP, false);
}

void GmViewPartyWindowShow(uint32_t view, bool show) {
    uint32_t party = FrameGetChild(view, GM_HUD_PARTY);
    // Hiding destroys the frame. This differs from GmViewSetChildShown, which keeps the frame and
    // only changes its mask.
    if (!show) {
        if (party) FrameDestroy(party);
        return;
    }
    const GmHudCalls& hud = GmHudCallsGet();
    // Which party must exist depends on the mode: an observed one for an observer, the own one for
    // a player. Without it the request is dropped and no empty window is made.
    if (!(GmHudObserving() ? hud.hasObservedParties() : hud.hasOwnParty())) return;
    // A second show request brings the existing window forward instead of making another under the
    // same code.
    if (party) {
        FrameActivate(party);
        return;
    }
    const bool mobile = GmViewIsMobileHud();
    party = FrameCreate(view, 0x20, GM_HUD_PARTY, mobile ? PtFrameHostProc : PtFrameProc, 0, GmHudDesktopName(u"Party"));
    if (!party) return;
    FrameSetGamepadFlags(party, 0x40, 0);
    if (mobile) {
        const uint32_t on = 1;
        FrameSendMsg(party, GM_PARTY_MSG_MOBILE, (uintptr_t)&on, nullptr);
        FrameSendMsg(party, GM_PARTY_CTL_MSG_MOBILE, (uintptr_t)&on, nullptr);
    }
    // Made directly with FrameCreate, so the mask is applied by hand, as for the world map.
    if (s_gmHudMasks[GM_HUD_PARTY]) FrameShow(party, 0);
    // If the mission selection is already open, the new party window has missed that news and is
    // told now.
    if (FrameGetChild(view, GM_HUD_CHILD_SELECT_MISSION)) {
        const uint32_t on = 1;
        FrameSendMsg(party, GM_PARTY_MSG_MISSION_SELECT, (uintptr_t)&on, nullptr);
    }
    FrameApplyForm(view, u"GmView-Party");
    if (mobile) return;
    PrWindow record;
    hud.windowGet(GM_HUD_WINDOW_PREF_PARTY, &record);
    if (GmViewPlaceFromWindowPref(party, record, GM_HUD_WINDOW_PREF_PARTY)) FrameSetHeight(party, 0);
}

void GmViewPartyWindowToggle(uint32_t view) {
    const uint32_t party = FrameGetChild(view, GM_HUD_PARTY);
    // A player's toggle makes or destroys the window in an explorable map. In an outpost it never
    // closes the window but activates an existing one; on other maps it does nothing.
    if (!GmHudObserving()) {
        const uint32_t mapKind = GmCallsGet().mapKind();
        if (mapKind == GM_HUD_MAP_EXPLORABLE)
            GmViewPartyWindowShow(view, party == 0);
        else if (mapKind == GM_HUD_MAP_OUTPOST && party)
            FrameActivate(party);
        return;
    }
    // The bit means hidden, so reading it gives the wanted new state directly: if it is set now,
    // the window is to be shown, and the call below clears it.
    const bool shown = (s_gmHudMasks[GM_HUD_PARTY] & 1u << GM_SHOW_TYPE_SINGLE) != 0;
    GmViewSetChildShown(view, GM_HUD_PARTY, shown, GM_SHOW_TYPE_SINGLE);
    // The new state is stored as 1 or 0, so the preference follows the observer's choice.
    GmHudCallsGet().setFlag(GM_HUD_PREF_FLAG_PARTY_SHOWN, shown ? 1 : 0);
    GmHudShowSpawnedParty(view);
    // The mask alone cannot show a window that was never made. It is created only when no other
    // show type still hides it.
    if (s_gmHudMasks[GM_HUD_PARTY] == 0 && !party) GmViewPartyWindowShow(view, true);
}

void GmViewPartyTag(uint32_t view, uint32_t playerId) {
    const GmCalls& calls = GmCallsGet();
    const GmHudCalls& hud = GmHudCallsGet();
    // Tags exist only in outposts and outside the excluded world; the mission type and flags below
    // rule out further maps before anything is looked up.
    if (calls.mapKind() != GM_HUD_MAP_OUTPOST || hud.playerWorld() == GM_HUD_PARTY_TAG_WORLD_EXCLUDED) return;
    const uint32_t type = hud.missionType();
    if (type == 19 || type == 13 || (calls.missionFlags() & GM_HUD_PARTY_TAG_MISSION_FLAGS)) return;
    uint32_t code = 0;
    // An agent id from the server beyond the family's span is refused (logged) and gets no tag.
    if (!GmViewAgentChildCode(GM_HUD_AGENT_PARTY_TAG, hud.playerAgent(playerId), &code)) return;
    while (const uint32_t tag = FrameGetChild(view, code)) FrameDestroy(tag);
    // Recovers the agent from the code, which is the family base plus the agent id; agent 0 yields
    // the bare base.
    const uint32_t agent = code - GM_HUD_AGENT_PARTY_TAG;
    const uint32_t* record = hud.playerData(playerId);
    // Tested after the old tag was destroyed, so a player who no longer qualifies loses his tag
    // and gets no new one. The local player is left without a tag as well.
    if (!agent || !calls.avValidate(agent) || !record || playerId == calls.playerId()) return;
    // The agent-text party procedure comes with the agent texts: the tag is an empty frame until then, its
    // record {player, colour, colour} handed as the create parameter.
    const uint32_t colour = record[1] == 1 ? GM_HUD_PARTY_TAG_WHITE : GM_HUD_PARTY_TAG_CYAN;
    const uint32_t param[3] = {playerId, colour, colour};
    GmHudCreate(view, code, 0, nullptr, (uintptr_t)param, nullptr, 0, GM_HUD_PARTY_TAG_DEPTH);
}

void GmViewShowPromptIcon(uint32_t view, uint32_t agent, uint32_t code, uint32_t keyAction) {
    while (const uint32_t old = FrameGetChild(view, code)) FrameDestroy(old);
    // The old icon is already gone here, so calling with agent 0, or without an active gamepad, is
    // the way to remove it.
    if (!agent || !FrameIsGamepadActive()) return;
    const uint32_t action = GmCoreActionGetDefault(agent);
    if (action == WORLD_ACTION_NONE) return;
    // The proximity window offers its interactions under its own icon.
    if (code == GM_HUD_PROMPT_TARGET && GmProximityIsInteraction(action)) return;
    HFrameImageList art = nullptr;
    unsigned index = 0;
    // Without artwork bound to this key action there is nothing to draw, and no frame is made.
    if (!UiInputGetBindingArt(keyAction, &art, &index, nullptr, nullptr, nullptr)) return;
    const AtImageCreate icon = {agent, art, index, 0, 0, GM_HUD_PROMPT_SIDE, GM_HUD_PROMPT_SIDE};
    GmHudCreate(view, code, 0, AtImageFrameProc, (uintptr_t)&icon, nullptr, 0, GM_HUD_PROMPT_DEPTH);
}

uint32_t GmViewShowUnlockBlurb(uint32_t view) {
    // The queue is made once, on the first request, and later calls return the same frame. The
    // result is 0 if it could not be created.
    if (const uint32_t queue = FrameGetChild(view, GM_HUD_UNLOCK_BLURB)) return queue;
    const uint32_t queue = GmHudCreate(view, GM_HUD_UNLOCK_BLURB, 0x1000, UiFrameQueueProc,
                                       (uintptr_t)&GM_QUEUE_UNLOCK, u"UnlockBlurb", 0);
    FrameApplyForm(view, u"GmView-Popup");
    return queue;
}
