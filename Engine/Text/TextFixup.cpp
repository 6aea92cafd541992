// TextFixup.cpp: the grammar fix-ups that turn a substituted coded string into display text: articles that
// agree with the noun that follows, plural endings, digit-group separators, feminine word forms, Korean
// particles and escaped brackets.
#include "Engine/Text/TextLocal.h"

#include "Base/Rtl/Hash.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

#include <algorithm>

namespace {

// The rows of FIXUP_DATA spell these types as bare digits in their second column, so a value can't
// change here without changing the rows.
enum : uint32_t {
    FIXUP_TYPE_BOUNDARY = 0,
    FIXUP_TYPE_ESCAPE = 1,
    FIXUP_TYPE_FEMININE = 2,
    FIXUP_TYPE_PLURAL = 3,
    FIXUP_TYPE_MARKER = 4,
    FIXUP_TYPE_ARTICLE = 5,
    FIXUP_TYPE_PARTICLE = 6,
};

// The kind of span before a fix-up also decides its position in Resolve: a word gives 0, markup or
// other text gives 1.
enum : unsigned { SPAN_TYPE_FIXUP = 0, SPAN_TYPE_MARKUP = 1, SPAN_TYPE_WORD = 2, SPAN_TYPE_OTHER = 3 };

// Hashes of the fix-up names (StrHashI of the text between the brackets, quoted ones through their quote).
enum : uint32_t {
    // Listed in ascending order, which is also the order FIXUP_DATA must keep for the binary
    // search in Find.
    H_NOT_FEMININE = 0x0477E01A,
    H_M = 0x0B81B762,
    H_PROPER = 0x0C5AEFEC,
    H_U = 0x0EE05402,
    H_E = 0x0EE05432,
    H_KO_GWA = 0x0F42F2A2,
    H_EINEM = 0x16B35BF5,
    H_PN = 0x1BFFDE88,
    H_PF = 0x25A194EB,
    H_DEN = 0x2BF9BD5E,
    H_AN = 0x2D1887E4,
    H_NOSEP = 0x2F8DE7BE,
    H_S = 0x33A5EAC2,
    H_UNDERSCORE = 0x37CA9163,
    H_F = 0x41CD9892,
    H_RBRACKET = 0x45FB21B0,
    H_KO_EUN = 0x46E6B73D,
    H_EN = 0x47988030,
    H_UN = 0x47988080,
    H_PLUR = 0x48D633B8,
    H_A = 0x5B0236BF,
    H_EINES = 0x5EAF9055,
    H_EL = 0x66DDF346,
    H_LBRACKET = 0x69D5F712,
    H_HI = 0x6E0D3F25,
    H_I = 0x6F0D9D1D,
    H_KO_EURO = 0x733972C1,
    H_ER = 0x7754090C,
    H_SEP = 0x782D2CF2,
    H_DER = 0x7A253792,
    H_FEMININE = 0x7E23DCAA,
    H_FEMININE_FORM = 0x81FF8DB2,
    H_DES = 0x820B988D,
    H_EINEN = 0x86A175A2,
    H_NULL = 0x9439A742,
    H_N = 0x9BB7CEB3,
    H_SING = 0x9F439ECD,
    H_LE = 0x9FAFBBCC,
    H_P = 0x9FFDDB59,
    H_ES = 0xAF66AC63,
    H_EIN = 0xB3910700,
    H_THE = 0xC067241E,
    H_AL = 0xCFDDB272,
    H_PM = 0xD2D31168,
    H_DEM = 0xDBEFE72D,
    H_KO_I = 0xE55CD33A,
    H_IL = 0xE7DD7DAA,
    H_QUOTED = 0xE87B47C7,
    H_B = 0xE87B47E7,
    H_KO_EUL = 0xF29C088E,
    H_PLURAL_FORM = 0xF327AD12,
    H_X = 0xF86832CC,
};

constexpr uint32_t ANY = FIXUP_LANGUAGE_ANY;

// Sorted by hash; among equal hashes the first match in this order wins.
constexpr TextFixupRecord FIXUP_DATA[] = {
    {ANY, 4, H_NOT_FEMININE, 1},
    {ANY, 4, H_M, 1},
    {ANY, 4, H_PROPER, 1},
    {ANY, 4, H_U, 1},
    {LANGUAGE_ITALIAN, 3, H_E, 0},
    {LANGUAGE_GERMAN, 3, H_E, 0},
    {LANGUAGE_KOREAN, 6, H_KO_GWA, 2},
    {LANGUAGE_GERMAN, 5, H_EINEM, 2},
    {ANY, 4, H_PN, 1},
    {ANY, 4, H_PF, 1},
    {LANGUAGE_GERMAN, 5, H_DEN, 2},
    {LANGUAGE_ENGLISH, 5, H_AN, 2},
    {ANY, 4, H_NOSEP, 1},
    {LANGUAGE_SPANISH, 3, H_S, 0},
    {LANGUAGE_ENGLISH, 3, H_S, 0},
    {LANGUAGE_FRENCH, 3, H_S, 0},
    {LANGUAGE_GERMAN, 3, H_S, 0},
    {LANGUAGE_ITALIAN, 3, H_UNDERSCORE, 0},
    {ANY, 4, H_F, 1},
    {ANY, 1, H_RBRACKET, 2},
    {LANGUAGE_KOREAN, 6, H_KO_EUN, 2},
    {LANGUAGE_GERMAN, 3, H_EN, 0},
    {LANGUAGE_SPANISH, 5, H_UN, 2},
    {LANGUAGE_FRENCH, 5, H_UN, 2},
    {LANGUAGE_ITALIAN, 5, H_UN, 2},
    {ANY, 4, H_PLUR, 2},
    {LANGUAGE_ITALIAN, 3, H_A, 0},
    {LANGUAGE_GERMAN, 5, H_EINES, 2},
    {LANGUAGE_SPANISH, 5, H_EL, 2},
    {ANY, 1, H_LBRACKET, 2},
    {LANGUAGE_ITALIAN, 3, H_HI, 0},
    {LANGUAGE_ITALIAN, 3, H_I, 0},
    {LANGUAGE_KOREAN, 6, H_KO_EURO, 2},
    {LANGUAGE_GERMAN, 3, H_ER, 0},
    {ANY, 1, H_SEP, 2},
    {LANGUAGE_GERMAN, 5, H_DER, 2},
    {ANY, 4, H_FEMININE, 1},
    {ANY, 2, H_FEMININE_FORM, 0},
    {LANGUAGE_GERMAN, 5, H_DES, 2},
    {LANGUAGE_GERMAN, 5, H_EINEN, 2},
    {ANY, 1, H_NULL, 2},
    {LANGUAGE_GERMAN, 3, H_N, 0},
    {ANY, 4, H_N, 1},
    {ANY, 4, H_SING, 2},
    {LANGUAGE_FRENCH, 5, H_LE, 2},
    {ANY, 4, H_P, 1},
    {LANGUAGE_SPANISH, 3, H_ES, 0},
    {LANGUAGE_GERMAN, 5, H_EIN, 2},
    {LANGUAGE_ENGLISH, 5, H_THE, 2},
    {LANGUAGE_FRENCH, 3, H_AL, 0},
    {ANY, 4, H_PM, 1},
    {LANGUAGE_GERMAN, 5, H_DEM, 2},
    {LANGUAGE_KOREAN, 6, H_KO_I, 2},
    {LANGUAGE_ITALIAN, 5, H_IL, 2},
    {ANY, 3, H_QUOTED, 0},
    {ANY, 0, H_B, 2},
    {LANGUAGE_KOREAN, 6, H_KO_EUL, 2},
    {ANY, 3, H_PLURAL_FORM, 0},
    {LANGUAGE_FRENCH, 3, H_X, 0},
};
constexpr unsigned FIXUP_COUNT = sizeof(FIXUP_DATA) / sizeof(FIXUP_DATA[0]);
// A new row has to go in at its hash's place, and this count has to be raised with it.
static_assert(FIXUP_COUNT == 59);

// The order is used in arithmetic: a plural is its singular plus 3, so % 3 takes PF (4) back to F
// (1). The German and Italian article tables are indexed by these values too.
enum EGender : unsigned { GENDER_M, GENDER_F, GENDER_N, GENDER_PM, GENDER_PF, GENDER_PN };

// Everything from 0xC0 up counts as a word character, Hangul included. Apostrophes, hyphens and
// spaces do not, so they end a word both when the source is split and when RemovePreviousWord cuts
// the output back.
bool IsWordChar(wchar ch) {
    return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch >= 0xC0;
}

bool IsDigit(wchar ch) {
    return ch >= '0' && ch <= '9';
}

// Covers ASCII and the Latin-1 capitals, which lie 32 below their small letters. 0xD7 is the
// multiplication sign and has no small form. Other characters come back unchanged.
wchar Lower(wchar ch) {
    if ((ch >= 'A' && ch <= 'Z') || (ch >= 0xC0 && ch <= 0xDE && ch != 0xD7)) return (wchar)(ch + 32);
    return ch;
}

// Also recognises grave and diaeresis vowels. A 0, which NextWordChar returns past the end of a
// word, is not a vowel, so the callers treat a missing second letter like a consonant.
bool IsItalianVowel(wchar ch) {
    switch (Lower(ch)) {
    case 'a':
    case 'e':
    case 'i':
    case 'o':
    case 'u':
    case 0xE0:
    case 0xE4:
    case 0xE8:
    case 0xEB:
    case 0xEC:
    case 0xEF:
    case 0xF2:
    case 0xF6:
    case 0xF9:
    case 0xFC:
        return true;
    default:
        return false;
    }
}

// One pass over one string. Split cuts the source into spans, Resolve ties each fix-up span to its
// table record, and the writing loop then copies text or applies the fix-up at m_k. Spans hold
// offsets into m_text, so the source must stay in place and unchanged for the whole run.
class CFixupRun {
public:
    CFixupRun(TextContext* context, TArray<wchar>* dest, const wchar* source, unsigned language,
              unsigned isFeminine)
        : m_spans(context->m_spanArray), m_dest(dest), m_text(source), m_language(language),
          m_isFeminine(isFeminine) {}

