// UiInterfaceStateTest.cpp: page navigation scripts, each checked step by step and by its final link table.
#include "Vq/Ui/UiInterfaceState.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

constexpr uint32_t UIST_NONE = UiInterfaceState::STATE_NONE;
constexpr bool UIST_COUNT_ONLY = false;
constexpr bool UIST_INITIAL = true;

enum class UistOp { GET, VALID, SET, NEXT, NEXT_CUR, PREV, GET_NEXT, GET_PREV, FWD, BACK, REPLACE };

// One call; `expect` is checked against what the call returns (ReplaceState: 1 or 0).
struct UistStep {
    UistOp op;
    uint32_t a;
    uint32_t b;
    uint32_t expect;
};

struct UistCase {
    const char* name;
    uint32_t count;
    bool withInitial;
    uint32_t initial;
    std::vector<UistStep> steps;
    const char* death; // a regular expression the assertion text matches; null when the script completes
    uint32_t state;
    std::vector<std::pair<uint32_t, uint32_t>> links; // {next, previous} of every state at the end
};

UistStep UistCall(UistOp op, uint32_t a = 0, uint32_t b = 0) {
    return {op, a, b, 0};
}
UistStep UistExpect(UistOp op, uint32_t expect, uint32_t a = 0) {
    return {op, a, 0, expect};
}

void UistRunStep(UiInterfaceState& nav, const UistStep& s) {
    switch (s.op) {
    case UistOp::GET:
        EXPECT_EQ(nav.GetState(), s.expect);
        break;
    case UistOp::VALID:
        EXPECT_EQ(nav.ValidateState(s.a), s.expect != 0);
        break;
    case UistOp::SET:
        nav.SetState(s.a);
        break;
    case UistOp::NEXT:
        nav.SetNextState(s.a, s.b);
        break;
    case UistOp::NEXT_CUR:
        nav.SetNextState(s.a);
        break;
    case UistOp::PREV:
        nav.SetPrevState(s.a, s.b);
        break;
    case UistOp::GET_NEXT:
        EXPECT_EQ(nav.GetNextState(), s.expect);
        break;
    case UistOp::GET_PREV:
        EXPECT_EQ(nav.GetPrevState(), s.expect);
        break;
    case UistOp::FWD:
        EXPECT_EQ(nav.GoToNextState(), s.expect);
        break;
    case UistOp::BACK:
        EXPECT_EQ(nav.GoToPrevState(), s.expect);
        break;
    case UistOp::REPLACE:
        EXPECT_EQ(nav.ReplaceState(s.a), s.expect != 0);
        break;
    }
}

UiInterfaceState UistMake(const UistCase& c) {
    return c.withInitial ? UiInterfaceState(c.count, c.initial) : UiInterfaceState(c.count);
}

UiInterfaceState UistRunScript(const UistCase& c) {
    UiInterfaceState nav = UistMake(c);
    for (const UistStep& s : c.steps) UistRunStep(nav, s);
    return nav;
}

// Reads the links back through the public calls, visiting each state with SetState (which moves no link).
void UistCheckEnd(const UistCase& c) {
    UiInterfaceState nav = UistRunScript(c);
    EXPECT_EQ(nav.GetState(), c.state);
    ASSERT_EQ(c.links.size(), c.count);
    for (uint32_t state = 0; state < c.count; ++state) {
        SCOPED_TRACE(state);
        nav.SetState(state);
        EXPECT_EQ(nav.GetNextState(), c.links[state].first);
        EXPECT_EQ(nav.GetPrevState(), c.links[state].second);
    }
}

constexpr const char* UIST_FROM = "ValidateState\\(fromState\\)";
constexpr const char* UIST_NEW = "ValidateState\\(newState\\)";
constexpr const char* UIST_SELF = "fromState != toState";

using O = UistOp;

