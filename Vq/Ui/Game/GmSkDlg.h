// GmSkDlg.h: the dialogs that hand the player a skill: the capture dialog ("DlgSkillCapture": the defeated
// bosses and their skills, one of which the player may capture), the placement dialog ("DlgSkillPlace": a
// new skill for one of the eight bar slots, or for later) and the tome dialog ("SkillTome": one unlocked
// skill of the tome's profession to learn). Floating dialogs of the game view, opened with their create
// parameters; each tells the server the choice or the refusal. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// ---- Capture ("DlgSkillCapture")

// The create parameter, as the server's offer gives it: a byte record of words: bossCount, the boss agents,
// skillCount, the skills. Build one with GmSkCaptureOffer.
struct GmSkCaptureCreate {
    const uint32_t* words;
    uint32_t wordCount;
};
enum : uint32_t {
    GM_SK_CAPTURE_CHILD_CAPTURE = 0, // button, text 863
    GM_SK_CAPTURE_CHILD_CANCEL = 1,  // button, text 864
    GM_SK_CAPTURE_CHILD_BOSSES = 2,  // frame list, one item per boss
    GM_SK_CAPTURE_CHILD_LIST = 3,    // the skill list
    GM_SK_CAPTURE_CHILD_PROMPT = 4,  // text 861
    GM_SK_CAPTURE_CHILD_INFO = 5,    // 865, 866 or 867
};
constexpr uint32_t GM_SK_CAPTURE_TEXT_NEW = 865, GM_SK_CAPTURE_TEXT_ALL_KNOWN = 866, GM_SK_CAPTURE_TEXT_NONE = 867;
constexpr uint32_t GM_SK_CAPTURE_TEXT_CLOSED_CHAPTER = 71304;
int32_t GmSkCaptureProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// ---- Placement ("DlgSkillPlace")

constexpr uint32_t GM_SK_PLACE_LATER = 0xFFFFFFFF; // the slot of "not now"
struct GmSkPlaceCreate {
    uint32_t skillId;
    uint32_t unused;
    uint32_t learned; // nonzero: the character has learned the skill
};
enum : uint32_t {
    GM_SK_PLACE_CHILD_TITLE = 0,
    GM_SK_PLACE_CHILD_LEARNED = 1,
    GM_SK_PLACE_CHILD_CARD = 2,
    GM_SK_PLACE_CHILD_NO_ROOM = 3,
    GM_SK_PLACE_CHILD_LATER = 4,
    GM_SK_PLACE_CHILD_EQUIP = 5,
    GM_SK_PLACE_CHILD_CANCEL = 6,
    GM_SK_PLACE_CHILD_BORDER = 7,
    GM_SK_PLACE_CHILD_FLOATING = 8, // the offered skill over the chosen slot
    GM_SK_PLACE_CHILD_SLOT_FIRST = 9, // slots 0..7 are children 9..16
};
int32_t GmSkPlaceProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// ---- Tome ("SkillTome")

struct GmSkTomeCreate {
    uint32_t itemId;     // nonzero
    uint32_t profession; // below CHAR_PROFESSIONS
    uint32_t elite;      // nonzero: an elite tome
};
enum : uint32_t {
    GM_SK_TOME_CHILD_LEARN = 0,
    GM_SK_TOME_CHILD_CANCEL = 1,
    GM_SK_TOME_CHILD_LIST = 2,
    GM_SK_TOME_CHILD_PROMPT = 3,
};
int32_t GmSkTomeProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
