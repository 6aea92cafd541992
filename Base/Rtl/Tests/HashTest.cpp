// HashTest.cpp: the hash functions' values, the table's slot growth and limit, the three lookups, misuse,
// and random steps against a std::vector of the expected order.
#include "Base/Rtl/Hash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>
#include <set>
#include <vector>

namespace {

// A node as the owners lay it out: the key first, then a name pointer (where FindName expects it), then the
// hash link somewhere inside.
struct Node {
    uint32_t key = 0;
    const wchar* name = nullptr;
    int value = 0;
    CHashLink link;
};
static_assert(offsetof(Node, name) == HASH_NAME_OFFSET);

struct Node64 {
    uint64_t key = 0;
    CHashLink link;
};

std::vector<Node*> InOrder(const THashTable<Node>& table) {
    // Why counted first: the random steps list the table at each of 16,000 steps, and regrowing the list
    // was a third of their run under the sanitizers.
    size_t count = 0;
    for (Node* n = table.Head(); n; n = table.Next(n)) ++count;
    std::vector<Node*> nodes;
    nodes.reserve(count);
    for (Node* n = table.Head(); n; n = table.Next(n)) nodes.push_back(n);
    return nodes;
}

std::vector<Node*> Chain(const THashTable<Node>& table, unsigned slot) {
    std::vector<Node*> nodes;
    for (Node* n = table.SlotHead(slot); n; n = table.SlotNext(n)) nodes.push_back(n);
    return nodes;
}

// Every node is in the chain of its hash's slot, each chain is in full-list order, and the chains hold all
// the nodes of the full list.
void ExpectChainsConsistent(const THashTable<Node>& table) {
    std::vector<Node*> all = InOrder(table);
    size_t inChains = 0;
    for (unsigned slot = 0; slot < table.SlotCount(); ++slot) {
        std::vector<Node*> chain = Chain(table, slot);
        inChains += chain.size();
        size_t last = 0;
        for (size_t i = 0; i < chain.size(); ++i) {
            ASSERT_EQ(table.SlotOf(table.HashOf(chain[i])), slot);
            size_t at = std::find(all.begin(), all.end(), chain[i]) - all.begin();
            ASSERT_LT(at, all.size());
            if (i) {
                ASSERT_GT(at, last);
            }
            last = at;
        }
    }
    ASSERT_EQ(inChains, all.size());
}

} // namespace

// ---- Hash functions ----------------------------------------------------------------------------------

// Values worked out by hand from the formula, separately from this code.
TEST(StrHash, KnownValues) {
    struct Case {
        const char* text;
        unsigned maxChars;
        uint32_t hash, hashI;
    };
    static const Case cases[] = {
        {"", STR_NO_LIMIT, 0x325D1EAE, 0x325D1EAE},    // no character: the start value
        {"abc", STR_NO_LIMIT, 0x34EA71C8, 0x34EA7428}, // folded: as "ABC"
        {"ABC", STR_NO_LIMIT, 0x34EA7428, 0x34EA7428},  {"Video", STR_NO_LIMIT, 0x3FB0445D, 0x3FB00B5D},
        {"abcdef", 2, 0xFD5400F8, 0xFD540C38},          // stops after "ab"
        {"\xE9", STR_NO_LIMIT, 0x0367A4BD, 0x0367A4BD}, // a signed byte: 0xFFFFFFE9, never folded
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(StrHash(c.text, c.maxChars), c.hash);
        EXPECT_EQ(StrHashI(c.text, c.maxChars), c.hashI);
    }
    EXPECT_EQ(StrHash("abc", 0), 0x325D1EAEu);
}

TEST(StrHash, WideTextAndSignExtension) {
    // Wide units are unsigned: U+00E9 is 0xE9, unlike the narrow byte 0xE9.
    EXPECT_EQ(StrHash(u"\u00E9"), 0x6F0D9DBDu);
    EXPECT_NE(StrHash(u"\u00E9"), StrHash("\xE9"));
    EXPECT_EQ(StrHash(u"\uFFFF"), 0x37CBD883u);
    // ASCII text hashes alike in both widths.
    EXPECT_EQ(StrHash(u"Video"), StrHash("Video"));
    EXPECT_EQ(StrHashI(u"Data\\Maps\\Tarn.dat"), 0x63A8A0DDu);
    EXPECT_EQ(StrHashI(u"data\\MAPS\\tarn.DAT"), 0x63A8A0DDu);
    // Only a..z fold: a high byte stays as it is under StrHashI.
    EXPECT_EQ(StrHashI("caf\xE9"), 0x5713EB71u);
    EXPECT_EQ(StrHashI("CAF\xE9"), 0x5713EB71u);
    EXPECT_NE(StrHashI(u"\u00E9"), StrHashI(u"\u00C9"));
}

