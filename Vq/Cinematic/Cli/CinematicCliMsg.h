// CinematicCliMsg.h: the cut-scene messages of the game protocol on channel 0: the skip request the client
// sends (99) and the wire descriptions of the eight the game server sends (254 to 261).
#pragma once

#include "Net/Msg/Msg.h"
#include "Vq/Mission/Cli/MissionCliMsg.h"

#include <cstdint>

enum : uint32_t {
    CINEMATIC_CLI_SKIP = 99,      // the player asks to skip the cut-scene
    CINEMATIC_SRV_STOP = 254,     // stop now
    CINEMATIC_SRV_SIGNAL = 255,   // a notice for the interface {a, b}
    CINEMATIC_SRV_SCENE = 256,    // play a scene of the script
    CINEMATIC_SRV_BEGIN = 257,    // begin a cut-scene without a script {flag}
    CINEMATIC_SRV_TOKEN = 258,    // a character token {token, agent, name}
    CINEMATIC_SRV_START = 259,    // start the received script
    CINEMATIC_SRV_DATA = 260,     // a chunk of script data; an empty one ends the script
    CINEMATIC_SRV_FINISH = 261,   // end once the timed events are done
};
constexpr unsigned CINEMATIC_SRV_MSG_COUNT = 8;
constexpr unsigned CINEMATIC_CLI_MSG_COUNT = 1;

constexpr unsigned CINEMATIC_NAME_CHARS = 80;   // names of 258
constexpr unsigned CINEMATIC_CHUNK_BYTES = 1024; // the most one 260 carries

// Why: the descriptions live in the header so that the test game server encodes with exactly the client's
// tables without linking the module.
inline constexpr uint32_t CINEMATIC_CLI_SKIP_CMDS[] = {CINEMATIC_CLI_SKIP};
inline constexpr uint32_t CINEMATIC_SRV_STOP_CMDS[] = {CINEMATIC_SRV_STOP};
inline constexpr uint32_t CINEMATIC_SRV_SIGNAL_CMDS[] = {CINEMATIC_SRV_SIGNAL, MISSION_FIELD_U8, MISSION_FIELD_U8};
inline constexpr uint32_t CINEMATIC_SRV_SCENE_CMDS[] = {CINEMATIC_SRV_SCENE, MISSION_FIELD_U8};
inline constexpr uint32_t CINEMATIC_SRV_BEGIN_CMDS[] = {CINEMATIC_SRV_BEGIN, MISSION_FIELD_U8};
inline constexpr uint32_t CINEMATIC_SRV_TOKEN_CMDS[] = {CINEMATIC_SRV_TOKEN, MISSION_FIELD_U32, MISSION_FIELD_U16,
                                                        MissionFieldWstr(CINEMATIC_NAME_CHARS)};
inline constexpr uint32_t CINEMATIC_SRV_START_CMDS[] = {CINEMATIC_SRV_START};
inline constexpr uint32_t CINEMATIC_SRV_DATA_CMDS[] = {CINEMATIC_SRV_DATA, MissionFieldBlob(CINEMATIC_CHUNK_BYTES),
                                                       MISSION_FIELD_BLOB_DATA};
inline constexpr uint32_t CINEMATIC_SRV_FINISH_CMDS[] = {CINEMATIC_SRV_FINISH};

#define CINEMATIC_MSG_DESC(cmds)                                                                             \
    { cmds, sizeof(cmds) / sizeof(*cmds) }
inline constexpr MsgSendDesc CINEMATIC_CLI_MSGS[CINEMATIC_CLI_MSG_COUNT] = {
    CINEMATIC_MSG_DESC(CINEMATIC_CLI_SKIP_CMDS),
};
// The receive table's descriptions: 254 to 261, ascending.
inline constexpr MsgSendDesc CINEMATIC_SRV_MSGS[CINEMATIC_SRV_MSG_COUNT] = {
    CINEMATIC_MSG_DESC(CINEMATIC_SRV_STOP_CMDS),  CINEMATIC_MSG_DESC(CINEMATIC_SRV_SIGNAL_CMDS),
    CINEMATIC_MSG_DESC(CINEMATIC_SRV_SCENE_CMDS), CINEMATIC_MSG_DESC(CINEMATIC_SRV_BEGIN_CMDS),
    CINEMATIC_MSG_DESC(CINEMATIC_SRV_TOKEN_CMDS), CINEMATIC_MSG_DESC(CINEMATIC_SRV_START_CMDS),
    CINEMATIC_MSG_DESC(CINEMATIC_SRV_DATA_CMDS),  CINEMATIC_MSG_DESC(CINEMATIC_SRV_FINISH_CMDS),
};
#undef CINEMATIC_MSG_DESC
