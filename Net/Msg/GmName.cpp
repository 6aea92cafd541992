// GmName.cpp: name normalisation, the name rules of the five name modes and their tables.
#include "Net/Msg/MsgRules.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Str.h"
#include "Base/Services/Char.h"

namespace {

// Character classes of the name rules (one bit each).
enum : unsigned {
    CLS_OTHER = 0x001,
    CLS_SPACE = 0x002,
    CLS_LOWER = 0x004,
    CLS_UPPER = 0x008,
    CLS_DIGIT = 0x010,
    CLS_HANGUL = 0x020,
    CLS_IDEOGRAPH = 0x040,
    CLS_KANA = 0x080,
    CLS_MIDDLE_DOT = 0x100,
    CLS_LONG_VOWEL = 0x200,
    // Classify does not return this bit. It is set only in the seen mask, when a permitted class
    // stands after the wrong neighbour, and so it lies outside CLS_ANY.
    CLS_POSITION_FAULT = 0x400,
    CLS_ANY = 0x3FF,
};

const unsigned s_ruleFlags[NAME_MODES] = {0x77, 0x77, 0x3B, 0x77, 0x17};
// The first index is creatorType, where 2 selects the tag limits, and the second is the name mode.
// The limits are in weighted length, so 16 admits 8 ideographs in a mode where each counts twice.
const unsigned s_minChars[3][NAME_MODES] = {{4, 3, 3, 4, 3}, {4, 3, 3, 4, 3}, {2, 2, 2, 2, 2}};
const unsigned s_maxChars[3][NAME_MODES] = {{16, 16, 19, 16, 19}, {16, 16, 31, 16, 31}, {4, 4, 4, 4, 4}};
// A zero means that the mode has no ideographs of its own, and Classify then skips the lookup.
const uint8_t s_ideographBit[NAME_MODES] = {
    CHAR_IDEOGRAPH_SIMPLIFIED_CHINESE, CHAR_IDEOGRAPH_TRADITIONAL_CHINESE, 0, CHAR_IDEOGRAPH_JAPANESE, 0};

const unsigned s_modesLatin[] = {2};
const unsigned s_modesKor[] = {4, 2};
const unsigned s_modesCht[] = {1, 2};
const unsigned s_modesJpn[] = {3, 2};
const unsigned s_modesChs[] = {0, 2};
struct ModeList {
    const unsigned* modes;
    unsigned count;
};
const ModeList s_nameModes[TERRITORIES] = {{s_modesLatin, 1}, {s_modesKor, 2}, {s_modesLatin, 1},
                                           {s_modesCht, 2},   {s_modesJpn, 2}, {s_modesChs, 2},
                                           {s_modesChs, 2}};
// Each mode here is also the first one listed for the same territory in s_nameModes.
const unsigned s_tagModes[TERRITORIES] = {2, 4, 2, 1, 3, 0, 0};

bool IsSpace(wchar ch) {
    return ch == ' ' || (ch >= 0x09 && ch <= 0x0D);
}

wchar CharUpper(wchar ch) {
    // 0xE9 becomes 0xC9. The gap at 0xF7 matters, as that is the division sign and not a letter;
    // 0xF8, 0xFE and 0xFF are left unchanged too.
    if ((ch >= 'a' && ch <= 'z') || (ch >= 0xE0 && ch <= 0xF6) || (ch >= 0xF9 && ch <= 0xFD))
        return ch - 0x20;
    return ch;
}

// The class depends on the mode: a Hangul syllable is CLS_HANGUL in Korean mode and CLS_OTHER in
// English mode.
unsigned Classify(wchar ch, unsigned mode) {
    if (ch == ' ') return CLS_SPACE;
    if (ch >= 'a' && ch <= 'z') return CLS_LOWER;
    if (ch >= 'A' && ch <= 'Z') return CLS_UPPER;
    if (ch >= '0' && ch <= '9') return CLS_DIGIT;
    if (mode == NAME_MODE_KOR && ch >= 0xAC00 && ch <= 0xD7A3) return CLS_HANGUL;
    if (s_ideographBit[mode] && (CharIdeographFlags(ch) & s_ideographBit[mode])) return CLS_IDEOGRAPH;
    if (mode == NAME_MODE_JPN) {
        // The dot and the long vowel mark both lie inside the katakana range tested below, so they
        // must be picked out first or they would count as plain kana.
        if (ch == 0x30FB) return CLS_MIDDLE_DOT;
        if (ch == 0x30FC) return CLS_LONG_VOWEL;
        if ((ch >= 0x3041 && ch <= 0x3094) || (ch >= 0x30A1 && ch <= 0x30FC)) return CLS_KANA;
    }
    return CLS_OTHER;
}

// The classes a character of class cls may follow in the mode; 0 when the class is always replaced.
unsigned AllowedBefore(unsigned mode, unsigned cls, unsigned rules, unsigned callerFlags) {
    // With this flag a capital may also follow a letter; without it only a space or a foreign
    // character may come before one.
    const bool anyUpper = callerFlags & NAME_CALLER_ANY_UPPER;
    switch (mode) {
    case NAME_MODE_ENGLISH:
        switch (cls) {
        case CLS_SPACE:
            return CLS_ANY & ~CLS_SPACE;
        case CLS_UPPER:
            return CLS_OTHER | CLS_SPACE | (anyUpper ? CLS_LOWER | CLS_UPPER : 0);
        // A space is missing from the list, so a word cannot begin in lower case: "john" becomes
        // "#ohn". GmNameNormalize capitalises each word and so produces text that meets this rule.
        case CLS_LOWER:
            return CLS_OTHER | CLS_LOWER | CLS_UPPER;
        default:
            return 0;
        }
    case NAME_MODE_CHS:
    case NAME_MODE_CHT:
        switch (cls) {
        case CLS_IDEOGRAPH:
            return CLS_ANY;
        case CLS_UPPER:
            return CLS_OTHER | CLS_SPACE | (anyUpper ? CLS_LOWER | CLS_UPPER | CLS_IDEOGRAPH : 0);
        case CLS_LOWER:
            return CLS_OTHER | CLS_LOWER | CLS_UPPER | CLS_IDEOGRAPH;
        default:
            return 0;
        }
    case NAME_MODE_JPN:
        switch (cls) {
        case CLS_IDEOGRAPH:
        case CLS_KANA:
            return CLS_ANY;
        case CLS_MIDDLE_DOT:
            // Neither a space nor another dot is in the list, so a dot cannot open a name while
            // the previous class starts as CLS_SPACE, and two dots in a row are refused.
            return CLS_LOWER | CLS_UPPER | CLS_DIGIT | CLS_IDEOGRAPH | CLS_KANA;
        case CLS_LONG_VOWEL:
            // The mark lengthens the sound before it and so needs kana or an ideograph there. A
            // second mark in a row is replaced.
            return CLS_IDEOGRAPH | CLS_KANA;
        case CLS_UPPER:
            return CLS_OTHER | CLS_SPACE | (anyUpper ? CLS_LOWER | CLS_UPPER | CLS_IDEOGRAPH | CLS_KANA : 0);
        case CLS_LOWER:
            return CLS_OTHER | CLS_LOWER | CLS_UPPER | CLS_IDEOGRAPH | CLS_KANA;
        default:
            return 0;
        }
    default: // Korean
        switch (cls) {
        case CLS_HANGUL:
            return CLS_ANY;
        case CLS_DIGIT:
            return (rules & NAME_RULE_FLAG_NO_DIGITS) ? 0u : (unsigned)CLS_ANY;
        case CLS_SPACE:
            return (rules & NAME_RULE_FLAG_NO_SPACES) ? 0u : (unsigned)(CLS_ANY & ~CLS_SPACE);
        case CLS_UPPER:
            return CLS_OTHER | CLS_SPACE | (anyUpper ? CLS_LOWER | CLS_UPPER | CLS_HANGUL : 0);
        case CLS_LOWER:
            return CLS_OTHER | CLS_LOWER | CLS_UPPER | CLS_DIGIT | CLS_HANGUL;
        default:
            return 0;
        }
    }
}

// Characters that count twice toward the length (ideographs and kana), unless the caller counts them once.
unsigned Weight(unsigned cls, unsigned mode, unsigned callerFlags) {
    if (mode == NAME_MODE_KOR || (callerFlags & NAME_CALLER_SINGLE_WIDE)) return 1;
    return (cls & (CLS_IDEOGRAPH | CLS_KANA)) ? 2 : 1;
}

// Guards the rule tables: a change to s_ruleFlags or the tag rules that drops a forced flag trips
// the assertion in GmNameApplyRules. For Korean, any one of the bits in 0x13 is enough.
bool HasRequiredRules(unsigned mode, unsigned rules) {
    switch (mode) {
    case NAME_MODE_ENGLISH:
        return (rules & NAME_RULE_FLAGS_ENGLISH_FORCE) == NAME_RULE_FLAGS_ENGLISH_FORCE;
    case NAME_MODE_KOR:
        return (rules & 0x13) != 0;
    default:
        return (rules & NAME_RULE_FLAGS_CHS_FORCE) == NAME_RULE_FLAGS_CHS_FORCE;
    }
}

// The failure bits at the end of a copy of chars characters (length weighted); may mark the last
// character.
unsigned EndFailures(wchar* dst, unsigned chars, unsigned length, unsigned seen, unsigned lastCls,
                     unsigned mode, unsigned rules, unsigned callerFlags, unsigned min, unsigned max) {
    unsigned failed = 0;
    if (length < min) failed |= NAME_RULE_FLAG_MINIMUM_CHARS;
    // An empty copy leaves here, before the code below that writes to dst[chars - 1].
    if (!length)
        return failed |
               (mode == NAME_MODE_ENGLISH ? NAME_RULE_FLAG_SPACE_REQUIRED : NAME_RULE_FLAG_NATIVE_CHARS);
    if (length > max) failed |= NAME_RULE_FLAG_MAXIMUM_CHARS;
    if (seen & (CLS_OTHER | CLS_POSITION_FAULT)) failed |= NAME_RULE_FLAG_NO_FOREIGN_CHARS;
    // Digits fail in every mode but Korean, where the rules decide.
    if ((seen & CLS_DIGIT) && (mode != NAME_MODE_KOR || (rules & NAME_RULE_FLAG_NO_DIGITS)))
        failed |= NAME_RULE_FLAG_NO_DIGITS;
    const bool spaces = seen & CLS_SPACE;
    switch (mode) {
    case NAME_MODE_ENGLISH:
    case NAME_MODE_KOR:
        if (!(rules & NAME_RULE_FLAG_NO_SPACES)) {
            // A space at the end separates nothing, so it is marked in the copy and reported as a
            // foreign character.
            if (lastCls == CLS_SPACE) {
                dst[chars - 1] = '#';
                failed |= NAME_RULE_FLAG_NO_FOREIGN_CHARS;
            }
            // An English name needs at least two words unless the caller allows one.
            if (mode == NAME_MODE_ENGLISH && !spaces && !(callerFlags & NAME_CALLER_ONE_WORD))
                failed |= NAME_RULE_FLAG_SPACE_REQUIRED;
        } else if (spaces) {
            failed |= NAME_RULE_FLAG_NO_SPACES;
        }
        if (mode == NAME_MODE_KOR && (rules & NAME_RULE_FLAG_NATIVE_CHARS) && !(seen & CLS_HANGUL))
            failed |= NAME_RULE_FLAG_NATIVE_CHARS;
        break;
    case NAME_MODE_CHS:
    case NAME_MODE_CHT:
        if (spaces) failed |= NAME_RULE_FLAG_NO_SPACES;
        if ((rules & NAME_RULE_FLAG_NATIVE_CHARS) && !(seen & CLS_IDEOGRAPH))
            failed |= NAME_RULE_FLAG_NATIVE_CHARS;
        break;
    default: // Japanese
        if (lastCls == CLS_MIDDLE_DOT || lastCls == CLS_SPACE) {
            dst[chars - 1] = '#';
            failed |= NAME_RULE_FLAG_NO_FOREIGN_CHARS;
        }
        if ((rules & NAME_RULE_FLAG_NATIVE_CHARS) && !(seen & (CLS_IDEOGRAPH | CLS_KANA)))
            failed |= NAME_RULE_FLAG_NATIVE_CHARS;
        if (spaces) failed |= NAME_RULE_FLAG_NO_SPACES;
        break;
    }
    return failed;
}

} // namespace

