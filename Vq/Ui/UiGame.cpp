// UiGame.cpp: the game frame: which full-screen stage shows, what the mission module, friends, chat and the
// downloader are told at each step, and the boxes that report failures.
#include "Vq/Ui/UiGame.h"
#include "Vq/Lang/LangText.h"
#include "Vq/Ui/UiGameLocal.h"
#include "Vq/Ui/UiGameMap.h"

#include "Vq/Ui/Account/UiAccountScreens.h"
#include "Vq/Ui/Game/CharCreate/CharCreate.h"
#include "Vq/Ui/Game/Controls/GmCtlTextureCache.h"
#include "Vq/Ui/Game/GmView.h"
#include "Vq/Ui/Game/GmViewStore.h"
#include "Vq/Ui/Pregame/UiPregame.h"
#include "Vq/Ui/Ui.h"
#include "Vq/Ui/UiContext.h"
#include "Vq/Ui/UiError.h"
#include "Vq/Ui/UiInitLocal.h"
#include "Vq/Ui/UiLanguage.h"
#include "Vq/Ui/UiReconnect.h"
#include "Vq/Ui/UiServices.h"
#include "Vq/Ui/Controls/DnStat.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Dialog/ActDlgConciseOffer.h"
#include "Vq/Ui/Dialog/DlgNetCancel.h"
#include "Vq/Ui/Loading/LdFrame.h"
#include "Vq/Ui/Store/StoreFrame.h"

#include "Base/Os/Win32/Exe/ErrDump/ErrDump.h"
#include "Base/Os/Win32/Install/In.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/DlgMsg.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Map/Map.h"
#include "Engine/Text/Text.h"
#include "Vq/AgentView/AvModules.h"
#include "Vq/Chat/ChatLog.h"
#include "Vq/Composite/CpsApi.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Download/Download.h"
#include "Vq/Friend/Friend.h"
#include "Vq/Guild/Cli/GuildCli.h"
#include "Vq/Lang/Lang.h"
#include "Vq/Mission/Cli/MissionCliTravel.h"
#include "Vq/Net/Cli/Gc.h"
#include "Vq/Pref/Pref.h"

#include <cstdint>

