// ItCliFiles.h: the item module's file table (content files of items asked of the downloader), book pages,
// market lists and the completion notice. Their store comes with the windows that read it; until then each
// call is a stand-in (Base/Rtl/StandIn.h). The game thread.
#pragma once

#include "Base/Rtl/Types.h"

#include <cstdint>

constexpr unsigned ITEM_BOOK_PAGE_TEXTS = 4;

void ItemCliFileTableAdd(uint32_t itemId, unsigned count, const uint32_t* fileIds); // 315, general, books
void ItemCliFileTableClear();                                                       // the module's reset
void ItemCliBookPageSet(uint32_t book, uint32_t page, const wchar* const texts[ITEM_BOOK_PAGE_TEXTS]); // 312
void ItemCliMarketAppend(uint32_t a, uint32_t b, uint32_t c, uint32_t age);                            // 343
void ItemCliMarketCommit(uint32_t list, uint32_t value);                                               // 344
void ItemCliMarketRemoveItem(uint32_t itemId); // a record recreated by 351 or 354
void ItemCliMarketClear();                     // the module's reset
