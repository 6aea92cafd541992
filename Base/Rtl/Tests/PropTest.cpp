// PropTest.cpp: property contexts: creator and destroyer order, flags, the current context per thread, exit
// teardown.
#include "Base/Rtl/Prop.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

// The tests use only slots that no module owns, so the modules' own registrations keep working. These have
// a creator and a destroyer; slot 21 is left for the tests of the default context.
constexpr unsigned REGISTERED[] = {4, 7, 13, 18, 20, 23};

struct Call {
    char what; // 'c' create, 'd' destroy
    unsigned slot;
    PropContext* current;
    void* object;
    void* below; // creators: what the registered slot below their own holds
};

std::vector<Call>& Calls() {
    static std::vector<Call> s_calls;
    return s_calls;
}

int s_objects[PROP_SLOTS];

unsigned SlotBelow(unsigned slot) {
    unsigned below = PROP_SLOTS;
    for (unsigned s : REGISTERED)
        if (s < slot) below = s;
    return below;
}

template <unsigned SLOT> void* Create() {
    void* below = SlotBelow(SLOT) < PROP_SLOTS ? PropGetSlot(SlotBelow(SLOT)) : nullptr;
    // Slot 20's creator makes nothing: its destroyer must then not run.
    void* object = SLOT == 20 ? nullptr : &s_objects[SLOT];
    Calls().push_back({'c', SLOT, PropContextGet(), object, below});
    return object;
}

template <unsigned SLOT> void Destroy(void* object) {
    Calls().push_back({'d', SLOT, PropContextGet(), object, nullptr});
}

template <unsigned SLOT> unsigned Register() {
    PropRegisterCreate(SLOT, Create<SLOT>);
    return PropRegisterDestroy(SLOT, Destroy<SLOT>);
}

// Registered from a static initialiser, as the modules do.
const unsigned s_registered[] = {Register<4>(),  Register<7>(),  Register<13>(),
                                 Register<18>(), Register<20>(), Register<23>()};

std::vector<unsigned> SlotsOf(char what) {
    std::vector<unsigned> slots;
    for (const Call& call : Calls())
        if (call.what == what) slots.push_back(call.slot);
    return slots;
}

} // namespace

TEST(Prop, CreatorsRunUpwardAndDestroyersDownward) {
    ASSERT_EQ(s_registered[5], 23u);
    PropContext* outer = PropContextCreate(PROP_FLAG_NO_CREATORS);
    PropContextSet(outer);
    Calls().clear();

    PropContext* created = PropContextCreate(0);
    EXPECT_EQ(PropContextGet(), outer); // the caller's context is current again
    EXPECT_EQ(SlotsOf('c'), (std::vector<unsigned>{4, 7, 13, 18, 20, 23}));
    for (const Call& call : Calls()) {
        SCOPED_TRACE(call.slot);
        EXPECT_EQ(call.current, created);
        // A creator finds the slots below its own filled in (slot 20's creator made nothing).
        unsigned below = SlotBelow(call.slot);
        EXPECT_EQ(call.below, below == PROP_SLOTS || below == 20 ? nullptr : &s_objects[below]);
    }

    Calls().clear();
    PropContextDestroy(created);
    EXPECT_EQ(SlotsOf('d'), (std::vector<unsigned>{23, 18, 13, 7, 4})); // slot 20 is null: not called
    for (const Call& call : Calls()) {
        EXPECT_EQ(call.current, created);
        EXPECT_EQ(call.object, &s_objects[call.slot]);
    }
    EXPECT_EQ(PropContextGet(), outer);

    PropContextSet(nullptr);
    PropContextDestroy(outer);
}

TEST(Prop, NoCreatorsFlagLeavesEverySlotNull) {
    Calls().clear();
    PropContext* context = PropContextCreate(PROP_FLAG_NO_CREATORS);
    EXPECT_TRUE(Calls().empty());
    PropContextSet(context);
    for (unsigned slot = 0; slot < PROP_SLOTS; ++slot) EXPECT_EQ(PropGetSlot(slot), nullptr) << slot;
    EXPECT_FALSE(PropIsInteractive()); // flag 2 alone: not interactive
    PropContextSet(nullptr);
    PropContextDestroy(context);
    EXPECT_TRUE(Calls().empty());
}