TEST(HashData, KeyFormsEqualTheByteStringHash) {
    static const uint32_t keys32[] = {0, 1, 0x12345678, 0x80000000, 0xFFFFFFFF};
    for (uint32_t key : keys32) {
        uint8_t bytes[4] = {(uint8_t)key, (uint8_t)(key >> 8), (uint8_t)(key >> 16), (uint8_t)(key >> 24)};
        EXPECT_EQ(HashData(key), HashData(bytes, 4)) << key;
    }
    static const uint64_t keys64[] = {0, 1, 0x0123456789ABCDEFull, 0xFFFFFFFF00000000ull};
    for (uint64_t key : keys64) {
        uint8_t bytes[8];
        for (unsigned i = 0; i < 8; ++i) bytes[i] = (uint8_t)(key >> (8 * i));
        EXPECT_EQ(HashKey8(key), HashData(bytes, 8)) << key;
    }
    // The key forms table their first step: every pair of low bytes, under varied high bytes.
    unsigned mismatches = 0;
    for (uint32_t low = 0; low < 0x10000; ++low) {
        uint32_t key = low | (low * 0x9E3779B1u & 0xFFFF0000u);
        uint8_t bytes[8] = {
            (uint8_t)key, (uint8_t)(key >> 8), (uint8_t)(key >> 16), (uint8_t)(key >> 24), 1, 2, 3, 4};
        if (HashData(key) != HashData(bytes, 4)) ++mismatches;
        if (HashKey8(key | 0x0403020100000000ull) != HashData(bytes, 8)) ++mismatches;
    }
    EXPECT_EQ(mismatches, 0u);
    EXPECT_EQ(HashData(nullptr, 0), HASH_DATA_SEED);
    // One step by hand: h + (T[h >> 24] ^ T[b] ^ (h >> 6)) with the table's fixed first entry for byte 0.
    uint32_t h = HASH_DATA_SEED;
    EXPECT_EQ(HashData("\0", 1), h + (HASH_TABLE[h >> 24] ^ 0x2EB3C21Du ^ (h >> 6)));
}

TEST(HashData, TableHasItsFixedEndsAndDistinctWords) {
    static const uint32_t head[] = {0x2EB3C21D, 0xA6F1D482, 0xBE24628F, 0x35699E30, 0xC87EE224};
    static const uint32_t tail[] = {0xA7E127AC, 0x561F6161, 0x37AB9607, 0xFE23282B};
    for (unsigned i = 0; i < 5; ++i) EXPECT_EQ(HASH_TABLE[i], head[i]);
    for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(HASH_TABLE[252 + i], tail[i]);
    EXPECT_EQ(std::set<uint32_t>(HASH_TABLE, HASH_TABLE + 256).size(), 256u);
}

// Sequential keys (ids) must spread over the low bits that pick a slot, or chains would pile up.
TEST(HashData, SequentialKeysSpreadOverSlots) {
    constexpr unsigned SLOTS = 256, KEYS = 256 * 64;
    unsigned count[SLOTS] = {};
    for (uint32_t key = 0; key < KEYS; ++key) ++count[HashData(key) & (SLOTS - 1)];
    unsigned low = *std::min_element(count, count + SLOTS), high = *std::max_element(count, count + SLOTS);
    EXPECT_GT(low, 30u); // the mean is 64
    EXPECT_LT(high, 110u);
}

// ---- THashTable --------------------------------------------------------------------------------------

TEST(HashTable, InitializeRoundsUpToAPowerOfTwoOfAtLeastEight) {
    static const unsigned cases[][2] = {{0, 8},   {5, 8},       {8, 8},      {9, 16},
                                        {20, 32}, {1024, 1024}, {1025, 2048}};
    for (const auto& c : cases) {
        THashTable<Node> table;
        table.Initialize(offsetof(Node, link), c[0]);
        EXPECT_EQ(table.SlotCount(), c[1]) << c[0];
        EXPECT_EQ(table.SlotLimit(), 1024u);
    }
}

