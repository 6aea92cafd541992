// AcctTemplate.h: template codes: skill builds and PvP equipment sets as short Base64 texts that players
// paste, link and keep in files. The format is shared with every other client, so it is fixed bit for bit.
#pragma once

#include "Base/Rtl/Types.h"

#include <cstdint>

// Skill template. A block whose first member is 0 counts as empty.
constexpr unsigned ACCOUNT_TEMPLATE_ATTRIBS = 12;
constexpr unsigned ACCOUNT_TEMPLATE_SKILLS = 8;
struct AccountTemplateDataSkill {
    uint32_t profPrimary;                           // 1..10
    uint32_t profSecondary;                         // 0..10, 0 none
    uint32_t attribCount;                           // below ACCOUNT_TEMPLATE_ATTRIBS
    uint32_t attrib[ACCOUNT_TEMPLATE_ATTRIBS];      // attribute ids below 51
    uint32_t attribValue[ACCOUNT_TEMPLATE_ATTRIBS]; // rank 0..12 of the attribute at the same position
    uint32_t skill[ACCOUNT_TEMPLATE_SKILLS];        // skill of each bar slot, 0 empty
};

// Equipment template. A block whose first member is 0 counts as empty.
constexpr unsigned ACCOUNT_TEMPLATE_ITEMS = 7;
constexpr unsigned ACCOUNT_TEMPLATE_MODIFIERS = 3;
struct AccountTemplateEquipItem {
    uint32_t slot;                                  // 0..7 (the code holds three bits)
    uint32_t item;                                  // PvP item index below ITEM_PVP_ITEM_COUNT
    uint32_t modifierCount;                         // 0..3
    uint32_t modifiers[ACCOUNT_TEMPLATE_MODIFIERS]; // PvP unlock indexes below ITEM_PVP_UNLOCK_COUNT
    uint32_t color;                                 // 0 or 2..13
};
struct AccountTemplateDataEquip {
    uint32_t count; // 0..7
    AccountTemplateEquipItem items[ACCOUNT_TEMPLATE_ITEMS];
};

// Characters of the longest code an encoder writes (56 for a full equipment set), terminator included.
constexpr unsigned ACCOUNT_TEMPLATE_CODE_CHARS = 64;

// Values of AcctTemplateClassifyCode.
enum : unsigned {
    ACCOUNT_TEMPLATE_CODE_SKILL = 0,
    ACCOUNT_TEMPLATE_CODE_EQUIP = 1,
    ACCOUNT_TEMPLATE_CODE_NEITHER = 2,
};
// Values of the decoders' error output.
enum : unsigned {
    ACCOUNT_TEMPLATE_ERROR_DECODE = 0,
    ACCOUNT_TEMPLATE_ERROR_NONE = 3,
};

// The encoders write the code and a terminator into dest (destChars at least ACCOUNT_TEMPLATE_CODE_CHARS)
// and return its characters. Data outside the ranges above is a caller's bug and a fatal assertion.
unsigned AcctTemplateSkillToCode(const AccountTemplateDataSkill& data, wchar* dest, unsigned destChars);
unsigned AcctTemplateEquipToCode(const AccountTemplateDataEquip& data, wchar* dest, unsigned destChars);

// The decoders read a code up to its first character outside the Base64 alphabet (a terminator, a blank,
// a bracket, anything): 1 with the data and *error 3, or 0 with the data cleared and *error 0 (error may
// be null). They never assert on the text. The narrow forms read at most chars bytes (a file's content).
unsigned AcctTemplateSkillFromCode(const wchar* code, AccountTemplateDataSkill* data, unsigned* error);
unsigned AcctTemplateEquipFromCode(const wchar* code, AccountTemplateDataEquip* data, unsigned* error);
unsigned AcctTemplateSkillFromCode(const char* code, unsigned chars, AccountTemplateDataSkill* data,
                                   unsigned* error);
unsigned AcctTemplateEquipFromCode(const char* code, unsigned chars, AccountTemplateDataEquip* data,
                                   unsigned* error);

// ACCOUNT_TEMPLATE_CODE_SKILL, _EQUIP or _NEITHER for a code that decodes as neither.
unsigned AcctTemplateClassifyCode(const wchar* code);

// 1 when profSecondary is set and one of the attributes or skills belongs to it, else 0.
unsigned AcctTemplateUsesSecondary(const AccountTemplateDataSkill& data);
// Clears profSecondary when nothing in the template uses it.
void AcctTemplateTrimSecondary(AccountTemplateDataSkill* data);