// Works in place, as each input character yields at most one output character and the write index
// never passes the read position. "  jOHN   smith " becomes "John Smith".
unsigned GmNameNormalize(wchar* name) {
    ASSERT(name);
    unsigned out = 0, letters = 0;
    bool wordStart = true;
    for (const wchar* in = name; *in; ++in) {
        if (IsSpace(*in)) {
            // Written only after a word, which drops leading spaces and reduces a run to one. A
            // single trailing space can remain and is cut after the loop.
            if (!wordStart) name[out++] = ' ';
            wordStart = true;
            continue;
        }
        name[out++] = wordStart ? CharUpper(*in) : StrCharLower(*in);
        wordStart = false;
        ++letters;
    }
    if (out && name[out - 1] == ' ') --out;
    name[out] = 0;
    // letters counts every character that is not a space, digits included. The name has been
    // rewritten even when 27 is returned.
    return letters < 2 ? 27 : 0;
}

unsigned GmNameGetRuleFlags(unsigned mode) {
    return mode < NAME_MODES ? s_ruleFlags[mode] : 0;
}

// creatorType must be below 3, as it indexes the tables directly. An unknown mode yields 0 for
// both limits.
void GmNameGetLimits(unsigned creatorType, unsigned mode, unsigned* min, unsigned* max) {
    ASSERT(min);
    ASSERT(max);
    ASSERT(creatorType < 3);
    *min = mode < NAME_MODES ? s_minChars[creatorType][mode] : 0;
    *max = mode < NAME_MODES ? s_maxChars[creatorType][mode] : 0;
}

