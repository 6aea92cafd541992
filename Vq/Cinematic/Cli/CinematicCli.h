// CinematicCli.h: the cut-scene client: the script the game server streams, its scenes played on the
// script's own clock, the camera it drives while a cut-scene plays, and the cut-scene mode of the map, the
// agent views and the background downloader. State in property-context slot 12; the game thread.
#pragma once

#include "Base/Rtl/Types.h"
#include "Net/Msg/Msg.h"

#include <cstdint>

// The client-only agent kind of the cut-scenes.
constexpr uint32_t VQ_AGENTDEF_CINEMATIC = 5;

// Flags CinematicCliUpdateCamera returns.
constexpr uint32_t CINEMATIC_CAMERA_FINISHED = 0x1;   // the cut-scene ended in this update
constexpr uint32_t CINEMATIC_CAMERA_LOOK_MOVING = 0x2; // the look-at point is moving

// 1 while a started cut-scene owns the camera (the game view and the agent views ask).
uint32_t CinematicCliIsPlaying();
// The game camera's call every frame while a cut-scene plays: advances the script by seconds, and fills the
// camera (position and look-at point: 3 floats each; field of view in radians) and the CINEMATIC_CAMERA_*
// flags. Asserts a script exists ("context->script").
void CinematicCliUpdateCamera(float seconds, float position[3], float lookAt[3], float* fov, uint32_t* flags);
// The skip button: sends message 99 while a script exists; nothing otherwise.
void CinematicCliRequestSkip();
// Leaving a game server: ends a cut-scene without a UI message (the downloader resumed) and forgets the
// script data received so far and the agent id.
void CinematicCliReset();

// The receive rows of the cut-scene messages 254 to 261, in CINEMATIC_SRV_MSGS's order, and the send
// description of 99 (CinematicCliMsg.h). Every handler returns 1; data the module cannot take is logged at
// Error and dropped, the state before it kept.
extern const MsgRecvDesc CINEMATIC_SRV_RECV[];
extern const unsigned CINEMATIC_SRV_RECV_COUNT;
// Tests only: where message 99 goes instead of the game connection (null: the game connection).
void CinematicCliSetTestConn(MsgConn* conn);

// ---- The records of the UI messages (ids in Vq/UiMsg/UiMsg.h), each valid during the broadcast.
struct CinematicUiSignal { // UI_MSG_CINEMATIC_SIGNAL (message 255)
    uint32_t a, b;
};
struct CinematicUiSubtitle { // UI_MSG_CINEMATIC_SUBTITLE
    const wchar* text;
    uint32_t milliseconds;
};
struct CinematicUiTexts { // UI_MSG_CINEMATIC_078
    const wchar* first;
    const wchar* second;
    uint32_t value;
};
struct CinematicUiFade { // UI_MSG_CINEMATIC_07C
    float seconds;
};
struct CinematicUiColorFade { // UI_MSG_CINEMATIC_07D
    float seconds;
    uint32_t color; // ARGB
    uint32_t kind;
};
struct CinematicUiEffect2 { // UI_MSG_CHAR_071
    float amount, seconds;
};
struct CinematicUiEffect3 { // UI_MSG_CINEMATIC_072
    float amount, fraction, seconds;
};
// UI_MSG_CAMERA_QUERY: the owner of the game camera fills the three targets, which the sender presets to
// positive infinity.
struct CinematicUiCameraQuery {
    float* position; // 3 floats
    float* lookAt;   // 3 floats
    float* fov;      // radians
};