    // All spans are resolved before anything is written, because an article depends on markers and
    // words that come after it. Output is appended to m_dest, which is not cleared first.
    void Run() {
        Split();
        Resolve();
        for (m_k = 0; m_k < m_spans.Count(); ++m_k) {
            const TextSpan& span = m_spans[m_k];
            if (span.spanType == SPAN_TYPE_FIXUP)
                WriteFixup(*span.fixup);
            else
                CopySpan(span);
        }
        // Added directly, since Put drops characters below STRING_CHAR_FIRST.
        m_dest->Add(0);
        // The span array belongs to the context and is shared between runs. Split appends to it
        // without clearing, so each run has to leave it empty for the next.
        m_spans.Trim(0);
    }

private:
    // ---- Spans ----

    void AddSpan(unsigned start, unsigned end, unsigned type) {
        // Split adds plain text one character at a time, and merging touching spans of one type is
        // what builds whole words. Fix-ups stay separate even when they touch, because each needs
        // its own record.
        if (type != SPAN_TYPE_FIXUP && m_spans.Count()) {
            TextSpan& last = m_spans[m_spans.Count() - 1];
            if (last.spanType == type && last.end == start) {
                last.end = end;
                return;
            }
        }
        m_spans.Add({start, end, type, nullptr});
    }

