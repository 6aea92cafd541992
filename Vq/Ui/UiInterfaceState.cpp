// UiInterfaceState.cpp: the page navigation of a screen stepped through page by page.
#include "Vq/Ui/UiInterfaceState.h"

#include "Base/Rtl/Assert.h"

// Walks a chain of pages by keeping one current state and a next and a previous link for each
// state. Link writes go through LinksToSet and page changes through SetState, which hold the
// assertions. A link's target is range-checked only when it is followed, so it may be set early.
UiInterfaceState::UiInterfaceState(uint32_t stateCount) : m_links(stateCount) {}

UiInterfaceState::UiInterfaceState(uint32_t stateCount, uint32_t initialState) : m_links(stateCount) {
    SetState(initialState);
}

const UiInterfaceState::Links& UiInterfaceState::LinksOf(uint32_t fromState) const {
    ASSERT(ValidateState(fromState));
    return m_links[fromState];
}

UiInterfaceState::Links& UiInterfaceState::LinksToSet(uint32_t fromState, uint32_t toState) {
    ASSERT(ValidateState(fromState));
    ASSERT(fromState != toState);
    return m_links[fromState];
}

uint32_t UiInterfaceState::GetNextState() const {
    return LinksOf(m_state).next;
}

uint32_t UiInterfaceState::GetPrevState() const {
    return LinksOf(m_state).prev;
}

void UiInterfaceState::SetNextState(uint32_t toState) {
    SetNextState(m_state, toState);
}

void UiInterfaceState::SetNextState(uint32_t fromState, uint32_t toState) {
    LinksToSet(fromState, toState).next = toState;
}

void UiInterfaceState::SetPrevState(uint32_t fromState, uint32_t toState) {
    LinksToSet(fromState, toState).prev = toState;
}

void UiInterfaceState::SetState(uint32_t newState) {
    ASSERT(ValidateState(newState));
    m_state = newState;
}

uint32_t UiInterfaceState::GoToNextState() {
    const uint32_t fromState = m_state;
    // An unset link holds STATE_NONE, which fails the range check in SetState before m_state or a
    // link changes.
    SetState(GetNextState());
    // Why: going back from a page reached by going forward must return to the page it came from, whatever
    // its previous link held before.
    SetPrevState(m_state, fromState);
    return m_state;
}

uint32_t UiInterfaceState::GoToPrevState() {
    SetState(GetPrevState());
    return m_state;
}

bool UiInterfaceState::ReplaceState(uint32_t newState) {
    if (newState == m_state) return false;
    // With 2 current and its previous link 1, replacing it by 3 sets 1's next to 3 and 3's
    // previous to 1.
    const uint32_t prevState = GetPrevState();
    // A first page has no previous state to rewire; passing STATE_NONE as the from-state would
    // assert.
    if (ValidateState(prevState)) SetNextState(prevState, newState);
    SetPrevState(newState, prevState);
    SetState(newState);
    return true;
}
