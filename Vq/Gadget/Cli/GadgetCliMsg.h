// GadgetCliMsg.h: the gadget messages of the game protocol on channel 0: the wire descriptions of the 15 the
// game server sends (263 to 277); the gadget module sends none.
#pragma once

#include "Net/Msg/Msg.h"
#include "Vq/Mission/Cli/MissionCliMsg.h"

#include <cstdint>

// ---- Message ids ----

enum : uint32_t {
    GADGET_SRV_KIND_SET = 263,     // a gadget kind's model, flags, percent and name
    GADGET_SRV_KIND_HIDE = 264,    // a gadget kind without view
    GADGET_SRV_TEXT_VALUE = 265,   // a text with a value for the windows (UI 0x100000a4)
    GADGET_SRV_TEXT_NOTICE = 266,  // a text with three values for the windows (UI 0x100000a3)
    GADGET_SRV_TEXT_APPEND = 267,  // a fragment of the pending text
    GADGET_SRV_TEXT_POST = 268,    // the pending text to the windows (UI 0x100000a6), then dropped
    GADGET_SRV_LAUNCH = 269,       // a gadget plays its launch animation
    GADGET_SRV_PROP_ANIMATE = 270, // a map prop plays an animation of the prop animation table
    GADGET_SRV_PROP_COLOR = 271,   // a map prop's colour
    GADGET_SRV_PROP_TEAM = 272,    // a map prop's team texture
    GADGET_SRV_PROP_OPEN = 273,    // a map prop's path blocks opened or closed
    GADGET_SRV_COLOR = 274,        // a gadget's colour
    GADGET_SRV_NAME = 275,         // a gadget's own name
    GADGET_SRV_TEAM = 276,         // a gadget's match team
    GADGET_SRV_STATE = 277,        // a gadget's state flags
};
constexpr unsigned GADGET_SRV_MSG_COUNT = 15;

// Sizes the handlers share with the descriptions.
constexpr unsigned GADGET_NAME_CHARS = 32;  // kind and gadget names (263, 275)
constexpr unsigned GADGET_TEXT_CHARS = 122; // texts of 265 to 267

// ---- Descriptions ----

// Why: the descriptions live in the header so that the test game server encodes with exactly the client's
// tables without linking the gadget module. The record of each is its id, then every field at its maximum
// size in this order (the layer's decoded form).
inline constexpr uint32_t GADGET_SRV_KIND_SET_CMDS[] = {
    GADGET_SRV_KIND_SET, MISSION_FIELD_DWORD, MISSION_FIELD_U32,
    MISSION_FIELD_U32,   MISSION_FIELD_U8,    MissionFieldWstr(GADGET_NAME_CHARS)};
inline constexpr uint32_t GADGET_SRV_KIND_HIDE_CMDS[] = {GADGET_SRV_KIND_HIDE, MISSION_FIELD_DWORD};
inline constexpr uint32_t GADGET_SRV_TEXT_VALUE_CMDS[] = {GADGET_SRV_TEXT_VALUE, MISSION_FIELD_U32,
                                                          MissionFieldWstr(GADGET_TEXT_CHARS)};
inline constexpr uint32_t GADGET_SRV_TEXT_NOTICE_CMDS[] = {GADGET_SRV_TEXT_NOTICE, MISSION_FIELD_U8,
                                                           MissionFieldWstr(GADGET_TEXT_CHARS),
                                                           MISSION_FIELD_U32, MISSION_FIELD_U16};
inline constexpr uint32_t GADGET_SRV_TEXT_APPEND_CMDS[] = {GADGET_SRV_TEXT_APPEND,
                                                           MissionFieldWstr(GADGET_TEXT_CHARS)};
inline constexpr uint32_t GADGET_SRV_TEXT_POST_CMDS[] = {GADGET_SRV_TEXT_POST, MISSION_FIELD_U32};
inline constexpr uint32_t GADGET_SRV_LAUNCH_CMDS[] = {GADGET_SRV_LAUNCH, MISSION_FIELD_U32};
inline constexpr uint32_t GADGET_SRV_PROP_ANIMATE_CMDS[] = {GADGET_SRV_PROP_ANIMATE, MISSION_FIELD_U16,
                                                            MISSION_FIELD_U8, MISSION_FIELD_U32};
inline constexpr uint32_t GADGET_SRV_PROP_COLOR_CMDS[] = {GADGET_SRV_PROP_COLOR, MISSION_FIELD_U16,
                                                          MISSION_FIELD_U8};
inline constexpr uint32_t GADGET_SRV_PROP_TEAM_CMDS[] = {GADGET_SRV_PROP_TEAM, MISSION_FIELD_U16,
                                                         MISSION_FIELD_U32};
inline constexpr uint32_t GADGET_SRV_PROP_OPEN_CMDS[] = {GADGET_SRV_PROP_OPEN, MISSION_FIELD_U16,
                                                         MISSION_FIELD_U32, MISSION_FIELD_U32};
inline constexpr uint32_t GADGET_SRV_COLOR_CMDS[] = {GADGET_SRV_COLOR, MISSION_FIELD_U32, MISSION_FIELD_U8};
inline constexpr uint32_t GADGET_SRV_NAME_CMDS[] = {GADGET_SRV_NAME, MISSION_FIELD_U32,
                                                    MissionFieldWstr(GADGET_NAME_CHARS)};
inline constexpr uint32_t GADGET_SRV_TEAM_CMDS[] = {GADGET_SRV_TEAM, MISSION_FIELD_U32, MISSION_FIELD_U32};
inline constexpr uint32_t GADGET_SRV_STATE_CMDS[] = {GADGET_SRV_STATE, MISSION_FIELD_U32, MISSION_FIELD_U32};

#define GADGET_MSG_DESC(cmds)                                                                                \
    { cmds, sizeof(cmds) / sizeof(*cmds) }
// The receive table's descriptions: 263 to 277, ascending.
inline constexpr MsgSendDesc GADGET_SRV_MSGS[GADGET_SRV_MSG_COUNT] = {
    GADGET_MSG_DESC(GADGET_SRV_KIND_SET_CMDS),    GADGET_MSG_DESC(GADGET_SRV_KIND_HIDE_CMDS),
    GADGET_MSG_DESC(GADGET_SRV_TEXT_VALUE_CMDS),  GADGET_MSG_DESC(GADGET_SRV_TEXT_NOTICE_CMDS),
    GADGET_MSG_DESC(GADGET_SRV_TEXT_APPEND_CMDS), GADGET_MSG_DESC(GADGET_SRV_TEXT_POST_CMDS),
    GADGET_MSG_DESC(GADGET_SRV_LAUNCH_CMDS),      GADGET_MSG_DESC(GADGET_SRV_PROP_ANIMATE_CMDS),
    GADGET_MSG_DESC(GADGET_SRV_PROP_COLOR_CMDS),  GADGET_MSG_DESC(GADGET_SRV_PROP_TEAM_CMDS),
    GADGET_MSG_DESC(GADGET_SRV_PROP_OPEN_CMDS),   GADGET_MSG_DESC(GADGET_SRV_COLOR_CMDS),
    GADGET_MSG_DESC(GADGET_SRV_NAME_CMDS),        GADGET_MSG_DESC(GADGET_SRV_TEAM_CMDS),
    GADGET_MSG_DESC(GADGET_SRV_STATE_CMDS),
};
#undef GADGET_MSG_DESC