    // Every character of the source lands in exactly one span, in order. For "[x]cat, " the result
    // is a fix-up, the word "cat" and the other text ", ".
    void Split() {
        unsigned i = 0;
        while (m_text[i]) {
            const wchar ch = m_text[i];
            if (ch == '\\') {
                // The '\' and the character it escapes are plain text.
                AddSpan(i, m_text[i + 1] ? i + 2 : i + 1, SPAN_TYPE_OTHER);
                // Stepping over both characters keeps an escaped bracket from opening a fix-up. A
                // backslash at the very end of the text stands alone and advances by one, so the
                // loop still stops at the terminator.
                i += m_text[i + 1] ? 2 : 1;
            } else if (ch == '[' || ch == '<') {
                const wchar close = ch == '[' ? ']' : '>';
                unsigned end = i + 1;
                while (m_text[end] && m_text[end] != close) ++end;
                // Takes in the closing character. An unclosed bracket makes a span that runs to
                // the end of the text.
                if (m_text[end]) ++end;
                AddSpan(i, end, ch == '[' ? SPAN_TYPE_FIXUP : SPAN_TYPE_MARKUP);
                i = end;
            } else {
                AddSpan(i, i + 1, IsWordChar(ch) ? SPAN_TYPE_WORD : SPAN_TYPE_OTHER);
                ++i;
            }
        }
    }

    // The hash of a fix-up span's name: the characters between its first and last, a quoted one through its
    // opening quote; 0 for a span of two characters or fewer.
    uint32_t NameHash(const TextSpan& span) const {
        if (span.end - span.start <= 2) return 0;
        const unsigned first = span.start + 1;
        const unsigned last = span.end - 1; // not hashed: ']' or the cut end of the text
        unsigned chars = last - first;
        // The quoted part varies from string to string, so only the name up to its first quote can
        // be looked up. For [ab"cd"] chars starts as 6, the quote is found at the third character,
        // and the hash covers the three characters ab".
        if (m_text[last - 1] == '"') {
            for (unsigned i = first; i < last - 1; ++i) {
                if (m_text[i] == '"') {
                    chars = i + 1 - first;
                    break;
                }
            }
        }
        return StrHashI(m_text + first, chars);
    }

