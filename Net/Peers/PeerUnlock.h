// PeerUnlock.h: the game-server peer's unlock vendors. Its script gives the player reward points (233,
// stat 11 among the stats), announces the hero unlock page (195 {14, 0}) and then sends the account's hero
// list (120 {0, heroes: id, profession, two composite words, 1 for one the account has}). Its answer to 59
// {0x0E000000 | hero}: for a listed hero the account lacks, with the points to pay, the hero list again with
// that hero the account's, the points less its cost (233) and 204 {14}; else 198 {14, 2} and nothing changes.
// Other values of 59 are the vendor's (PeerVendorScript.h), but the stock requests: 59 {0x0F000000 | item
// type} is answered with the type's items (132, then 133 {15}), 59 {0x10000000 | profession << 16} with the
// profession's skills the account has (224 {0}) and those it may unlock (224 {2}), then 225 {16}; a type or
// profession without a stock, with an empty one. PeerUnlockReplacementStep gives 206 {old item, new item}.
// Its answer to 78 {0, name}: the account's display name (49 {name}) and 204 {0}; a name empty or longer than
// 49 holds, 198 {0, 2}. The unlocks themselves, each paid in points (233 with what stays) and closed with 204
// {kind}, or refused with 198 {kind, 2} changing nothing:
// - 59 {0x10000000 + skill} of a skill some profession's stock may unlock (list B), for its price: the skill
//   the account's (28 {skill, 0}) and in list A of every stock that listed it;
// - 74 {15, no gold, no items given, the item received} of a component PeerUnlockComponentStep described,
//   with a nonzero price: an unlocked copy of it (353 with a new id and no price) in its place (206 {item,
//   copy}) in the stocks;
// - 74 {4, price, the item given} at the customizer PeerUnlockCustomizeStep announced, of a carried single
//   item not customized before, with the gold: the gold taken (335), the item customized for the player
//   (314 {item, name}).
// Test support: never linked into the client.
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
constexpr uint32_t PEER_UNLOCK_ITEM_KIND = 15, PEER_UNLOCK_SKILL_KIND = 16, PEER_UNLOCK_CUSTOMIZE_KIND = 4;
constexpr uint32_t PEER_UNLOCK_SKILL_COST = 1000;  // a skill's price unless the stocks name another
constexpr uint32_t PEER_UNLOCK_COPY_FIRST = 901;   // the unlocked copies get ids from here, in order
constexpr uint32_t PEER_UNLOCK_ITEM_COMPONENT = 8; // the item type of an upgrade component

struct PeerUnlockHero {
    uint32_t hero, profession, wordA, wordB, cost;
    bool unlocked;
};

using PeerUnlockItemStocks = std::map<uint32_t, std::vector<uint32_t>>; // item type -> items
// profession -> {skills the account has (list A), skills it may unlock (list B)}
using PeerUnlockSkillStocks = std::map<uint32_t, std::pair<std::vector<uint32_t>, std::vector<uint32_t>>>;

// The steps at timeMs, which the model learns (replacing what it held).
std::vector<PeerGameStep> PeerUnlockScript(const std::vector<PeerUnlockHero>& heroes, uint32_t points, uint32_t timeMs = 0);
// The answer to one 59 record (decoded, as PeerGameLast gives it); nothing for a value that is not a hero or
// skill unlock or a stock request.
std::vector<PeerGameStep> PeerUnlockAnswer(const std::string& record);
// The answer to one 78 record (decoded); nothing for a record too short or of another id.
std::vector<PeerGameStep> PeerUnlockNameAnswer(const std::string& record);
uint32_t PeerUnlockPoints(); // the points the model holds
// The player's reward points (233), which the model learns.
PeerGameStep PeerUnlockPointsStep(uint32_t points, uint32_t timeMs = 0);
// The stocks the stock requests are answered from (replacing what the model held; the unlocked copies' ids
// start again), and the prices of skills that do not cost PEER_UNLOCK_SKILL_COST.
void PeerUnlockStocksSet(const PeerUnlockItemStocks& items, const PeerUnlockSkillStocks& skills,
                         const std::map<uint32_t, uint32_t>& skillCosts = {});
// A component's record (353, in no bag): of the upgrade target type (property 603) and the unlock price
// (property 614; none for 0), named by text 0x100; the model learns it.
PeerGameStep PeerUnlockComponentStep(uint32_t item, uint32_t targetType, uint32_t cost, uint32_t timeMs = 0);
// The customizer's page announced at price (195 {4, price}); the model learns the price and the name 314
// gives an item it customizes, and forgets the items customized before.
PeerGameStep PeerUnlockCustomizeStep(uint32_t price, const std::u16string& player, uint32_t timeMs = 0);
// 206 {oldItem, newItem}: an upgrade in the item stock replaced by another.
PeerGameStep PeerUnlockReplacementStep(uint32_t oldItem, uint32_t newItem, uint32_t timeMs = 0);
// The answer to one 74 record (decoded) of kind 15 or 4; nothing for another kind or id.
std::vector<PeerGameStep> PeerUnlockTransactAnswer(const std::string& record);
// Installs the answers to 59 (unlocks and stocks here, every other value to the vendor's answer), 74 (kinds
// 15 and 4 here, the others to the vendor's answer) and 78. Any thread.
void PeerUnlockAnswersInstall(PeerGame* peer);
