// TextParser.cpp: reading coded strings: validation, the ids a decode must fetch, the key of an id, the
// substitution of a fetched string text, and the rewriting of numeric parameters.
#include "Engine/Text/TextLocal.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

namespace {

// Hashes of the five characters after a placeholder's opening '%', with the parameter type they take.
struct SPlaceholder {
    uint32_t hash;
    unsigned type;
};
// Types 1 to 6 take numbers, while 7 to 9 take either a literal or a segment parameter, which
// PutParam folds onto the same three types.
constexpr SPlaceholder PLACEHOLDERS[] = {
    {0x5829E095, 1}, {0x7C9A0264, 2}, {0xA8306315, 3}, {0x7D560162, 4}, {0x24A97EA7, 5},
    {0xA9970028, 6}, {0x91B35395, 7}, {0xEE949334, 8}, {0x11325663, 9},
};

// Reads a number of at most TEXT_MAX_NUMBER_WORDS words; null when it is malformed or runs past term.
const wchar* ReadNumber(const wchar* data, const wchar* term, uint64_t* value, const char** fault) {
    *value = 0;
    // Digits come most significant first, each stored as WORD_VALUE_BASE plus its value, with
    // WORD_BIT_MORE on all but the last. In base 0x7F00 the words 0x8101, 0x0102 hold digits 1 and
    // 2, so the value is 1 * 32512 + 2 = 32514.
    for (unsigned words = 0; words < TEXT_MAX_NUMBER_WORDS; ++words) {
        if (data >= term) {
            *fault = "data < term";
            return nullptr;
        }
        const wchar w = *data++;
        if (!TextIsIdWord(w)) {
            *fault = "(value & ~WORD_BIT_MORE) >= WORD_VALUE_BASE";
            return nullptr;
        }
        *value = *value * WORD_NUMBER_BASE + ((w & 0x7FFF) - WORD_VALUE_BASE);
        if (!(w & WORD_BIT_MORE)) return data;
    }
    *fault = "number of at most five words";
    // The fifth word still asked for another one. Stopping here bounds the loop however long the
    // input is.
    return nullptr;
}

// Reads a header: an id and, when the next word carries WORD_BIT_MORE, a key.
const wchar* ReadHeader(const wchar* data, const wchar* term, uint32_t* id, uint64_t* key,
                        const char** fault) {
    uint64_t value;
    data = ReadNumber(data, term, &value, fault);
    if (!data) return nullptr;
    *id = (uint32_t)value;
    *key = 0;
    // A header cannot end the string, since at least a terminator has to follow. This check also
    // makes the peek at the next word legal.
    if (data >= term) {
        *fault = "data < term";
        return nullptr;
    }
    // The last word of the id has WORD_BIT_MORE clear, so a set bit here can only open a second
    // number. Parameter type words are below 0x8000 and leave the key at 0.
    if (*data & WORD_BIT_MORE) data = ReadNumber(data, term, key, fault);
    return data;
}

// Skips a literal run after its opening word, through its TERM_INTERMEDIATE.
const wchar* SkipLiteral(const wchar* data, const wchar* term, const char** fault) {
    // The run may be empty. Words below STRING_CHAR_FIRST are refused so that a control word
    // cannot hide inside text and shift where later parts begin.
    for (; data < term; ++data) {
        if (*data == TERM_INTERMEDIATE) return data + 1;
        if (*data < STRING_CHAR_FIRST) {
            *fault = "(*data == TERM_INTERMEDIATE) || (*data >= STRING_CHAR_FIRST)";
            return nullptr;
        }
    }
    *fault = "data < term";
    return nullptr;
}

// Validates a sequence of parts up to its TERM_FINAL (the end) or TERM_INTERMEDIATE (a segment's end).
const wchar* ValidateSeq(const wchar* data, const wchar* term, unsigned depth, const char** fault) {
    // The top level is depth 0, so 32 nested segments pass and the 33rd fails. The recursive walks
    // further down descend once per segment too, so on a validated string this limit bounds their
    // stack use as well.
    if (depth > TEXT_MAX_NESTING) {
        *fault = "nesting of at most 32 segments";
        return nullptr;
    }
    for (;;) {
        if (data >= term) {
            *fault = "data < term";
            return nullptr;
        }
        const wchar w = *data;
        if (w == TERM_INTERMEDIATE) {
            // The end of a segment cannot be the last word, because the sequence around it still
            // needs its own terminator.
            if (data + 1 >= term) {
                *fault = "data + 1 < term";
                return nullptr;
            }
            return data + 1;
        }
        if (w == TERM_FINAL) {
            // TERM_FINAL must be the very last word. Inside a segment it still leads to a failure:
            // the outer sequence resumes at term, finds no terminator of its own and reports "data
            // < term".
            if (data + 1 != term) {
                *fault = "data + 1 == term";
                return nullptr;
            }
            return term;
        }
        if (w == CONCAT_LITERAL) {
            data = SkipLiteral(data + 1, term, fault);
            if (!data) return nullptr;
            continue;
        }
        // The joining word is optional, as a header may also open a sequence or follow a literal
        // run directly. ReadHeader checks term again after this step.
        if (w == CONCAT_CODED) ++data;
        uint32_t id;
        uint64_t key;
        data = ReadHeader(data, term, &id, &key, fault);
        if (!data) return nullptr;
        // The parameters, until a word that ends or joins parts.
        while (data<term&& * data> CONCAT_LITERAL) {
            const wchar type = *data++;
            if (TextIsParamSegment(type)) {
                data = ValidateSeq(data, term, depth + 1, fault);
            } else if (TextIsParamLiteral(type)) {
                data = SkipLiteral(data, term, fault);
            } else if (TextIsParamNumeric(type)) {
                // Covers 0x101 to 0x106 and also 0x10D to 0x10F, which carry a number but have no
                // placeholder type.
                uint64_t value;
                data = ReadNumber(data, term, &value, fault);
            } else {
                *fault = "IsParam(data)";
                return nullptr;
            }
            if (!data) return nullptr;
        }
    }
}

void DumpWords(const wchar* data, const wchar* term) {
    // Eight words of four hex digits and a space, plus the terminating 0. The buffer is flushed
    // when those 40 characters are used or the words run out.
    char line[8 * 5 + 1];
    unsigned used = 0;
    for (const wchar* p = data; p < term; ++p) {
        used += StrPrintf(line + used, sizeof(line) - used, "%04x ", (unsigned)*p);
        if (used >= 8 * 5 || p + 1 == term) {
            LogMsg(LOG_ERROR, "%s", line);
            used = 0;
        }
    }
}

void DebugDump(const TextContext* context) {
    if (context->parserDebugDataStart && context->parserDebugDataStart != context->parserDebugDataTerm) {
        LogMsg(LOG_ERROR, "Text parser data string:");
        DumpWords(context->parserDebugDataStart, context->parserDebugDataTerm);
        LogMsg(LOG_ERROR, "");
    }
    // Set by Substitute, so a fault in that pass shows the fetched text next to the coded string.
    if (context->substituteText) {
        LogMsg(LOG_ERROR, "Text parser substitute string %u:", context->substituteTextId);
        const wchar* text = context->substituteText;
        const wchar* end = text;
        while (*end) ++end;
        DumpWords(text, end);
        LogMsg(LOG_ERROR, "");
    }
}

// Records the pass under way so that a strict fault can show it; passes do not nest.
class CPass {
public:
    CPass(const wchar* data, const wchar* term) : m_context(TextContextGet()) {
        // Code called from within a pass, such as the mapFunc of TranslateParams, must therefore
        // not start another pass on the same context. Validate creates no CPass and can be called
        // there.
        ASSERT(!m_context->parserDebugDataStart && !m_context->parserDebugDataTerm);
        m_context->parserDebugDataStart = data;
        m_context->parserDebugDataTerm = term;
    }
    ~CPass() {
        // Clears the substitute fields as well, though the constructor does not set them.
        // Otherwise a later dump would show the text of a finished Substitute, through a pointer
        // that may no longer be valid.
        m_context->parserDebugDataStart = nullptr;
        m_context->parserDebugDataTerm = nullptr;
        m_context->substituteTextId = 0;
        m_context->substituteText = nullptr;
    }
    CPass(const CPass&) = delete;
    CPass& operator=(const CPass&) = delete;
    TextContext* Context() const { return m_context; }

private:
    TextContext* m_context;
};

// The walks below run on validated strings; they still stop at term and never read past it.

// Skips one parameter's payload after its type word.
const wchar* SkipParam(wchar type, const wchar* data, const wchar* term) {
    const char* fault;
    // Validation doubles as the skipper, since it returns the word after the segment's end. Depth
    // restarts at 0, and the fault text is dropped because callers need no more than the null.
    if (TextIsParamSegment(type)) return ValidateSeq(data, term, 0, &fault);
    if (TextIsParamLiteral(type)) return SkipLiteral(data, term, &fault);
    uint64_t value;
    return ReadNumber(data, term, &value, &fault);
}

// CollectIds over one sequence; *ownerFlag (may be null) is cleared by every header met.
const wchar* CollectSeq(const wchar* data, const wchar* term, bool* ownerFlag, TArray<uint32_t>* ids) {
    const char* fault;
    while (data && data < term) {
        const wchar w = *data;
        if (w == TERM_INTERMEDIATE || w == TERM_FINAL) return data + 1;
        if (w == CONCAT_LITERAL) {
            data = SkipLiteral(data + 1, term, &fault);
            continue;
        }
        if (w == CONCAT_CODED) ++data;
        uint32_t id;
        uint64_t key;
        data = ReadHeader(data, term, &id, &key, &fault);
        if (!data) return nullptr;
        // Tells the header that owns this segment that it has to wait. Clearing the direct owner
        // is enough, because that owner has already cleared the flag of the one above it.
        if (ownerFlag) *ownerFlag = false;
        bool innermost = true;
        while (data && data<term&& * data> CONCAT_LITERAL) {
            const wchar type = *data++;
            data = TextIsParamSegment(type) ? CollectSeq(data, term, &innermost, ids)
                                            : SkipParam(type, data, term);
        }
        // Added after the parameters are walked, when it is known whether they hold a header. For
        // A with a segment holding B, B is added and A is not. An id that occurs twice is added
        // twice.
        if (innermost) ids->Add(id);
    }
    return data;
}

const wchar* FindKeySeq(const wchar* data, const wchar* term, uint32_t textId, uint64_t* found) {
    const char* fault;
    while (data && data < term) {
        const wchar w = *data;
        if (w == TERM_INTERMEDIATE || w == TERM_FINAL) return data + 1;
        if (w == CONCAT_LITERAL) {
            data = SkipLiteral(data + 1, term, &fault);
            continue;
        }
        if (w == CONCAT_CODED) ++data;
        uint32_t id;
        uint64_t key;
        data = ReadHeader(data, term, &id, &key, &fault);
        if (!data) return nullptr;
        // Later headers overwrite earlier ones, even with 0 when they carry no key. The parameters
        // are walked afterwards, so a nested header with the same id wins over its owner.
        if (id == textId) *found = key;
        while (data && data<term&& * data> CONCAT_LITERAL) {
            const wchar type = *data++;
            data = TextIsParamSegment(type) ? FindKeySeq(data, term, textId, found)
                                            : SkipParam(type, data, term);
        }
    }
    return data;
}

// Whether any segment parameter from data on (the parameters of one header) holds a header.
bool SegmentsHoldHeader(const wchar* data, const wchar* term) {
    // Tells Substitute whether a header is ready: its text can be filled in once its segments are
    // plain text, since PutParam copies literal runs and cannot expand a header.
    while (data && data<term&& * data> CONCAT_LITERAL) {
        const wchar type = *data++;
        if (TextIsParamSegment(type)) {
            // A resolved segment is literal runs only; anything else is a header.
            while (data < term && *data == CONCAT_LITERAL) {
                const char* fault;
                data = SkipLiteral(data + 1, term, &fault);
                if (!data) return false;
            }
            // An empty segment counts as resolved. A segment cut off by term counts as unresolved,
            // which keeps its header from being replaced.
            if (data >= term || *data != TERM_INTERMEDIATE) return true;
            ++data;
        } else {
            data = SkipParam(type, data, term);
        }
    }
    return false;
}

// Output writer that enforces the size limit. A false from Put has to be passed up at once, and
// leaves the words written so far in dest.
class CExpansion {
public:
    CExpansion(TArray<wchar>* dest) : m_dest(dest) {}
    bool Put(wchar ch) {
        // Counts everything in dest, control words and earlier contents included, not just the
        // characters of the current text.
        if (m_dest->Count() >= TEXT_MAX_EXPANSION) return false;
        m_dest->Add(ch);
        return true;
    }
    bool Put(const char* text) {
        for (; *text; ++text)
            if (!Put((wchar)*text)) return false;
        return true;
    }
    TArray<wchar>* Dest() const { return m_dest; }

private:
    TArray<wchar>* m_dest;
};

bool PutNumber(CExpansion* out, uint32_t value) {
    // Ten digits hold the largest 32-bit value, 4294967295. They are stored lowest first and
    // written out in reverse.
    char digits[10];
    unsigned count = 0;
    do {
        digits[count++] = (char)('0' + value % 10);
        value /= 10;
    } while (value);
    // Tests for the number 1 itself, so 0, 11 and 21 are all marked plural.
    const bool one = count == 1 && digits[0] == '1';
    for (unsigned i = count; i-- > 0;) {
        if (!out->Put((wchar)digits[i])) return false;
        // Here i is the number of digits still to come, so a separator goes before each full group
        // of three: 1234567 becomes 1[sep]234[sep]567[plur], and 100 gets none.
        if (i && i % 3 == 0 && !out->Put("[sep]")) return false;
    }
    return out->Put(one ? "[sing]" : "[plur]");
}

// Writes the parameter of type placeholderType from the header's parameters at params, if there is one.
bool PutParam(CExpansion* out, const wchar* params, const wchar* term, unsigned placeholderType) {
    const wchar* data = params;
    while (data && data<term&& * data> CONCAT_LITERAL) {
        const wchar typeWord = *data++;
        unsigned type = typeWord - WORD_VALUE_BASE;
        // Segments 0x10A to 0x10C sit three above literals 0x107 to 0x109, so a placeholder finds
        // its value in either form. The first parameter that matches is used.
        if (TextIsParamSegment(typeWord)) type -= 3;
        if (type != placeholderType) {
            data = SkipParam(typeWord, data, term);
            continue;
        }
        if (TextIsParamLiteral(typeWord)) {
            for (; data < term && *data != TERM_INTERMEDIATE; ++data)
                if (!out->Put(*data)) return false;
        } else if (TextIsParamSegment(typeWord)) {
            // Resolved: literal runs, joined without separator.
            while (data < term && *data == CONCAT_LITERAL) {
                for (++data; data < term && *data != TERM_INTERMEDIATE; ++data)
                    if (!out->Put(*data)) return false;
                ++data;
            }
        } else {
            uint64_t value;
            const char* fault;
            if (ReadNumber(data, term, &value, &fault)) return PutNumber(out, (uint32_t)value);
        }
        return true;
    }
    // A missing parameter writes nothing and is not an error. False is kept for overflow.
    return true;
}

bool Expand(CExpansion* out, const wchar* text, const wchar* params, const wchar* term) {
    while (*text) {
        if (*text != '%') {
            if (!out->Put(*text++)) return false;
            continue;
        }
        if (text[1] == '%') {
            if (!out->Put(u'%')) return false;
            text += 2;
            continue;
        }
        const uint32_t hash = StrHashI(text + 1, 5);
        // Skip through the closing '%'; a placeholder that never closes ends the text.
        const wchar* close = text + 1;
        while (*close && *close != '%') ++close;
        // The unclosed placeholder and everything after it are dropped, yet the expansion counts
        // as a success.
        if (!*close) return true;
        text = close + 1;
        // A hash that is not in the table writes nothing, so an unknown placeholder vanishes from
        // the text.
        for (const SPlaceholder& placeholder : PLACEHOLDERS) {
            if (placeholder.hash != hash) continue;
            if (!PutParam(out, params, term, placeholder.type)) return false;
            break;
        }
    }
    return true;
}

// What SubstituteSeq learns about the segments of one header, gathered over all of them. It
// decides whether that header has just become ready for its own text.
struct SOwner {
    bool unresolved = false; // holds a header that this pass did not replace
    bool replaced = false;   // a header inside was replaced in this pass
};

// One sequence of Substitute; returns the word after its end, null on overflow or a malformed string.
const wchar* SubstituteSeq(const wchar* data, const wchar* term, uint32_t textId, const wchar* text,
                           CExpansion* out, TArray<uint32_t>* ids, SOwner* owner) {
    const char* fault;
    TArray<wchar>* dest = out->Dest();
    while (data && data < term) {
        const wchar w = *data;
        if (w == TERM_INTERMEDIATE || w == TERM_FINAL) {
            if (!out->Put(w)) return nullptr;
            return data + 1;
        }
        if (w == CONCAT_LITERAL) {
            const wchar* end = SkipLiteral(data + 1, term, &fault);
            if (!end) return nullptr;
            for (; data < end; ++data)
                if (!out->Put(*data)) return nullptr;
            continue;
        }
        // Kept from before the joining word, so that a header copied unchanged keeps its
        // CONCAT_CODED. A replaced header loses it, because its CONCAT_LITERAL takes over that
        // role.
        const wchar* start = data;
        if (w == CONCAT_CODED) ++data;
        uint32_t id;
        uint64_t key;
        const wchar* params = ReadHeader(data, term, &id, &key, &fault);
        if (!params) return nullptr;
        // A matching header that still holds another header is copied and its segments are walked.
        // If the same id is nested in itself, the inner one is replaced now and the outer one is
        // reported through ids for a later pass.
        if (id == textId && !SegmentsHoldHeader(params, term)) {
            if (!out->Put(CONCAT_LITERAL) || !Expand(out, text, params, term) || !out->Put(TERM_INTERMEDIATE))
                return nullptr;
            data = params;
            while (data && data<term&& * data> CONCAT_LITERAL) {
                const wchar type = *data++;
                data = SkipParam(type, data, term);
            }
            if (owner) owner->replaced = true;
            continue;
        }
        for (; start < params; ++start)
            if (!out->Put(*start)) return nullptr;
        if (owner) owner->unresolved = true;
        SOwner mine;
        data = params;
        while (data && data<term&& * data> CONCAT_LITERAL) {
            const wchar type = *data++;
            if (!out->Put(type)) return nullptr;
            if (TextIsParamSegment(type)) {
                data = SubstituteSeq(data, term, textId, text, out, ids, &mine);
            } else {
                const wchar* end = SkipParam(type, data, term);
                if (!end) return nullptr;
                for (; data < end; ++data)
                    if (!out->Put(*data)) return nullptr;
            }
        }
        // Both conditions matter. For A holding B and C, the pass for B leaves C unresolved and A
        // is not added; the pass for C then adds A. Without the replaced test, a header that was
        // ready from the start would be reported again by each pass.
        if (!mine.unresolved && mine.replaced) ids->Add(id);
    }
    (void)dest;
    return data;
}

// Copies the sequence word for word, except that numeric parameters from firstType to lastType
// become segments or literals. Nested segments are translated too, but the text that mapFunc
// returns is not.
const wchar* TranslateSeq(const wchar* data, const wchar* term, unsigned firstType, unsigned lastType,
                          FTextMapParam mapFunc, TArray<wchar>* dest) {
    const char* fault;
    while (data && data < term) {
        const wchar w = *data;
        if (w == TERM_INTERMEDIATE || w == TERM_FINAL) {
            dest->Add(w);
            return data + 1;
        }
        if (w == CONCAT_LITERAL) {
            const wchar* end = SkipLiteral(data + 1, term, &fault);
            if (!end) return nullptr;
            dest->Add(data, (unsigned)(end - data));
            data = end;
            continue;
        }
        const wchar* start = data;
        if (w == CONCAT_CODED) ++data;
        uint32_t id;
        uint64_t key;
        data = ReadHeader(data, term, &id, &key, &fault);
        if (!data) return nullptr;
        dest->Add(start, (unsigned)(data - start));
        while (data && data<term&& * data> CONCAT_LITERAL) {
            const wchar typeWord = *data++;
            const unsigned type = typeWord - WORD_VALUE_BASE;
            if (TextIsParamSegment(typeWord)) {
                dest->Add(typeWord);
                data = TranslateSeq(data, term, firstType, lastType, mapFunc, dest);
                continue;
            }
            const wchar* end = SkipParam(typeWord, data, term);
            if (!end) return nullptr;
            if (!TextIsParamNumeric(typeWord) || type < firstType || type > lastType) {
                dest->Add(typeWord);
                dest->Add(data, (unsigned)(end - data));
                data = end;
                continue;
            }
            uint64_t value;
            // The result needs no check, as SkipParam has just read the same number successfully.
            ReadNumber(data, term, &value, &fault);
            data = end;
            const wchar* mapped = mapFunc((uint32_t)value);
            if (mapped) {
                // The offset from firstType picks the new type: with firstType 1, type 2 becomes
                // 0x10B, or the literal 0x108 when there is no mapping. The range may span at most
                // three types, or the result would leave the segment and literal groups.
                dest->Add((wchar)(0x10A + (type - firstType)));
                // Copies up to the closing 0 without it. The TERM_INTERMEDIATE added below ends
                // the segment instead.
                for (; *mapped; ++mapped) dest->Add(*mapped);
            } else {
                // No coded string for this value, so the parameter stays in place as an empty
                // literal.
                dest->Add((wchar)(0x107 + (type - firstType)));
            }
            dest->Add(TERM_INTERMEDIATE);
        }
    }
    return data;
}

} // namespace