    // Afterwards every span still typed SPAN_TYPE_FIXUP has a record. IsMarker, IsBoundary and the
    // writing loop dereference span.fixup without a check and rely on this.
    void Resolve() {
        // The start of the text counts like the place after non-word text. A resolved fix-up
        // leaves position unchanged, so in "cat[x][y]" both fix-ups are looked up with position 0.
        unsigned position = 1;
        for (unsigned k = 0; k < m_spans.Count(); ++k) {
            TextSpan& span = m_spans[k];
            if (span.spanType != SPAN_TYPE_FIXUP) {
                position = span.spanType == SPAN_TYPE_WORD ? 0 : 1;
                continue;
            }
            const uint32_t hash = NameHash(span);
            span.fixup = TextFixup::Find(hash, m_language, position);
            // A name unknown in the current language gets a second try with the records of
            // language 0.
            if (!span.fixup && m_language != LANGUAGE_ENGLISH)
                span.fixup = TextFixup::Find(hash, 0, position);
            if (span.fixup) continue;
            wchar name[16];
            StrCopy(name, m_text + span.start, std::min(16u, span.end - span.start + 1));
            LogMsg(LOG_ERROR, u"Invalid text fixup %S hash %u language %u position %u", name, hash,
                   m_language, position);
            LogMsg(LOG_ERROR, u"in text string \"%S\"", m_text);
            // An unknown fix-up becomes ordinary text: its brackets and name show up in the
            // output, and the fix-up after it is looked up with position 1.
            span.spanType = SPAN_TYPE_OTHER;
            position = 1;
        }
    }

    // ---- Questions ----

    bool IsMarker(unsigned j, uint32_t hash) const {
        const TextSpan& span = m_spans[j];
        return span.spanType == SPAN_TYPE_FIXUP && span.fixup->type == FIXUP_TYPE_MARKER &&
               span.fixup->hash == hash;
    }
    // Ends the scans for markers. Articles count as well as explicit boundaries, so in a text with
    // two nouns, each with its own article, the first article does not pick up the gender of the
    // second noun.
    bool IsBoundary(unsigned j) const {
        const TextSpan& span = m_spans[j];
        return span.spanType == SPAN_TYPE_FIXUP &&
               (span.fixup->type == FIXUP_TYPE_BOUNDARY || span.fixup->type == FIXUP_TYPE_ARTICLE);
    }
    // Looks at the first character only. A number between an article and a plural marker therefore
    // does not count as a word in PluralForward and GenderNumberForward.
    bool IsWordNotDigit(unsigned j) const {
        return m_spans[j].spanType == SPAN_TYPE_WORD && !IsDigit(m_text[m_spans[j].start]);
    }

    // Looks from the current fix-up up to the next boundary or article. The answer is about the
    // phrase this article governs, not the whole text.
    bool Follows(uint32_t hash) const {
        for (unsigned j = m_k + 1; j < m_spans.Count() && !IsBoundary(j); ++j)
            if (IsMarker(j, hash)) return true;
        return false;
    }
    bool NoArticleFollows() const {
        for (unsigned j = m_k + 1; j < m_spans.Count() && !IsBoundary(j); ++j)
            if (IsMarker(j, H_PROPER) || IsMarker(j, H_U)) return true;
        return false;
    }

    // The first gender marker decides, and a plural one is folded into its singular, so the result
    // stays within 0 to 2, as the German tables need. With no marker the answer is neuter, which
    // French writes as an undecided form such as "un(e)".
    EGender GenderForward() const {
        for (unsigned j = m_k + 1; j < m_spans.Count() && !IsBoundary(j); ++j) {
            if (IsMarker(j, H_M) || IsMarker(j, H_PM)) return GENDER_M;
            if (IsMarker(j, H_F) || IsMarker(j, H_PF)) return GENDER_F;
            if (IsMarker(j, H_N) || IsMarker(j, H_PN)) return GENDER_N;
        }
        return GENDER_N;
    }

    // The first number marker that decides ends the scan. H_PLUR makes the phrase plural only if
    // no word other than a number lies between the article and the marker: it does after "5 ", but
    // after "big " the answer is singular.
    bool PluralForward() const {
        bool wordBefore = false;
        for (unsigned j = m_k + 1; j < m_spans.Count() && !IsBoundary(j); ++j) {
            if (IsMarker(j, H_PN) || IsMarker(j, H_PF) || IsMarker(j, H_P) || IsMarker(j, H_PM)) return true;
            if (IsMarker(j, H_PLUR)) return !wordBefore;
            if (IsMarker(j, H_SING)) return false;
            wordBefore = wordBefore || IsWordNotDigit(j);
        }
        return false;
    }

