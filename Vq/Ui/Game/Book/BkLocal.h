// BkLocal.h: what the book frames ask of the item, character and mission modules, as one table that tests
// replace. Item ids come from the server, so every call answers "nothing" for an item the item module does
// not hold instead of asserting. The game thread.
#pragma once

#include "Vq/Ui/Game/Book/Bk.h"

#include <cstdint>

struct BkCalls {
    uint32_t (*itemBook)(uint32_t item);      // the book the item is; BK_BOOK_NONE when none or unknown
    uint32_t (*itemBookPages)(uint32_t item); // the item's page mask; 0 when none or unknown
    bool (*itemKind)(uint32_t item, uint32_t* kind); // false (kind 0) when unknown
    // The next carried item of kind after previous (0: from the start); 0 when none.
    uint32_t (*findItemOfKind)(uint32_t kind, uint32_t previous);
    // The four coded texts of page (0-based) of the book item; null where none came.
    void (*pageTexts)(uint32_t bookItem, uint32_t page, const wchar* texts[BK_PAGE_TEXTS]);
    const wchar* (*itemName)(uint32_t item); // coded; null when unknown
    // The tables' row of book (< BK_BOOK_NONE); false for a row that cannot be read.
    bool (*bookRecord)(uint32_t book, BkBookRecord* out);
    void (*playCharacterSound)(uint32_t fileId); // on the controlled character; nothing without one
    void (*playUiSound)(uint32_t fileId);
    bool (*bookAction)(uint32_t bookItem);                                                   // game message 101
    bool (*insertPage)(uint32_t bookItem, uint32_t pageItem, uint8_t pageNumber);            // 102
    bool (*removePage)(uint32_t bookItem, uint32_t pageNumber, int32_t bagSlot, uint8_t slot); // 103
    uint32_t (*missionMap)(); // 0 outpost, 1 explorable or mission, 2 none
    void (*registerCloseKeys)(uint32_t frame);
    // The cipher book's model view: the model of the archive file; its sequence.
    void (*setModel)(uint32_t view, uint32_t fileId);
    void (*playSequence)(uint32_t view, uint32_t sequence, uint32_t flags);
};
BkCalls BkDefaultCalls();
// Replaces the table; null restores the real calls.
void BkSetCallsForTest(const BkCalls* calls);
const BkCalls& BkCallsGet();

// Destroys the child of parent with code; nothing when there is none.
inline void BkDestroyChild(uint32_t parent, uint32_t code) {
    if (const uint32_t child = FrameGetChild(parent, code)) FrameDestroy(child);
}

// The content frames of the four book types, by type.
int32_t BkBookProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t BkCipherBookProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t BkTrayProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t BkLetterProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
