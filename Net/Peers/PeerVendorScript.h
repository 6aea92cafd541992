// PeerVendorScript.h: the game-server peer's vendor. A visit to the fixture merchant (the company's friendly
// creature): the item records of its offers (353, in no bag), 196 naming it, then its services: the offers
// listed (132) and the buy page announced with its price scale (202 {1, scale}), the sell page (195 {11, 0}),
// the trainer's skills listed (132, bit 31 for one the player may not learn yet) and announced (203 {10}); a
// trader's pages on their own (205 {12 and 13, trader kind, lot}).
// And the answers to the vendor requests, judged against a model of the player's gold and carried stacks that
// learns the item records the peer played (319 bags of kind 1, gold added by 320 and taken by 335, 353 items,
// 318 puts and 331 moves, 338 and 332 swaps, 313 quantities, 349 removals) and its own answers, which the
// installed inventory answers learn too (PeerItemAnswersInstall):
// - 77 (or 74, one of each item) of service 1: offers bought at twice their value times the scale a unit:
//   335 with the gold paid, each new stack (353 of the offer's data with the quantity bought, then 318 into the
//   first empty slot of the basic bags), 204 {1};
// - 77 (or 74) of service 11: carried stacks sold for at most their value a unit: 313 with what stays (349
//   for a whole stack), 320 with the gold received, 204 {11};
// - 74 of service 2 (77 with the amounts given): carried trophies handed in (313 or 349 each), one stack of
//   the reward (353, 318) and 204 {2};
// - 77 (or 74) of service 3: a known item crafted from the given carried stacks (their quantities not read),
//   which give in order the formula's units (PeerVendorFormula) times the quantity crafted: 335 with the gold
//   paid, 313 or 349 for each stack, the crafted stack (353, 318), 204 {3};
// - 76 of service 12 or 13: a quote 247 {item, price} for one offer (12: twice its value a unit) or one
//   carried item (13: its value a unit), for one lot; a price check (flag 1) of service 13: the items' lot
//   prices as list 0 (224 {0, ids}) and list 1 (224 {2, prices}) shown by 134 {13};
// - 75 (the quote given up): nothing; the quote held is forgotten;
// - 74 of service 12 or 13 naming the quoted item and price: one lot bought (a new stack) or sold, 204;
// - 59 {0x0A000000 | skill} for a skill the trainer offers: the skill known (220 {skill, 1}).
// A request the model does not grant (an unknown offer or item, gold that does not match or is not carried, no
// empty slot, more than a stack holds, no quote held) is answered with 198 {kind, 2} and changes nothing; a
// record too short, or of another id, with nothing. Test support: never linked into the client.
#pragma once

#include "Net/Peers/PeerGame.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t PEER_VENDOR_MERCHANT = 6;         // the company's friendly creature (PEER_COMPANY_ALLY)
constexpr uint32_t PEER_VENDOR_OFFER_PLAIN = 601;    // type 11, stackable, value 10
constexpr uint32_t PEER_VENDOR_OFFER_WEAPON = 602;   // type 2, value 25
constexpr uint32_t PEER_VENDOR_OFFER_VALUE = 10;     // the plain offer's value
constexpr uint32_t PEER_VENDOR_WEAPON_VALUE = 25;    // the weapon's
constexpr uint32_t PEER_VENDOR_NEW_FIRST = 701;      // the stacks the peer makes get ids from here, in order
constexpr uint32_t PEER_VENDOR_REFUSED = 2;          // the reason of every refusal (198)
constexpr uint32_t PEER_VENDOR_LEARN_TAG = 0x0A000000; // or-ed to the skill of message 59
constexpr uint32_t PEER_VENDOR_ITEM_STACKABLE = 0x80000; // the flag of the plain offer's data

// The visit to the merchant at timeMs: its offers at scale 1, the sell page and the trainer's skills (each
// with its bit 31 as given).
std::vector<PeerGameStep> PeerVendorVisitScript(const std::vector<uint32_t>& skills, uint32_t timeMs = 0);
// A skill trainer's visit at timeMs: 196 naming agent, then the skills (each with its bit 31 as given) listed
// (132) and announced (203 {10}).
std::vector<PeerGameStep> PeerVendorTrainerScript(uint32_t agent, const std::vector<uint32_t>& skills,
                                                  uint32_t timeMs = 0);
// A trader's buy and sell pages (205 {12 and 13, traderKind, lot, 0}); its offers are the merchant's.
std::vector<PeerGameStep> PeerVendorTraderScript(uint32_t traderKind, uint32_t lot, uint32_t timeMs = 0);

// Forgets everything and learns the item records among played (other steps ignored), in order; the offers,
// skills and lot of the vendor scripts count once their steps were learnt.
void PeerVendorLearn(const std::vector<PeerGameStep>& played, bool reset);
// The answer to one request's decoded record (as PeerGameLast gives it), which the model learns.
std::vector<PeerGameStep> PeerVendorAnswer(const std::string& record);
// The material units a crafted unit of item takes (forgotten when the model is learnt afresh).
void PeerVendorFormula(uint32_t item, uint32_t perUnit);
uint32_t PeerVendorGold();                  // the gold the model holds carried
uint32_t PeerVendorQuantity(uint32_t item); // 0 for an item not carried
// Installs the answers to 59 and 74 to 77 as responders of peer over a model that learnt played (the one
// model of the process, replacing what it held). Any thread.
void PeerVendorAnswersInstall(PeerGame* peer, const std::vector<PeerGameStep>& played);
