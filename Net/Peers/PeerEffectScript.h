// PeerEffectScript.h: the game-server peer's share of effects and bundles: a buff that lies on an agent,
// maintained (65) or timed (66), its extension (67) and removal (68), a buff an agent maintains (63, 64),
// morale (156), and a bundle given to a character (the item as type 6, 353, held in item slot 0, 111) and
// taken back (111 with no item). Each is a step of a timed script (PeerGameScriptStart) or of an answer
// (PeerGameSetAnswer). Test support: never linked into the client.
#pragma once

#include "Net/Peers/PeerGame.h"

#include <cstdint>
#include <vector>

PeerGameStep PeerEffectBuffStep(uint32_t agent, uint32_t source, uint32_t skill, uint32_t level, uint32_t buffId,
                                uint32_t timeMs);
PeerGameStep PeerEffectBuffTimedStep(uint32_t agent, uint32_t skill, uint32_t level, uint32_t buffId, float seconds,
                                     uint32_t timeMs);
PeerGameStep PeerEffectBuffExtendStep(uint32_t agent, uint32_t level, uint32_t buffId, float seconds, uint32_t timeMs);
PeerGameStep PeerEffectBuffRemoveStep(uint32_t agent, uint32_t buffId, uint32_t timeMs);
PeerGameStep PeerEffectUpkeepStep(uint32_t target, uint32_t agent, uint32_t skill, uint32_t buffId, uint32_t timeMs);
PeerGameStep PeerEffectUpkeepRemoveStep(uint32_t agent, uint32_t buffId, uint32_t timeMs);
PeerGameStep PeerEffectMoraleStep(uint32_t agent, uint32_t morale, uint32_t timeMs);
// The item made a bundle (353) and put into the character's hands (111).
std::vector<PeerGameStep> PeerEffectBundleGive(uint32_t agent, uint32_t item, uint32_t timeMs);
PeerGameStep PeerEffectBundleTakeStep(uint32_t agent, uint32_t timeMs);
