// Hash.h: the intrusive hash table THashTable, its hash functions, and the string hashes StrHash / StrHashI.
#pragma once

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Types.h"

#include <cstddef>
#include <cstring>
#include <new>

// ---- Hash functions -----------------------------------------------------------------------------------
// All are pure, keep no state and may be called from any thread. Values stay in memory only: they are not
// written to files or sent to peers.

// The 256 words the byte hashes mix in (also used by the dictionary coder's match finder): distinct,
// well-mixed words; the first five and the last four are fixed, the others are any such words.
inline constexpr uint32_t HASH_TABLE[256] = {
    0x2EB3C21D, 0xA6F1D482, 0xBE24628F, 0x35699E30, 0xC87EE224, 0xF7F3AE58, 0x269DF421, 0xC4F40275,
    0x12A1204F, 0x366966D5, 0x92923DA4, 0x54FE1AEB, 0xF5BDFE06, 0x5FE145A0, 0x424351DA, 0xCC05BD91,
    0x8C971780, 0x5169D70E, 0x179E6439, 0x35E330AA, 0x3637A3ED, 0x01D5E11D, 0x92D064C0, 0x93C79400,
    0xFB555784, 0x2536D219, 0x06D949C2, 0x91CEA020, 0xB3BAA0D1, 0x385914E5, 0xB28C105C, 0xE29A1CDC,
    0x9593BB4A, 0x2EBA25E8, 0xC69E19BE, 0xFE70FF56, 0x5F51600D, 0x13C003D3, 0xA57915E2, 0x9301B88A,
    0x54A1D3C6, 0xE4354154, 0xDD9E4D7A, 0x67729C4B, 0xB83D95C2, 0xD1711D26, 0xEE08CB0A, 0xAC6AFB0F,
    0x40944315, 0xB842C207, 0x2AC8D351, 0xF8D46837, 0x5E80A19F, 0x5675C8C7, 0xB7F9F81B, 0x1770B314,
    0x9D38AA59, 0x56225320, 0x568FA5FF, 0x5459834D, 0x5B6CC90A, 0x824AFBD8, 0x3369DDDC, 0xB2BD5E98,
    0x9C753B36, 0x3BDB7204, 0x9F948FA4, 0x02ACA767, 0x3132139F, 0xE5B7CEBD, 0xA96A7261, 0x9E2283CC,
    0xF210C4A7, 0x343ED899, 0x45C022C8, 0x73DC9361, 0x019E8116, 0x95B5F5A8, 0x53B2347E, 0x6903005E,
    0x72488558, 0xE2E844E4, 0x6BFCBB60, 0xADC30513, 0x1976754A, 0x05D4FB24, 0xA4EC7BE5, 0x2DC68DB0,
    0x295E84AA, 0xC6DC9BAE, 0x30C7FA5A, 0x9A8716C5, 0x6352B45C, 0x8D7A7A44, 0x40F922AE, 0x6C559057,
    0x2FFC44D3, 0xEFD56018, 0x99B400E5, 0xA2E98730, 0x2369956C, 0x2F321190, 0xA711BD9E, 0x52E6636E,
    0xEA1DE4E3, 0x3A29330F, 0x907F4568, 0xCD2E3EFE, 0x074E90E0, 0xBC160EA7, 0x627EA91F, 0x292533A7,
    0xEEA7C922, 0x322C7D5A, 0x286773C1, 0xF011B4DD, 0x727F3EC7, 0x6F995EFA, 0xD88FFBF0, 0x2BDCCBF0,
    0xA034ACCF, 0xEB22BA32, 0xD8ED6E29, 0xE0D20B2E, 0x5293B87E, 0xF8FE90B7, 0xB7062095, 0x087D1D6E,
    0x741B82C4, 0x5DE5B8B2, 0x7A0EDB89, 0xF2CD5118, 0x002EBAC2, 0x30EB574C, 0x3428439F, 0x43C113F3,
    0x3D5286F6, 0xAC9BA9A5, 0x44A733AE, 0x2AB54413, 0xFF0FB585, 0x290FD2D6, 0x865EC3B1, 0x5C01C3F0,
    0xBD62CC94, 0x337E075C, 0xFCB02479, 0x611C1B5E, 0xD2AC1084, 0xF91209B6, 0x26BF58F9, 0xBD6A1076,
    0xEEFBA62B, 0x1E6E0BED, 0x0B19BB9F, 0xCB146B20, 0x0879AACA, 0x28BA03CA, 0xB950D642, 0x7B630716,
    0x871C586E, 0x056A8920, 0x32C5D610, 0x7022AE5F, 0xE602A8C1, 0x2FD0BD5F, 0x4069CF91, 0x5D234EF1,
    0xD5DB0684, 0x40E7ECBD, 0x2D1B4349, 0x69D86BB6, 0x901AC42D, 0x4B8988D1, 0x41607BA1, 0xFB55418C,
    0xA26A662B, 0x269747A8, 0xBE48465E, 0x01FB86E4, 0x7AAF4DE3, 0x5FC43195, 0xD5382668, 0xAE22BE20,
    0xC4A1D1DE, 0x878BA578, 0xED7AD48E, 0xACECE88B, 0x91E955E4, 0xFE8B5013, 0x44C107F8, 0x658EFC65,
    0xEC0A3FFB, 0xD3303EEC, 0x238ECA06, 0x7D45F92B, 0xA41C9CD1, 0x5370EF26, 0x3EB9BB52, 0x02227AAE,
    0xDD1D5AE6, 0x20EBFA91, 0xA02E4996, 0xF8589EA5, 0x510D4F49, 0x6B65E374, 0xD5FA5B51, 0x7493B684,
    0x74ADF674, 0xAB3A3644, 0x45B35E30, 0x2BA06D8E, 0x5D39DDB6, 0xFD9DADB2, 0x2C3688E9, 0x6D10EA20,
    0x50E3F0F5, 0x06F4C857, 0x02BFB76D, 0xE15D4E8C, 0xB4AA58D3, 0xE48D1CF8, 0xE4D957DE, 0x40658A22,
    0xD8B78B95, 0xDADC6B92, 0x92EEA3DC, 0xAF30DECE, 0xB89448E2, 0x4C65A32C, 0x02C39126, 0xBE9DFB48,
    0xD5E08E19, 0xB78D9E22, 0xBC556022, 0x35C87917, 0xD681CC99, 0x5D15D857, 0xA0792FF6, 0x43D369E9,
    0x0DE9D1BE, 0xDB34993D, 0x72DA45C0, 0xA9BFFAA7, 0x8ABD8938, 0xF4F3D1C1, 0xCED9A4AD, 0x8CAD1EA6,
    0x7BAB937B, 0x4C5E23DA, 0xA8A3EA1C, 0xF5AEF6B6, 0xA7E127AC, 0x561F6161, 0x37AB9607, 0xFE23282B,
};

