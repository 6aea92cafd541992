// PeerTradeGoods.h: what the two demo accounts carry into a trade: the demo character's kit sword and helm
// (what it receives goes into its spare bag), and the second account's one bag with three items of its own,
// with the steps that give that account its bag and items. Test support: never linked into the client.
#pragma once

#include "Net/Peers/PeerGame.h"

#include <cstdint>
#include <vector>

constexpr uint32_t PEER_TRADE_SECOND_BAG = 20;        // kind 1 in bag slot 0 of the second account
constexpr uint32_t PEER_TRADE_SECOND_BAG_SLOTS = 10;
constexpr uint32_t PEER_TRADE_SECOND_BAG_ITEM = 200;   // the bag item that opened it
constexpr uint32_t PEER_TRADE_SECOND_ITEM_FIRST = 201; // its items 201 to 203, in slots 0 to 2
constexpr uint32_t PEER_TRADE_SECOND_ITEMS = 3;

// The demo account's goods: gold, the kit's sword and helm where the kit phase puts them, the spare bag to
// receive into.
PeerTradeGoods PeerTradeDemoGoods(uint32_t gold);
// The second account's goods: gold and its three items in its bag, which also receives.
PeerTradeGoods PeerTradeSecondGoods(uint32_t gold);
// The second account's bag item (353) and bag (319), so that the inventory window's bag key opens it, and its
// items (353), put into it (318), all at script time 0.
std::vector<PeerGameStep> PeerTradeSecondBagScript();