    // Unlike PluralForward this reads the whole phrase, so a later number marker overrides an
    // earlier one: H_P followed by H_SING ends up singular. The gender, and any plural that comes
    // with it, is taken from the first gender marker only.
    EGender GenderNumberForward() const {
        bool haveGender = false;
        EGender gender = GENDER_N;
        bool plural = false;
        bool wordBefore = false;
        for (unsigned j = m_k + 1; j < m_spans.Count() && !IsBoundary(j); ++j) {
            const struct {
                uint32_t hash;
                EGender gender;
            } markers[] = {{H_M, GENDER_M},   {H_F, GENDER_F},   {H_N, GENDER_N},
                           {H_PM, GENDER_PM}, {H_PF, GENDER_PF}, {H_PN, GENDER_PN}};
            for (const auto& marker : markers) {
                if (haveGender || !IsMarker(j, marker.hash)) continue;
                haveGender = true;
                gender = (EGender)(marker.gender % 3);
                plural = plural || marker.gender >= GENDER_PM;
            }
            if (IsMarker(j, H_P)) plural = true;
            // After a word the marker is skipped here and the scan goes on, where PluralForward
            // would answer false at once.
            if (IsMarker(j, H_PLUR) && !wordBefore) plural = true;
            if (IsMarker(j, H_SING)) plural = false;
            wordBefore = wordBefore || IsWordNotDigit(j);
        }
        // Feminine (1) in a plural phrase becomes 1 + 3 = 4, GENDER_PF.
        return plural ? (EGender)(gender + GENDER_PM) : gender;
    }

    // Used by endings, which stand after their word: the nearest number marker before them
    // decides. Reaching a singular marker, a boundary, an article or the start of the text means
    // singular.
    bool PluralBackward() const {
        for (unsigned j = m_k; j-- > 0;) {
            if (IsMarker(j, H_PN) || IsMarker(j, H_PF) || IsMarker(j, H_PLUR) || IsMarker(j, H_P) ||
                IsMarker(j, H_PM))
                return true;
            if (IsMarker(j, H_SING) || IsBoundary(j)) return false;
        }
        return false;
    }

    // The next word span's index, or the span count when none follows.
    unsigned NextWord() const {
        for (unsigned j = m_k + 1; j < m_spans.Count() && !IsBoundary(j); ++j)
            if (m_spans[j].spanType == SPAN_TYPE_WORD) return j;
        return m_spans.Count();
    }
    // The letter is lowercased so that callers compare against small letters only. The result is 0
    // if no word follows in this phrase or the word is too short for offset.
    wchar NextWordChar(unsigned offset) const {
        const unsigned j = NextWord();
        if (j == m_spans.Count() || m_spans[j].start + offset >= m_spans[j].end) return 0;
        return Lower(m_text[m_spans[j].start + offset]);
    }
    // Reads the source, not the output, and does not stop at boundaries: a particle attaches to
    // whatever word precedes it, however far back.
    wchar PreviousWordChar() const {
        for (unsigned j = m_k; j-- > 0;)
            if (m_spans[j].spanType == SPAN_TYPE_WORD) return m_text[m_spans[j].end - 1];
        return 0;
    }

    // Moves the start of the next span, which is written later, so the space never reaches the
    // output. Only the span right after the fix-up is looked at, and at most one space goes.
    void RemoveFollowingSpace() {
        if (m_k + 1 >= m_spans.Count()) return;
        TextSpan& next = m_spans[m_k + 1];
        if (next.spanType == SPAN_TYPE_OTHER && next.start < next.end && m_text[next.start] == ' ')
            ++next.start;
    }

    // ---- Output ----

    void Put(wchar ch) {
        // Characters below STRING_CHAR_FIRST (the run markers among them) never reach display text.
        if (ch >= STRING_CHAR_FIRST) m_dest->Add(ch);
    }
    void Put(const char16_t* text) {
        for (; *text; ++text) Put(*text);
    }
    // Writes text[start, end) resolving escapes.
    void PutRange(unsigned start, unsigned end) {
        for (unsigned i = start; i < end; ++i) {
            // The backslash is skipped and the character after it written as it is. A backslash
            // that ends the range has nothing to escape and is written itself.
            if (m_text[i] == '\\' && i + 1 < end) ++i;
            Put(m_text[i]);
        }
    }
    void CopySpan(const TextSpan& span) { PutRange(span.start, span.end); }

    // Works on text already written, so endings added to the word go with it. It stops at the
    // first non-word character: after "ice-man" only "man" is removed.
    void RemovePreviousWord() {
        while (m_dest->Count() && IsWordChar(*m_dest->Top())) m_dest->Trim(m_dest->Count() - 1);
    }

    // Writes the quoted text of the current span, after removing the word before it.
    void ReplacePreviousWord() {
        // The replacement runs from the first quote to the last quote of the span. With "foot"
        // written and "feet" quoted, the output ends in "feet". If there is no pair of quotes, the
        // word is still removed and nothing takes its place.
        const TextSpan& span = m_spans[m_k];
        unsigned open = span.start + 1;
        while (open < span.end && m_text[open] != '"') ++open;
        unsigned close = span.end;
        while (close > open + 1 && m_text[close - 1] != '"') --close;
        RemovePreviousWord();
        if (open + 1 < close) PutRange(open + 1, close - 1);
    }

