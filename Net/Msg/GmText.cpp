// GmText.cpp: the e-mail address check, the password length test and the cleaning of chat text by region.
#include "Net/Msg/MsgRules.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Str.h"
#include "Base/Services/Char.h"

namespace {

constexpr unsigned EMAIL_MAX_CHARS = 256; // the stack copy
constexpr unsigned EMAIL_INCOMPLETE = 27;
constexpr unsigned EMAIL_INVALID = 28;
constexpr unsigned EMAIL_TOO_LONG = 30;

constexpr unsigned CHAT_REGIONS = 8;
// Bit n of a region's mask admits the characters whose CharRangeIndex is n: 0x1E admits classes 1
// to 4. Bit 11 is never consulted, because class 11 is decided by s_chatIdeographBits instead.
const uint32_t s_chatClassMask[CHAT_REGIONS] = {0x1E,    0x17C76, 0x1E,    0x16A76,
                                                0x1E9FE, 0x16856, 0x16856, 0x1FFFF};
const uint8_t s_chatIdeographBits[CHAT_REGIONS] = {0, 0x03, 0, 0x10, 0x0C, 0xC0, 0xC0, 0xFF};
constexpr unsigned CHAT_CLASS_IDEOGRAPH = 11;

bool IsAt(wchar ch, unsigned flags) {
    return ch == '@' || (ch == '\\' && (flags & EMAIL_FLAG_LEGACY));
}

} // namespace

bool GmEmailIsValidChar(wchar ch, unsigned flags) {
    if (ch == '+' || ch == '-' || ch == '.' || ch == '@' || ch == '_') return true;
    if ((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z')) return true;
    return (flags & EMAIL_FLAG_LEGACY) && (ch == ';' || ch == '\\');
}

unsigned GmEmailNormalize(wchar* dst, const wchar* src, unsigned maxDstChars, unsigned flags) {
    ASSERT(dst && src && maxDstChars);
    // All edits happen in this copy, and dst is written only after src has been read, so src and
    // dst may be the same buffer.
    wchar copy[EMAIL_MAX_CHARS];
    const unsigned limit = maxDstChars < EMAIL_MAX_CHARS ? maxDstChars : EMAIL_MAX_CHARS;
    unsigned chars = 0;
    while (chars < limit && src[chars]) {
        copy[chars] = StrCharLower(src[chars]);
        ++chars;
    }
    // Reaching the limit counts as too long, so 255 characters are the most that pass even with a
    // larger dst. The cut text goes out lower-cased but unchecked.
    if (chars == limit) {
        copy[limit - 1] = 0;
        StrCopy(dst, copy, maxDstChars);
        return EMAIL_TOO_LONG;
    }
    copy[chars] = 0;

    // The pattern's literals after the leading '*': "@." or "@".
    const wchar* literals = (flags & EMAIL_FLAG_NO_DOT) ? u"@" : u"@.";
    unsigned next = 0;    // the next literal to match
    int lastLiteral = -1; // where the last matched literal stood (-1: the text's start)
    bool seenAt = false;
    unsigned result = 0;
    for (unsigned i = 0; i < chars; ++i) {
        const wchar ch = copy[i];
        const wchar before = i ? copy[i - 1] : 0;
        const bool last = i + 1 == chars;
        const bool afterMark = before == '.' || IsAt(before, flags);
        // The last character must be a letter or digit. In "a@b." the dot becomes '#', is not
        // matched as a literal, and the result ends as EMAIL_INCOMPLETE.
        bool bad = !GmEmailIsValidChar(ch, flags) || (last && !(ch >= '0' && ch <= '9') && !StrIsLetter(ch));
        if (!bad && ch == '+' && seenAt) bad = true;
        // Once the at sign is matched, literals[next] is the dot or the terminator, so a second at
        // sign is refused here.
        if (!bad && IsAt(ch, flags) && (literals[next] != '@' || afterMark)) bad = true;
        if (!bad && ch == '.' && afterMark) bad = true;
        if (bad) {
            copy[i] = '#';
            result = EMAIL_INVALID;
            continue;
        }
        const bool isLiteral =
            literals[next] && (IsAt(ch, flags) ? literals[next] == '@' : ch == literals[next]);
        if (!isLiteral) continue;
        // With lastLiteral at -1 this catches an at sign at index 0, as in "@b.c", where the part
        // before it is empty.
        if (lastLiteral + 1 == (int)i) result = EMAIL_INCOMPLETE;
        if (IsAt(ch, flags)) seenAt = true;
        lastLiteral = (int)i;
        ++next;
    }
    // A missing literal outranks bad characters: this overwrites an earlier EMAIL_INVALID.
    if (literals[next]) result = EMAIL_INCOMPLETE;
    StrCopy(dst, copy, maxDstChars);
    return result;
}

bool GmPasswordIsLong(const wchar* text) {
    ASSERT(text);
    // Indices 0 to 6 must all be nonzero, so seven characters pass and six fail. The loop stops at
    // the terminator and reads nothing behind it.
    for (unsigned i = 0; i <= 6; ++i)
        if (!text[i]) return false;
    return true;
}

unsigned GmChatTextClean(wchar* dst, const wchar* src, unsigned maxDstChars, unsigned region, bool unfiltered,
                         unsigned* failureFlags) {
    ASSERT(dst && src && maxDstChars && failureFlags);
    if (region >= CHAT_REGIONS) region = 0;
    const uint32_t classMask = unfiltered ? ~0u : s_chatClassMask[region];
    const uint8_t ideographBits = unfiltered ? 0xFF : s_chatIdeographBits[region];
    unsigned failed = 0;
    unsigned i = 0;
    // Each character is replaced one for one, so positions are kept. dst[i] is written after
    // src[i] is read, which lets dst equal src.
    for (; i < maxDstChars; ++i) {
        wchar ch = src[i];
        if (!ch) break;
        const int cls = CharRangeIndex(ch);
        // Why: control characters never reach other players, whatever the filter setting.
        if (cls <= 0) {
            ch = '#';
            failed |= CHAT_FAILURE_CONTROL;
        } else if (cls == CHAT_CLASS_IDEOGRAPH ? !(CharIdeographFlags(ch) & ideographBits)
                                               : !(classMask & (1u << cls))) {
            ch = '#';
            failed |= CHAT_FAILURE_SCRIPT;
        }
        dst[i] = ch;
    }
    // No terminator was met within maxDstChars characters, so the last one stored gives way to the
    // terminator.
    if (i == maxDstChars) {
        dst[maxDstChars - 1] = 0;
        failed |= CHAT_FAILURE_TOO_LONG;
    } else {
        dst[i] = 0;
    }
    *failureFlags = failed;
    return failed ? 138 : 0;
}