constexpr uint32_t HASH_DATA_SEED = 0x325D1EAE;

// One byte of the byte hashes.
constexpr uint32_t HashStep(uint32_t h, uint8_t b) {
    return h + (HASH_TABLE[h >> 24] ^ HASH_TABLE[b] ^ (h >> 6));
}

// The first byte's step starts from the fixed seed, so it is tabled: the hash after the first byte b, and
// the part of the second step that depends on that hash alone.
struct HashFirstStep {
    uint32_t hash; // HashStep(HASH_DATA_SEED, b)
    uint32_t mix;  // HASH_TABLE[hash >> 24] ^ (hash >> 6)
};
struct HashFirstSteps {
    HashFirstStep step[256];
};
constexpr HashFirstSteps HashMakeFirstSteps() {
    HashFirstSteps steps = {};
    for (unsigned b = 0; b < 256; ++b) {
        uint32_t h = HashStep(HASH_DATA_SEED, (uint8_t)b);
        steps.step[b] = {h, HASH_TABLE[h >> 24] ^ (h >> 6)};
    }
    return steps;
}
inline constexpr HashFirstSteps HASH_FIRST_STEPS = HashMakeFirstSteps();

// The first two steps of the byte hashes for bytes b0 then b1.
// Why: a lookup cannot touch the table before its hash is known, so the hash's latency is the lookup's;
// the tabled first step cuts one dependent load out of it. Equal to two HashStep calls.
inline uint32_t HashFirstTwo(uint8_t b0, uint8_t b1) {
    const HashFirstStep& first = HASH_FIRST_STEPS.step[b0];
    return first.hash + (first.mix ^ HASH_TABLE[b1]);
}