namespace CParser {

const wchar* Validate(const wchar* data, const wchar* term, bool strict) {
    const char* fault = nullptr;
    const wchar* end = ValidateSeq(data, term, 0, &fault);
    if (end || !strict) return end;
    TextContext* context = TextContextGet();
    // When a pass is already under way, its string is kept for the dump, and so is any substitute
    // text it has recorded.
    const bool ownPass = !context->parserDebugDataStart;
    if (ownPass) {
        context->parserDebugDataStart = data;
        context->parserDebugDataTerm = term;
    }
    DebugDump(context);
    ASSERT_TEXT(fault);
    return nullptr;
}

void CollectIds(const wchar* data, const wchar* term, TArray<uint32_t>* idArray) {
    CPass pass(data, term);
    while (data && data < term) data = CollectSeq(data, term, nullptr, idArray);
}

uint64_t FindKey(const wchar* data, const wchar* term, uint32_t textId) {
    CPass pass(data, term);
    uint64_t key = 0;
    while (data && data < term) data = FindKeySeq(data, term, textId, &key);
    return key;
}

bool Substitute(const wchar* data, const wchar* term, uint32_t textId, const wchar* stringText,
                TArray<wchar>* dest, TArray<uint32_t>* idArray) {
    CPass pass(data, term);
    pass.Context()->substituteTextId = textId;
    pass.Context()->substituteText = stringText;
    CExpansion out(dest);
    while (data && data < term) data = SubstituteSeq(data, term, textId, stringText, &out, idArray, nullptr);
    // Null means overflow or a malformed string. The ids added before the failure stay in idArray,
    // so the caller should discard them along with dest.
    return data != nullptr;
}

void TranslateParams(const wchar* data, const wchar* term, unsigned firstType, unsigned lastType,
                     FTextMapParam mapFunc, TArray<wchar>* dest) {
    // There is no result to report a malformed string: the walk just ends early and dest keeps
    // what was appended until then.
    CPass pass(data, term);
    while (data && data < term) data = TranslateSeq(data, term, firstType, lastType, mapFunc, dest);
}

} // namespace CParser
