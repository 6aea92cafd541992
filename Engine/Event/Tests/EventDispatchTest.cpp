// EventDispatchTest.cpp: the order of handlers, what a handler may do to the list it is called from, nested
// dispatch, records posted during a dispatch, and the registration's assertions.
#include "Engine/Event/Tests/EventTestSupport.h"

#include "Base/Rtl/Prop.h"

#include <cstring>

namespace {

// What handler N does when it is called by the outermost dispatch of the first round.
struct Action {
    // -1 stands for no action because 0 is a valid handler index.
    int unregister = -1;     // handler index to unregister from EVENT_POSTED
    int reg = -1;            // handler index to register for EVENT_POSTED ...
    int32_t regPriority = 0; // ... with this priority
    // 0 stands for no nested dispatch, so a row cannot ask for id 0.
    unsigned nested = 0;     // event id to dispatch from inside the handler
};
// One registration made while the context starts; the order of a row's registrations matters,
// since it breaks ties between equal priorities.
struct Registration {
    unsigned id;
    int handler;
    int32_t priority;
};
// One row of the table. Both strings are compared with the log text: handler numbers in call
// order, separated by spaces.
struct DispatchCase {
    const char* name;
    std::vector<Registration> registrations;
    std::vector<std::pair<int, Action>> actions;
    const char* first;  // handlers called by the first dispatch of EVENT_POSTED
    const char* second; // and by a second one, without actions
};

// Handlers are plain functions and the start callback captures nothing, so the current row reaches
// them through this pointer. It must be set before the context is created.
const DispatchCase* s_case = nullptr;
// True only during the first dispatch of a row, so the second one shows what the actions left
// behind in the list.
bool s_acting = false;
// Above 0 while a handler's nested dispatch runs; the handlers called there log but do not act.
unsigned s_depth = 0;

// Declared early because Handler calls Act, while Act needs HANDLERS, which in turn needs Handler.
void Act(int index);

// Each N gives a function with its own address, which is what registration and unregistration work
// with. The number is logged before the action runs, so a nested dispatch's entries follow the
// entry of the handler that started it.
template <int N> void Handler(const EventHdr*, const void*) {
    g_log.push_back(std::to_string(N));
    if (s_acting && s_depth == 0) Act(N);
}
const FEventHandler HANDLERS[] = {Handler<0>, Handler<1>, Handler<2>, Handler<3>, Handler<4>, Handler<5>};

// Carries out the row's actions for this handler in a fixed order: unregister, register, then
// dispatch.
void Act(int index) {
    for (const auto& [n, action] : s_case->actions) {
        if (n != index) continue;
        if (action.unregister >= 0) EventUnregisterHandler(EVENT_POSTED, HANDLERS[action.unregister]);
        if (action.reg >= 0) EventRegisterHandler(EVENT_POSTED, HANDLERS[action.reg], action.regPriority);
        if (action.nested) {
            // Without this count a nested dispatch of the same id would call the acting handler
            // again, which would dispatch again without end. With it, "0 0 1 1" reads: outer 0,
            // nested 0 and 1, then outer 1.
            ++s_depth;
            EvtDispatch(g_context, 0, action.nested, 0, nullptr, nullptr);
            --s_depth;
        }
    }
}

// Stops the handlers after it.
void HandledHandler(const EventHdr* hdr, const void*) {
    g_log.push_back("h");
    *hdr->handled = 1;
}

Action Unregister(int n) {
    Action a;
    a.unregister = n;
    return a;
}
Action Register(int n, int32_t priority) {
    Action a;
    a.reg = n;
    a.regPriority = priority;
    return a;
}
Action Nested(unsigned id) {
    Action a;
    a.nested = id;
    return a;
}

// Ids are written as numbers: 36 is the id dispatched as EVENT_POSTED, 35 another one. In the
// first row handlers 1 and 3 have priority 1, 0 and 2 have 0, and 4 has -1, hence "1 3 0 2 4". In
// the last row handler 0 is listed twice and unregistered once, so one copy is left for the second
// dispatch.
const DispatchCase s_cases[] = {
    {"descending priority, equal priorities in registration order",
     {{36, 0, 0}, {36, 1, 1}, {36, 2, 0}, {36, 3, 1}, {36, 4, -1}},
     {},
     "1 3 0 2 4",
     "1 3 0 2 4"},
    {"unregistering the next handler skips it",
     {{36, 0, 0}, {36, 1, 0}, {36, 2, 0}},
     {{0, Unregister(1)}},
     "0 2",
     "0 2"},
    {"unregistering oneself leaves the walk alone",
     {{36, 0, 0}, {36, 1, 0}},
     {{0, Unregister(0)}},
     "0 1",
     "1"},
    {"unregistering an earlier handler leaves the walk alone",
     {{36, 0, 1}, {36, 1, 0}, {36, 2, 0}},
     {{1, Unregister(0)}},
     "0 1 2",
     "1 2"},
    {"a handler registered behind the cursor runs in this dispatch",
     {{36, 0, 1}, {36, 1, 0}},
     {{0, Register(2, 0)}},
     "0 1 2",
     "0 1 2"},
    {"a handler registered ahead of the cursor waits for the next",
     {{36, 0, 1}, {36, 1, 0}},
     {{1, Register(2, 5)}},
     "0 1",
     "2 0 1"},
    {"a nested dispatch of another id runs to its end first",
     {{36, 0, 0}, {36, 1, 0}, {35, 5, 0}},
     {{0, Nested(35)}},
     "0 5 1",
     "0 1"},
    {"a nested dispatch of the same id has its own cursor",
     {{36, 0, 0}, {36, 1, 0}},
     {{0, Nested(36)}},
     "0 0 1 1",
     "0 1"},
    {"the same handler registered twice runs twice",
     {{36, 0, 0}, {36, 0, 0}, {36, 1, 0}},
     {{1, Unregister(0)}},
     "0 0 1",
     "0 1"},
};

} // namespace