// Hash of a 4-byte key, its bytes taken low first.
inline uint32_t HashData(uint32_t key) {
    uint32_t h = HashFirstTwo((uint8_t)key, (uint8_t)(key >> 8));
    h = HashStep(h, (uint8_t)(key >> 16));
    return HashStep(h, (uint8_t)(key >> 24));
}

// Hash of an 8-byte key, its bytes taken low first.
inline uint32_t HashKey8(uint64_t key) {
    uint32_t h = HashFirstTwo((uint8_t)key, (uint8_t)(key >> 8));
    for (unsigned i = 2; i < 8; ++i) h = HashStep(h, (uint8_t)(key >> (8 * i)));
    return h;
}

// Hash of bytes bytes at data (null only with 0 bytes); equals HashData / HashKey8 of the same bytes.
uint32_t HashData(const void* data, unsigned bytes);

// Hash of a text, at most maxChars characters, stopping at the terminator. Narrow characters count as
// signed bytes (0xE9 as 0xFFFFFFE9), wide ones as unsigned 16-bit units. StrHashI first folds only "a".."z"
// to upper case, so it agrees for texts that StrCmpI finds equal.
uint32_t StrHash(const char* text, unsigned maxChars = STR_NO_LIMIT);
uint32_t StrHash(const wchar* text, unsigned maxChars = STR_NO_LIMIT);
uint32_t StrHashI(const char* text, unsigned maxChars = STR_NO_LIMIT);
uint32_t StrHashI(const wchar* text, unsigned maxChars = STR_NO_LIMIT);

// ---- THashTable ---------------------------------------------------------------------------------------

// The hash link every node carries at the table's hash offset: the node's hash, its link in the table's
// list of all entries and its link in its slot's chain. Self-linked (in no table) when constructed.
struct CHashLink {
    uint32_t m_hash = 0;
    CBaseLink m_fullLink;
    CBaseLink m_slotLink;
};
constexpr unsigned_ptr HASH_LINK_FULL = offsetof(CHashLink, m_fullLink);
constexpr unsigned_ptr HASH_LINK_SLOT = offsetof(CHashLink, m_slotLink);

// The start of a node that is found by name (FindName): a 32-bit word of the owner's, then the pointer to
// the node's name. The name stays owned by the node.
struct CHashNameHead {
    uint32_t m_word;
    const wchar* m_name;
};
constexpr unsigned_ptr HASH_NAME_OFFSET = offsetof(CHashNameHead, m_name);

constexpr unsigned HASH_DEFAULT_SLOT_LIMIT = 1024;