unsigned GmNameGetTagRules() {
    return 0x73;
}

const unsigned* GmNameGetModes(unsigned territory, bool forTag, unsigned* count) {
    ASSERT(count);
    // An unknown territory is treated as territory 0, so the caller still gets a usable static
    // list.
    if (territory >= TERRITORIES) territory = 0;
    if (forTag) {
        *count = 1;
        return &s_tagModes[territory];
    }
    *count = s_nameModes[territory].count;
    return s_nameModes[territory].modes;
}

// Copies src to dst with each refused character replaced by '#', and gathers the failure bits and
// the room left. The two must be separate buffers, because src is classified again after dst has
// been marked.
void GmNameApplyRules(unsigned creatorType, wchar* dst, const wchar* src, unsigned maxDstChars, unsigned mode,
                      unsigned* failedRuleFlags, unsigned* vacantEnglishCount) {
    ASSERT(dst);
    ASSERT(src);
    ASSERT(maxDstChars);
    ASSERT(failedRuleFlags);
    ASSERT(vacantEnglishCount);
    ASSERT((unsigned)mode < NAME_MODES);
    unsigned min, max;
    GmNameGetLimits(creatorType, mode, &min, &max);
    const unsigned rules = creatorType == 2 ? GmNameGetTagRules() : GmNameGetRuleFlags(mode);
    const unsigned callerFlags = creatorType == 2 ? 6 : 0;
    ASSERT(1 < maxDstChars);
    ASSERT(1 < max);
    ASSERT(HasRequiredRules(mode, rules));

    unsigned vacant = max, length = 0, seen = 0, chars = 0;
    // Acting as if a space came first makes the first character obey the rules for the start of a
    // word. CLS_OTHER lifts that for callers that accept capitals anywhere.
    unsigned prev = (callerFlags & NAME_CALLER_ANY_UPPER) ? CLS_OTHER : CLS_SPACE;
    bool ended = false;
    // If the source fills all maxDstChars places, no terminator is seen and ended stays false,
    // which is reported below as too long.
    for (; chars < maxDstChars; ++chars) {
        wchar ch = src[chars];
        if (!ch) {
            ended = true;
            break;
        }
        unsigned cls = Classify(ch, mode);
        const unsigned allowed = AllowedBefore(mode, cls, rules, callerFlags);
        if (!allowed)
            ch = '#';
        else if (!(allowed & prev)) {
            ch = '#';
            seen |= CLS_POSITION_FAULT;
        }
        seen |= cls;
        // Keeps the class of the source character even if it was replaced. In "McCoy" the second
        // capital becomes '#', yet the 'o' after it is accepted as following a capital.
        prev = cls;
        const unsigned weight = Weight(cls, mode, callerFlags);
        length += weight;
        // Stops at 0 instead of wrapping when the name is over the limit.
        vacant = vacant > weight ? vacant - weight : 0;
        dst[chars] = ch;
    }
    // A full buffer gives up its last character to the terminator: with 20 places and 25 source
    // characters, chars is 20 and the terminator goes to index 19.
    const unsigned term = chars < maxDstChars ? chars : maxDstChars - 1;
    dst[term] = 0;
    // The last class is taken from src, since dst may already hold '#' there.
    unsigned failed = EndFailures(dst, term, length, seen, term ? Classify(src[term - 1], mode) : 0, mode,
                                  rules, callerFlags, min, max);
    if (!ended || length > max) {
        failed |= NAME_RULE_FLAG_MAXIMUM_CHARS;
        unsigned at = 0;
        for (unsigned i = 0; i < term; ++i) {
            // Marks characters that begin at or beyond the limit. With max 16 and nine ideographs
            // of weight 2, the ninth begins at 16 and is marked.
            if (at >= max) dst[i] = '#';
            at += Weight(Classify(src[i], mode), mode, callerFlags);
        }
    }
    *failedRuleFlags = failed;
    *vacantEnglishCount = vacant;
}
