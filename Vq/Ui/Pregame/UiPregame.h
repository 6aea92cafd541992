// UiPregame.h: the pregame scene, the game frame's child 5: the full-screen frame behind the log-in,
// character-select and play-style screens. It owns those screens as children, relays their notifications to
// the game frame under its own numbers, answers the state query and the scene messages, and draws its
// environment (PreEnvironment.h). Exactly one scene exists at a time. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// The frame procedure. Create parameter: the account client's log-in record (a fresh start: the log-in
// screen opens, and the record is its create parameter), or 0 (back from a game with the account still
// logged in: character select opens at once). A second live scene asserts "!s_scene".
int32_t UiPregameProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// The scene's children, by child code.
enum : uint32_t {
    PREGAME_CHILD_LOGIN = 0,      // the log-in frame
    PREGAME_CHILD_SELECT = 1,     // character select
    PREGAME_CHILD_PLAY_STYLE = 2, // the play-style page of character creation
    PREGAME_CHILD_DOWNLOAD = 3,   // the download status "DnStat", draw-order layer 1
    PREGAME_CHILDREN = 4,
};

// The scene's messages (result and argument as listed).
enum : unsigned {
    PREGAME_MSG_CREATE_PREVIEW_END = 85,
    PREGAME_MSG_CREATE_PREVIEW_BEGIN = 86,
    PREGAME_MSG_CREATE_MODEL_HEIGHT = 87,      // result: float*
    PREGAME_MSG_CREATE_MODEL_SCREEN_SPAN = 88, // result: float[2]
    PREGAME_MSG_CREATE_SET_APPEARANCE = 89,    // msg: the appearance word
    PREGAME_MSG_CREATE_SET_EQUIPMENT = 90,     // msg: const uint32_t[2] {item id, slot}
    PREGAME_MSG_CREATE_FOCUS = 91,             // msg: nonzero focuses the creation slot
    PREGAME_MSG_GET_CREATE_SLOT = 92,          // result: uint32_t*; -1 when none
    PREGAME_MSG_GET_STATE = 93,                // result: uint32_t* (PREGAME_STATE_*)
    PREGAME_MSG_LOGIN_STORED = 94,             // msg: const UiPregameAutoLogin* (UiGame.h); only the password
                                               // is read: the log-in frame's child 11 takes it with its 85
    PREGAME_MSG_LOGIN_DONE = 95,               // msg: the log-in result (not read)
    PREGAME_MSG_SET_CAMERA = 96,               // msg: PREGAME_CAMERA_*
    PREGAME_MSG_CHAR_SELECT_REFRESH = 97,
    PREGAME_MSG_SHOW = 98, // msg: 1 show, 0 hide the current screen
};

// PREGAME_MSG_GET_STATE's answers, from the children that exist and are not being destroyed.
enum : uint32_t {
    PREGAME_STATE_LOGIN = 1,
    PREGAME_STATE_SELECT = 2,
    PREGAME_STATE_CREATE = 3,
    PREGAME_STATE_NONE = 5,
};

// Camera modes (PREGAME_MSG_SET_CAMERA).
enum : uint32_t {
    PREGAME_CAMERA_LOGIN = 0,
    PREGAME_CAMERA_CREATE_WIDE = 1,
    PREGAME_CAMERA_CREATE_CLOSE = 2,
    PREGAME_CAMERA_SELECT = 3,
    PREGAME_CAMERAS = 4,
};

// Makes the live scene's children answer state (PREGAME_STATE_*): it creates and destroys children 0 to 2
// through the scene's child table (tests of the game frame and the root). Nothing without a scene.
void UiPregameSetStateForTest(uint32_t state);
