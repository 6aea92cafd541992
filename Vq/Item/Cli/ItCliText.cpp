// ItCliText.cpp: an item's texts for the windows: the cached full name, single name and description each
// record keeps, the other forms built on request, the customizer and note lines, and the texts of PvP items
// and unlocks built from their table entries.
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Engine/Text/Text.h"
#include "Vq/Const/ConstItem.h"
#include "Vq/Item/Cli/ItCliLocal.h"
#include "Vq/Item/Cli/ItemName.h"
#include "Vq/Item/ItemCode.h"

#include <cstdio>
#include <vector>

namespace {

// Hands out an item's names and description. ItCliItemRebuildTexts builds three strings with the
// context's name builder and stores copies in the record; the getters return those when the
// arguments ask for the cached form and otherwise build anew. The customizer and note lines are
// added as a description is handed out, so the cached text never holds them. PvP items and unlocks
// are built from their table entries on each call.
constexpr uint32_t ITCLI_TEXT_NOTE_FLAG = 0x40000000; // item flag of the items that carry note 77462

// A missing record, or one without its details, asserts. The order matters, as the second check
// reads the record.
const ItCliItem* ItCliTextGetItem(uint32_t itemId) {
    const ItCliItem* item = ItCliItemFind(itemId);
    if (!item) ASSERT_TEXT("item");
    if (!(item->internalFlags & ITEM_FLAG_INTERNAL_DETAIL)) ASSERT_TEXT("item->IsDetailHigh()");
    return item;
}

CItemName* ItCliTextBuilder() {
    ItCliContext* context = ItCliGetContext();
    ASSERT(context);
    return &context->names;
}

// A count of 0 means the item's own quantity: for a stack of 5, count 0 builds the text for 5 and
// count 1 for 1. Unwanted outputs are passed as null.
const wchar* ItCliTextBuildItem(const ItCliItem* item, uint32_t textFlags, uint32_t count, uint32_t extra,
                                const wchar** fullName, const wchar** singleName, const wchar** description) {
    return ItCliTextBuilder()->Build(item->nameCode, count ? count : item->quantity, item->data.type, extra,
                                     textFlags, item->data.flags, item->data.value, item->price, item->codeCount,
                                     item->code, fullName, singleName, description);
}

// The customizer and note lines after a description (a scratch string; null stays null when neither adds).
const wchar* ItCliTextAppendLines(const ItCliItem* item, uint32_t textFlags, const wchar* description) {
    // Text 2 is put between description and line; with a null or empty description the line stands
    // alone, without it in front.
    auto add = [&](const wchar* line) {
        description = description && *description ? TextConcat(TextConcatId(description, 2), line) : line;
    };
    if ((textFlags & ITEM_TEXT_CUSTOMIZER) && item->customizer) {
        // Why: the name is player-written and came from the server; characters no literal may hold would
        // stop the text encoder, so they are left out of the line (the record keeps the name unchanged).
        std::vector<wchar> name(StrLen(item->customizer) + 1);
        const unsigned nameChars = TextCopyLiteral(name.data(), item->customizer, (unsigned)name.size());
        // Why: the name is shown by marked-up text controls; quoted, markup a player wrote into it shows as
        // the characters it is instead of styling other players' tooltips.
        char prefix[24];
        // The longest prefix takes 19 characters with its terminator (ten digits at most), so 24
        // hold it. The count is that of the cleaned name: 6 characters with one left out give 5.
        const int prefixChars = snprintf(prefix, sizeof(prefix), "<quote=%u>", nameChars);
        std::vector<wchar> literal((size_t)prefixChars + nameChars + 1);
        for (int k = 0; k < prefixChars; ++k) literal[(size_t)k] = (wchar)prefix[k];
        // Runs through nameChars itself to copy the terminator.
        for (unsigned k = 0; k <= nameChars; ++k) literal[(size_t)prefixChars + k] = name[k];
        add(TextFormat(2503, TEXT_PARAM_STR1, (const wchar*)literal.data()));
    }
    if ((textFlags & ITEM_TEXT_NOTE) && (item->data.flags & ITCLI_TEXT_NOTE_FLAG)) add(TextGet(77462));
    return description;
}

} // namespace

void ItCliItemRebuildTexts(ItCliItem* item) {
    for (wchar** text : {&item->description, &item->fullName, &item->singleName}) {
        // Pointers the getters handed out from the cache are dead from here on. The fields are
        // nulled because an item without a name code returns next.
        MemFree(*text);
        *text = nullptr;
    }
    if (!item->nameCode) return;
    const wchar *fullName, *singleName, *description;
    ItCliTextBuilder()->Build(item->nameCode, item->quantity, item->data.type, 0, ITEM_TEXT_CACHED,
                              item->data.flags, item->data.value, item->price, item->codeCount, item->code,
                              &fullName, &singleName, &description);
    item->fullName = ItCliTextDup(fullName);
    item->singleName = ItCliTextDup(singleName);
    item->description = ItCliTextDup(description);
}

