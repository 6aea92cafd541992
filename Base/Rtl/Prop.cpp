// Prop.cpp: the slot tables, the default context, context creation and destruction, and the exit-time
// teardown.
#include "Base/Rtl/Prop.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Mem.h"

struct PropContext {
    void* slot[PROP_SLOTS];
    uint32_t nonInteractive; // 1 unless created with PROP_FLAG_INTERACTIVE
};

namespace {

// Why: modules register from their own static initialisers, in whatever order the files are initialised, so
// everything they touch is constant-initialised and ready before any initialiser runs.
constinit PropCreateProc s_creators[PROP_SLOTS] = {};
constinit PropDestroyProc s_destroyers[PROP_SLOTS] = {};
constinit PropContext s_defaultContext = {};

constinit thread_local PropContext* t_current = nullptr;

PropContext* GetContextSafe() {
    return t_current ? t_current : &s_defaultContext;
}

// At exit, runs the destroyers of the objects that were stored in the default context.
void TeardownDefaultContext() {
    PropContext* context = GetContextSafe();
    if (context != &s_defaultContext) ASSERT_TEXT("context == &s_defaultContext");
    for (unsigned slot = PROP_SLOTS; slot--;) {
        if (s_destroyers[slot] && context->slot[slot]) {
            s_destroyers[slot](context->slot[slot]);
            s_destroyers[slot] = nullptr;
        }
    }
}

struct CDefaultContextTeardown {
    ~CDefaultContextTeardown() { TeardownDefaultContext(); }
};

// Why: made on the first store into the default context, so it is destroyed before every static object that
// was built before that store, the stored objects among them.
void ArmDefaultContextTeardown() {
    static CDefaultContextTeardown s_teardown;
}

} // namespace

unsigned PropRegisterCreate(unsigned slot, PropCreateProc creator) {
    ASSERT(slot < PROP_SLOTS);
    s_creators[slot] = creator;
    return slot;
}

unsigned PropRegisterDestroy(unsigned slot, PropDestroyProc destroyer) {
    ASSERT(slot < PROP_SLOTS);
    s_destroyers[slot] = destroyer;
    return slot;
}

PropContext* PropContextCreate(unsigned flags) {
    PropContext* context =
        static_cast<PropContext*>(MemAlloc(sizeof(PropContext), MEM_FLAG_ZERO, __FILE__, __LINE__));
    context->nonInteractive = (flags & PROP_FLAG_INTERACTIVE) ? 0 : 1;

    PropContext* previous = t_current;
    t_current = context;
    if (!(flags & PROP_FLAG_NO_CREATORS)) {
        for (unsigned slot = 0; slot < PROP_SLOTS; ++slot)
            if (s_creators[slot]) context->slot[slot] = s_creators[slot]();
    }
    t_current = previous;
    return context;
}

void PropContextDestroy(PropContext* context) {
    // Why: checked before any destroyer runs: destroying the default context (or null, which names it) would
    // free the process-wide objects that the exit-time teardown frees again.
    if (!context || context == &s_defaultContext) ASSERT_TEXT("context != GetContextSafe()");

    PropContext* previous = t_current;
    t_current = context;
    for (unsigned slot = PROP_SLOTS; slot--;)
        if (s_destroyers[slot] && context->slot[slot]) s_destroyers[slot](context->slot[slot]);
    t_current = previous == context ? nullptr : previous;
    MemFree(context);
}

PropContext* PropContextGet() {
    return t_current;
}

void PropContextSet(PropContext* context) {
    t_current = context;
}

void* PropGetSlot(unsigned slot) {
    ASSERT(slot < PROP_SLOTS);
    if (t_current == PropContextNone()) return nullptr;
    return GetContextSafe()->slot[slot];
}

void PropSetSlot(unsigned slot, void* object) {
    ASSERT(slot < PROP_SLOTS);
    if (t_current == PropContextNone()) ASSERT_TEXT("");
    PropContext* context = GetContextSafe();
    if (context == &s_defaultContext) ArmDefaultContextTeardown();
    context->slot[slot] = object;
}

bool PropIsInteractive() {
    // Why: a thread marked as having no context has no state to show anything with.
    if (t_current == PropContextNone()) return false;
    return GetContextSafe()->nonInteractive == 0;
}