class EventDispatch : public EventTest {};

TEST_F(EventDispatch, OrderTable) {
    for (const DispatchCase& c : s_cases) {
        SCOPED_TRACE(c.name);
        s_case = &c;
        // Has to be in place before CreateStarted, which runs it; it reads s_case because it
        // captures nothing.
        g_onStart = [] {
            for (const Registration& r : s_case->registrations)
                EventRegisterHandler(r.id, HANDLERS[r.handler], r.priority);
        };
        CreateStarted();
        // Registering and unregistering take no context argument, so the context's property is
        // made current for the calls the handlers make.
        PropContextSet(g_context->property);
        // Drops what start-up logged, so the comparison sees only this dispatch.
        LogClear();
        s_acting = true;
        EvtDispatch(g_context, 0, EVENT_POSTED, 0, nullptr, nullptr);
        s_acting = false;
        EXPECT_EQ(LogText(), c.first);
        LogClear();
        EvtDispatch(g_context, 0, EVENT_POSTED, 0, nullptr, nullptr);
        EXPECT_EQ(LogText(), c.second);
        PropContextSet(nullptr);
        // Each row creates its own context, so no registration carries over to the next.
        Restart();
    }
}

// Handler 0 runs at priority 2, HandledHandler at 1 sets the word, and handler 1 at 0 is not
// reached.
TEST_F(EventDispatch, HandledWordStopsTheRestOfTheList) {
    g_onStart = [] {
        EventRegisterHandler(EVENT_POSTED, HANDLERS[0], 2);
        EventRegisterHandler(EVENT_POSTED, HandledHandler, 1);
        EventRegisterHandler(EVENT_POSTED, HANDLERS[1], 0);
        EventRegisterHandler(EVENT_KEY_DOWN, HANDLERS[2], 0);
    };
    CreateStarted();
    PropContextSet(g_context->property);
    LogClear();
    EvtDispatch(g_context, 0, EVENT_POSTED, 0, nullptr, nullptr);
    EvtDispatch(g_context, 0, EVENT_KEY_DOWN, 0, nullptr, nullptr); // each dispatch has its own word
    EXPECT_EQ(LogText(), "0 h 2");
    // Unregistering what is not registered does nothing.
    EventUnregisterHandler(EVENT_POSTED, HANDLERS[4]);
    // Handler 4 was registered for no id at all; handler 0 is registered, but for a different id
    // than this one.
    EventUnregisterHandler(EVENT_CHAR, HANDLERS[0]);
    PropContextSet(nullptr);
}

namespace {

// Posts a successor from inside the dispatch until type 3, so one post from the test makes a chain
// of three records.
void PostAgain(const EventHdr* hdr, const void* data) {
    EventPostHead head;
    ASSERT_GE(hdr->bytes, sizeof(head));
    memcpy(&head, data, sizeof(head));
    LogEntry('P', head.type);
    if (head.type < 3) {
        EXPECT_EQ(EventPost(g_context, 1, head.type + 1, nullptr, 0), 1u);
    }
}

} // namespace

// If a record posted by a handler were dispatched in the same pass, P1, P2 and P3 would all stand
// before the first bar. One P entry per bar shows that each waits for the next pass.
TEST_F(EventDispatch, RecordPostedDuringDispatchArrivesInTheNextPass) {
    g_onStart = [] { EventRegisterHandler(EVENT_POSTED, PostAgain, 0); };
    CreateStarted();
    LogClear();
    EventPost(g_context, 1, 1, nullptr, 0);
    for (unsigned pass = 0; pass < 3; ++pass) {
        Advance(1);
        Schedule();
        g_log.push_back("|");
    }
    EXPECT_EQ(LogText(), "R1 R36 P1 R2 R47 | R1 R36 P2 R2 R47 | R1 R36 P3 R2 R47 |");
}

using EventDispatchDeathTest = EventDispatch;

// The messages are regular expressions, hence the escaped parentheses. Each call runs in a child
// process that must exit with code 1, so the parent's context survives all the cases.
TEST_F(EventDispatchDeathTest, BadRegistrationsAndIdsAssert) {
    struct Case {
        void (*run)();
        const char* message;
    };
    static const Case cases[] = {
        {[] { EventRegisterHandler(EVENTS, HANDLERS[0], 0); }, "id < EVENTS"},
        {[] { EventRegisterHandler(EVENT_TIMER, HANDLERS[0], 0); }, "id != EVENT_TIMER"},
        {[] { EventRegisterHandler(EVENT_CHAR, nullptr, 0); }, "handler"},
        {[] { EventUnregisterHandler(EVENT_TIMER, HANDLERS[0]); }, "id != EVENT_TIMER"},
        {[] { EvtDispatch(g_context, 0, EVENT_SIGNAL, 0, nullptr, nullptr); }, "id < arrsize\\(m_handler\\)"},
    };
    CreateStarted();
    PropContextSet(g_context->property);
    for (const Case& c : cases) EXPECT_EXIT(c.run(), ::testing::ExitedWithCode(1), c.message);
    PropContextSet(nullptr);
}