namespace {

// The download modes the game frame arms (DownloadSetMode).
constexpr uint32_t UI_GAME_DOWNLOAD_PREGAME = 1;
// Also armed while the store is open over the pregame, not for character creation alone.
constexpr uint32_t UI_GAME_DOWNLOAD_CHAR_CREATE = 2;
constexpr uint32_t UI_GAME_DOWNLOAD_LOADING = 3;
// Set at once by UiGameOnMapLoad; the other modes go through UiGameArmDownloadMode and wait for a
// time step.
constexpr uint32_t UI_GAME_DOWNLOAD_MAP = 4;

constexpr uint32_t UI_GAME_STYLE_STAGE = FRAME_STYLE_FILL_PARENT;
constexpr uint32_t UI_GAME_STYLE_STORE = 0x40;
constexpr uint32_t UI_GAME_STYLE_OFFER = 0x20;
// Passed when the edit is demanded and not chosen: an account without a territory at log-in, or
// travel results 106 and 116.
constexpr uint32_t UI_GAME_STYLE_EDIT_REQUIRED = 0x4000;

constexpr uint32_t UI_GAME_TEXT_RECONNECT_LOST = 47342;
constexpr uint32_t UI_GAME_TEXT_RECONNECT_TRAVEL = 47343;
constexpr uint32_t UI_GAME_TEXT_RECONNECT_LOGIN = 47344;
constexpr uint32_t UI_GAME_TEXT_RECONNECT_FAILED = 47358;
constexpr uint32_t UI_GAME_TEXT_ACCOUNT_EDIT = 1260;
constexpr uint32_t UI_GAME_TEXT_LANGUAGE_CHANGED = 1382;

// UiErrorText.cpp has no case for this source, so its boxes show the code's general text and no
// address from the record.
constexpr uint32_t UI_GAME_ERROR_SOURCE_CLOSED = 31;
// The account client's record of the login state, and the code of a connection that was lost.
constexpr uint32_t UI_GAME_REC_LOGIN_STATE = 43;
constexpr uint32_t UI_GAME_ERROR_CONN_LOST = 7;
// The same number as UI_ERROR_SOURCE_PLAY, so the record's address and flag are used in the text.
constexpr uint32_t UI_GAME_ERROR_SOURCE_TRAVEL = 29;

constexpr uint32_t UI_GAME_URL_ACCOUNT_CREATE = 26;
constexpr uint32_t UI_GAME_URL_ACCOUNT_EDIT = 48;

constexpr uint32_t UI_GAME_PREF_DISTRICT_LANGUAGE = 3;
constexpr uint32_t UI_GAME_PREF_DISTRICT_TERRITORY = 4;
// This pair and the next keep the last district outside the international territory, while the
// pair above takes every stored district.
constexpr uint32_t UI_GAME_PREF_DISTRICT_NI_LANGUAGE = 5;
constexpr uint32_t UI_GAME_PREF_DISTRICT_NI_TERRITORY = 6;
constexpr uint32_t UI_GAME_PREF_FLAG_SKILL_TEXT_OFFER = 37;
// Territories 0 to 6 are valid, and -2 besides them.
constexpr int32_t UI_GAME_TERRITORIES = 7;
constexpr int32_t UI_GAME_TERRITORY_INTERNATIONAL = -2;

constexpr uint32_t UI_GAME_FRIEND_OFFLINE = 0;
constexpr uint32_t UI_GAME_FRIEND_ONLINE = 1;
constexpr uint32_t UI_GAME_FRIEND_ENTERING = 4;
constexpr uint32_t UI_GAME_MISSION_FIXED = 549;

// UI_GAME_FLAG_ bits that tell the later messages what the player is in the middle of. Showing the
// pregame and starting a loading screen both reset them to 0, so a bit must be set after those
// steps to last.
uint32_t s_gameFlags;
// Taken from the last map that loaded. Bit 0 decides what ends the loading screen: clear, the
// arrival of the agent; set, the start of the cinematic.
uint32_t s_missionConnectFlags;
// One mode can wait at a time. Arming another replaces it and starts the count again;
// s_gameDownloadArmed tells whether the frame is subscribed to time steps.
uint32_t s_downloadMode;
uint32_t s_downloadModeFrameCount;
uint32_t s_gameDownloadArmed;
uint32_t s_gameInstance;
// 0 while there is no game frame; UiGameChild then finds no child, so the helpers built on it do
// nothing.
uint32_t s_gameFrame;
// The calls into other modules go through this table so that a test can replace them. It is filled
// during static initialisation, when UiGameDefaultCalls must do no more than collect addresses.
UiGameCalls s_gameCalls = UiGameDefaultCalls();

// ---- The real calls

uint32_t UiGameRealMapIsCreated() {
    return MapIsCreated();
}

void UiGameRealGetDistrict(uint32_t* mapKind, uint32_t* missionType, uint32_t* language, int32_t* territory) {
    // Why: without a current mission there is no district to remember (and no row of the mission table).
    if (MissionCliGetMission() >= MISSIONS) {
        *mapKind = MISSION_MAP_NONE;
        *missionType = *language = 0;
        *territory = 0;
        return;
    }
    *mapKind = MissionCliGetMap();
    *missionType = MissionCliGetMissionType();
    *language = MissionCliGetDistrictLanguage();
    *territory = (int32_t)GcGetCurrentTerritory();
}

// Returns 0 when the chosen language is allowed, else the reason it was refused. By then the best
// allowed language is already selected, so a caller that asks for the chosen language gets the new
// one.
uint32_t UiGameRealLanguageRecheck() {
    uint32_t reason = 0;
    if (UiLanguageCheck(UiLanguageGetChosen(LANGUAGE_USE_TEXT), LANGUAGE_USE_TEXT, &reason)) return 0;
    // Why: the account may not allow the language chosen before the log-in.
    UiLanguageSelectBest();
    return reason;
}

// With status -1 nothing is touched, so the local rows stay usable.
void UiGameRealLoadAccountPrefs() {
    // Why here: the account's stored preferences are the server's copy; they replace the local account rows.
    if (GcGetPrefBlockStatus() == -1) {
        LogMsg(LOG_ERROR, "UiGameRealLoadAccountPrefs: the account's preferences have not arrived; the local ones stay");
        return;
    }
    TArray<uint8_t> block;
    // The reset comes before the load and also stands when no block is returned; the early return
    // above is what keeps the local rows in the other case.
    PrResetAccount();
    if (GcGetPrefBlock(&block)) PrLoadAccount(block.Count(), block.Ptr());
}

// ---- Small helpers

uint32_t UiGameChild(uint32_t code) {
    return s_gameFrame ? FrameGetChild(s_gameFrame, code) : 0;
}

void UiGameDestroyChild(uint32_t code) {
    if (const uint32_t child = UiGameChild(code)) FrameDestroy(child);
}

// Covers the stages that can lie under a cancel box. Stages that do not exist are passed over, so
// it can be called without knowing which one is up.
void UiGameEnableStages(unsigned enable) {
    for (uint32_t code : {CONTROL_CHAR_CREATE, CONTROL_PREGAME, CONTROL_GAME_VIEW})
        if (const uint32_t child = UiGameChild(code)) FrameEnable(child, enable);
}

void UiGameArmDownloadMode(uint32_t mode) {
    s_downloadMode = mode;
    s_downloadModeFrameCount = 0;
    // The subscription is made only when none is held, so that the single unsubscribe in
    // UiGameDisarmDownloadMode ends it even after the mode was armed twice.
    if (!s_gameDownloadArmed) FrameSubscribeMsg(s_gameFrame, FRAME_MSG_TIME_STEP);
    s_gameDownloadArmed = 1;
}

void UiGameDisarmDownloadMode() {
    if (s_gameDownloadArmed) FrameUnsubscribeMsg(s_gameFrame, FRAME_MSG_TIME_STEP);
    s_gameDownloadArmed = 0;
}

// The mode takes effect on the second time step after arming: the first raises the count from 0 to
// 1 and returns, the second sets the mode and disarms, which also ends the time steps.
void UiGameOnTimeStep() {
    if (!s_gameDownloadArmed) return;
    // Why a count: the frame that armed the mode is still tearing down the stage it leaves.
    if (s_downloadModeFrameCount < 1) {
        ++s_downloadModeFrameCount;
        return;
    }
    s_gameCalls.downloadSetMode(s_downloadMode);
    if (s_downloadMode == UI_GAME_DOWNLOAD_PREGAME) s_gameCalls.downloadRequeueManifest();
    s_downloadModeFrameCount = 0;
    UiGameDisarmDownloadMode();
}

uint32_t UiGameRealTextLanguage() {
    return UiLanguageGetChosen(LANGUAGE_USE_TEXT);
}

// The mission module and the crash reporter each get the name; null is stored as an empty name in
// both.
void UiGameStoreAccountName(const wchar* name) {
    MissionCliSetAccountName(name ? name : u"");
    s_gameCalls.crashSetAccountName(name ? name : u"");
}

uint32_t UiGameMessageBox(uint32_t code, uint32_t textId) {
    return UiCreateMessageBox(s_gameFrame, code, TextGet(textId), false, false);
}

// ---- Stages

void UiGameShowPregame() {
    // The change of stage takes every child of the game frame with it, message and error boxes
    // included. A box that should outlive the change has to be created after this call.
    s_gameFlags = 0;
    UiGameArmDownloadMode(UI_GAME_DOWNLOAD_PREGAME);
    FrameDestroyChildren(s_gameFrame);
    const wchar* accountName = MissionCliGetAccountName();
    if (!accountName) accountName = u"";
    const uint32_t pregame = FrameCreate(s_gameFrame, UI_GAME_STYLE_STAGE, CONTROL_PREGAME, UiPregameProc,
                                         (uintptr_t)accountName, nullptr);
    ClientLogin* login = UiInitGetLogin();
    // The log-in given at start: the scene's log-in dialog logs in with the password, only when the name,
    // the password and the character were all given.
    if (pregame && accountName[0] && login->password[0] && login->character[0]) {
        // The record and the strings it points to are only borrowed for the message. The password
        // must therefore stay in place until the send returns, and is wiped after it.
        const UiPregameAutoLogin record = {accountName, login->password, login->character};
        FrameSendMsg(pregame, UI_PREGAME_MSG_AUTO_LOGIN, (uintptr_t)&record, nullptr);
    }
    // Why: the pregame has taken the password for its log-in; a log-out must not log in with it again, and the
    // process need not keep it.
    UiInitWipePassword();
    FrameBroadcastMsg(UI_MSG_PREGAME_SHOWN, 0, nullptr);
}

// Differs from the log-out in keeping the account login: gcLogout is not called, and the pregame
// is created with 0 in place of an account name.
void UiGameBackToCharSelect() {
    s_gameCalls.friendSetStatus(UI_GAME_FRIEND_OFFLINE);
    const UiMsgGamePresence presence = {0, 0};
    FrameBroadcastMsg(UI_MSG_GAME_PRESENCE, (uintptr_t)&presence, nullptr);
    s_gameFlags = 0;
    UiGameArmDownloadMode(UI_GAME_DOWNLOAD_PREGAME);
    FrameDestroyChildren(s_gameFrame);
    FrameCreate(s_gameFrame, UI_GAME_STYLE_STAGE, CONTROL_PREGAME, UiPregameProc, 0, nullptr);
}

// The friend status goes to offline before gcLogout, while the account is still logged in. The
// pregame comes last, since creating it may start a new log-in.
void UiGameLogoutQuiet() {
    s_gameCalls.chatDestroy();
    s_gameCalls.friendSetStatus(UI_GAME_FRIEND_OFFLINE);
    s_gameCalls.gcLogout();
    const UiMsgGamePresence presence = {0, 0};
    FrameBroadcastMsg(UI_MSG_GAME_PRESENCE, (uintptr_t)&presence, nullptr);
    UiGameShowPregame();
}

void UiGameLogout() {
    UiGameLogoutQuiet();
}

void UiGameLeave() {
    // No summary is sent from character creation. The flag covers the time from the request on;
    // the query lets a creation screen that is still up answer for itself. MISSIONS, one past the
    // last mission, stands for no mission.
    if (!(s_gameFlags & UI_GAME_FLAG_CHAR_CREATE)) {
        uint32_t answered = 0;
        FrameBroadcastMsg(UI_MSG_CHAR_CREATE_LEAVE_QUERY, (uintptr_t)&answered, nullptr);
        if (!answered) s_gameCalls.sendSummary(MISSIONS, 2, 0);
    }
    // The controlled agent is released before the map it belongs to is unloaded. The map is tested
    // first because this also runs from UiGameDestroy, when none may be loaded.
    s_gameCalls.releaseControlled();
    if (s_gameCalls.mapIsCreated()) s_gameCalls.mapUnload();
    GrFontPurgeRanges();
}

void UiGameSendPregameShowSub(unsigned show) {
    // Without a pregame, as during play, the request is dropped.
    if (const uint32_t pregame = UiGameChild(CONTROL_PREGAME))
        FrameSendMsg(pregame, UI_PREGAME_MSG_SHOW_SUB, show, nullptr);
}

void UiGameShowAccountCreate(uint32_t style, uintptr_t param) {
    // For this language in these two territories the account is made on a web page. The return
    // comes before the pregame's part is hidden, as no child would be created whose closing
    // notification shows it again.
    if (s_gameCalls.textLanguage() == 7) {
        const int32_t territory = s_gameCalls.installTerritory();
        if (territory == 5 || territory == 6) {
            s_gameCalls.openUrl(UI_GAME_URL_ACCOUNT_CREATE);
            return;
        }
    }
    // UiGameOnNotify shows this part again when the wizard reports 7.
    UiGameSendPregameShowSub(0);
    // Why over the whole stage: as the account edit wizard, its pages are forms of the screen's size.
    FrameCreate(s_gameFrame, style | UI_GAME_STYLE_STAGE, CONTROL_ACCOUNT_CREATE, UiAccountCreateProc, param,
                nullptr);
}

void UiGameShowAccountEdit(uint32_t style) {
    UiGameSendPregameShowSub(0);
    // Why over the whole stage: the wizard's pages are forms of the screen's size; without it the wizard
    // would take only its own design size at the stage's bottom left corner.
    FrameCreate(s_gameFrame, style | UI_GAME_STYLE_STAGE, CONTROL_ACCOUNT_EDIT, UiAccountEditProc, 0,
                nullptr);
}

// ---- Messages of the mission module

void UiGameRememberDistrict() {
    uint32_t mapKind = 0, type = 0, language = 0;
    int32_t territory = 0;
    s_gameCalls.getDistrict(&mapKind, &type, &language, &territory);
    if (mapKind != 0) return; // only outposts
    if (type == 4 || type == 19) return;
    // Why not an assertion: both come from the servers; a value out of range keeps the preferences as they are.
    if (language >= LANGUAGES ||
        !((territory >= 0 && territory < UI_GAME_TERRITORIES) || territory == UI_GAME_TERRITORY_INTERNATIONAL)) {
        LogMsg(LOG_ERROR, "UiGameRememberDistrict: district language %u or territory %d out of range; not stored",
               language, territory);
        return;
    }
    // The cast stores territory -2 as 0xFFFFFFFE, so a reader has to cast it back to a signed
    // value.
    PrSetValue(UI_GAME_PREF_DISTRICT_LANGUAGE, language);
    PrSetValue(UI_GAME_PREF_DISTRICT_TERRITORY, (uint32_t)territory);
    // After a district of territory 2 and then an international one, the first pair holds -2 while
    // the second still holds 2 and its language.
    if (territory != UI_GAME_TERRITORY_INTERNATIONAL) {
        PrSetValue(UI_GAME_PREF_DISTRICT_NI_LANGUAGE, language);
        PrSetValue(UI_GAME_PREF_DISTRICT_NI_TERRITORY, (uint32_t)territory);
    }
}

// Two messages lead here, and whichever comes first creates the view. The remaining pregame
// windows and boxes go first, and the loading screen is told to finish only once the view exists
// behind it.
void UiGameOnAgentInit() {
    if (UiGameChild(CONTROL_GAME_VIEW)) {
        // Why not an assertion: the map's skill icons may arrive again while the view is up; one view is enough.
        LogMsg(LOG_DEBUG, "UiGameOnAgentInit: a game view exists; nothing to do");
        return;
    }
    // The loop relies on the numeric order of the control codes: a code added between these two is
    // destroyed when the view appears. The loading screen is looked up below and must stay outside
    // the range.
    for (uint32_t code = CONTROL_ACCOUNT_CREATE; code <= CONTROL_ERROR_FATAL; ++code) UiGameDestroyChild(code);
    DnStatSetEnabled(1);
    const uint32_t view = FrameCreate(s_gameFrame, UI_GAME_STYLE_STAGE, CONTROL_GAME_VIEW, GmViewProc,
                                      s_missionConnectFlags, nullptr);
    FrameSetDepthLayer(view, -1);
    // With bit 0 set the loading screen stays up until UI_MSG_CINEMATIC_BEGIN ends it in
    // UiGameOnUiMsg.
    if (!(s_missionConnectFlags & 1)) {
        if (const uint32_t loading = UiGameChild(CONTROL_LOADING))
            FrameSendMsg(loading, LD_FRAME_MSG_FINISHED, 0, nullptr);
        else
            LogMsg(LOG_ERROR,
                   "UI_MSG_AGENT_INIT_REPORTING was received while there was no load screen. (s_flags = %u) "
                   "(s_missionConnectFlags = %u)",
                   s_gameFlags, s_missionConnectFlags);
    }
    StoreSetInGame(1);
    UiGameRememberDistrict();
}

void UiGameOnMapConnecting(const UiMsgMapConnecting* connecting) {
    // While character creation is under way the map loads behind the pregame, which must not be
    // destroyed for a loading screen. Code that starts real play has to clear the flag first.
    if (s_gameFlags & UI_GAME_FLAG_CHAR_CREATE) return;
    // Drops the leaving bits of the map before, which would otherwise make the new map report
    // UI_STATE_GAME_LEAVING.
    s_gameFlags = 0;
    StoreSetInGame(0);
    // The loading screen's own tracker shows the download meanwhile.
    DnStatSetEnabled(0);
    FrameDestroyChildren(s_gameFrame);
    const LdFrameCreateParam param = {connecting->mission, connecting->sameMap, connecting->announce};
    const uint32_t loading =
        FrameCreate(s_gameFrame, UI_GAME_STYLE_STAGE, CONTROL_LOADING, LdFrameProc, (uintptr_t)&param, nullptr);
    FrameSetDepthLayer(loading, 0);
    // Armed after the old stage is gone. If the map loads before the second time step,
    // UiGameOnMapLoad cancels it.
    UiGameArmDownloadMode(UI_GAME_DOWNLOAD_LOADING);
}

void UiGameOnMapLoad(const UiMsgMapLoad* load) {
    // A loading mode still waiting would be set on a later time step and replace the map mode
    // chosen on the next line.
    UiGameDisarmDownloadMode();
    s_gameCalls.downloadSetMode(UI_GAME_DOWNLOAD_MAP);
    const uint32_t loaded = s_gameCalls.mapLoad(load);
    // The sender may pass no place for the result. It is written on failure too, which is how the
    // mission module learns of it.
    if (load->result) *load->result = loaded;
    if (!loaded) {
        LogMsg(LOG_ERROR, "UiGameOnMapLoad: the map of mission %u did not load; the mission module is told", load->mission);
        return;
    }
    // Stored only for a map that loaded; UiGameOnAgentInit and the cinematic message read it
    // later.
    s_missionConnectFlags = load->connectFlags;
    LogMsg(LOG_DEBUG, "UiGameOnMapLoad: the map of mission %u loaded", load->mission);
}

void UiGameOnCharCreateReady() {
    // Closes the box that UiGameRequestCharCreate opened. Its destruction is reported to
    // UiGameOnNotify, which enables the stages again.
    UiGameDestroyChild(CONTROL_NET_CANCEL);
    if (!(s_gameFlags & UI_GAME_FLAG_CHAR_CREATE)) return;
    const uint32_t pregame = UiGameChild(CONTROL_PREGAME);
    // Why not assertions: the message comes from the game server; out of turn it is dropped.
    if (UiGameChild(CONTROL_CHAR_CREATE) || !pregame || UiGetState() != UI_STATE_PREGAME_CHAR_CREATE_PREPARE) {
        LogMsg(LOG_ERROR, "UiGameOnCharCreateReady: character creation exists or the pregame is not preparing it; "
                          "ignored");
        return;
    }
    s_gameCalls.downloadCancelTracked();
    UiGameArmDownloadMode(UI_GAME_DOWNLOAD_CHAR_CREATE);
    FrameSendMsg(pregame, UI_PREGAME_MSG_HIDE, 0, nullptr);
    // The pregame is hidden and not destroyed, and its frame id goes to the creation screen, which
    // can so return to it.
    const UiGameCharCreateParam param = {(s_gameFlags & UI_GAME_FLAG_CHAR_CREATE_OPTION) ? 1u : 0u, pregame};
    const uint32_t create =
        FrameCreate(s_gameFrame, UI_GAME_STYLE_STAGE, CONTROL_CHAR_CREATE, CharCreateProc, (uintptr_t)&param, nullptr);
    FrameSetDepthLayer(create, 1);
}

// Only the wish is noted here; the change of screen follows in UiGameOnDisconnected. LEAVING
// changes the reported UI state, and LEAVE_TO_LOGIN picks the log-in screen over the character
// selection.
void UiGameOnLeave(const UiMsgGameLeave* leave) {
    if (!leave->leave) return;
    s_gameFlags |= UI_GAME_FLAG_LEAVING;
    if (leave->toCharSelect)
        s_gameFlags &= ~UI_GAME_FLAG_LEAVE_TO_LOGIN;
    else
        s_gameFlags |= UI_GAME_FLAG_LEAVE_TO_LOGIN;
}

bool UiGameHasReconnectRecordForCharacter() {
    return s_gameCalls.hasReconnectRecord(MissionCliGetCharacterId()) != 0;
}

// The view goes before the map is unloaded. After that the first match decides what follows:
// another frame handles the close, a travel is pending, character creation is abandoned, a
// reconnect is offered, or the player goes back to the log-in or the character selection.
void UiGameOnDisconnected(uint32_t reason) {
    UiGameDestroyChild(CONTROL_GAME_VIEW);
    Controls::SkillImage::TrimCache();
    DistrictCountsExpire();
    UiGameLeave();
    uint32_t handled = 0;
    FrameBroadcastMsg(UI_MSG_GAME_CLOSE_QUERY, (uintptr_t)&handled, nullptr);
    if (handled) return;
    // A pending travel brings its own loading screen, so neither a stage nor an error box is put
    // in between.
    if (s_gameCalls.isTravelPending()) return;
    uint32_t creating = 0;
    FrameBroadcastMsg(UI_MSG_CHAR_CREATE_LEAVE_QUERY, (uintptr_t)&creating, nullptr);
    if (creating) {
        UiGameDestroyChild(CONTROL_CHAR_CREATE);
        if (const uint32_t pregame = UiGameChild(CONTROL_PREGAME))
            FrameSendMsg(pregame, UI_PREGAME_MSG_CLOSE, 0, nullptr);
        UiGameArmDownloadMode(UI_GAME_DOWNLOAD_PREGAME);
    } else if (reason == 7 && UiGameHasReconnectRecordForCharacter()) {
        const DlgReconnectParam param = {0, TextGet(UI_GAME_TEXT_RECONNECT_LOST)};
        FrameCreate(s_gameFrame, UI_GAME_STYLE_OFFER, CONTROL_RECONNECT, DlgReconnectProc, (uintptr_t)&param,
                    nullptr);
        // The offer stands alone, without an error box. The answer leads to UiGameOnNotify, which
        // reconnects or logs out.
        return;
    } else if (s_gameFlags & (UI_GAME_FLAG_CHAR_CREATE | UI_GAME_FLAG_LEAVE_TO_LOGIN)) {
        s_gameFlags &= ~(UI_GAME_FLAG_CHAR_CREATE | UI_GAME_FLAG_LEAVE_TO_LOGIN);
        UiGameLogout();
    } else {
        UiGameBackToCharSelect();
    }
    // Reasons 0 and 1 are shown as no error. The box is made after the change of stage, which
    // would have destroyed it with the other children.
    if (reason != 0 && reason != 1) {
        UiErrorRecord record = {};
        record.code = reason;
        UiCreateErrorBox(s_gameFrame, CONTROL_ERROR_FATAL, UI_GAME_ERROR_SOURCE_CLOSED, &record);
    }
}

void UiGameOnConnectResult(const UiMsgMapConnectResult* result) {
    // Closed for a success as well, while the box of a character creation request stays until its
    // result fails or the creation is ready.
    UiGameDestroyChild(CONTROL_TRAVEL_CANCEL);
    if (result->result == 0) return;
    UiGameDestroyChild(CONTROL_NET_CANCEL);
    // With a record for this character these two results mean an offer to rejoin, so the return
    // must come before the record is deleted below.
    if ((result->result == 5 || result->result == 187) && UiGameHasReconnectRecordForCharacter()) {
        const DlgReconnectParam param = {1, TextGet(UI_GAME_TEXT_RECONNECT_TRAVEL)};
        FrameCreate(s_gameFrame, UI_GAME_STYLE_OFFER, CONTROL_RECONNECT, DlgReconnectProc, (uintptr_t)&param,
                    nullptr);
        return;
    }
    s_gameCalls.deleteReconnectRecord();
    if (result->result == 1) {
        // Result 1 shows no box. During character creation the stage is left as it is.
        if (!(s_gameFlags & UI_GAME_FLAG_CHAR_CREATE)) UiGameLogout();
    } else if (result->result == 106 || result->result == 116) {
        UiGameShowAccountEdit(UI_GAME_STYLE_EDIT_REQUIRED);
        UiGameMessageBox(CONTROL_MESSAGE, UI_GAME_TEXT_ACCOUNT_EDIT);
    } else {
        UiErrorRecord record = {};
        record.code = result->result;
        // The six words are the server's address as the account client reports it.
        static_assert(sizeof(record.address) <= sizeof(result->address), "the address fits the six words");
        MemCopy(&record.address, result->address, sizeof(record.address));
        // UiErrorSourceText reads the flag for code 19: an extra value other than 0 gives text
        // 1290, and 0 gives 1289.
        record.flag = result->extra;
        UiCreateErrorBox(s_gameFrame, CONTROL_ERROR, UI_GAME_ERROR_SOURCE_TRAVEL, &record);
    }
}

// ---- Travel requests by UI message

void UiGameTravelTo(const UiTravelDestination& dest, uint32_t flag) {
    s_gameCalls.travel(s_gameFrame, dest, flag);
}

void UiGameEnter(uint32_t mission, uint32_t status, const void* appearance, const GcCharacterEntry* entry) {
    s_gameCalls.enterGame(s_gameFrame, mission, nullptr, status, appearance, entry);
}

void UiGameOnStartGame() {
    // No character is chosen at this point, so the log-in's e-mail name stands in as the player's
    // name, and MISSIONS is passed for no given mission.
    const ClientLogin* login = UiInitGetLogin();
    UiGameStoreAccountName(login->email);
    MissionCliSetPlayerName(login->email);
    UiGameEnter(MISSIONS, UI_GAME_FRIEND_ENTERING, nullptr, nullptr);
}

// ---- Notifications of the children

void UiGameStoreCharacter(const UiGameCharacter* character) {
    MissionCliSetCharacterId(character->id);
    MissionCliSetPlayerName(character->name ? character->name : u"");
}

// The account's preferences are loaded before the pregame gets the data and before the skill text
// flag is read below. The boxes have different control codes, so several of them may be open
// together.
void UiGameOnAccountData(const UiAccountData* data) {
    UiContextSetLocation(data->playerId);
    s_gameCalls.loadAccountPrefs();
    GuildCliReset();
    // Why not UiGameStoreAccountName: the mission module already holds this name, and copying its own
    // buffer onto itself would overlap.
    const wchar* accountName = MissionCliGetAccountName();
    s_gameCalls.crashSetAccountName(accountName ? accountName : u"");
    const uint32_t pregame = UiGameChild(CONTROL_PREGAME);
    if (pregame) FrameSendMsg(pregame, UI_PREGAME_MSG_ACCOUNT_DATA, (uintptr_t)data, nullptr);
    // Territory -1 together with four zero words in the data means that the account has none yet,
    // and the edit is then required.
    if ((int32_t)GcGetAccountTerritory() == -1 && !data->territory[0] && !data->territory[1] &&
        !data->territory[2] && !data->territory[3])
        UiGameShowAccountEdit(UI_GAME_STYLE_EDIT_REQUIRED);
    s_gameCalls.installSetTerritory((int32_t)GcGetAccountTerritory());
    // The installed territory is set before this check. The message names the language now in use,
    // since the recheck has already replaced the refused one.
    if (s_gameCalls.languageRecheck() == LANGUAGE_REFUSED_TERRITORY_7) {
        const uint32_t chosen = UiLanguageGetChosen(LANGUAGE_USE_TEXT);
        const wchar* coded =
            TextFormat(UI_GAME_TEXT_LANGUAGE_CHANGED, TEXT_PARAM_SEGMENT1, TextGet(LangGetNameTextId(chosen)));
        UiCreateMessageBox(s_gameFrame, CONTROL_MESSAGE, coded, false, false);
    }
    if (s_gameCalls.hasReconnectRecord(data->characterId)) {
        const DlgReconnectParam param = {0, TextGet(UI_GAME_TEXT_RECONNECT_LOGIN)};
        FrameCreate(s_gameFrame, UI_GAME_STYLE_OFFER, CONTROL_RECONNECT_OFFER, DlgReconnectProc,
                    (uintptr_t)&param, nullptr);
    }
    if (PrGetFlag(UI_GAME_PREF_FLAG_SKILL_TEXT_OFFER))
        FrameCreate(s_gameFrame, UI_GAME_STYLE_OFFER, CONTROL_SKILL_TEXT_OFFER, ActDlgConciseSkillTextOfferProc, 0,
                    nullptr);
}

void UiGameOpenStore(const UiGameStoreParam* param) {
    s_gameCalls.downloadCancelTracked();
    UiGameArmDownloadMode(UI_GAME_DOWNLOAD_CHAR_CREATE);
    if (const uint32_t pregame = UiGameChild(CONTROL_PREGAME)) {
        // Undone in UiGameOnNotify when the store reports 7; until then the pregame takes no
        // input.
        FrameEnable(pregame, 0);
        FrameSendMsg(pregame, UI_PREGAME_MSG_SHOW_SUB, 0, nullptr);
    }
    // The caller's record is handed to the store's procedure unchanged. The assertion compares the
    // sizes alone, so the fields of the two types have to be kept in the same order by hand.
    static_assert(sizeof(UiGameStoreParam) == sizeof(StoreCreateRecord), "the store's create record");
    FrameCreate(s_gameFrame, UI_GAME_STYLE_STORE, CONTROL_STORE, StoreFrameProc, (uintptr_t)param, nullptr);
}

// A game window asked for the store over the game view: the view is disabled until the store closes. The
// map's downloads go on (no tracked cancel, no download mode): the player is still in the map.
void UiGameOpenStoreOverView(uint32_t view, uintptr_t record) {
    static_assert(sizeof(GmViewStoreRequest) == sizeof(StoreCreateRecord), "the store's create record");
    if (!record) {
        LogMsg(LOG_ERROR, "UiGameOpenStoreOverView: the game view asked for the store without a record");
        return;
    }
    if (UiGameChild(CONTROL_STORE)) return; // already open: it stays as it is
    // Disabled only after both checks: a request that is refused must leave the view usable,
    // because no store would close and enable it again.
    FrameEnable(view, 0);
    FrameCreate(s_gameFrame, UI_GAME_STYLE_STORE, CONTROL_STORE, StoreFrameProc, record, nullptr);
}

void UiGameRequestCharCreate(uintptr_t option) {
    FrameCreate(s_gameFrame, 0, CONTROL_NET_CANCEL, DlgNetCancelProc, 0, nullptr);
    UiGameEnableStages(0);
    // The flag is set before the travel starts, because the messages that follow test it: with it
    // UiGameOnMapConnecting leaves the pregame standing.
    s_gameFlags |= UI_GAME_FLAG_CHAR_CREATE;
    if (option) s_gameFlags |= UI_GAME_FLAG_CHAR_CREATE_OPTION;
    // Static, so that the pointer handed to travelResume stays valid after this method returns.
    // Null means that the option is off.
    static const uint32_t s_option = 1;
    s_gameCalls.travelResume(option ? &s_option : nullptr);
}

// After a log-in no character has been entered yet, so id and name are first taken from the
// account client. After a lost game connection the mission module still has them.
void UiGameOnReconnectAccepted(bool afterLogin) {
    if (afterLogin) {
        UiGameDestroyChild(CONTROL_RECONNECT_OFFER);
        wchar name[20] = {};
        uint8_t id[16] = {};
        GcGetCurrentCharacter(name, id);
        MissionCliSetCharacterId(id);
        MissionCliSetPlayerName(name);
        const UiMsgGamePresence presence = {1, 0};
        FrameBroadcastMsg(UI_MSG_GAME_PRESENCE, (uintptr_t)&presence, nullptr);
        s_gameCalls.friendSetStatus(UI_GAME_FRIEND_ONLINE);
        // The pregame is still up in this case, so the message is enough and the account stays
        // logged in.
        if (!s_gameCalls.reconnect()) UiGameMessageBox(CONTROL_ERROR_FATAL, UI_GAME_TEXT_RECONNECT_FAILED);
        return;
    }
    UiGameDestroyChild(CONTROL_RECONNECT);
    if (!s_gameCalls.reconnect()) {
        // No stage is left after a lost game, so the log-in screen is built first; the box
        // follows, since the log-out destroys all children.
        UiGameLogoutQuiet();
        UiGameMessageBox(CONTROL_ERROR_FATAL, UI_GAME_TEXT_RECONNECT_FAILED);
    }
}

void UiGameNotifyPregame(const FrameNotifyRecord* n) {
    // The meaning of wparam depends on the notification: a create parameter, a store record,
    // account data, a character, a name, or for 15 a plain yes or no. Data and character may be
    // null and are then ignored.
    switch (n->notifyId) {
    case 7: UiGameShowAccountCreate(0, n->wparam); break;
    case 8: UiGameShowAccountEdit(0); break;
    case 9: UiGameShowAccountCreate(0x8000, 0); break;
    case 10: UiGameShowAccountEdit(0x2000); break;
    case 11: UiGameOpenStore((const UiGameStoreParam*)n->wparam); break;
    case 12:
        if (n->wparam) UiGameOnAccountData((const UiAccountData*)n->wparam);
        break;
    case 13:
        if (const UiGameCharacter* character = (const UiGameCharacter*)n->wparam) {
            UiGameStoreCharacter(character);
            UiGameEnter(MISSIONS, character->status, character->appearance, character->entry);
        }
        break;
    case 14: UiGameStoreAccountName((const wchar*)n->wparam); break;
    case 15: UiGameRequestCharCreate(n->wparam); break;
    default: break;
    }
}

void UiGameNotifyCharCreate(const FrameNotifyRecord* n) {
    switch (n->notifyId) {
    case 7: UiGameLogout(); break;
    case 8: {
        // Both fields of the message are 0, so UiGameOnLeave ignores it; it is sent for the other
        // frames that listen.
        s_gameFlags &= ~UI_GAME_FLAG_CHAR_CREATE;
        const UiMsgGameLeave leave = {0, 0};
        FrameBroadcastMsg(UI_MSG_GAME_LEAVE, (uintptr_t)&leave, nullptr);
        break;
    }
    case 9:
        // Without this the coming UI_MSG_MAP_CONNECTING would be ignored and the new character
        // would enter without a loading screen.
        s_gameFlags &= ~UI_GAME_FLAG_CHAR_CREATE;
        if (const UiGameCharacter* character = (const UiGameCharacter*)n->wparam) {
            UiGameStoreCharacter(character);
            UiGameEnter(character->mission, UI_GAME_FRIEND_ENTERING, character->appearance, character->entry);
        }
        break;
    default: break;
    }
}

void UiGameOnNotify(const FrameNotifyRecord* n) {
    // The child's code picks the sender and notifyId its answer. In this program's own boxes 7
    // accepts and 8 is the other answer; the dialogs of the engine use the DLG_MSG_RESULT_ names.
    switch (n->childCode) {
    case CONTROL_ACCOUNT_CREATE:
        if (n->notifyId == 7) UiGameSendPregameShowSub(1);
        break;
    case CONTROL_ACCOUNT_EDIT:
        if (n->notifyId == 7) UiGameSendPregameShowSub(1);
        if (n->notifyId == 8) UiOpenUrl(UI_GAME_URL_ACCOUNT_EDIT);
        break;
    case CONTROL_CHAR_CREATE: UiGameNotifyCharCreate(n); break;
    case CONTROL_STORE:
        if (n->notifyId == 7) {
            // The store opens over the pregame or over the game view, and whichever exists is
            // enabled again. The pregame also has to show the part that UiGameOpenStore hid.
            if (const uint32_t pregame = UiGameChild(CONTROL_PREGAME)) {
                FrameEnable(pregame, 1);
                FrameSendMsg(pregame, UI_PREGAME_MSG_SHOW_SUB, 1, nullptr);
                FrameSendMsg(pregame, UI_PREGAME_MSG_REACTIVATE, 0, nullptr);
            }
            if (const uint32_t view = UiGameChild(CONTROL_GAME_VIEW)) FrameEnable(view, 1);
        }
        break;
    case CONTROL_GAME_VIEW:
        if (n->notifyId == GM_VIEW_NOTIFY_STORE_OPEN) UiGameOpenStoreOverView(n->childId, n->wparam);
        break;
    case CONTROL_PREGAME: UiGameNotifyPregame(n); break;
    case CONTROL_NET_CANCEL:
    case CONTROL_TRAVEL_CANCEL:
        if (n->notifyId == DLG_MSG_RESULT_CANCEL) {
            s_gameCalls.cancelTravel();
            UiGameEnableStages(1);
            FrameDestroy(n->childId);
            if (n->childCode == CONTROL_TRAVEL_CANCEL) FrameBroadcastMsg(UI_MSG_TRAVEL_CANCELLED, 0, nullptr);
        } else if (n->notifyId == FRAME_NOTIFY_DESTROYING) {
            UiGameEnableStages(1);
        }
        break;
    case CONTROL_RECONNECT:
        // Declining after a lost game logs out, as no stage is left to return to. Declining the
        // offer made after a log-in, in the next case, only closes the box.
        if (n->notifyId == 8) {
            s_gameCalls.deleteReconnectRecord();
            UiGameLogout();
        } else if (n->notifyId == 7) {
            UiGameOnReconnectAccepted(false);
        }
        break;
    case CONTROL_RECONNECT_OFFER:
        if (n->notifyId == 8) {
            FrameDestroy(n->childId);
            s_gameCalls.deleteReconnectRecord();
        } else if (n->notifyId == 7) {
            UiGameOnReconnectAccepted(true);
        }
        break;
    case CONTROL_QUESTION:
        if (n->notifyId == DLG_MSG_RESULT_YES) {
            s_gameCalls.travelLast(s_gameFrame);
        } else if (n->notifyId == DLG_MSG_RESULT_NO) {
            FrameBroadcastMsg(UI_MSG_TRAVEL_CANCELLED, 0, nullptr);
        }
        break;
    case CONTROL_LEAVE_QUESTION:
        if (n->notifyId == 7) UiGameLogout();
        if (n->notifyId == 8) UiGameBackToCharSelect();
        break;
    case CONTROL_ERROR:
        if (n->notifyId == 7) {
            UiGameLogout();
            FrameBroadcastMsg(UI_MSG_TRAVEL_CANCELLED, 0, nullptr);
        } else if (n->notifyId == 8) {
            // The retry puts up the cancel box and disables the stages before the travel starts,
            // so that an answer which comes at once finds the box to close.
            FrameCreate(s_gameFrame, 0, CONTROL_TRAVEL_CANCEL, DlgNetCancelProc, 0, nullptr);
            UiGameEnableStages(0);
            s_gameCalls.retryTravel();
        }
        break;
    default: break;
    }
}

// ---- Creation, destruction, state

void UiGameCreate(uint32_t frameId) {
    // One game frame at a time: the state lives in the statics above, which a second frame would
    // share.
    ASSERT(!s_gameInstance);
    s_gameInstance = 1;
    // Has to be set before anything that creates children or subscribes through s_gameFrame,
    // UiGameShowPregame above all.
    s_gameFrame = frameId;
    s_gameFlags = 0;
    s_gameDownloadArmed = 0;
    DnStatSetEnabled(1);
    s_gameCalls.friendInit();
    s_gameCalls.missionAttach();
    ASSERT(!s_gameCalls.mapIsCreated());
    // The broadcasts answered by UiGameOnUiMsg, and the posted records, which UiGameFrameProc
    // handles. Time steps are missing on purpose: they are subscribed only while a download mode
    // waits.
    for (uint32_t id : {UI_MSG_MAP_SKILL_ICONS, UI_MSG_AGENT_INIT_REPORTING, UI_MSG_CINEMATIC_BEGIN,
                        UI_MSG_GAME_DISCONNECT, UI_MSG_CHAR_CREATE_READY, UI_MSG_MAP_LOAD, UI_MSG_SEND_CHAR_SUMMARY,
                        UI_MSG_GAME_LEAVE, UI_MSG_GAME_DISCONNECTED, UI_MSG_MAP_CONNECTING,
                        UI_MSG_MAP_CONNECT_RESULT, UI_MSG_SKILL_LIST_REQUEST, UI_MSG_PARTY_NOTICE,
                        UI_MSG_NOTICE_TEXT, UI_MSG_GET_UI_STATE, UI_MSG_TRAVEL_FIXED, UI_MSG_TRAVEL_PLACE,
                        UI_MSG_TRAVEL_OWN_MISSION, UI_MSG_TRAVEL_TARGET, UI_MSG_DISTRICT_TRAVEL,
                        (uint32_t)FRAME_MSG_POSTED})
        FrameSubscribeMsg(frameId, id);
    // Before the pregame, which reads the name back from the mission module and may log in with it
    // at once.
    UiGameStoreAccountName(UiInitGetLogin()->email);
    Controls::SkillImage::AddCacheReference();
    UiGameShowPregame();
}

void UiGameDestroy() {
    ASSERT(s_gameInstance == 1);
    s_gameInstance = 0;
    // Sends the last summary and unloads the map, so it has to run while the mission module is
    // still attached.
    UiGameLeave();
    s_gameCalls.missionDetach();
    s_gameCalls.friendShutdown();
    Controls::SkillImage::ReleaseCacheReference();
    // Cleared without an unsubscribe, as the frame itself is going away.
    s_gameDownloadArmed = 0;
    s_gameFrame = 0;
}

uint32_t UiGameStateOf(uint32_t code, uint32_t child) {
    switch (code) {
    case CONTROL_CHAR_CREATE: return UI_STATE_CHAR_CREATE;
    case CONTROL_STORE: return UI_STATE_STORE;
    case CONTROL_GAME_VIEW: return (s_gameFlags & UI_GAME_FLAG_LEAVING) ? UI_STATE_GAME_LEAVING : UI_STATE_GAME;
    case CONTROL_LOADING: return UI_STATE_LOADING;
    case CONTROL_ACCOUNT_EDIT: return UI_STATE_ACCOUNT_EDIT;
    default: {
        // The pregame knows its own sub-state and writes it here; UI_STATE_PREGAME remains when it
        // gives no answer.
        uint32_t state = UI_STATE_PREGAME;
        FrameSendMsg(child, UI_PREGAME_MSG_STATE, 0, &state);
        return state;
    }
    }
}

void UiGameAnswerState(uint32_t* state) {
    ASSERT(state);
    // The order is a priority, as several of these can exist together: the store over the game
    // view reports the store, and character creation over the hidden pregame reports creation. A
    // frame being destroyed no longer counts.
    for (uint32_t code : {CONTROL_CHAR_CREATE, CONTROL_STORE, CONTROL_GAME_VIEW, CONTROL_LOADING,
                          CONTROL_ACCOUNT_EDIT, CONTROL_PREGAME}) {
        const uint32_t child = UiGameChild(code);
        if (!child || FrameIsDestroying(child)) continue;
        *state = UiGameStateOf(code, child);
        return;
    }
    *state = UI_STATE_NONE;
}

// Why: the stages past the log-in speak over the account connection's login; once it is gone (lost, or
// closed by a request that timed out), a request from them would go over a new connection that never
// logged in. The player is taken back to the log-in screen and told why, as for a lost game connection.
void UiGameOnPosted(const FrameMsgPosted* posted) {
    if (posted->type != UI_GAME_REC_LOGIN_STATE || s_gameCalls.gcIsLoggedIn()) return;
    uint32_t state = UI_STATE_NONE;
    UiGameAnswerState(&state);
    // Only these two stages are taken back. Others, such as the log-in itself or a running game,
    // are left to their own handling.
    if (state != UI_STATE_PREGAME_CHAR_SELECT && state != UI_STATE_PREGAME_CHAR_CREATE_PREPARE) return;
    LogMsg(LOG_ERROR, "UiGameOnPosted: the account login was lost in UI state %u; back to the log-in screen",
           state);
    UiGameLogout();
    UiErrorRecord record = {};
    record.code = UI_GAME_ERROR_CONN_LOST;
    UiCreateErrorBox(s_gameFrame, CONTROL_ERROR_FATAL, UI_GAME_ERROR_SOURCE_CLOSED, &record);
}

// True means handled: UiGameFrameProc then returns 1 and the base procedure does not see the
// message.
bool UiGameOnUiMsg(uint32_t msgId, uintptr_t msg) {
    switch (msgId) {
    case UI_MSG_AGENT_INIT_REPORTING:
    case UI_MSG_MAP_SKILL_ICONS: UiGameOnAgentInit(); return true;
    case UI_MSG_CINEMATIC_BEGIN:
        if (s_missionConnectFlags & 1)
            if (const uint32_t loading = UiGameChild(CONTROL_LOADING))
                FrameSendMsg(loading, LD_FRAME_MSG_FINISHED, 0, nullptr);
        return true;
    case UI_MSG_GAME_DISCONNECT: s_gameCalls.disconnect(); return true;
    case UI_MSG_CHAR_CREATE_READY: UiGameOnCharCreateReady(); return true;
    case UI_MSG_MAP_LOAD: UiGameOnMapLoad((const UiMsgMapLoad*)msg); return true;
    case UI_MSG_SEND_CHAR_SUMMARY: {
        const UiMsgCharSummary* summary = (const UiMsgCharSummary*)msg;
        s_gameCalls.sendSummary(summary->mission, summary->value, summary->flag);
        return true;
    }
    case UI_MSG_GAME_LEAVE: UiGameOnLeave((const UiMsgGameLeave*)msg); return true;
    // Without a record the reason is 0, which shows no error box.
    case UI_MSG_GAME_DISCONNECTED: UiGameOnDisconnected(msg ? *(const uint32_t*)msg : 0); return true;
    case UI_MSG_MAP_CONNECTING: UiGameOnMapConnecting((const UiMsgMapConnecting*)msg); return true;
    case UI_MSG_MAP_CONNECT_RESULT: UiGameOnConnectResult((const UiMsgMapConnectResult*)msg); return true;
    case UI_MSG_NOTICE_TEXT:
        // A new notice replaces the old one. The message points to the text pointer, and the
        // pointer itself becomes the box's create parameter.
        UiGameDestroyChild(CONTROL_NOTICE);
        FrameCreate(s_gameFrame, 0, CONTROL_NOTICE, UiGameNoticeBoxProc, msg ? *(const uintptr_t*)msg : 0, nullptr);
        return true;
    case UI_MSG_PARTY_NOTICE:
        UiGameDestroyChild(CONTROL_QUESTION);
        FrameCreate(s_gameFrame, 0, CONTROL_QUESTION, UiGameQuestionBoxProc,
                    (uintptr_t)((const UiMsgPartyNotice*)msg)->text, nullptr);
        return true;
    case UI_MSG_GET_UI_STATE: UiGameAnswerState((uint32_t*)msg); return true;
    case UI_MSG_START_GAME: UiGameOnStartGame(); return true;
    case UI_MSG_TRAVEL_FIXED: UiGameTravelTo(UiTravelDestFromMission(UI_GAME_MISSION_FIXED), 1); return true;
    case UI_MSG_TRAVEL_PLACE: UiGameTravelTo(UiTravelDestFromPlace((const uint8_t*)msg), 1); return true;
    case UI_MSG_TRAVEL_OWN_MISSION: {
        const uint32_t mission = MissionCliGetOwnMission();
        // MISSIONS is the answer for no own mission, and the request is then dropped.
        if (mission != MISSIONS) UiGameTravelTo(UiTravelDestFromMission(mission), 0);
        return true;
    }
    case UI_MSG_TRAVEL_TARGET: {
        UiTravelDestination dest = UiTravelDestEmpty();
        dest.target = UI_TRAVEL_TARGET_DEFAULT;
        UiGameTravelTo(dest, 1);
        return true;
    }
    case UI_MSG_DISTRICT_TRAVEL: {
        const UiMsgDistrictTravel* d = (const UiMsgDistrictTravel*)msg;
        // The casts turn the message's unsigned words back into signed values, so that an
        // international district arrives as -2.
        UiGameTravelTo(UiTravelDestFromDistrict(d->mission, d->instance, (int32_t)d->language, (int32_t)d->territory),
                       1);
        return true;
    }
    case UI_MSG_SKILL_LIST_REQUEST:
        // Why the check: a list without ids is the sender's mistake, which the cache would assert on.
        if (const UiMsgSkillListRequest* request = (const UiMsgSkillListRequest*)msg; request && request->fileIds)
            Controls::SkillImage::PreloadIcons(request->count, request->fileIds);
        return true;
    default: return false;
    }
}

} // namespace

