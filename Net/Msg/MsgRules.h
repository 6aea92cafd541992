// MsgRules.h: the rules applied to text the player types (names, e-mail addresses, chat text and its word
// filter), the territory tables, the account-rights expansion, the login proof's hashes and the entropy
// pool that gives the client its random bytes. All text is UTF-16; nothing allocates but the filter's copy
// of a long text. The pool is process-wide and used from the game thread.
#pragma once

#include "Base/Rtl/Types.h"

#include <cstdint>

// ---- Names ----

constexpr unsigned NAME_MODES =
    5; // 0 simplified Chinese, 1 traditional Chinese, 2 Latin, 3 Japanese, 4 Korean
enum : unsigned {
    NAME_MODE_CHS = 0,
    NAME_MODE_CHT = 1,
    NAME_MODE_ENGLISH = 2,
    NAME_MODE_JPN = 3,
    NAME_MODE_KOR = 4,
};
// Rule bits and the failure bits of GmNameApplyRules.
enum : unsigned {
    NAME_RULE_FLAG_MAXIMUM_CHARS = 0x01,    // failure: too long
    NAME_RULE_FLAG_MINIMUM_CHARS = 0x02,    // failure: too short
    NAME_RULE_FLAG_NATIVE_CHARS = 0x04,     // failure: empty or missing a required native character
    NAME_RULE_FLAG_SPACE_REQUIRED = 0x08,   // failure: a Latin name without a space
    NAME_RULE_FLAG_NO_FOREIGN_CHARS = 0x10, // failure: a bad character or position, a trailing space or mark
    NAME_RULE_FLAG_NO_DIGITS = 0x20,        // failure: digits
    NAME_RULE_FLAG_NO_SPACES = 0x40,        // failure: spaces where none are allowed
};
constexpr unsigned NAME_RULE_FLAGS_ENGLISH_FORCE = 0x33;
constexpr unsigned NAME_RULE_FLAGS_CHS_FORCE = 0x73;
constexpr unsigned NAME_RULE_FLAGS_CHT_FORCE = 0x73;
constexpr unsigned NAME_RULE_FLAGS_JPN_FORCE = 0x73;
// Caller flags of the creator types.
enum : unsigned {
    NAME_CALLER_ONE_WORD = 1,    // a Latin name may be one word
    NAME_CALLER_ANY_UPPER = 2,   // an upper-case letter may follow any letter
    NAME_CALLER_SINGLE_WIDE = 4, // ideographs and kana count as one character
};

// In place: white-space runs become one space, ends trimmed, each word capitalised. 0, or 27 when fewer
// than 2 non-space characters remain.
unsigned GmNameNormalize(wchar* name);
unsigned GmNameGetRuleFlags(unsigned mode); // 0 for a mode above 4
// The length limits (characters) of a creator type (0, 1 or 2) in a mode; 0 and 0 for a mode above 4.
void GmNameGetLimits(unsigned creatorType, unsigned mode, unsigned* min, unsigned* max);
unsigned GmNameGetTagRules(); // 0x73
// The name modes offered in a territory to creator types 0 and 1 (forTag false) or 2 (forTag true).
const unsigned* GmNameGetModes(unsigned territory, bool forTag, unsigned* count);
// Copies src into dst (maxDstChars > 1, terminated) under the mode's rules with the creator type's limits;
// bad characters become '#'. *failedRuleFlags gets the failure bits (0: accepted), *vacantEnglishCount the
// characters still free. A mode of 5 or more is fatal.
void GmNameApplyRules(unsigned creatorType, wchar* dst, const wchar* src, unsigned maxDstChars, unsigned mode,
                      unsigned* failedRuleFlags, unsigned* vacantEnglishCount);

// ---- E-mail ----

enum : unsigned {
    EMAIL_FLAG_NO_DOT = 0x2, // the pattern "*@*" instead of "*@*.*"
    EMAIL_FLAG_LEGACY = 0x4, // ';' and '\' valid, '\' counting as '@'
};
// Copies src in lower case into dst (maxDstChars, terminated), bad characters as '#'. 0 valid,
// 27 incomplete, 28 invalid character, 30 too long (cut).
unsigned GmEmailNormalize(wchar* dst, const wchar* src, unsigned maxDstChars, unsigned flags);
bool GmEmailIsValidChar(wchar ch, unsigned flags);
bool GmPasswordIsLong(const wchar* text); // more than 6 characters

// ---- Chat text ----

enum : unsigned {
    CHAT_FAILURE_TOO_LONG = 0x01,
    CHAT_FAILURE_CONTROL = 0x02,
    CHAT_FAILURE_SCRIPT = 0x08,
};
// Copies src into dst (maxDstChars, terminated), characters the region does not allow as '#'
// (unfiltered: every script allowed; controls never). 0, or 138 with *failureFlags set.
unsigned GmChatTextClean(wchar* dst, const wchar* src, unsigned maxDstChars, unsigned region, bool unfiltered,
                         unsigned* failureFlags);

// A node of the word filter's trie: children sorted by character; actions by level 1, 2, 3.
struct FilterNode {
    uint16_t ch;
    uint16_t firstChild;
    uint16_t childCount;
    uint8_t action[3];
    uint8_t spare;
};
static_assert(sizeof(FilterNode) == 10, "a filter node is 10 bytes");
constexpr unsigned FILTER_KANA_ENTRIES = 58; // U+FF66..U+FF9F to hiragana (entry + U+3041)

// The filter's data (kept by pointer; it must outlive its use): the trie, the count of the root's
// children (nodes 0 .. rootChildren - 1) and the half-width katakana table. Null nodes: no filter.
void ConstFilterSetData(const FilterNode* nodes, unsigned nodeCount, unsigned rootChildren,
                        const uint8_t* kana);
// Masks filtered words of text in place with '-'; level 1..3, others do nothing.
void ConstFilterChatApply(wchar* text, unsigned level);

// ---- Territories, account rights ----

constexpr unsigned TERRITORIES = 7;
constexpr int TERRITORY_INTERNATIONAL = -2;
bool GmTerritoryCompatible(unsigned territory, int other);
unsigned GmTerritoryValidateLanguage(unsigned territory, unsigned language); // the language, or 0
const unsigned* GmTerritoryGetLanguages(unsigned territory, unsigned* count);
void GmAccountRightsApply(uint64_t* rights, uint64_t* rightsEx, unsigned accountType);

// ---- Login hashes and random bytes ----

// SHA-1 (the digest form of CryptHash) over the password (at most 100 characters) then the name in lower
// case (at most 63). Secrets: never logged; the copies are wiped.
void GmLoginHashInput(const wchar* name, const wchar* password, uint8_t digest[20]);
// SHA-1 over {u32 clientNonce, u32 serverValue, digest}, little-endian.
void GmLoginProof(uint32_t clientNonce, uint32_t serverValue, const uint8_t digest[20], uint8_t proof[20]);
// Fills buffer from the entropy pool (stirred with the clocks, the I/O counters and the system's random
// bytes at every fill).
void GmRandomFill(unsigned bytes, void* buffer);
void GmRandomFill32(void* buffer4);
