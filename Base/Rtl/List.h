// List.h: intrusive doubly linked lists whose links live inside the nodes and can unlink themselves.
#pragma once

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Types.h"

#include <cstddef>
#include <new>

// Where Link() puts a node relative to an existing one (null existing node: the list's terminator).
enum ELinkType : unsigned {
    LIST_LINK_AFTER = 1,  // after the existing node; with no existing node, at the head
    LIST_LINK_BEFORE = 2, // before the existing node; with no existing node, at the tail
};

constexpr unsigned_ptr LINK_OFFSET_UNINIT = 0xDDDDDDDD;

// A link inside a node. Its next pointer leads to the next node, or, marked in bit 0, to the list's
// terminator shifted back by the link offset: that lets any link find its neighbours by arithmetic alone.
// A link that belongs to no list is self-linked. Destroying a linked link unlinks it.
class CBaseLink {
public:
    CBaseLink() { InitializeLinks(); }
    ~CBaseLink() { Unlink(); }
    CBaseLink(const CBaseLink&) = delete;
    CBaseLink& operator=(const CBaseLink&) = delete;

    bool IsLinked() const { return m_prevLink != this; }
    void Unlink(); // from whatever list holds it; a self-linked link is left alone

    CBaseLink* PrevLink() const { return m_prevLink; }
    CBaseLink* NextLink() const; // the link after this one (a terminator at the end)
    unsigned_ptr NextNodeValue() const { return m_nextNode; }
    unsigned_ptr CalcLinkOffset() const; // the offset of this link inside its node, from its neighbour

    // List internals: the shape of an empty terminator for a list of link offset offset.
    void InitializeTerminator(unsigned_ptr offset);
    void InsertBefore(CBaseLink* next, void* node); // links this (the link of node) before next
    // Moves the links strictly between beforeLink and afterLink (one list) to just before target (another).
    static void MoveRun(CBaseLink* beforeLink, CBaseLink* afterLink, CBaseLink* target);

private:
    void InitializeLinks();

    CBaseLink* m_prevLink;
    unsigned_ptr m_nextNode; // node address, or (terminator address - link offset) | 1
};

// The link member of a node of type T.
template <class T> class TLink : public CBaseLink {};

// Node-level operations shared by every list; offset is the link's byte offset inside a node.
void* ListHead(const CBaseLink* terminator, unsigned_ptr offset);
void* ListTail(const CBaseLink* terminator, unsigned_ptr offset);
void* ListNext(const CBaseLink* link); // null at the end
void* ListPrev(const CBaseLink* link, const CBaseLink* terminator, unsigned_ptr offset);
void ListLink(CBaseLink* terminator, unsigned_ptr offset, void* node, ELinkType type, void* existing);
void ListUnlinkAll(CBaseLink* terminator, unsigned_ptr offset);
void ListSplice(CBaseLink* destTerminator, unsigned_ptr destOffset, CBaseLink* sourceTerminator,
                unsigned_ptr sourceOffset, void* beforeNode, void* afterNode, ELinkType type, void* existing);

// An intrusive list of T. OffsetHolder supplies m_linkOffset: a stored field (TList) or a constant
// (TListDeclare).
template <class T, class OffsetHolder> class TBaseList : protected OffsetHolder {
public:
    TBaseList() { m_terminator.InitializeTerminator(this->Offset()); }
    ~TBaseList() { UnlinkAll(); }
    TBaseList(const TBaseList&) = delete;
    TBaseList& operator=(const TBaseList&) = delete;

    T* Head() const { return (T*)ListHead(&m_terminator, this->Offset()); }
    T* Tail() const { return (T*)ListTail(&m_terminator, this->Offset()); }
    T* Next(const T* node) const { return (T*)ListNext(LinkOf(node)); }
    T* Prev(const T* node) const { return (T*)ListPrev(LinkOf(node), &m_terminator, this->Offset()); }
    bool Empty() const { return !Head(); }

    // Moves node (unlinking it from any list first) after or before existing (null: the terminator).
    void Link(T* node, ELinkType type = LIST_LINK_BEFORE, T* existing = nullptr) {
        ListLink(&m_terminator, this->Offset(), node, type, existing);
    }
    void LinkHead(T* node) { Link(node, LIST_LINK_AFTER); }
    void LinkTail(T* node) { Link(node, LIST_LINK_BEFORE); }
    void Unlink(T* node) const { LinkOf(node)->Unlink(); }
    bool IsLinked(const T* node) const { return LinkOf(node)->IsLinked(); }

    // A new node constructed in MemAlloc memory and linked at the tail; Delete unlinks, destroys and frees.
    T* New() {
        T* node = new (MemAlloc(sizeof(T), 0, __FILE__, __LINE__)) T;
        LinkTail(node);
        return node;
    }
    void Delete(T* node) {
        Unlink(node);
        node->~T();
        MemFree(node);
    }
    void DeleteAll() {
        while (T* node = Head()) Delete(node);
    }

    // Makes every link self-linked (tail to head) and empties the list; the nodes stay alive.
    void UnlinkAll() { ListUnlinkAll(&m_terminator, this->Offset()); }

    // Moves the nodes strictly between beforeNode and afterNode of source (null: from its head / to its
    // tail) after or before existing of this list (null: the terminator). Constant time.
    template <class Other>
    void Splice(Other& source, T* beforeNode, T* afterNode, ELinkType type, T* existing) {
        ListSplice(&m_terminator, this->Offset(), source.Terminator(), source.LinkOffset(), beforeNode,
                   afterNode, type, existing);
    }

    unsigned_ptr LinkOffset() const { return this->Offset(); }
    CBaseLink* Terminator() { return &m_terminator; }

protected:
    static CBaseLink* LinkAt(const T* node, unsigned_ptr offset) {
        ASSERT(node);
        return (CBaseLink*)((unsigned_ptr)node + offset);
    }
    CBaseLink* LinkOf(const T* node) const {
        ASSERT(this->Offset() != LINK_OFFSET_UNINIT);
        return LinkAt(node, this->Offset());
    }

    CBaseLink m_terminator;
};

struct CStoredLinkOffset {
    unsigned_ptr m_linkOffset = LINK_OFFSET_UNINIT;
    unsigned_ptr Offset() const { return m_linkOffset; }
};

template <unsigned_ptr OFFSET> struct CFixedLinkOffset {
    static constexpr unsigned_ptr Offset() { return OFFSET; }
};

// A list that records its link offset; set it once, while the list is empty.
template <class T> class TList : public TBaseList<T, CStoredLinkOffset> {
public:
    TList() = default;
    explicit TList(unsigned_ptr linkOffset) { SetLinkOffset(linkOffset); }
    void SetLinkOffset(unsigned_ptr linkOffset) {
        if (this->Head()) ASSERT_TEXT("!Head()");
        this->m_linkOffset = linkOffset;
        this->m_terminator.InitializeTerminator(linkOffset);
    }
};

// A list whose link offset is fixed at build time: the terminator alone.
template <class T, unsigned_ptr OFFSET> class TListDeclare : public TBaseList<T, CFixedLinkOffset<OFFSET>> {};

// A list of T linked through its member `link`.
#define LIST_DECLARE(T, link) TListDeclare<T, offsetof(T, link)>