    // The first of the two markers anywhere in the text decides, even one after the fix-up being
    // written. The caller's flag counts only when neither is present.
    bool FeminineApplies() const {
        for (unsigned j = 0; j < m_spans.Count(); ++j) {
            if (IsMarker(j, H_FEMININE)) return true;
            if (IsMarker(j, H_NOT_FEMININE)) return false;
        }
        return m_isFeminine != 0;
    }

    // Searches back through the digit groups and earlier separators of the same number and gives
    // up at other text or a boundary. One H_NOSEP before a number therefore covers all its
    // separators and leaves later numbers alone.
    bool SeparatorSuppressed() const {
        for (unsigned j = m_k; j-- > 0;) {
            if (IsMarker(j, H_NOSEP)) return true;
            if (m_spans[j].spanType == SPAN_TYPE_OTHER ||
                (m_spans[j].spanType == SPAN_TYPE_FIXUP && m_spans[j].fixup->type == FIXUP_TYPE_BOUNDARY))
                return false;
        }
        return false;
    }

    // The first switch handles fix-ups that work alike in all languages, the second passes the
    // rest to their language's grammar. Markers, boundaries and H_NULL match neither and write
    // nothing; they matter only to the scans.
    void WriteFixup(const TextFixupRecord& fixup) {
        switch (fixup.hash) {
        case H_SEP:
            if (!SeparatorSuppressed()) Put(m_language >= 2 && m_language <= 5 ? u'.' : u',');
            break;
        case H_LBRACKET:
            Put(u'[');
            break;
        case H_RBRACKET:
            Put(u']');
            break;
        case H_FEMININE_FORM:
            if (FeminineApplies()) ReplacePreviousWord();
            break;
        case H_QUOTED:
        case H_PLURAL_FORM:
            if (PluralBackward()) ReplacePreviousWord();
            break;
        default:
            break;
        }
        // Goes by the record's language, not m_language, so a record found through the fallback to
        // language 0 is handled by the language it belongs to. It also tells the German ending H_N
        // from the neuter marker with the same hash.
        switch (fixup.language) {
        case LANGUAGE_ENGLISH:
            English(fixup.hash);
            break;
        case LANGUAGE_KOREAN:
            Korean(fixup.hash);
            break;
        case LANGUAGE_FRENCH:
            French(fixup.hash);
            break;
        case LANGUAGE_GERMAN:
            German(fixup.hash);
            break;
        case LANGUAGE_ITALIAN:
            Italian(fixup.hash);
            break;
        case LANGUAGE_SPANISH:
            Spanish(fixup.hash);
            break;
        default:
            break;
        }
    }

    // Nothing, and the space after the fix-up goes, when an article must not be written.
    void Suppress() { RemoveFollowingSpace(); }

    void English(uint32_t hash) {
        if (hash == H_S) {
            if (PluralBackward()) Put(u"s");
            return;
        }
        if (NoArticleFollows()) return Suppress();
        if (hash == H_THE) return Put(u"the");
        const wchar ch = NextWordChar(0);
        if (!ch) return Put(u"a(n)");
        // '8' is listed because "eight" starts with a vowel sound: "an 8". With no following word
        // the choice stays open as "a(n)".
        const bool vowel = ch == 'a' || ch == 'e' || ch == 'i' || ch == 'o' || ch == 'u' || ch == '8';
        Put(vowel ? u"an" : u"a");
    }

    void French(uint32_t hash) {
        switch (hash) {
        case H_S:
        case H_X:
            if (PluralBackward()) Put(hash == H_S ? u"s" : u"x");
            return;
        case H_AL:
            // cheval, chevaux: the plural of "-al" is "-aux".
            if (PluralBackward() && m_dest->Count() && *m_dest->Top() == 'l') {
                m_dest->Trim(m_dest->Count() - 1);
                Put(u"ux");
            }
            return;
        default:
            break;
        }
        if (Follows(H_U)) return Suppress();
        // Before a proper noun the indefinite article falls through to the definite forms below.
        if (hash == H_UN && !Follows(H_PROPER)) {
            if (PluralForward()) return Put(u"des");
            const EGender gender = GenderForward();
            return Put(gender == GENDER_M ? u"un" : gender == GENDER_F ? u"une" : u"un(e)");
        }
        // Tested before the vowel check because "les" is not elided. In the singular, "arbre"
        // gives "l'" and the space after the fix-up is removed, making "l'arbre".
        if (PluralForward()) return Put(u"les");
        const wchar ch = NextWordChar(0);
        if (ch == 'a' || ch == 'e' || ch == 'i' || ch == 'o' || ch == 'u' || ch == 'y') {
            Put(u"l'");
            return RemoveFollowingSpace();
        }
        const EGender gender = GenderForward();
        Put(gender == GENDER_M ? u"le" : gender == GENDER_F ? u"la" : u"le(la)");
    }

