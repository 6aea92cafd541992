// PeerGmScript.cpp: the privileges and client-feature steps the game-server peer plays.
#include "Net/Peers/PeerGmScript.h"

#include "Vq/Mission/Cli/MissionCliMsg.h"

// Builds the records that set the client's privileges and switch its features, each returned as
// one step carrying the caller's timeMs; the HUD switch is the general feature step under a fixed
// name.
PeerGameStep PeerGmPrivilegesStep(uint32_t privileges, uint32_t timeMs) {
    return PeerCharRecord(MISSION_SRV_PRIVILEGES).Word(privileges).Step(timeMs);
}

PeerGameStep PeerClientFeatureStep(const std::u16string& name, bool on, uint32_t timeMs) {
    return PeerCharRecord(MISSION_SRV_CONFIG_VALUE).Text(name).Word(on ? 1 : 0).Step(timeMs);
}

PeerGameStep PeerMobileHudStep(bool on, uint32_t timeMs) {
    return PeerClientFeatureStep(u"MobileHUD", on, timeMs);
}
