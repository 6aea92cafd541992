// PeerTradeGoods.cpp: the demo accounts' tradable goods and the second account's bag of items.
#include "Net/Peers/PeerTradeGoods.h"

#include "Net/Peers/PeerItemScript.h"
#include "Vq/Const/ConstItem.h"
#include "Vq/Item/Cli/ItCliMsg.h"

#include <cstring>

namespace {

constexpr uint32_t TRADE_GOODS_KIND_BASIC = 1, TRADE_GOODS_BAG_SLOT = 0;
constexpr uint32_t TRADE_GOODS_TYPE_PLAIN = 11; // a type without an equipment slot

// The 353 record the kit phase describes item with; empty when it has none.
std::string TradeGoodsKitDetails(uint32_t item) {
    for (const PeerGameStep& step : PeerItemScript(PEER_ITEM_PHASE_KIT)) {
        uint32_t words[2] = {};
        if (step.record.size() < sizeof words) continue;
        memcpy(words, step.record.data(), sizeof words);
        if (words[0] == ITEM_SRV_GENERAL_DETAILS && words[1] == item) return step.record;
    }
    return {};
}

// The second account's items borrow the models of the demo's first items, which the file server has.
PeerGameStep TradeGoodsSecondItem(uint32_t index) {
    return PeerItemRecordStep(PEER_TRADE_SECOND_ITEM_FIRST + index, PEER_ITEM_MODEL_BASE + PEER_ITEM_FIRST + index,
                              TRADE_GOODS_TYPE_PLAIN, ITEM_COLOR_DEFAULT);
}

} // namespace

PeerTradeGoods PeerTradeDemoGoods(uint32_t gold) {
    PeerTradeGoods goods = {gold, {}, PEER_ITEM_BAG_SPARE, PEER_ITEM_SPARE_BAG_SLOTS};
    for (uint32_t item : {PEER_ITEM_SWORD, PEER_ITEM_HELM})
        goods.items.push_back({item, 1, TradeGoodsKitDetails(item), PEER_ITEM_BAG_KIT, item - PEER_ITEM_KIT_FIRST});
    return goods;
}

PeerTradeGoods PeerTradeSecondGoods(uint32_t gold) {
    PeerTradeGoods goods = {gold, {}, PEER_TRADE_SECOND_BAG, PEER_TRADE_SECOND_BAG_SLOTS};
    for (uint32_t i = 0; i < PEER_TRADE_SECOND_ITEMS; ++i)
        goods.items.push_back(
            {PEER_TRADE_SECOND_ITEM_FIRST + i, 1, TradeGoodsSecondItem(i).record, PEER_TRADE_SECOND_BAG, i});
    return goods;
}

std::vector<PeerGameStep> PeerTradeSecondBagScript() {
    // The bag item first: a bag's record names an item the client already knows. It borrows the kit bag
    // item's model.
    std::vector<PeerGameStep> script = {
        PeerItemBagItemStep(PEER_TRADE_SECOND_BAG_ITEM, PEER_ITEM_MODEL_BASE + PEER_ITEM_KIT_BAG_ITEM),
        PeerCharRecord(ITEM_SRV_BAG_ADD)
            .Word(PEER_ITEM_INVENTORY)
            .Word(TRADE_GOODS_KIND_BASIC)
            .Word(TRADE_GOODS_BAG_SLOT)
            .Word(PEER_TRADE_SECOND_BAG)
            .Word(PEER_TRADE_SECOND_BAG_SLOTS)
            .Word(PEER_TRADE_SECOND_BAG_ITEM)
            .Step(0)};
    for (uint32_t i = 0; i < PEER_TRADE_SECOND_ITEMS; ++i) {
        script.push_back(TradeGoodsSecondItem(i));
        script.push_back(PeerCharRecord(ITEM_SRV_PUT)
                             .Word(PEER_ITEM_INVENTORY)
                             .Word(PEER_TRADE_SECOND_ITEM_FIRST + i)
                             .Word(PEER_TRADE_SECOND_BAG)
                             .Word(i)
                             .Step(0));
    }
    return script;
}