TEST(Prop, InteractiveAndDefaultFlags) {
    PropContext* interactive = PropContextCreate(PROP_FLAG_INTERACTIVE | PROP_FLAG_NO_CREATORS);
    PropContext* other = PropContextCreate(PROP_FLAG_NO_CREATORS);
    struct Case {
        PropContext* current;
        bool interactive;
        bool isDefault;
    };
    const Case cases[] = {
        {nullptr, true, true}, // the default context counts as interactive
        {interactive, true, false},
        {other, false, false},
        {PropContextNone(), false, false},
    };
    for (const Case& c : cases) {
        PropContextSet(c.current);
        EXPECT_EQ(PropIsInteractive(), c.interactive);
        EXPECT_EQ(PropIsDefault(), c.isDefault);
    }
    // With no context the slots read null.
    PropContextSet(PropContextNone());
    EXPECT_EQ(PropGetSlot(PROP_SLOT_RANDOM), nullptr);
    PropContextSet(nullptr);
    PropContextDestroy(interactive);
    PropContextDestroy(other);
}

TEST(Prop, NewThreadReadsTheDefaultContext) {
    int shared = 0;
    PropSetSlot(21, &shared); // the default context, since this thread has none set
    PropContext* context = PropContextCreate(PROP_FLAG_NO_CREATORS);
    PropContextSet(context);
    PropSetSlot(21, nullptr);

    PropContext* seenContext = context;
    void* seenSlot = nullptr;
    bool interactive = false;
    std::thread([&] {
        seenContext = PropContextGet();
        seenSlot = PropGetSlot(21);
        interactive = PropIsInteractive();
    }).join();
    EXPECT_EQ(seenContext, nullptr);
    EXPECT_EQ(seenSlot, &shared);
    EXPECT_TRUE(interactive);

    PropContextSet(nullptr);
    EXPECT_EQ(PropGetSlot(21), &shared);
    PropSetSlot(21, nullptr);
    PropContextDestroy(context);
}

TEST(Prop, DestroyingTheCurrentContextLeavesTheDefaultCurrent) {
    PropContext* context = PropContextCreate(0);
    PropContextSet(context);
    PropContextDestroy(context);
    EXPECT_EQ(PropContextGet(), nullptr);
}

namespace {
int s_exitObject;
void ReportDestroy(void* object) {
    fprintf(stderr, "destroyed %s\n", object == &s_exitObject ? "object" : "other");
}
} // namespace

TEST(PropDeathTest, ExitTeardownDestroysWhatTheDefaultContextHolds) {
    EXPECT_EXIT(
        {
            PropRegisterDestroy(21, ReportDestroy);
            PropSetSlot(21, &s_exitObject);
            exit(0);
        },
        testing::ExitedWithCode(0), "destroyed object");
    // A thread that ends the process while its own context is current asserts.
    EXPECT_EXIT(
        {
            PropSetSlot(21, &s_exitObject);
            PropContextSet(PropContextCreate(PROP_FLAG_NO_CREATORS));
            exit(0);
        },
        testing::ExitedWithCode(1), "context == &s_defaultContext");
}

TEST(PropDeathTest, MisuseAsserts) {
    EXPECT_EXIT(PropContextDestroy(nullptr), testing::ExitedWithCode(1), "context != GetContextSafe\\(\\)");
    EXPECT_EXIT(
        {
            PropContextSet(PropContextNone());
            PropSetSlot(4, &s_exitObject);
        },
        testing::ExitedWithCode(1), "Assertion: \nBase/Rtl/Prop.cpp");
    EXPECT_EXIT(PropGetSlot(PROP_SLOTS), testing::ExitedWithCode(1), "slot < PROP_SLOTS");
}