// An intrusive hash table of T: the table never allocates or frees nodes, only its slot array. Nodes are
// kept in insertion order (Head / Next) and in a chain per slot. The slot count is a power of two, at least
// 2; Add doubles it when the node's chain already holds 4 nodes, up to the slot limit, after which chains
// just grow. Not locked: the owner locks around its table. A node must stay in place while it is in the
// table.
template <class T> class THashTable {
public:
    THashTable() = default;
    ~THashTable() { Destroy(); }
    THashTable(const THashTable&) = delete;
    THashTable& operator=(const THashTable&) = delete;

    // hashOffset: offsetof(T, <its CHashLink>). Sets slotCount rounded up to a power of two, at least 8, when
    // the table has no slots yet. A table that holds nodes or slots asserts.
    void Initialize(unsigned_ptr hashOffset, unsigned slotCount);

    // Rebuilds the slot chains for count slots (a power of two, >= 2, else it asserts); chains keep the
    // insertion order. Nothing happens when count is the current slot count. Needs Initialize first.
    void SetSlotCount(unsigned count);
    // Largest slot count that Add may grow to (1,024 for a new table).
    void SetSlotLimit(unsigned limit) { m_slotLimit = limit; }

    unsigned SlotCount() const { return m_slotCount; }
    unsigned SlotLimit() const { return m_slotLimit; }
    unsigned SlotOf(uint32_t hash) const { return hash & m_slotMask; }

    // Stores hash in node and appends it to the full list and its slot's chain; node leaves any table it
    // was in. Without slots (no Initialize) it asserts.
    void Add(T* node, uint32_t hash);
    // Takes node out of the table; its links become self-linked. A node in no table is left alone.
    void Unlink(T* node);
    uint32_t HashOf(const T* node) const { return LinkOf(node)->m_hash; }

    // All nodes in insertion order. Next of the last node is null.
    T* Head() const { return NodeOf(m_fullList.NextNodeValue()); }
    T* Next(const T* node) const { return NodeOf(LinkOf(node)->m_fullLink.NextNodeValue()); }

    // A slot's chain (slot < SlotCount(), else it asserts), in the order the nodes were added.
    T* SlotHead(unsigned slot) const;
    T* SlotNext(const T* node) const { return NodeOf(LinkOf(node)->m_slotLink.NextNodeValue()); }

    // Nodes whose stored hash equals hash, in their chain's order: for owners that compare their own keys.
    T* FindHash(uint32_t hash) const { return FindHashFrom(SlotHeadValue(hash), hash); }
    T* FindHashNext(const T* node) const {
        return FindHashFrom(LinkOf(node)->m_slotLink.NextNodeValue(), LinkOf(node)->m_hash);
    }

    // Lookups by key kind, each with its own hash (the node must have been added with that hash). The first
    // node of the chain whose hash matches and whose key does, or null; slot (may be null) gets the slot.
    T* FindKey32(uint32_t key, unsigned* slot = nullptr) const;     // the node's first 32-bit field
    T* FindKey64(uint64_t key, unsigned* slot = nullptr) const;     // the node's first 8 bytes
    T* FindName(const wchar* name, unsigned* slot = nullptr) const; // StrCmpI with the CHashNameHead name

    // Unlinks every node (the nodes are not freed) and frees the slots: the table is as new, its hash offset
    // and slot limit kept.
    void Destroy();

private:
    CHashLink* LinkOf(const T* node) const {
        ASSERT(node);
        return (CHashLink*)((unsigned_ptr)node + m_hashOffset);
    }
    // A chain or full-list value: a node, or the marked terminator (bit 0) at the end.
    static T* NodeOf(unsigned_ptr value) { return (value & 1) ? nullptr : (T*)value; }
    unsigned_ptr SlotHeadValue(uint32_t hash) const {
        // Why: a table that was never given slots has nothing to find, and must not index its null array.
        if (!m_slotCount) return 1;
        return m_slots[hash & m_slotMask].NextNodeValue();
    }
    T* FindHashFrom(unsigned_ptr value, uint32_t hash) const {
        while (!(value & 1)) {
            const CHashLink* link = (const CHashLink*)(value + m_hashOffset);
            if (link->m_hash == hash) return (T*)value;
            value = link->m_slotLink.NextNodeValue();
        }
        return nullptr;
    }
    void FreeSlots();

    CBaseLink m_fullList;                           // terminator of the list of all nodes
    unsigned_ptr m_hashOffset = LINK_OFFSET_UNINIT; // of the CHashLink in each node
    CBaseLink* m_slots = nullptr;                   // terminators of the chains, m_slotCount of them
    unsigned m_slotCount = 0;
    unsigned m_slotMask = 0;
    unsigned m_slotLimit = HASH_DEFAULT_SLOT_LIMIT;
};

template <class T> void THashTable<T>::Initialize(unsigned_ptr hashOffset, unsigned slotCount) {
    if (Head()) ASSERT_TEXT("!m_fullList.Head()");
    if (m_slotCount) ASSERT_TEXT("!m_slotListArray.Count()");
    if (m_slotMask) ASSERT_TEXT("!m_slotMask");
    m_hashOffset = hashOffset;
    m_fullList.InitializeTerminator(hashOffset + HASH_LINK_FULL);
    unsigned count = 8;
    // Why: stops at the highest power of two so that a huge request cannot loop for ever.
    while (count < slotCount && count < 0x80000000u) count <<= 1;
    SetSlotCount(count);
}

template <class T> void THashTable<T>::SetSlotCount(unsigned count) {
    if (count & (count - 1)) ASSERT_TEXT("!(count & (count - 1))");
    if (count < 2) ASSERT_TEXT("count >= 2");
    ASSERT(m_hashOffset != LINK_OFFSET_UNINIT);
    if (count == m_slotCount) return;
    // Why: checked before the byte count is narrowed for the allocator.
    ASSERT((uint64_t)count * sizeof(CBaseLink) < MAX_ALLOC);

    FreeSlots();
    const unsigned_ptr slotOffset = m_hashOffset + HASH_LINK_SLOT;
    m_slots = (CBaseLink*)MemAlloc(count * (unsigned)sizeof(CBaseLink), 0, __FILE__, __LINE__);
    for (unsigned i = 0; i < count; ++i) {
        CBaseLink* terminator = new (&m_slots[i]) CBaseLink();
        terminator->InitializeTerminator(slotOffset);
    }
    m_slotCount = count;
    m_slotMask = count - 1;

    for (T* node = Head(); node; node = Next(node))
        ListLink(&m_slots[LinkOf(node)->m_hash & m_slotMask], slotOffset, node, LIST_LINK_BEFORE, nullptr);
}