UiGameCalls UiGameDefaultCalls() {
    // Starts with null pointers, so a member added to UiGameCalls needs its line here before it
    // may be called.
    UiGameCalls calls = {};
    calls.missionAttach = MissionCliAttach;
    calls.missionDetach = MissionCliDetach;
    calls.travelResume = MissionCliTravelResume;
    calls.cancelTravel = MissionCliCancelTravel;
    calls.retryTravel = MissionCliRetryTravel;
    calls.disconnect = MissionCliDisconnect;
    calls.reconnect = MissionCliReconnect;
    calls.hasReconnectRecord = MissionCliHasReconnectRecord;
    calls.deleteReconnectRecord = MissionCliDeleteReconnectRecord;
    calls.isTravelPending = MissionCliIsTravelPending;
    calls.getDistrict = UiGameRealGetDistrict;
    calls.gcLogout = GcLogout;
    calls.gcIsLoggedIn = [] { return (uint32_t)GcIsLoggedIn(); };
    calls.loadAccountPrefs = UiGameRealLoadAccountPrefs;
    calls.languageRecheck = UiGameRealLanguageRecheck;
    calls.downloadSetMode = DownloadSetMode;
    calls.downloadRequeueManifest = DownloadRequeueManifest;
    calls.downloadCancelTracked = DownloadCancelTracked;
    calls.mapLoad = UiGameMapLoad;
    calls.mapIsCreated = UiGameRealMapIsCreated;
    calls.mapUnload = UiGameMapUnload;
    calls.releaseControlled = [] { CpsSetControlled(nullptr); };
    calls.friendInit = FriendInit;
    calls.friendShutdown = FriendShutdown;
    calls.friendSetStatus = FriendSetPlayerStatus;
    calls.chatDestroy = ChatDestroy;
    calls.travel = UiGameTravel;
    calls.travelLast = UiGameTravelLast;
    calls.enterGame = UiGameEnterGame;
    calls.sendSummary = UiGameSendCharacterSummary;
    calls.crashSetAccountName = CrashSetAccountName;
    calls.textLanguage = UiGameRealTextLanguage;
    calls.installTerritory = InGetTerritory;
    calls.installSetTerritory = InSetTerritory;
    calls.openUrl = UiOpenUrl;
    return calls;
}

