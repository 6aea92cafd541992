// MissionCliLater.cpp: the receive rows of the mission messages whose handlers are still to come (the
// tournaments, the mission clock and match notices, map travel, the content downloads): each message is
// accepted and dropped with a Debug line, so the game connection's stream stays up.
#include "Vq/Mission/Cli/MissionCliLocal.h"

#include "Base/Rtl/Log.h"

namespace {

int MissionCliRecvLater(const void* msg, void*) {
    LogMsg(LOG_DEBUG, "MissionCliRecvLater: message %u accepted and dropped (its handler is still to come)",
           *(const uint32_t*)msg);
    return 1;
}

} // namespace

const MissionRecvRow MISSION_RECV_LATER[] = {
    // Tournaments.
    {MISSION_SRV_TOURN_BATCH_BEGIN, MissionCliRecvLater},
    {MISSION_SRV_TOURN_BATCH_END, MissionCliRecvLater},
    {MISSION_SRV_TOURN_ADD, MissionCliRecvLater},
    {MISSION_SRV_TOURN_REMOVE, MissionCliRecvLater},
    {MISSION_SRV_TOURN_CLEAR_STAGES, MissionCliRecvLater},
    {MISSION_SRV_TOURN_REPLACE, MissionCliRecvLater},
    {MISSION_SRV_TOURN_NOTE_ADD, MissionCliRecvLater},
    {MISSION_SRV_TOURN_NOTE_REMOVE, MissionCliRecvLater},
    {MISSION_SRV_TOURN_NOTE_UPDATE, MissionCliRecvLater},
    {MISSION_SRV_TOURN_MATCH, MissionCliRecvLater},
    {MISSION_SRV_TOURN_STAGE, MissionCliRecvLater},
    // The mission clock, match notices and map effects.
    {MISSION_SRV_NOTICE_END, MissionCliRecvLater},
    {MISSION_SRV_NOTICE_SHOW, MissionCliRecvLater},
    {MISSION_SRV_CLOCK_REMOVE, MissionCliRecvLater},
    {MISSION_SRV_CLOCK_ELAPSED, MissionCliRecvLater},
    {MISSION_SRV_CLOCK_CREATE, MissionCliRecvLater},
    {MISSION_SRV_CLOCK_STOP, MissionCliRecvLater},
    {MISSION_SRV_CLOCK_TEXT, MissionCliRecvLater},
    {MISSION_SRV_TAG_RELEASE, MissionCliRecvLater},
    {MISSION_SRV_MATCH_VALUE, MissionCliRecvLater},
    {MISSION_SRV_CHAR_SUMMARY, MissionCliRecvLater},
    {MISSION_SRV_ACK_REQUEST, MissionCliRecvLater},
    {MISSION_SRV_UI_097, MissionCliRecvLater},
    {MISSION_SRV_UI_099, MissionCliRecvLater},
    {MISSION_SRV_MSG_397, MissionCliRecvLater},
    {MISSION_SRV_ENV_FADE, MissionCliRecvLater},
    {MISSION_SRV_MATCH_NOTICE, MissionCliRecvLater},
    {MISSION_SRV_UI_09A, MissionCliRecvLater},
    {MISSION_SRV_SERVER_STATS, MissionCliRecvLater},
    {MISSION_SRV_MUSIC_STATE, MissionCliRecvLater},
    {MISSION_SRV_STATE_TEXT, MissionCliRecvLater},
    {MISSION_SRV_ENV_EFFECT, MissionCliRecvLater},
    {MISSION_SRV_NOTICE_APPEND, MissionCliRecvLater},
    {MISSION_SRV_MISSION_NOTICE, MissionCliRecvLater},
    // Map travel and the game-server connection.
    {MISSION_SRV_ERROR_REDIRECT, MissionCliRecvLater},
    {MISSION_SRV_REDIRECT, MissionCliRecvLater},
    // Map and mission content downloads.
    {MISSION_SRV_MAP_READY, MissionCliRecvLater},
    {MISSION_SRV_MANIFEST_DATA, MissionCliRecvLater},
    {MISSION_SRV_MANIFEST_START, MissionCliRecvLater},
    {MISSION_SRV_MANIFEST_PHASE, MissionCliRecvLater},
    {MISSION_SRV_MANIFEST_VERSIONS, MissionCliRecvLater},
};
const unsigned MISSION_RECV_LATER_COUNT = sizeof(MISSION_RECV_LATER) / sizeof(*MISSION_RECV_LATER);
