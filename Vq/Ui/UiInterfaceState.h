// UiInterfaceState.h: the page navigation of a screen the player steps through page by page: the current
// page and, for every page, where going forward leads and where going back returns. Pages are state numbers
// the owner defines; the object owns no frame and sends nothing, its owner shows the pages after each step.
#pragma once

#include <cstdint>
#include <vector>

// Game thread only. Every broken precondition is a fatal assertion; owners check a state with
// ValidateState before they act on it.
class UiInterfaceState {
public:
    static constexpr uint32_t STATE_NONE = 0xffffffff; // no state; never valid

    // stateCount states, no current state, every link none.
    explicit UiInterfaceState(uint32_t stateCount);
    // Every link none; asserts initialState valid and makes it current.
    UiInterfaceState(uint32_t stateCount, uint32_t initialState);

    uint32_t GetState() const { return m_state; } // may be STATE_NONE
    uint32_t GetNextState() const;                // the current state's next link; asserts a current state
    uint32_t GetPrevState() const; // the current state's previous link; asserts a current state

    // The link setters take any to-state: STATE_NONE clears the link, and a link may name a state the owner
    // fills in later. They assert the from-state valid and different from the to-state.
    void SetNextState(uint32_t toState); // the current state's next link
    void SetNextState(uint32_t fromState, uint32_t toState);
    void SetPrevState(uint32_t fromState, uint32_t toState);

    void SetState(uint32_t newState); // asserts newState valid and makes it current; no link changes

    // Follows the current state's next link and records the way back in the new state's previous link;
    // returns the new current state. Asserts when the link is none.
    uint32_t GoToNextState();
    // Follows the current state's previous link, changing no link; returns the new current state. Asserts
    // when the link is none.
    uint32_t GoToPrevState();
    // Puts newState in the current state's place in the chain: the previous state's next link and
    // newState's previous link are rewired, the replaced state keeps its links; false, changing nothing,
    // when newState is already current.
    bool ReplaceState(uint32_t newState);

    bool ValidateState(uint32_t state) const { return state < m_links.size(); }

private:
    struct Links {
        uint32_t next = STATE_NONE;
        uint32_t prev = STATE_NONE;
    };

    const Links& LinksOf(uint32_t fromState) const;
    Links& LinksToSet(uint32_t fromState, uint32_t toState);

    uint32_t m_state = STATE_NONE;
    std::vector<Links> m_links; // exactly one entry per state, never resized
};
