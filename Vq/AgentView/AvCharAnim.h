// AvCharAnim.h: the character animations (idles, movement, attacks, hit reactions, death, ...) in the style
// of a weapon kind, and per model file the animation set that resolves (weapon kind, animation) to one of
// the model's sequences with fallbacks, caching the answers. Sets are shared by every character using the
// same file and released a minute after their last user. The game thread.
#pragma once

#include "Engine/Model/ModelApi.h"

#include <cstdint>

constexpr unsigned CHAR_ANIMATIONS = 63; // 63 also means "no animation"
constexpr unsigned AV_WEAPON_KINDS = 12;
constexpr unsigned AV_CHAR_ANIM_SLOTS = AV_WEAPON_KINDS * CHAR_ANIMATIONS; // 756

// One row of the character animation table.
struct AvCharAnimRow {
    int32_t keys[2]; // sequence keys; -1 none; -2, -3 and -4 mark animations without a sequence of their own
    uint32_t priority;
    uint32_t singleLetter; // bit 0: try only the weapon kind's own letter first
    uint32_t setBits, alsoSet;
    uint32_t keep; // 0x20: the animation keeps animation flag 0x20
    uint32_t playFlags;
};
const AvCharAnimRow& AvCharAnimGetRow(unsigned animation); // animation < CHAR_ANIMATIONS

constexpr unsigned AV_WEAPON_ORDER = 8;
// One weapon kind: its letter and the kinds tried in turn for it, itself first.
struct AvWeaponKind {
    char letter;
    uint8_t order[AV_WEAPON_ORDER];
};
const AvWeaponKind& AvCharAnimGetKind(unsigned weaponKind); // weaponKind < AV_WEAPON_KINDS

// The animation id of sequence key m in the style of weaponKind's letter: 0xE0000000 + 23 m + the letter's
// index, modulo 2^32.
uint32_t AvCharAnimId(uint32_t m, unsigned weaponKind);

class CCharAnimSet;

// The set of the model's file, with one reference for the caller; wantSpecial also collects the ids that may
// be chosen at random.
CCharAnimSet* AvCharAnimGet(HModel model, bool wantSpecial);
void AvCharAnimRelease(CCharAnimSet* set); // a set the caller holds no reference to asserts
// Deletes every idle set; a set still in use asserts.
void AvCharAnimCacheShutdown();

// The slot cache of (weaponKind, animation): 0 not resolved yet, AV_CHAR_ANIM_SLOT_NONE no sequence, else the
// index of the model's animation id among the set's sorted ids + 1. For tests and the fuzz check.
constexpr uint16_t AV_CHAR_ANIM_SLOT_NONE = 0xFFFF;
uint16_t AvCharAnimSlot(const CCharAnimSet* set, unsigned weaponKind, unsigned animation);

// Resolves animation (< CHAR_ANIMATIONS) for weaponKind (< AV_WEAPON_KINDS): true with the animation id and a
// sequence index (a random one of several); false with id AV_SEQ_NONE and index 0.
bool AvCharAnimFind(CCharAnimSet* set, unsigned weaponKind, unsigned animation, uint32_t* animationId,
                    unsigned* sequenceIndex);
// The first sequence of the first id found among the key m in the letters of weaponKind, of the second and
// third kinds of its fallback order, and of u; false leaves *sequenceIndex as it is.
bool AvCharAnimFindFirst(CCharAnimSet* set, unsigned weaponKind, uint32_t m, unsigned* sequenceIndex);
// A random one of the special ids, AV_SEQ_NONE when there are none.
uint32_t AvCharAnimRandomSpecial(CCharAnimSet* set);
bool AvCharAnimHasActionPoint(CCharAnimSet* set, uint32_t id);
// setBits: the set bits of row a with its further set bits; clearBits: 0x20 unless row a keeps it, with the
// set bits of row b when b is not CHAR_ANIMATIONS.
void AvCharAnimTransitionBits(unsigned a, unsigned b, uint32_t* setBits, uint32_t* clearBits);
