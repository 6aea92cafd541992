// SmxList.h: the intrusive doubly linked list node of the library's objects; a list is a sentinel node.
#pragma once

namespace Smx {

struct ListNode {
    ListNode* next = this;
    ListNode* prev = this;
    void* data = nullptr;

    void reset() { next = prev = this; }
    bool empty() const { return next == this; }
    // Appends node before this sentinel (at the list's end).
    void pushBack(ListNode* node) {
        node->prev = prev;
        node->next = this;
        prev->next = node;
        prev = node;
    }
    // Inserts node right after this sentinel (at the list's head).
    void pushFront(ListNode* node) {
        node->next = next;
        node->prev = this;
        next->prev = node;
        next = node;
    }
    void detach() {
        prev->next = next;
        next->prev = prev;
        reset();
    }
};

} // namespace Smx