template <class T> void THashTable<T>::Add(T* node, uint32_t hash) {
    ASSERT(m_hashOffset != LINK_OFFSET_UNINIT);
    if (!m_slotCount) ASSERT_TEXT("index < m_count");
    CHashLink* link = LinkOf(node);
    // Why: a node that is in this table already must not count itself in its chain's length below.
    link->m_slotLink.Unlink();
    link->m_fullLink.Unlink();
    link->m_hash = hash;

    if (2 * (uint64_t)m_slotCount <= m_slotLimit) {
        unsigned chain = 0;
        for (T* other = SlotHead(hash & m_slotMask); other && chain < 4; other = SlotNext(other)) ++chain;
        if (chain >= 4) SetSlotCount(2 * m_slotCount);
    }
    ListLink(&m_fullList, m_hashOffset + HASH_LINK_FULL, node, LIST_LINK_BEFORE, nullptr);
    ListLink(&m_slots[hash & m_slotMask], m_hashOffset + HASH_LINK_SLOT, node, LIST_LINK_BEFORE, nullptr);
}

template <class T> void THashTable<T>::Unlink(T* node) {
    CHashLink* link = LinkOf(node);
    link->m_slotLink.Unlink();
    link->m_fullLink.Unlink();
}

template <class T> T* THashTable<T>::SlotHead(unsigned slot) const {
    if (slot >= m_slotCount) ASSERT_TEXT("index < m_count");
    return NodeOf(m_slots[slot].NextNodeValue());
}

template <class T> T* THashTable<T>::FindKey32(uint32_t key, unsigned* slot) const {
    uint32_t hash = HashData(key);
    if (slot) *slot = hash & m_slotMask;
    // Why: the hot lookup walks the chain's raw links in one loop rather than through FindHash /
    // FindHashNext.
    for (unsigned_ptr value = SlotHeadValue(hash); !(value & 1);) {
        const CHashLink* link = (const CHashLink*)(value + m_hashOffset);
        if (link->m_hash == hash) {
            uint32_t nodeKey;
            memcpy(&nodeKey, (const void*)value, sizeof(nodeKey));
            if (nodeKey == key) return (T*)value;
        }
        value = link->m_slotLink.NextNodeValue();
    }
    return nullptr;
}

template <class T> T* THashTable<T>::FindKey64(uint64_t key, unsigned* slot) const {
    uint32_t hash = HashKey8(key);
    if (slot) *slot = hash & m_slotMask;
    for (T* node = FindHash(hash); node; node = FindHashNext(node)) {
        uint64_t nodeKey;
        memcpy(&nodeKey, (const void*)node, sizeof(nodeKey));
        if (nodeKey == key) return node;
    }
    return nullptr;
}

template <class T> T* THashTable<T>::FindName(const wchar* name, unsigned* slot) const {
    uint32_t hash = StrHashI(name);
    if (slot) *slot = hash & m_slotMask;
    for (T* node = FindHash(hash); node; node = FindHashNext(node)) {
        const wchar* nodeName;
        memcpy(&nodeName, (const char*)node + HASH_NAME_OFFSET, sizeof(nodeName));
        if (!StrCmpI(nodeName, name)) return node;
    }
    return nullptr;
}

template <class T> void THashTable<T>::FreeSlots() {
    if (!m_slots) return;
    const unsigned_ptr slotOffset = m_hashOffset + HASH_LINK_SLOT;
    for (unsigned i = 0; i < m_slotCount; ++i) {
        ListUnlinkAll(&m_slots[i], slotOffset);
        m_slots[i].~CBaseLink();
    }
    MemFree(m_slots);
    m_slots = nullptr;
    m_slotCount = 0;
}

template <class T> void THashTable<T>::Destroy() {
    FreeSlots();
    m_slotMask = 0;
    if (m_hashOffset != LINK_OFFSET_UNINIT) ListUnlinkAll(&m_fullList, m_hashOffset + HASH_LINK_FULL);
}
