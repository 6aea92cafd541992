// TextEncode.cpp: writing coded strings: a header with a typed parameter list, the header of an existing
// coded string with a new list, and the copy of a coded string appended to another.
#include "Engine/Text/TextLocal.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

namespace {

// Joins a new coded string to whatever target already holds. An empty target is left alone;
// otherwise its closing TERM_FINAL is overwritten with CONCAT_CODED, so the joined result still
// has a single final terminator, the one CommonEnd adds.
void CommonStart(TArray<wchar>* target) {
    if (!target->Count()) return;
    wchar* last = target->Top();
    ASSERT(*last == TERM_FINAL);
    *last = CONCAT_CODED;
}

void CommonEnd(TArray<wchar>* target) {
    const wchar* last = target->Top();
    // Something must have been written since CommonStart: a target that still ends in a terminator
    // or a concat word would hold an empty piece.
    ASSERT(last && *last != TERM_FINAL && *last != CONCAT_CODED && *last != CONCAT_LITERAL);
    target->Add(TERM_FINAL);
}

// Writes the most significant digit first, with WORD_BIT_MORE on every word but the last. For 2 *
// WORD_NUMBER_BASE + 5 the loop collects 5, then 2, and the output is 2 with the bit, then 5
// without it. Zero still gives one word.
void WriteNumber(TArray<wchar>* target, uint32_t value) {
    wchar digits[3];
    unsigned count = 0;
    do {
        digits[count++] = (wchar)(value % WORD_NUMBER_BASE + WORD_VALUE_BASE);
        value /= WORD_NUMBER_BASE;
    } while (value);
    while (count > 1) target->Add((wchar)(digits[--count] | WORD_BIT_MORE));
    target->Add(digits[0]);
}

// Copies one number word by word; returns the word after it.
const wchar* CopyNumber(TArray<wchar>* target, const wchar* coded) {
    for (unsigned words = 0;; ++words) {
        const wchar w = *coded++;
        ASSERT(TextIsIdWord(w) && words < TEXT_MAX_NUMBER_WORDS);
        target->Add(w);
        if (!(w & WORD_BIT_MORE)) return coded;
    }
}

// args holds pairs, a type and then its value, and ends at a type of 0. A null args writes no
// list.
void WriteParams(TArray<wchar>* target, const TextArg* args) {
    if (!args) return;
    for (; args->number; args += 2) {
        ASSERT(args->kind == TextArg::KIND_NUMBER);
        const unsigned type = args->number;
        const TextArg& value = args[1];
        target->Add((wchar)(type + WORD_VALUE_BASE));
        if (type >= 7 && type <= 12) {
            ASSERT(value.kind == TextArg::KIND_POINTER && value.pointer);
            if (type <= 9) {
                // Types 7 to 9 get a backslash before brackets and backslashes, so the fix-up pass
                // prints them instead of reading a fix-up: a[b] becomes a\[b\]. Types 10 to 12 are
                // copied unchanged.
                for (const wchar* p = value.pointer; *p; ++p) {
                    if (*p == '[' || *p == ']' || *p == '\\') target->Add(u'\\');
                    target->Add(*p);
                }
            } else {
                target->Add(value.pointer, StrLen(value.pointer));
            }
            target->Add(TERM_INTERMEDIATE);
        } else {
            ASSERT(value.kind == TextArg::KIND_NUMBER);
            WriteNumber(target, value.number);
        }
    }
}

// One bit per text id: id 10 is bit 2 of byte 1. Without a table, or for an id past strCount, the
// answer is false.
bool IsSecure(const TextContext* context, unsigned textId) {
    return context->secureBits && textId < context->strCount &&
           (context->secureBits[textId / 8] >> (textId % 8) & 1);
}

} // namespace

namespace TextEncode {

void Encode(TextContext* context, TArray<wchar>* target, unsigned textId, const TextArg* args) {
    CommonStart(target);
    if (IsSecure(context, textId)) {
        LogMsg(LOG_ERROR, u"Text: Encoding encrypted string (%u). Check this string's security field.",
               textId);
        textId = 0;
    }
    WriteNumber(target, textId);
    WriteParams(target, args);
    CommonEnd(target);
}

void EncodeWithHeader(TArray<wchar>* target, const wchar* coded, const TextArg* args) {
    CommonStart(target);
    ASSERT(coded);
    coded = CopyNumber(target, coded);
    // A second number belongs to the header only if its first word carries WORD_BIT_MORE. What
    // follows in coded, its old parameter list, is not copied.
    if (*coded & WORD_BIT_MORE) CopyNumber(target, coded);
    WriteParams(target, args);
    CommonEnd(target);
}

// The copy stops before the source's terminator, which CommonEnd supplies. An empty source trips
// the assertion there.
void AppendCoded(TArray<wchar>* target, const wchar* coded) {
    CommonStart(target);
    target->Add(coded, StrLen(coded));
    CommonEnd(target);
}

} // namespace TextEncode

// Dropped characters do not use up room: with destChars 4, up to three kept characters and the
// terminator fit. A null source gives an empty string.
unsigned TextCopyLiteral(wchar* dest, const wchar* source, unsigned destChars) {
    ASSERT(dest && destChars);
    unsigned kept = 0;
    for (const wchar* p = source; p && *p && kept + 1 < destChars; ++p)
        if (*p >= STRING_CHAR_FIRST) dest[kept++] = *p;
    dest[kept] = 0;
    return kept;
}
