// MissionCliLater.cpp: the receive rows of the mission messages whose handlers are still to come (map travel,
// the content downloads): each message is accepted and dropped with a Debug line, so the game connection's
// stream stays up.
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
