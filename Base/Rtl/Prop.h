// Prop.h: property contexts: every module's state for one world of the program, found through the thread's
// current context.
#pragma once

#include "Base/Rtl/Types.h"

struct PropContext;

constexpr unsigned PROP_SLOTS = 24;

// Each module owns one slot; its constant is the slot number. The others are not assigned.
enum : unsigned {
    PROP_SLOT_RANDOM = 0,
    PROP_SLOT_TIME = 1,
    PROP_SLOT_AGENT = 2,
    PROP_SLOT_EVENT = 3,
    PROP_SLOT_MAP = 5,
    PROP_SLOT_TEXT = 6,
    PROP_SLOT_FILECLI = 8,
    PROP_SLOT_MSGCONN = 9,
    PROP_SLOT_ACCOUNT = 10,
    PROP_SLOT_CHAR = 11,
    PROP_SLOT_CINEMATIC = 12,
    PROP_SLOT_GADGET = 14,
    PROP_SLOT_GUILD = 15,
    PROP_SLOT_ITEM = 16,
    PROP_SLOT_MISSION = 17,
    PROP_SLOT_PARTY = 19,
    PROP_SLOT_TRADE = 22,
};

// Flags of PropContextCreate.
enum : unsigned {
    PROP_FLAG_INTERACTIVE = 1, // the context counts as interactive
    PROP_FLAG_NO_CREATORS = 2, // no creator runs: every slot starts null
};

typedef void* (*PropCreateProc)();             // runs with the new context current; returns the slot's object
typedef void (*PropDestroyProc)(void* object); // runs with the dying context current

// Register a slot's procedures; return the slot. Meant for static initialisers (the tables are
// constant-initialised, so the order of initialisation across files does not matter); not after threads
// start.
unsigned PropRegisterCreate(unsigned slot, PropCreateProc creator);
unsigned PropRegisterDestroy(unsigned slot, PropDestroyProc destroyer);

// New context, owned by the caller; runs every registered creator, slot 0 to 23, unless
// PROP_FLAG_NO_CREATORS.
PropContext* PropContextCreate(unsigned flags);

// Runs the destroyers of the non-null slots, slot 23 to 0, and frees the context. When it was current on this
// thread, the default context becomes current. Null or the default context asserts.
void PropContextDestroy(PropContext* context);

PropContext* PropContextGet();         // this thread's current context as set; null for the default
void PropContextSet(PropContext* ctx); // null selects the default context; PropContextNone() no context

// The value that marks a thread on which no module state may be used.
inline PropContext* PropContextNone() {
    return reinterpret_cast<PropContext*>(~(unsigned_ptr)0);
}

void* PropGetSlot(unsigned slot);              // the object in the current context; null with no context
void PropSetSlot(unsigned slot, void* object); // stores into the current context; with no context it asserts

// True when the current context (the default when none is set) is interactive; false with no context.
bool PropIsInteractive();

// True when this thread has no context of its own set (it uses the default context).
inline bool PropIsDefault() {
    return PropContextGet() == nullptr;
}
