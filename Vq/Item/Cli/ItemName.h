// ItemName.h: the name builder: an item's full name, single name and description as coded strings, built from
// its name code, type, flags and property code. One builder serves every request on the game thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

#include <cstdint>

// The callers' text flags.
enum : uint32_t {
    ITEM_TEXT_COLORED = 0x1,
    ITEM_TEXT_FULL_NAME = 0x2,
    ITEM_TEXT_CUSTOMIZER = 0x4,
    ITEM_TEXT_PRICE = 0x8,
    ITEM_TEXT_NOTE = 0x10, // text 77462 for items with flag 0x40000000
    ITEM_TEXT_TYPE_LAST = 0x20,
    ITEM_TEXT_TYPE_FIRST = 0x40,
    ITEM_TEXT_TOTAL_VALUE = 0x80,
    ITEM_TEXT_SKIP_NAME_ATTRIB = 0x100,
    ITEM_TEXT_MODIFIER_ALT = 0x200,
    ITEM_TEXT_PLURAL = 0x400,
    ITEM_TEXT_CACHED = 0xFF, // the forms an item record keeps
};

class CItemName {
public:
    // Builds the outputs asked for (any pointer may be null); each points into the builder and stays valid
    // until the next Build. codeCount words at code (null only with 0), read up to a terminator. An empty
    // or null name code gives empty names. Code words the tables do not hold add nothing and log one Error
    // line per build. Returns the last output produced (null when none was asked for or the description is
    // empty).
    const wchar* Build(const wchar* nameCode, uint32_t count, uint32_t type, uint32_t extra, uint32_t textFlags,
                       uint32_t itemFlags, uint32_t value, uint32_t price, unsigned codeCount, const uint32_t* code,
                       const wchar** fullName, const wchar** singleName, const wchar** description);

private:
    void Reset(const wchar* nameCode, uint32_t type, uint32_t extra, uint32_t textFlags, uint32_t itemFlags);
    void OpeningLines(uint32_t textFlags, uint32_t price);
    void ClosingLines(uint32_t textFlags, uint32_t count, uint32_t value, uint32_t price);
    void ProcessCode(unsigned count, const uint32_t* code);
    void ProcessWord(const uint32_t* group, unsigned groupCount, unsigned index);
    void ProcessWordHigh(uint32_t id, uint32_t word, const uint32_t* group, unsigned groupCount, unsigned index);
    void ProcessWordTable(uint32_t id, uint32_t word, const uint32_t* group, unsigned groupCount, unsigned index);
    void NameAttribute(uint32_t word);
    void SkillLines(unsigned skill, unsigned rank);
    void DamageLine(unsigned minimum, unsigned maximum, bool closeEach);
    void ThreeLine(unsigned format, const wchar* text, uint32_t value, bool valueFirst);
    void SignedLine(unsigned text, int32_t value, unsigned positive = 2436, unsigned negative = 2430);
    void RequirementMod();
    void Line(unsigned slot, unsigned color);
    void AddMod(unsigned textId);
    void AddModText(unsigned textId, const wchar* text, uint32_t number);
    void CloseLine();
    void Compose(TArray<wchar>* out, uint32_t n);
    void SetSuffix(const wchar* coded);
    bool Valid(bool inRange, const char* what, unsigned index);
    const wchar* AttribName(unsigned attribute);

    uint8_t m_level;
    uint32_t m_attribRestrict;
    const wchar* m_baseName;
    uint32_t m_colorCurr;
    uint32_t m_damageType;
    uint32_t m_flags;
    uint32_t m_colorName;
    uint32_t m_itemFlags;
    uint32_t m_type;
    uint32_t m_extra;
    uint32_t m_kind;
    uint32_t m_lineSlot;
    // Per group: what the group holds and what its words remember for later ones.
    uint32_t m_groupSeen; // 0x20 prefix, 0x40 suffix, 0x10 colour attribute
    uint32_t m_skillAttrib;
    uint32_t m_skillValue;
    uint32_t m_pendingSkill;
    bool m_errorLogged;
    TArray<wchar> m_modifiers;
    TArray<wchar> m_prefix;
    TArray<wchar> m_line;
    TArray<wchar> m_lines[3];
    TArray<wchar> m_suffix;
    TArray<wchar> m_fullName;
    TArray<wchar> m_singleName;
    TArray<wchar> m_description;
};

// ---- Money and item types

// The coded amount of gold: below 1000 text 2498 {amount}; whole thousands 2499 {thousands}; else 2501
// (flag 0) or 2500 (flag 1) {thousands, rest}. Scratch (Engine/Text/Text.h).
const wchar* ItemCliFormatGold(uint32_t amount, uint32_t flag);
uint32_t ItemCliTypeGetUpgradeMask(uint32_t type); // 0 for a type at or past ITEM_TYPES
// The text naming an item type in property lines; CONST_NO_TEXT for none.
uint32_t ItemCliTypeGetLineText(uint32_t type);
// 1 when an upgrade of category fits items of type (never asserts).
uint32_t ItemCliTypeMatchesCategory(uint32_t category, uint32_t type);
uint32_t ItemCliUpgradeFitsFlags(uint32_t componentFlags, uint32_t type, uint32_t baseFlags, uint32_t strict);
// 1 when componentItemId can upgrade baseItemId; both must be held with details (asserts otherwise).
uint32_t ItemCliCanUpgrade(uint32_t baseItemId, uint32_t componentItemId);

// ---- An item's texts (ItCliText.cpp). Each asserts that itemId is held with its details. Returned texts are
// the item record's (valid until its data change) or the builder's and scratch strings (valid until the next
// build or TextReleaseBuffers).

// The cached full name with ITEM_TEXT_COLORED | ITEM_TEXT_FULL_NAME and count 0; otherwise built with count
// (the quantity for 0): the full name with ITEM_TEXT_FULL_NAME, else the single name.
const wchar* ItemCliGetName(uint32_t itemId, uint32_t textFlags, uint32_t count);
// The name and description (either pointer may be null); the cached ones when textFlags holds every bit of
// 0xFD and count and extra are 0. ITEM_TEXT_CUSTOMIZER appends the customizer line (text 2503),
// ITEM_TEXT_NOTE text 77462 for items with flag 0x40000000, after separator text 2.
void ItemCliGetText(uint32_t itemId, uint32_t textFlags, uint32_t count, uint32_t extra, const wchar** name,
                    const wchar** description);
void ItemCliGetTextFlags(uint32_t itemId, uint32_t textFlags, uint32_t count, const wchar** name,
                         const wchar** description);
// The description alone with the same lines; the cached one for textFlags holding 0xE5 and extra 0. Null
// when empty.
const wchar* ItemCliGetDescription(uint32_t itemId, uint32_t textFlags, uint32_t extra);
// The texts of PvP item pvpItem (< ITEM_PVP_ITEM_COUNT, asserts) from its table entry.
void ItemCliGetPvpItemText(uint32_t pvpItem, uint32_t textFlags, const wchar** name, const wchar** description);
// The requirement of PvP item pvpItem: property 633 gives *attribute and *level and the result 1; property
// 1 gives them and the scan goes on; else 51 and 0, result 0.
uint32_t ItemCliGetPvpItemRequirement(uint32_t pvpItem, uint32_t* attribute, uint32_t* level);
