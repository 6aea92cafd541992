// ConstWordFilter.cpp: the image's tables of the built-in chat word filter (its trie, the trie's root and
// the half-width katakana table), handed to the filter (Net/Msg/MsgRules.h) when they commit.
#include "Vq/Const/ConstLoad.h"

#include "Base/Rtl/Log.h"
#include "Net/Msg/MsgRules.h"

namespace {

constexpr unsigned WORD_FILTER_ACTIONS = 4; // an action of a level: 0 none, 1..4 the match kinds
constexpr uint8_t WORD_FILTER_WHOLE_WORD = 4;

// The placeholder words, each masked as a whole word at every level: "darn", "drat", "heck". Children
// are sorted by character, the root's first.
constexpr unsigned WORD_FILTER_ROOT_CHILDREN = 2;
constexpr FilterNode WORD_FILTER_PLACEHOLDER[] = {
    {'d', 2, 2, {0, 0, 0}, 0},  // 0
    {'h', 4, 1, {0, 0, 0}, 0},  // 1
    {'a', 5, 1, {0, 0, 0}, 0},  // 2: "da"
    {'r', 6, 1, {0, 0, 0}, 0},  // 3: "dr"
    {'e', 7, 1, {0, 0, 0}, 0},  // 4: "he"
    {'r', 8, 1, {0, 0, 0}, 0},  // 5: "dar"
    {'a', 9, 1, {0, 0, 0}, 0},  // 6: "dra"
    {'c', 10, 1, {0, 0, 0}, 0}, // 7: "hec"
    {'n', 0, 0, {WORD_FILTER_WHOLE_WORD, WORD_FILTER_WHOLE_WORD, WORD_FILTER_WHOLE_WORD}, 0},
    {'t', 0, 0, {WORD_FILTER_WHOLE_WORD, WORD_FILTER_WHOLE_WORD, WORD_FILTER_WHOLE_WORD}, 0},
    {'k', 0, 0, {WORD_FILTER_WHOLE_WORD, WORD_FILTER_WHOLE_WORD, WORD_FILTER_WHOLE_WORD}, 0},
};
constexpr unsigned WORD_FILTER_NODES = arrsize(WORD_FILTER_PLACEHOLDER);

// U+FF66..U+FF9F as hiragana (entry + U+3041); the prolonged sound mark and the two voicing marks stay
// themselves (U+30FC, U+309B, U+309C).
constexpr uint8_t WORD_FILTER_KANA[FILTER_KANA_ENTRIES] = {
    0x51, 0x00, 0x02, 0x04, 0x06, 0x08, 0x42, 0x44, 0x46, 0x22, 0xBB, 0x01, 0x03, 0x05, 0x07,
    0x09, 0x0A, 0x0C, 0x0E, 0x10, 0x12, 0x14, 0x16, 0x18, 0x1A, 0x1C, 0x1E, 0x20, 0x23, 0x25,
    0x27, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x31, 0x34, 0x37, 0x3A, 0x3D, 0x3E, 0x3F, 0x40,
    0x41, 0x43, 0x45, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4E, 0x52, 0x5A, 0x5B,
};

struct WordFilterRows {
    FilterNode nodes[WORD_FILTER_NODES];
    unsigned rootChildren;
    uint8_t kana[FILTER_KANA_ENTRIES];
};
WordFilterRows s_wordFilterStaged;
// Why kept apart from the staging: the filter keeps pointers to these rows.
WordFilterRows s_wordFilterInUse;

bool WordFilterReadTrie(ConstReader& reader) {
    for (unsigned i = 0; i < WORD_FILTER_NODES; ++i) {
        FilterNode& node = s_wordFilterStaged.nodes[i];
        node.ch = reader.U16();
        node.firstChild = reader.U16();
        node.childCount = reader.U16();
        bool actionsValid = true;
        for (uint8_t& action : node.action) {
            action = reader.U8();
            actionsValid = actionsValid && action <= WORD_FILTER_ACTIONS;
        }
        node.spare = reader.U8();
        if ((unsigned)node.firstChild + node.childCount > WORD_FILTER_NODES || !actionsValid) {
            LogMsg(
                LOG_ERROR,
                "WordFilterReadTrie: node %u (children %u..+%u, actions %u %u %u) is out of range; refused",
                i, node.firstChild, node.childCount, node.action[0], node.action[1], node.action[2]);
            return false;
        }
    }
    return true;
}

bool WordFilterReadRoot(ConstReader& reader) {
    s_wordFilterStaged.rootChildren = reader.U16();
    if (s_wordFilterStaged.rootChildren > WORD_FILTER_NODES) {
        LogMsg(LOG_ERROR, "WordFilterReadRoot: %u root children, more than the %u nodes; refused",
               s_wordFilterStaged.rootChildren, WORD_FILTER_NODES);
        return false;
    }
    return true;
}

bool WordFilterReadKana(ConstReader& reader) {
    for (uint8_t& entry : s_wordFilterStaged.kana) entry = reader.U8();
    return true;
}

// Every one of the three tables' commits hands all three over: commits run only once every table was read.
void WordFilterCommit() {
    s_wordFilterInUse = s_wordFilterStaged;
    ConstFilterSetData(s_wordFilterInUse.nodes, WORD_FILTER_NODES, s_wordFilterInUse.rootChildren,
                       s_wordFilterInUse.kana);
}

void WordFilterWriteTrie(ConstWriter& writer) {
    for (const FilterNode& node : WORD_FILTER_PLACEHOLDER) {
        writer.U16(node.ch);
        writer.U16(node.firstChild);
        writer.U16(node.childCount);
        for (uint8_t action : node.action) writer.U8(action);
        writer.U8(0);
    }
}

void WordFilterWriteRoot(ConstWriter& writer) {
    writer.U16(WORD_FILTER_ROOT_CHILDREN);
}

void WordFilterWriteKana(ConstWriter& writer) {
    for (uint8_t entry : WORD_FILTER_KANA) writer.U8(entry);
}

const ConstTable WORD_FILTER_TABLES[] = {
    {CONST_CHUNK_FILTER + 0, "word filter trie", WORD_FILTER_NODES, 10, WordFilterReadTrie, WordFilterCommit,
     WordFilterWriteTrie},
    {CONST_CHUNK_FILTER + 1, "word filter root", 1, 2, WordFilterReadRoot, WordFilterCommit,
     WordFilterWriteRoot},
    {CONST_CHUNK_FILTER + 2, "half-width katakana", FILTER_KANA_ENTRIES, 1, WordFilterReadKana,
     WordFilterCommit, WordFilterWriteKana},
};

} // namespace

ConstTableList ConstWordFilterTables() {
    return {WORD_FILTER_TABLES, arrsize(WORD_FILTER_TABLES)};
}