// Five nodes whose hashes share a slot: the fifth doubles the slot count when the limit allows it.
TEST(HashTable, FifthNodeInAChainDoublesTheSlots) {
    struct Case {
        unsigned limit, slotsAfter, chainAfter;
    };
    static const Case cases[] = {
        {1024, 16, 3}, // 0, 16, 32 stay in slot 0; 8 and 24 move to slot 8
        {16, 16, 3},   // twice 8 is within the limit
        {8, 8, 5},     // at the limit: the chain just grows
        {15, 8, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        THashTable<Node> table;
        table.Initialize(offsetof(Node, link), 8);
        table.SetSlotLimit(c.limit);
        Node nodes[5];
        for (unsigned i = 0; i < 5; ++i) {
            nodes[i].key = i;
            table.Add(&nodes[i], i * 8);
            EXPECT_EQ(table.SlotCount(), i < 4 ? 8u : c.slotsAfter);
        }
        EXPECT_EQ(Chain(table, 0).size(), c.chainAfter);
        EXPECT_EQ(InOrder(table),
                  (std::vector<Node*>{&nodes[0], &nodes[1], &nodes[2], &nodes[3], &nodes[4]}));
        ExpectChainsConsistent(table);
    }
}

TEST(HashTable, SetSlotCountKeepsOrderAndFindsEveryNode) {
    THashTable<Node> table;
    table.Initialize(offsetof(Node, link), 8);
    Node nodes[100];
    for (unsigned i = 0; i < 100; ++i) {
        nodes[i].key = i * 7919;
        table.Add(&nodes[i], HashData(nodes[i].key));
    }
    std::vector<Node*> before = InOrder(table);
    for (unsigned count : {2u, 64u, 4096u, 16u, 16u}) {
        SCOPED_TRACE(count);
        table.SetSlotCount(count);
        EXPECT_EQ(table.SlotCount(), count);
        EXPECT_EQ(InOrder(table), before);
        ExpectChainsConsistent(table);
        for (Node& n : nodes) EXPECT_EQ(table.FindKey32(n.key), &n);
    }
}

TEST(HashTable, FindKey32ComparesTheKeyAfterTheHash) {
    THashTable<Node> table;
    table.Initialize(offsetof(Node, link), 8);
    Node a, b, c;
    a.key = 1, b.key = 2, c.key = 3;
    // a carries the hash of key 2: a lookup of 2 meets a first and must go on to b.
    table.Add(&a, HashData(2u));
    table.Add(&b, HashData(2u));
    table.Add(&c, HashData(3u));
    unsigned slot = 99;
    EXPECT_EQ(table.FindKey32(2, &slot), &b);
    EXPECT_EQ(slot, table.SlotOf(HashData(2u)));
    EXPECT_EQ(table.FindKey32(3), &c);
    EXPECT_EQ(table.FindKey32(1), nullptr); // a is under another hash
    EXPECT_EQ(table.FindKey32(4), nullptr);
    // FindHash lists the nodes with one hash, in chain order.
    EXPECT_EQ(table.FindHash(HashData(2u)), &a);
    EXPECT_EQ(table.FindHashNext(&a), &b);
    EXPECT_EQ(table.FindHashNext(&b), nullptr);
}

TEST(HashTable, FindKey64UsesAllEightBytes) {
    THashTable<Node64> table;
    table.Initialize(offsetof(Node64, link), 8);
    Node64 low, high;
    low.key = 0x00000000DEADBEEFull;
    high.key = 0x00000001DEADBEEFull;
    table.Add(&low, HashKey8(low.key));
    table.Add(&high, HashKey8(high.key));
    EXPECT_EQ(table.FindKey64(low.key), &low);
    EXPECT_EQ(table.FindKey64(high.key), &high);
    EXPECT_EQ(table.FindKey64(0x00000002DEADBEEFull), nullptr);
}

TEST(HashTable, FindNameIgnoresCase) {
    THashTable<Node> table;
    table.Initialize(offsetof(Node, link), 8);
    Node video, audio;
    video.name = u"Video";
    audio.name = u"Audio";
    table.Add(&video, StrHashI(video.name));
    table.Add(&audio, StrHashI(audio.name));
    EXPECT_EQ(table.FindName(u"VIDEO"), &video);
    EXPECT_EQ(table.FindName(u"video"), &video);
    EXPECT_EQ(table.FindName(u"audio"), &audio);
    EXPECT_EQ(table.FindName(u"Videos"), nullptr);
    EXPECT_EQ(table.FindName(u""), nullptr);
}

TEST(HashTable, UnlinkAndDestroyLeaveNodesSelfLinked) {
    THashTable<Node> table;
    table.Initialize(offsetof(Node, link), 8);
    Node nodes[3];
    for (unsigned i = 0; i < 3; ++i) {
        nodes[i].key = i;
        table.Add(&nodes[i], HashData(i));
    }
    table.Unlink(&nodes[1]);
    EXPECT_FALSE(nodes[1].link.m_fullLink.IsLinked());
    EXPECT_FALSE(nodes[1].link.m_slotLink.IsLinked());
    EXPECT_EQ(table.FindKey32(1), nullptr);
    EXPECT_EQ(InOrder(table), (std::vector<Node*>{&nodes[0], &nodes[2]}));
    table.Unlink(&nodes[1]); // a node in no table is left alone

    // Adding a node again moves it to the end of the order.
    table.Add(&nodes[0], HashData(0u));
    EXPECT_EQ(InOrder(table), (std::vector<Node*>{&nodes[2], &nodes[0]}));
    ExpectChainsConsistent(table);

    table.Destroy();
    EXPECT_EQ(table.Head(), nullptr);
    EXPECT_EQ(table.SlotCount(), 0u);
    EXPECT_EQ(table.FindKey32(0), nullptr); // no slots: nothing found, nothing read
    for (Node& n : nodes) EXPECT_FALSE(n.link.m_fullLink.IsLinked() || n.link.m_slotLink.IsLinked());

    // A destroyed table can be set up again.
    table.Initialize(offsetof(Node, link), 16);
    table.Add(&nodes[1], HashData(1u));
    EXPECT_EQ(table.FindKey32(1), &nodes[1]);
}

TEST(HashTable, NodeLeavesTheTableWhenDestroyed) {
    THashTable<Node> table;
    table.Initialize(offsetof(Node, link), 8);
    Node kept;
    kept.key = 5;
    table.Add(&kept, HashData(5u));
    {
        Node gone;
        gone.key = 6;
        table.Add(&gone, HashData(6u));
    }
    EXPECT_EQ(InOrder(table), (std::vector<Node*>{&kept}));
    EXPECT_EQ(table.FindKey32(6), nullptr);
}

TEST(HashTableDeathTest, MisuseAsserts) {
    EXPECT_EXIT(
        {
            THashTable<Node> table;
            table.Initialize(offsetof(Node, link), 8);
            table.Initialize(offsetof(Node, link), 8);
        },
        testing::ExitedWithCode(1), "!m_slotListArray.Count\\(\\)");
    EXPECT_EXIT(
        {
            THashTable<Node> table;
            table.Initialize(offsetof(Node, link), 8);
            Node n;
            table.Add(&n, 0);
            table.Destroy();
            table.Add(&n, 0);
        },
        testing::ExitedWithCode(1), "index < m_count");
    struct Case {
        unsigned count;
        const char* message;
    };
    static const Case cases[] = {{6, "!\\(count & \\(count - 1\\)\\)"}, {1, "count >= 2"}, {0, "count >= 2"}};
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                THashTable<Node> table;
                table.Initialize(offsetof(Node, link), 8);
                table.SetSlotCount(c.count);
            },
            testing::ExitedWithCode(1), c.message)
            << c.count;
    }
    EXPECT_EXIT(
        {
            THashTable<Node> table;
            table.Initialize(offsetof(Node, link), 8);
            table.SlotHead(8);
        },
        testing::ExitedWithCode(1), "index < m_count");
}