const wchar* ItemCliGetName(uint32_t itemId, uint32_t textFlags, uint32_t count) {
    const ItCliItem* item = ItCliTextGetItem(itemId);
    // The cached name is the coloured full one for the item's own quantity, so both flags and a
    // count of 0 are needed; a single name is built on each call.
    if ((textFlags & (ITEM_TEXT_COLORED | ITEM_TEXT_FULL_NAME)) == (ITEM_TEXT_COLORED | ITEM_TEXT_FULL_NAME) &&
        !count)
        return item->fullName;
    const wchar *fullName, *singleName;
    ItCliTextBuildItem(item, textFlags, count, 0, &fullName, &singleName, nullptr);
    return textFlags & ITEM_TEXT_FULL_NAME ? fullName : singleName;
}

void ItemCliGetText(uint32_t itemId, uint32_t textFlags, uint32_t count, uint32_t extra, const wchar** name,
                    const wchar** description) {
    const ItCliItem* item = ItCliTextGetItem(itemId);
    const wchar *fullName, *singleName, *desc;
    // The low byte must have every bit but 0x02 set: 0xFD and 0xFF take the cached texts, 0xFC is
    // built. The cache was made with extra 0 and the item's own quantity.
    if ((textFlags & 0xFD) == 0xFD && !count && !extra) {
        fullName = item->fullName;
        singleName = item->singleName;
        desc = item->description;
    } else {
        ItCliTextBuildItem(item, textFlags, count, extra, &fullName, &singleName, &desc);
    }
    if (name) *name = textFlags & ITEM_TEXT_FULL_NAME ? fullName : singleName;
    if (description) *description = ItCliTextAppendLines(item, textFlags, desc);
}

void ItemCliGetTextFlags(uint32_t itemId, uint32_t textFlags, uint32_t count, const wchar** name,
                         const wchar** description) {
    ItemCliGetText(itemId, textFlags, count, 0, name, description);
}

const wchar* ItemCliGetDescription(uint32_t itemId, uint32_t textFlags, uint32_t extra) {
    const ItCliItem* item = ItCliTextGetItem(itemId);
    const wchar* desc;
    // Looser than in ItemCliGetText: 0x08 and 0x10 may be clear too, so 0xE5 is enough for the
    // cached description.
    if ((textFlags & 0xE5) == 0xE5 && !extra)
        desc = item->description;
    else
        ItCliTextBuildItem(item, textFlags, 0, extra, nullptr, nullptr, &desc);
    return ItCliTextAppendLines(item, textFlags, desc);
}

void ItemCliGetPvpItemText(uint32_t pvpItem, uint32_t textFlags, const wchar** name, const wchar** description) {
    ASSERT(pvpItem < ITEM_PVP_ITEM_COUNT);
    const ConstItemPvpItem* entry = ConstItemPvpGetItem(pvpItem);
    const wchar *fullName, *singleName;
    ItCliTextBuilder()->Build(TextGet(entry->nameText), 1, entry->itemType, 0, textFlags, entry->iconFlags & ~1u, 0,
                              0, entry->wordCount, entry->words, &fullName, &singleName, description);
    if (name) *name = textFlags & ITEM_TEXT_FULL_NAME ? fullName : singleName;
}

void ItemCliGetUnlockText(uint32_t unlockIndex, uint32_t textFlags, unsigned wordCount, const uint32_t* words,
                          const wchar** name, const wchar** description) {
    ASSERT(unlockIndex < ITEM_PVP_UNLOCK_COUNT);
    // words may be null only with a count of 0; they come from the caller, not from the table
    // entry.
    ASSERT(!wordCount || words);
    const ConstItemPvpUnlock* entry = ConstItemPvpGetUnlock(unlockIndex);
    const wchar *fullName, *singleName;
    ItCliTextBuilder()->Build(TextGet(entry->nameText), 1, ITEM_TYPE_COMPONENT, 0, textFlags, entry->flags & ~1u,
                              0, 0, wordCount, words, &fullName, &singleName, description);
    if (name) *name = textFlags & ITEM_TEXT_FULL_NAME ? fullName : singleName;
}

// Answers 1 only for an ITEM_PROP_ATTRIB_REQ word; with no matching word the outputs are 51 and 0.
uint32_t ItemCliGetPvpItemRequirement(uint32_t pvpItem, uint32_t* attribute, uint32_t* level) {
    ASSERT(pvpItem < ITEM_PVP_ITEM_COUNT);
    const ConstItemPvpItem* entry = ConstItemPvpGetItem(pvpItem);
    *attribute = 51;
    *level = 0;
    const unsigned count = entry->wordCount < ITEM_PVP_ITEM_WORDS ? entry->wordCount : ITEM_PVP_ITEM_WORDS;
    for (unsigned i = 0; i < count; ++i) {
        const uint32_t id = ItemCodeWordId(entry->words[i]);
        // Id 1 fills the outputs too but does not end the search: a later requirement word
        // overwrites them and gives 1, while id 1 alone leaves its values with answer 0.
        if (id != ITEM_PROP_ATTRIB_REQ && id != 1) continue;
        *attribute = ItemCodeWordValue(entry->words[i]);
        *level = ItemCodeWordLowByte(entry->words[i]);
        if (id == ITEM_PROP_ATTRIB_REQ) return 1;
    }
    return 0;
}
