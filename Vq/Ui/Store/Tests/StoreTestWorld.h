// StoreTestWorld.h: the store's outside world for its tests: a scripted account (rights, unlocks,
// territory, language), a record of every store broadcast, and content files whose state the test sets.
#pragma once

#include "Vq/Ui/Store/StoreFile.h"
#include "Vq/Ui/Store/StoreLocal.h"
#include "Vq/Ui/Store/StoreShopCart.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

struct StoreTestHeard {
    uint32_t msgId;
    uint32_t value;  // wparam, or the entry of an update or the entry before a replacement
    uint32_t detail; // the quantity of an update, the entry after a replacement
    bool operator==(const StoreTestHeard&) const = default;
};

class StoreTestWorld : public ::testing::Test {
protected:
    void SetUp() override {
        s_world = this;
        StoreTestSetCalls(&Calls());
    }
    void TearDown() override {
        StoreFileReleaseAll();
        StoreTestSetCalls(nullptr);
        s_world = nullptr;
    }

    // The account.
    uint64_t m_rights = 0;
    uint64_t m_rightsEx = 0;
    std::map<uint32_t, uint32_t> m_unlocks;
    uint32_t m_territory = 1;
    uint32_t m_language = 0;
    // What the store said and asked.
    std::vector<StoreTestHeard> m_heard;
    std::vector<uint32_t> m_queued;
    std::vector<uint32_t> m_opened; // successful opens
    std::vector<uint32_t> m_closed;
    // Content files: openable ones open, resident ones are ready.
    std::set<uint32_t> m_openable;
    std::set<uint32_t> m_resident;

    unsigned Heard(uint32_t msgId) const {
        unsigned count = 0;
        for (const StoreTestHeard& h : m_heard) count += h.msgId == msgId;
        return count;
    }

private:
    static HFile FileOf(uint32_t id) { return reinterpret_cast<HFile>((uintptr_t)id << 4); }
    static uint32_t IdOf(HFile file) { return (uint32_t)(reinterpret_cast<uintptr_t>(file) >> 4); }

    static inline StoreTestWorld* s_world = nullptr;
    static uint64_t Rights() { return s_world->m_rights; }
    static uint64_t RightsEx() { return s_world->m_rightsEx; }
    static uint32_t Unlocks(uint32_t type) {
        auto it = s_world->m_unlocks.find(type);
        return it == s_world->m_unlocks.end() ? 0u : it->second;
    }
    static uint32_t Territory() { return s_world->m_territory; }
    static uint32_t Language() { return s_world->m_language; }
    static void Broadcast(uint32_t msgId, uintptr_t wparam) {
        StoreTestHeard heard = {msgId, (uint32_t)wparam, 0};
        if (msgId == STORE_MSG_UPDATE_TO_CART) {
            const StoreCartUpdate* update = (const StoreCartUpdate*)wparam;
            heard = {msgId, update->entry, update->quantity};
        } else if (msgId == STORE_MSG_CART_ITEM_REPLACED) {
            const StoreCartReplaced* replaced = (const StoreCartReplaced*)wparam;
            heard = {msgId, StoreEntryOf(replaced->before), StoreEntryOf(replaced->after)};
        }
        s_world->m_heard.push_back(heard);
    }
    static void Queue(uint32_t fileId) { s_world->m_queued.push_back(fileId); }
    static HFile Open(uint32_t fileId) {
        if (!s_world->m_openable.count(fileId)) return nullptr;
        s_world->m_opened.push_back(fileId);
        return FileOf(fileId);
    }
    static bool IsReady(HFile file) { return s_world->m_resident.count(IdOf(file)) != 0; }
    static void Close(HFile file) { s_world->m_closed.push_back(IdOf(file)); }
public:
    static const StoreCalls& Calls() {
        static const StoreCalls calls = {Rights, RightsEx, Unlocks, Territory, Language,
                                         Broadcast, Queue, Open, IsReady, Close};
        return calls;
    }
};

// A catalog of items {code, price in each slot}.
struct StoreTestItem {
    uint32_t code;
    float prices[STORE_CURRENCIES];
};
inline StoreCatalogRecord StoreTestCatalog(uint32_t currency, std::initializer_list<StoreTestItem> items) {
    StoreCatalogRecord catalog = {};
    catalog.currency = currency;
    for (const StoreTestItem& item : items) {
        catalog.codes[catalog.itemCount] = item.code;
        for (uint32_t slot = 0; slot < STORE_CURRENCIES; ++slot)
            catalog.prices[slot][catalog.itemCount] = item.prices[slot];
        ++catalog.itemCount;
    }
    return catalog;
}