    void German(uint32_t hash) {
        switch (hash) {
        case H_E:
            if (PluralBackward()) Put(u"e");
            return;
        case H_EN:
            if (PluralBackward()) Put(u"en");
            return;
        case H_ER:
            if (PluralBackward()) Put(u"er");
            return;
        case H_N:
            if (PluralBackward()) Put(u"n");
            return;
        case H_S:
            if (PluralBackward()) Put(u"s");
            return;
        default:
            break;
        }
        if (Follows(H_U)) return Suppress();
        // Rows: der, den, dem, des; columns: plural, masculine, feminine, neuter.
        static const char16_t* const DEFINITE[4][4] = {{u"die", u"der", u"die", u"das"},
                                                       {u"die", u"den", u"die", u"das"},
                                                       {u"den", u"dem", u"der", u"dem"},
                                                       {u"der", u"des", u"der", u"des"}};
        static const char16_t* const INDEFINITE[4][3] = {{u"ein", u"eine", u"ein"},
                                                         {u"einen", u"eine", u"ein"},
                                                         {u"einem", u"einer", u"einem"},
                                                         {u"eines", u"einer", u"eines"}};
        unsigned row;
        bool definite = true;
        switch (hash) {
        case H_DER:
            row = 0;
            break;
        case H_DEN:
            row = 1;
            break;
        case H_DEM:
            row = 2;
            break;
        case H_DES:
            row = 3;
            break;
        case H_EIN:
            row = 0, definite = false;
            break;
        case H_EINEN:
            row = 1, definite = false;
            break;
        case H_EINEM:
            row = 2, definite = false;
            break;
        default:
            row = 3, definite = false;
            break;
        }
        // Has to come before the plural test: a plural proper noun then gets "die" or its case
        // form, where an indefinite plural has no article and loses its space as well.
        if (!definite && Follows(H_PROPER)) definite = true;
        if (PluralForward()) {
            if (definite) return Put(DEFINITE[row][0]);
            return Suppress();
        }
        const EGender gender = GenderForward();
        // GenderForward gives 0 to 2, and the 1 skips the plural column. H_DEM before a feminine
        // noun reads DEFINITE[2][2], "der"; H_EINEM reads INDEFINITE[2][1], "einer".
        Put(definite ? DEFINITE[row][1 + gender] : INDEFINITE[row][gender]);
    }

    // Class of the next word for the articles: 0 ordinary, 1 vowel-like, 2 "lo" class, 3 no word.
    unsigned ItalianClass() const {
        const wchar c1 = NextWordChar(0);
        const wchar c2 = NextWordChar(1);
        if (!c1) return 3;
        // Tested before the plain vowels, since otherwise "iodio" would be class 1 and get "l'"
        // instead of "lo".
        if ((c1 == 'i' || c1 == 0xEC || c1 == 0xEF) && IsItalianVowel(c2)) return 2;
        if (IsItalianVowel(c1) || c1 == 'h' || c1 == 'y') return 1;
        // "studente" starts with s and a consonant, so it is class 2 and takes "lo" or "uno";
        // "sole" has a vowel second and stays in class 0 with "il" or "un".
        if (c1 == 'z' || c1 == 'x' || (c1 == 'g' && c2 == 'n') || (c1 == 'p' && (c2 == 'n' || c2 == 's')) ||
            (c1 == 's' && !IsItalianVowel(c2)))
            return 2;
        return 0;
    }

    void Italian(uint32_t hash) {
        const char16_t* ending = nullptr;
        switch (hash) {
        case H_A:
            ending = u"a";
            break;
        case H_E:
            ending = u"e";
            break;
        case H_I:
            ending = u"i";
            break;
        case H_HI:
            ending = u"hi";
            break;
        case H_UNDERSCORE:
            ending = u"";
            break;
        default:
            break;
        }
        // Null means the fix-up is an article, so the empty ending of H_UNDERSCORE still counts as
        // one: it only removes the last vowel. The other endings replace that vowel: "gatto" with
        // H_I becomes "gatti", "banco" with H_HI becomes "banchi". Output that does not end in a
        // vowel is left alone.
        if (ending) {
            if (PluralBackward() && m_dest->Count() && IsItalianVowel(*m_dest->Top())) {
                m_dest->Trim(m_dest->Count() - 1);
                Put(ending);
            }
            return;
        }
        if (Follows(H_U)) return Suppress();
        const unsigned wordClass = ItalianClass();
        if (wordClass == 3) return;
        const bool indefinite = hash == H_UN && !Follows(H_PROPER);
        // Columns: masculine or neuter singular, feminine, masculine plural, feminine plural, neuter plural.
        static const char16_t* const UN[3][5] = {{u"un", u"una", u"dei", u"delle", u"un"},
                                                 {u"un", u"un'", u"degli", u"delle", u"un"},
                                                 {u"uno", u"una", u"degli", u"delle", u"uno"}};
        static const char16_t* const IL[3][5] = {{u"il", u"la", u"i", u"le", u"il"},
                                                 {u"l'", u"l'", u"gli", u"le", u"l'"},
                                                 {u"lo", u"la", u"gli", u"le", u"lo"}};
        static const unsigned COLUMN[] = {0, 1, 0, 2, 3, 4}; // by EGender
        // H_UN before "amica" with a feminine marker: class 1, column 1, which gives "un'". Its
        // apostrophe then removes the following space, for "un'amica".
        const char16_t* article = (indefinite ? UN : IL)[wordClass][COLUMN[GenderNumberForward()]];
        Put(article);
        if (article[StrLen(article) - 1] == '\'') RemoveFollowingSpace();
    }