void UiGameSetCallsForTest(const UiGameCalls* calls) {
    // Null restores the real calls. The table is copied, so the caller's need not outlive the
    // call.
    s_gameCalls = calls ? *calls : UiGameDefaultCalls();
}

UiGameTestState UiGameGetTestState() {
    // The values are matched by position and must follow the field order of UiGameTestState.
    return {s_gameFlags, s_missionConnectFlags, s_downloadMode, s_downloadModeFrameCount, s_gameDownloadArmed};
}

int32_t UiGameFrameProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: UiGameCreate(hdr->frameId); break;
    case FRAME_MSG_DESTROY: UiGameDestroy(); break;
    case FRAME_MSG_TIME_STEP: UiGameOnTimeStep(); break;
    case FRAME_MSG_NOTIFY: UiGameOnNotify((const FrameNotifyRecord*)msg); break;
    case FRAME_MSG_POSTED: UiGameOnPosted((const FrameMsgPosted*)msg); break;
    default:
        // A UI message that is not handled goes on to the base procedure, as do the frame messages
        // above after their own handler.
        if (hdr->msgId >= UI_MSG_FIRST && UiGameOnUiMsg(hdr->msgId, msg)) return 1;
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

// ---- The notice and the question

namespace {

int32_t UiGameBoxClassCreate(uintptr_t msg, uint32_t styles) {
    // Adds to the style bits already set and does not replace them, then makes the message box the
    // base class of both boxes below.
    FrameClassCreate* record = (FrameClassCreate*)msg;
    *record->style |= styles;
    record->baseProc = UiCtlMsgBoxProc;
    return 1;
}

} // namespace

