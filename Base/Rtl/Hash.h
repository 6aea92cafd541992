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

// The 256 words the byte hashes mix in (also used by the dictionary coder's match finder).
extern const uint32_t HASH_TABLE[256];

constexpr uint32_t HASH_DATA_SEED = 0x325D1EAE;

// One byte of the byte hashes.
inline uint32_t HashStep(uint32_t h, uint8_t b) {
    return h + (HASH_TABLE[h >> 24] ^ HASH_TABLE[b] ^ (h >> 6));
}

// Hash of a 4-byte key, its bytes taken low first.
inline uint32_t HashData(uint32_t key) {
    uint32_t h = HASH_DATA_SEED;
    h          = HashStep(h, (uint8_t)key);
    h          = HashStep(h, (uint8_t)(key >> 8));
    h          = HashStep(h, (uint8_t)(key >> 16));
    return HashStep(h, (uint8_t)(key >> 24));
}

// Hash of an 8-byte key, its bytes taken low first.
inline uint32_t HashKey8(uint64_t key) {
    uint32_t h = HASH_DATA_SEED;
    for (unsigned i = 0; i < 8; ++i) h = HashStep(h, (uint8_t)(key >> (8 * i)));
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
    uint32_t  m_hash = 0;
    CBaseLink m_fullLink;
    CBaseLink m_slotLink;
};
constexpr unsigned_ptr HASH_LINK_FULL = offsetof(CHashLink, m_fullLink);
constexpr unsigned_ptr HASH_LINK_SLOT = offsetof(CHashLink, m_slotLink);

// The start of a node that is found by name (FindName): a 32-bit word of the owner's, then the pointer to
// the node's name. The name stays owned by the node.
struct CHashNameHead {
    uint32_t     m_word;
    const wchar* m_name;
};
constexpr unsigned_ptr HASH_NAME_OFFSET = offsetof(CHashNameHead, m_name);

constexpr unsigned HASH_DEFAULT_SLOT_LIMIT = 1024;

// An intrusive hash table of T: the table never allocates or frees nodes, only its slot array. Nodes are
// kept in insertion order (Head / Next) and in a chain per slot. The slot count is a power of two, at least 2;
// Add doubles it when the node's chain already holds 4 nodes, up to the slot limit, after which chains just
// grow. Not locked: the owner locks around its table. A node must stay in place while it is in the table.
template <class T> class THashTable {
public:
    THashTable() = default;
    ~THashTable() { Destroy(); }
    THashTable(const THashTable&)            = delete;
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
    T* FindKey32(uint32_t key, unsigned* slot = nullptr) const;      // the node's first 32-bit field
    T* FindKey64(uint64_t key, unsigned* slot = nullptr) const;      // the node's first 8 bytes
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

    CBaseLink    m_fullList;                        // terminator of the list of all nodes
    unsigned_ptr m_hashOffset = LINK_OFFSET_UNINIT; // of the CHashLink in each node
    CBaseLink*   m_slots      = nullptr;            // terminators of the chains, m_slotCount of them
    unsigned     m_slotCount  = 0;
    unsigned     m_slotMask   = 0;
    unsigned     m_slotLimit  = HASH_DEFAULT_SLOT_LIMIT;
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
    m_slotMask  = count - 1;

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
    for (T* node = FindHash(hash); node; node = FindHashNext(node)) {
        uint32_t nodeKey;
        memcpy(&nodeKey, (const void*)node, sizeof(nodeKey));
        if (nodeKey == key) return node;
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
    m_slots     = nullptr;
    m_slotCount = 0;
}

template <class T> void THashTable<T>::Destroy() {
    FreeSlots();
    m_slotMask = 0;
    if (m_hashOffset != LINK_OFFSET_UNINIT) ListUnlinkAll(&m_fullList, m_hashOffset + HASH_LINK_FULL);
}