    void Spanish(uint32_t hash) {
        if (hash == H_S || hash == H_ES) {
            if (PluralBackward()) Put(hash == H_S ? u"s" : u"es");
            return;
        }
        if (Follows(H_U)) return Suppress();
        // As in the other Romance languages here, a proper noun turns the indefinite article into
        // the definite one.
        const bool indefinite = hash == H_UN && !Follows(H_PROPER);
        switch (GenderNumberForward()) {
        case GENDER_PM:
            return Put(indefinite ? u"unos" : u"los");
        case GENDER_PF:
            return Put(indefinite ? u"unas" : u"las");
        case GENDER_F:
            return Put(indefinite ? u"una" : u"la");
        default:
            return Put(indefinite ? u"un" : u"el");
        }
    }

    void Korean(uint32_t hash) {
        const wchar c = PreviousWordChar();
        // Class 0 is a word ending in a consonant, 1 one ending in a vowel, 3 unknown. Hangul
        // syllables come in blocks of 28 that start with the one lacking a final consonant: 0xCC45
        // is 8261 past 0xAC00, remainder 1, so class 0; 0xB098 is 1176 past it, remainder 0, so
        // class 1. Digits are sorted by how their Korean names end. An unknown ending writes the
        // form that shows both choices.
        unsigned particleClass = 3;
        if (c >= 0xAC00 && c <= 0xD7A3)
            particleClass = (c - 0xAC00) % 28 ? 0 : 1;
        else if (c == '0' || c == '1' || c == '3' || c == '6' || c == '7' || c == '8')
            particleClass = 0;
        else if (c == '2' || c == '4' || c == '5' || c == '9')
            particleClass = 1;
        static const struct {
            uint32_t hash;
            const char16_t* forms[3];
        } PARTICLES[] = {
            {H_KO_I, {u"이", u"가", u"이(가)"}},      {H_KO_EUN, {u"은", u"는", u"은(는)"}},
            {H_KO_EUL, {u"을", u"를", u"을(를)"}},    {H_KO_GWA, {u"과", u"와", u"과(와)"}},
            {H_KO_EURO, {u"으로", u"로", u"(으)로"}},
        };
        for (const auto& particle : PARTICLES)
            if (particle.hash == hash) Put(particle.forms[particleClass == 3 ? 2 : particleClass]);
    }

    // Borrowed from the context, so two runs on the same context must not overlap.
    TArray<TextSpan>& m_spans;
    TArray<wchar>* m_dest;
    const wchar* m_text;
    unsigned m_language;
    unsigned m_isFeminine;
    unsigned m_k = 0; // the span being written
};

} // namespace

namespace TextFixup {

void Process(TextContext* context, TArray<wchar>* dest, const wchar* source, unsigned language,
             unsigned isFeminine) {
    CFixupRun(context, dest, source, language, isFeminine).Run();
}

// Finds the first record with this hash by binary search, then tries its neighbours with the same
// hash. H_N in German at position 0 finds the ending, at position 1 the neuter marker. Returns
// null when the hash is unknown or no record fits both language and position.
const TextFixupRecord* Find(uint32_t hash, unsigned language, unsigned position) {
    const TextFixupRecord* first =
        std::lower_bound(FIXUP_DATA, FIXUP_DATA + FIXUP_COUNT, hash,
                         [](const TextFixupRecord& record, uint32_t value) { return record.hash < value; });
    for (const TextFixupRecord* record = first; record < FIXUP_DATA + FIXUP_COUNT && record->hash == hash;
         ++record) {
        const bool languageMatches = record->language == language || record->language == FIXUP_LANGUAGE_ANY;
        const bool positionMatches = record->position == position || record->position == FIXUP_POSITION_ANY;
        if (languageMatches && positionMatches) return record;
    }
    return nullptr;
}

// Hands out the static table itself, not a copy. count is written unconditionally and must not be
// null.
const TextFixupRecord* Table(unsigned* count) {
    *count = FIXUP_COUNT;
    return FIXUP_DATA;
}

} // namespace TextFixup
