// UiGame.h: the game frame "Game", the root's child 2: it owns every full-screen stage of the interface
// (pregame, account screens, store, character creation, loading screen, game view), switches between them on
// the mission module's UI messages and the stages' notifications, and answers UiGetState. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Net/Cli/Gc.h"

#include <cstdint>

// The UI states UiGetState answers (UI_STATE_NONE, 10, is in Ui.h).
enum : uint32_t {
    UI_STATE_ACCOUNT_EDIT = 0,
    UI_STATE_PREGAME_LOGIN = 1,
    UI_STATE_PREGAME_CHAR_SELECT = 2,
    UI_STATE_PREGAME_CHAR_CREATE_PREPARE = 3,
    UI_STATE_CHAR_CREATE = 4,
    UI_STATE_PREGAME = 5,
    UI_STATE_STORE = 6,
    UI_STATE_LOADING = 7,
    UI_STATE_GAME = 8,
    UI_STATE_GAME_LEAVING = 9,
};

// The game frame's children, by child code.
enum : uint32_t {
    CONTROL_LOADING = 0,
    CONTROL_ACCOUNT_CREATE = 1,
    CONTROL_ACCOUNT_EDIT = 2,
    CONTROL_CHAR_CREATE = 3,
    CONTROL_STORE = 4,
    CONTROL_PREGAME = 5,
    CONTROL_GAME_VIEW = 6,
    CONTROL_SKILL_TEXT_OFFER = 7,
    CONTROL_NET_CANCEL = 8,
    CONTROL_RECONNECT = 9,
    CONTROL_RECONNECT_OFFER = 10,
    CONTROL_NOTICE = 11,
    CONTROL_QUESTION = 12,
    CONTROL_TRAVEL_CANCEL = 13,
    CONTROL_MESSAGE = 14,
    CONTROL_LEAVE_QUESTION = 15, // placed by other screens: 7 logs out, 8 goes to character select
    CONTROL_ERROR = 16,
    CONTROL_ERROR_FATAL = 17,
};

// s_flags.
constexpr uint32_t UI_GAME_FLAG_CHAR_CREATE = 0x1;
constexpr uint32_t UI_GAME_FLAG_CHAR_CREATE_OPTION = 0x2;
constexpr uint32_t UI_GAME_FLAG_LEAVE_TO_LOGIN = 0x4;
constexpr uint32_t UI_GAME_FLAG_LEAVING = 0x8;

// Messages the pregame scene (child 5) takes; the loading screen and character creation take
// UI_PREGAME_MSG_CLOSE as their close too.
enum : unsigned {
    UI_PREGAME_MSG_CLOSE = 85,        // close the creation screen
    UI_PREGAME_MSG_HIDE = 86,         // hide the scene
    UI_PREGAME_MSG_STATE = 93,        // result: uint32_t* state (1, 2, 3 or 5)
    UI_PREGAME_MSG_AUTO_LOGIN = 94,   // msg: const UiPregameAutoLogin*
    UI_PREGAME_MSG_ACCOUNT_DATA = 95, // msg: const UiAccountData*
    UI_PREGAME_MSG_REACTIVATE = 97,
    UI_PREGAME_MSG_SHOW_SUB = 98,     // msg: 1 show, 0 hide the current sub-screen
};

// The automatic log-in record (message 94); the texts are the sender's, valid during the call.
struct UiPregameAutoLogin {
    const wchar* accountName;
    const wchar* password;
    const wchar* character; // empty: none
};

// The account data the pregame reports with notification 12 (passed on with message 95).
struct UiAccountData {
    uint32_t playerId[4];
    uint32_t territory[4]; // all 0 with an account territory of -1: the account has none yet
    uint8_t characterId[MISSION_CHARACTER_ID_BYTES]; // the character last played
};

// A character the pregame or character creation enters the game with (notifications 13 and 9).
struct UiGameCharacter {
    uint8_t id[MISSION_CHARACTER_ID_BYTES];
    const wchar* name;
    uint32_t mission;               // MISSIONS: where the travel rules choose
    uint32_t status;                // the friend status entering with
    const void* appearance;         // the pregame's appearance data, may be null
    const GcCharacterEntry* entry;  // the character's list entry, may be null
};

// The store's create parameter (notification 11's record).
struct UiGameStoreParam {
    uint32_t words[3];
};

// Character creation's create parameter.
struct UiGameCharCreateParam {
    uint32_t option;       // UI_GAME_FLAG_CHAR_CREATE_OPTION was set
    uint32_t pregameFrame; // the pregame scene's frame id
};

// The frame procedure of "Game": created once by the root (child code 2, no base); a second one asserts.
int32_t UiGameFrameProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The single-button notice (child 11) and the two-button question (child 12) over the game message box;
// their create parameter is the coded text. The question's buttons notify 10 and 12.
int32_t UiGameNoticeBoxProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t UiGameQuestionBoxProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
