// ConstFilter.cpp: the built-in chat word filter: a normalised copy of the text walked by up to 17 match
// cursors through the word trie.
#include "Net/Msg/MsgRules.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Mem.h"

namespace {

constexpr unsigned FILTER_LEVELS = 3;
// The slots form a ring. A cursor is started at each non-space character, so the eighteenth start
// reuses the first slot, and a walk can span at most 17 non-space characters.
constexpr unsigned FILTER_CURSORS = 17;
constexpr unsigned FILTER_STACK_CHARS = 512;

const FilterNode* s_nodes;
unsigned s_nodeCount;
unsigned s_rootChildren;
const uint8_t* s_kana;

// Maps one character to one character, so an index into the copy is valid in the text too.
// Full-width forms are folded first and then pass through the later tests: 0xFF21 becomes 'A' and
// then 'a'. Punctuation turns into a space, and katakana moves down 0x60 to hiragana.
wchar Normalise(wchar ch) {
    if (ch >= 0xFF01 && ch <= 0xFF5E) ch = (wchar)(ch - 0xFF01 + 0x21);
    if (ch >= 'A' && ch <= 'Z') return (wchar)(ch + 0x20);
    if ((ch >= 0x20 && ch <= 0x2F) || (ch >= 0x3A && ch <= 0x40) || (ch >= 0x5B && ch <= 0x60) ||
        (ch >= 0x7B && ch <= 0xBF) || (ch >= 0x3000 && ch <= 0x301F) || (ch >= 0x2010 && ch <= 0x2670) ||
        (ch >= 0xFF61 && ch <= 0xFF65))
        return ' ';
    if (ch >= 0x30A1 && ch <= 0x30F6) return (wchar)(ch - 0x60);
    // The table is indexed from 0xFF66 to 0xFF9F, so it needs 58 entries. Without a table these
    // characters stay as they are.
    if (ch >= 0xFF66 && ch <= 0xFF9F && s_kana) return (wchar)(s_kana[ch - 0xFF66] + 0x3041);
    return ch;
}

// The child of the children [first, first + count) with character ch, or null.
const FilterNode* FindChild(unsigned first, unsigned count, wchar ch) {
    // A binary search, so siblings must be stored in ascending order of ch. The end is clipped to
    // the node count, and a range starting beyond the table finds nothing.
    unsigned low = first, high = first + count;
    if (high > s_nodeCount) high = s_nodeCount;
    while (low < high) {
        const unsigned mid = (low + high) / 2;
        if (s_nodes[mid].ch == ch) return &s_nodes[mid];
        if (s_nodes[mid].ch < ch)
            low = mid + 1;
        else
            high = mid;
    }
    return nullptr;
}

// start and matchEnd index the copy and the text alike; both ends are inclusive.
struct Cursor {
    const FilterNode* node; // null at the root
    unsigned start;
    int matchEnd; // -1: no match recorded
    bool wordStart;
    bool active;
};

bool SpanHasSpace(const wchar* copy, unsigned start, unsigned end) {
    for (unsigned i = start; i <= end; ++i)
        if (copy[i] == ' ') return true;
    return false;
}

void Step(Cursor* cursor, const wchar* copy, unsigned at, unsigned level, wchar* text) {
    const FilterNode* found = cursor->node
                                  ? FindChild(cursor->node->firstChild, cursor->node->childCount, copy[at])
                                  : FindChild(0, s_rootChildren, copy[at]);
    // Hyphens are written only when the walk can go no further, so the longest match recorded is
    // the one covered. They go into text and not into copy, which lets overlapping cursors still
    // match the original characters.
    if (!found) {
        if (cursor->matchEnd >= 0)
            for (unsigned i = cursor->start; i <= (unsigned)cursor->matchEnd; ++i)
                if (text[i] != ' ') text[i] = '-';
        cursor->active = false;
        return;
    }
    cursor->node = found;
    // The second terminator behind the copy keeps this look ahead inside the buffer when at is on
    // the first one.
    const bool nextEnds = copy[at + 1] == ' ' || !copy[at + 1];
    bool match = false;
    // Action 1 wants a match without spaces, 2 accepts any, 3 also needs the start of a word, and
    // 4 a whole word. Other values record nothing, but the walk goes on to longer entries.
    switch (found->action[level - 1]) {
    case 1:
        match = !SpanHasSpace(copy, cursor->start, at);
        break;
    case 2:
        match = true;
        break;
    case 3:
        match = cursor->wordStart && !SpanHasSpace(copy, cursor->start, at);
        break;
    case 4:
        match = nextEnds && cursor->wordStart && !SpanHasSpace(copy, cursor->start, at);
        break;
    default:
        break;
    }
    if (match) cursor->matchEnd = (int)at;
}

} // namespace

// The pointers are kept, not copied, so both tables must outlive their use by the filter. Null
// nodes turn it off.
void ConstFilterSetData(const FilterNode* nodes, unsigned nodeCount, unsigned rootChildren,
                        const uint8_t* kana) {
    s_nodes = nodes;
    s_nodeCount = nodes ? nodeCount : 0;
    s_rootChildren = rootChildren < s_nodeCount ? rootChildren : s_nodeCount;
    s_kana = kana;
}

void ConstFilterChatApply(wchar* text, unsigned level) {
    ASSERT(text);
    if (!level || level > FILTER_LEVELS || !s_nodes) return;
    const unsigned filterLevelIndex = level - 1;
    ASSERT(filterLevelIndex < FILTER_LEVELS);

    unsigned chars = 0;
    while (text[chars]) ++chars;
    wchar stackCopy[FILTER_STACK_CHARS];
    // Why: chat lines fit the stack copy; only an unusually long text costs an allocation.
    wchar* copy = chars + 2 <= FILTER_STACK_CHARS
                      ? stackCopy
                      : (wchar*)MemAlloc((chars + 2) * (unsigned)sizeof(wchar), 0, __FILE__, __LINE__);
    for (unsigned i = 0; i < chars; ++i) copy[i] = Normalise(text[i]);
    copy[chars] = copy[chars + 1] = 0;

    Cursor cursors[FILTER_CURSORS] = {};
    unsigned nextSlot = 0;
    // Runs on to the terminator on purpose: for "bad" the step at index 3 finds no child and
    // writes the hyphens for a match that ended at index 2.
    for (unsigned at = 0; at <= chars; ++at) {
        if (copy[at] && copy[at] != ' ') {
            // Started before the stepping loop, so the new cursor consumes this same character
            // from the root. As wordStart looks at the copy, punctuation before a word counts as a
            // space.
            cursors[nextSlot] = Cursor{nullptr, at, -1, at == 0 || copy[at - 1] == ' ', true};
            nextSlot = (nextSlot + 1) % FILTER_CURSORS;
        }
        for (Cursor& cursor : cursors)
            if (cursor.active) Step(&cursor, copy, at, level, text);
    }
    if (copy != stackCopy) MemFree(copy);
}