// Random adds, re-adds, unlinks and lookups against a vector of the expected order; keys repeat, so equal
// keys share chains and a lookup must find the earliest added, and the limit is low enough to be reached.
TEST(HashTable, RandomStepsMatchStandardContainers) {
    for (unsigned seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        std::deque<Node> nodes(400);
        THashTable<Node> table;
        table.Initialize(offsetof(Node, link), 2);
        table.SetSlotLimit(64);
        std::vector<Node*> order;
        for (unsigned i = 0; i < nodes.size(); ++i) nodes[i].key = random() % 150;

        for (unsigned step = 0; step < 4000; ++step) {
            Node* node = &nodes[random() % nodes.size()];
            unsigned what = random() % 3;
            auto at = std::find(order.begin(), order.end(), node);
            if (what == 0 || what == 1) { // add, or add again (moves it to the end)
                if (at != order.end()) order.erase(at);
                table.Add(node, HashData(node->key));
                order.push_back(node);
            } else if (at != order.end()) {
                table.Unlink(node);
                order.erase(at);
            }
            ASSERT_EQ(InOrder(table), order) << step;
            // The lookup finds the earliest added node with the key, or none.
            uint32_t key = random() % 160;
            Node* first = nullptr;
            for (Node* n : order)
                if (n->key == key) {
                    first = n;
                    break;
                }
            ASSERT_EQ(table.FindKey32(key), first) << step;
            if (step % 100 == 0) ExpectChainsConsistent(table);
        }
        EXPECT_LE(table.SlotCount(), 64u);
        EXPECT_GT(table.SlotCount(), 2u);
    }
}