int32_t UiGameNoticeBoxProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE: UiGameBoxClassCreate(msg, 0x288000); break;
    case FRAME_MSG_CREATE: {
        // The create message points to the create parameter, which is itself the text pointer,
        // hence the two steps. Null leaves the box without a text.
        const wchar* coded = (const wchar*)*(const uintptr_t*)msg;
        FrameSendMsg(hdr->frameId, DLG_MSG_MSG_SET_OK_TEXT, (uintptr_t)TextGet(TEXT_ID_OK), nullptr);
        if (coded) FrameSendMsg(hdr->frameId, DLG_MSG_MSG_SET_TEXT, (uintptr_t)coded, nullptr);
        // Last: adding a class moves the class chain, and with it this class's instance word.
        FrameAddClass(hdr->frameId, UiCtlDlgProc, 0);
        break;
    }
    default: break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

int32_t UiGameQuestionBoxProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE: UiGameBoxClassCreate(msg, 0x294000); break;
    case FRAME_MSG_CREATE: {
        const wchar* coded = (const wchar*)*(const uintptr_t*)msg;
        // The button texts are set here; the answers reach UiGameOnNotify under CONTROL_QUESTION
        // as DLG_MSG_RESULT_YES and DLG_MSG_RESULT_NO.
        FrameSendMsg(hdr->frameId, DLG_MSG_MSG_SET_NO_TEXT, (uintptr_t)TextGet(TEXT_ID_NO), nullptr);
        FrameSendMsg(hdr->frameId, DLG_MSG_MSG_SET_YES_TEXT, (uintptr_t)TextGet(TEXT_ID_YES), nullptr);
        if (coded) FrameSendMsg(hdr->frameId, DLG_MSG_MSG_SET_TEXT, (uintptr_t)coded, nullptr);
        // Last for the same reason as in the notice box: the added class moves this class's place
        // in the chain.
        FrameAddClass(hdr->frameId, UiCtlDlgProc, 0);
        break;
    }
    default: break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}