// clang-format off
const std::vector<UistCase>& UistCases() {
    static const std::vector<UistCase> cases = {
        // A count alone gives no current state; explicit links can still be set, and SetState starts it.
        {"count only: no current state", 3, UIST_COUNT_ONLY, 0,
         {UistExpect(O::GET, UIST_NONE), UistExpect(O::VALID, 0, UIST_NONE), UistExpect(O::VALID, 0, 3),
          UistExpect(O::VALID, 1, 2), UistCall(O::NEXT, 0, 1), UistCall(O::PREV, 1, 0), UistCall(O::SET, 1),
          UistExpect(O::GET_PREV, 0), UistExpect(O::GET_NEXT, UIST_NONE)},
         nullptr, 1, {{1, UIST_NONE}, {UIST_NONE, 0}, {UIST_NONE, UIST_NONE}}},
        {"count only: next link read", 3, UIST_COUNT_ONLY, 0, {UistCall(O::GET_NEXT)}, UIST_FROM},
        {"count only: previous link read", 3, UIST_COUNT_ONLY, 0, {UistCall(O::GET_PREV)}, UIST_FROM},
        {"count only: forward", 3, UIST_COUNT_ONLY, 0,
         {UistCall(O::NEXT, 0, 1), UistCall(O::FWD)}, UIST_FROM},
        {"count only: back", 3, UIST_COUNT_ONLY, 0, {UistCall(O::PREV, 0, 1), UistCall(O::BACK)}, UIST_FROM},
        {"count only: current next link", 3, UIST_COUNT_ONLY, 0, {UistCall(O::NEXT_CUR, 1)}, UIST_FROM},
        {"count only: replace", 3, UIST_COUNT_ONLY, 0, {UistCall(O::REPLACE, 1)}, UIST_FROM},
        {"initial state out of range", 3, UIST_INITIAL, 3, {}, UIST_NEW},
        {"initial state none", 3, UIST_INITIAL, UIST_NONE, {}, UIST_NEW},

        // Forward records the way back over whatever B's previous link held; back moves no link.
        {"forward A to B, back, forward again", 4, UIST_INITIAL, 0,
         {UistCall(O::NEXT, 0, 1), UistCall(O::PREV, 1, 3), UistExpect(O::FWD, 1), UistExpect(O::BACK, 0),
          UistExpect(O::FWD, 1)},
         nullptr, 1, {{1, UIST_NONE}, {UIST_NONE, 0}, {UIST_NONE, UIST_NONE}, {UIST_NONE, UIST_NONE}}},
        {"back from the first page", 3, UIST_INITIAL, 0, {UistCall(O::BACK)}, UIST_NEW},
        {"forward from the last page", 3, UIST_INITIAL, 0,
         {UistCall(O::NEXT, 1, 2), UistCall(O::FWD)}, UIST_NEW},
        {"forward to a state named before it exists", 3, UIST_INITIAL, 0,
         {UistCall(O::NEXT_CUR, 7), UistExpect(O::GET_NEXT, 7), UistCall(O::FWD)}, UIST_NEW},

        {"replace with the current state", 3, UIST_INITIAL, 1,
         {UistCall(O::NEXT, 1, 2), UistCall(O::PREV, 1, 0), UistExpect(O::REPLACE, 0, 1)},
         nullptr, 1, {{UIST_NONE, UIST_NONE}, {2, 0}, {UIST_NONE, UIST_NONE}}},
        // The new state's previous link becomes none; its next link and every other link stay.
        {"replace without a previous state", 4, UIST_INITIAL, 0,
         {UistCall(O::NEXT, 0, 1), UistCall(O::NEXT, 2, 3), UistCall(O::PREV, 2, 1),
          UistExpect(O::REPLACE, 1, 2)},
         nullptr, 2, {{1, UIST_NONE}, {UIST_NONE, UIST_NONE}, {3, UIST_NONE}, {UIST_NONE, UIST_NONE}}},
        // B replaced by C after A: A now leads to C, C goes back to A, B keeps its own links.
        {"replace in a chain", 4, UIST_INITIAL, 0,
         {UistCall(O::NEXT, 0, 1), UistExpect(O::FWD, 1), UistCall(O::NEXT_CUR, 3),
          UistExpect(O::REPLACE, 1, 2), UistExpect(O::GET_NEXT, UIST_NONE), UistExpect(O::BACK, 0),
          UistExpect(O::FWD, 2)},
         nullptr, 2, {{2, UIST_NONE}, {3, 0}, {UIST_NONE, 0}, {UIST_NONE, UIST_NONE}}},
        {"replace with the previous state", 3, UIST_INITIAL, 0,
         {UistCall(O::NEXT, 0, 1), UistExpect(O::FWD, 1), UistCall(O::REPLACE, 0)}, UIST_SELF},
        {"replace with a state out of range", 3, UIST_INITIAL, 0, {UistCall(O::REPLACE, 3)}, UIST_FROM},

        {"links set to none are cleared", 3, UIST_INITIAL, 0,
         {UistCall(O::NEXT_CUR, 1), UistCall(O::PREV, 0, 2), UistCall(O::NEXT, 2, 1),
          UistCall(O::NEXT_CUR, UIST_NONE), UistCall(O::PREV, 0, UIST_NONE), UistCall(O::NEXT, 2, UIST_NONE)},
         nullptr, 0, {{UIST_NONE, UIST_NONE}, {UIST_NONE, UIST_NONE}, {UIST_NONE, UIST_NONE}}},
        {"next link to itself", 3, UIST_INITIAL, 0, {UistCall(O::NEXT, 1, 1)}, UIST_SELF},
        {"current next link to itself", 3, UIST_INITIAL, 0, {UistCall(O::NEXT_CUR, 0)}, UIST_SELF},
        {"previous link to itself", 3, UIST_INITIAL, 0, {UistCall(O::PREV, 2, 2)}, UIST_SELF},
        {"next link of a state out of range", 3, UIST_INITIAL, 0, {UistCall(O::NEXT, 3, 0)}, UIST_FROM},
        {"previous link of none", 3, UIST_INITIAL, 0, {UistCall(O::PREV, UIST_NONE, 0)}, UIST_FROM},

        // Back from a state entered by SetState follows the previous link that state already had.
        {"SetState changes no link", 3, UIST_INITIAL, 0,
         {UistCall(O::NEXT, 0, 1), UistCall(O::PREV, 2, 1), UistCall(O::SET, 2), UistExpect(O::BACK, 1)},
         nullptr, 1, {{1, UIST_NONE}, {UIST_NONE, UIST_NONE}, {UIST_NONE, 1}}},
        {"SetState out of range", 3, UIST_INITIAL, 0, {UistCall(O::SET, 3)}, UIST_NEW},
        {"SetState to none", 3, UIST_INITIAL, 0, {UistCall(O::SET, UIST_NONE)}, UIST_NEW},
    };
    return cases;
}
// clang-format on

} // namespace

TEST(UiInterfaceStateDeathTest, Scripts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const UistCase& c : UistCases()) {
        SCOPED_TRACE(c.name);
        if (c.death)
            EXPECT_DEATH(UistRunScript(c), c.death);
        else
            UistCheckEnd(c);
    }
}
