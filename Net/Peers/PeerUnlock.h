// PeerUnlock.h: the game-server peer's hero unlock vendor. Its script gives the player reward points (233,
// stat 11 among the stats), announces the hero unlock page (195 {14, 0}) and then sends the account's hero
// list (120 {0, heroes: id, profession, two composite words, 1 for one the account has}). Its answer to 59 {0x0E000000 |
// hero}: for a listed hero the account lacks, with the points to pay, the hero list again with that hero the
// account's, the points less its cost (233) and 204 {14}; else 198 {14, 2} and nothing changes. Other values
// of 59 are the vendor's (PeerVendorScript.h), but the stock requests: 59 {0x0F000000 | item type} is answered
// with the type's items (132, then 133 {15}), 59 {0x10000000 | profession << 16} with the profession's skills
// the account has (224 {0}) and those it may unlock (224 {2}), then 225 {16}; a type or profession without a
// stock, with an empty one. PeerUnlockReplacementStep gives 206 {old item, new item}. Its answer to 78 {0, name}: the account's display name (49
// {name}) and 204 {0}; a name empty or longer than 49 holds, 198 {0, 2}. Test support: never linked into the client.
#pragma once

#include "Net/Peers/PeerGame.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

constexpr uint32_t PEER_UNLOCK_HERO_TAG = 0x0E000000; // or-ed to the hero of message 59
constexpr uint32_t PEER_UNLOCK_KIND = 14;
constexpr uint32_t PEER_UNLOCK_ITEM_TAG = 0x0F000000;  // or-ed to the item type of a stock request (59)
constexpr uint32_t PEER_UNLOCK_SKILL_TAG = 0x10000000; // with the profession << 16: a skill stock request
constexpr uint32_t PEER_UNLOCK_STAT_POINTS = 11;

struct PeerUnlockHero {
    uint32_t hero, profession, wordA, wordB, cost;
    bool unlocked;
};

using PeerUnlockItemStocks = std::map<uint32_t, std::vector<uint32_t>>; // item type -> items
// profession -> {skills the account has (list A), skills it may unlock (list B)}
using PeerUnlockSkillStocks = std::map<uint32_t, std::pair<std::vector<uint32_t>, std::vector<uint32_t>>>;

// The steps at timeMs, which the model learns (replacing what it held).
std::vector<PeerGameStep> PeerUnlockScript(const std::vector<PeerUnlockHero>& heroes, uint32_t points, uint32_t timeMs = 0);
// The answer to one request's decoded record (as PeerGameLast gives it); nothing for a record that is not a
// hero unlock.
std::vector<PeerGameStep> PeerUnlockAnswer(const std::string& record);
// The answer to one 78 record (decoded); nothing for a record too short or of another id.
std::vector<PeerGameStep> PeerUnlockNameAnswer(const std::string& record);
uint32_t PeerUnlockPoints(); // the points the model holds
// The stocks the stock requests are answered from (replacing what the model held).
void PeerUnlockStocksSet(const PeerUnlockItemStocks& items, const PeerUnlockSkillStocks& skills);
// 206 {oldItem, newItem}: an upgrade in the item stock replaced by another.
PeerGameStep PeerUnlockReplacementStep(uint32_t oldItem, uint32_t newItem, uint32_t timeMs = 0);
// Installs the answers to 59 (hero unlocks here, every other value to the vendor's answer) and 78. Any thread.
void PeerUnlockAnswersInstall(PeerGame* peer);
