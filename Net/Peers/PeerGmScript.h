// PeerGmScript.h: the game-server peer's share of a game master's session and of the client's feature
// switches: the account's privileges (366: bit 0x4 is the game-master flag, granted or withdrawn at any time)
// and a client feature turned on or off by name (389, the server configuration's value; "MobileHUD" is the
// touch HUD the game view builds at its creation). The client's chat commands ("/.write" among them) are kept
// as every chat line 100 is (PeerGameLast). Test support: never linked into the client.
#pragma once

#include "Net/Peers/PeerGame.h"

#include <cstdint>
#include <string>

constexpr uint32_t PEER_PRIVILEGE_GAME_MASTER = 0x4;

// 366 {privileges}: the whole set, replacing the one before (0 withdraws every privilege).
PeerGameStep PeerGmPrivilegesStep(uint32_t privileges, uint32_t timeMs);
// 389 {name, value}: the configuration value a client feature is read from.
PeerGameStep PeerClientFeatureStep(const std::u16string& name, bool on, uint32_t timeMs);
// The mobile HUD's switch, "MobileHUD" (client feature 3).
PeerGameStep PeerMobileHudStep(bool on, uint32_t timeMs);
