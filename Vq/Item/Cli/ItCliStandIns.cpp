// ItCliStandIns.cpp: the item module's stores that come with the windows reading them (the file table, book
// pages and market lists) and the unlock texts: each reports its call to the stand-in log until it is built.
#include "Base/Rtl/StandIn.h"
#include "Vq/Item/Cli/ItCliFiles.h"
#include "Vq/Item/Cli/ItCliLocal.h"

void ItemCliFileTableAdd(uint32_t itemId, unsigned count, const uint32_t* fileIds) {
    StandInCall("ItemCliFileTableAdd", "%u %s", itemId, CStandInList(count, fileIds).Str());
}

void ItemCliFileTableClear() {
    StandInCall("ItemCliFileTableClear", "%s", "");
}

void ItemCliBookPageSet(uint32_t book, uint32_t page, const wchar* const texts[ITEM_BOOK_PAGE_TEXTS]) {
    StandInCall("ItemCliBookPageSet", "%u %u %s %s %s %s", book, page, CStandInText(texts[0]).Str(),
                CStandInText(texts[1]).Str(), CStandInText(texts[2]).Str(), CStandInText(texts[3]).Str());
}

void ItemCliMarketAppend(uint32_t a, uint32_t b, uint32_t c, uint32_t age) {
    StandInCall("ItemCliMarketAppend", "%u %u %u %u", a, b, c, age);
}

void ItemCliMarketCommit(uint32_t list, uint32_t value) {
    StandInCall("ItemCliMarketCommit", "%u %u", list, value);
}

void ItemCliMarketRemoveItem(uint32_t itemId) {
    StandInCall("ItemCliMarketRemoveItem", "%u", itemId);
}

void ItemCliMarketClear() {
    StandInCall("ItemCliMarketClear", "%s", "");
}

const wchar* ItemCliGetUnlockText(uint32_t unlockIndex, uint32_t flags, unsigned wordCount,
                                  const uint32_t* words, const wchar** text, uint32_t* value) {
    StandInCall("ItemCliGetUnlockText", "%u %u %s", unlockIndex, flags, CStandInList(wordCount, words).Str());
    *text = nullptr;
    *value = 0;
    return nullptr;
}
