// ActPages.h: the page mechanism of the account wizards: one frame whose children are created lazily from a
// page table and shown or hidden by the current state of a UiInterfaceState, a title text replaced by the
// state's title, and the form each state applies. The game thread.
#pragma once

#include "Vq/Ui/UiInterfaceState.h"

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

// One child of a wizard: child code = row index. Rows whose proc is null are gaps in the codes.
struct ActPageRow {
    const wchar* name;
    FrameProc proc;
    uint32_t style;
    uint32_t states;    // bit s: shown in state s
    int32_t depthLayer;
    bool focus;         // takes the key focus when shown, unless it is already inside
    bool enableOnNext;  // enabled only while the state machine has a next state
    bool panel;         // the page panel class (UiCtlPanelProc) on top
    uint32_t buttonText; // a text id set as a button's caption when created; 0 none
};
constexpr uint32_t ACT_PAGES_ALL_STATES = 0xFFFFFFFF;

struct ActPageState {
    uint32_t titleText; // shown in the title child
    const wchar* form;  // applied to the wizard
};

struct ActPageTable {
    const ActPageRow* rows;
    unsigned count;
    const ActPageState* states; // one per state of the UiInterfaceState
    uint32_t titleChild;        // the row whose text becomes the state's title
};

// Shows the current state (asserts "m_state.ValidateState(state)"): each row's child shown (created on first
// show) or hidden, focus and enabling as the rows ask, the title and the form.
void ActPagesShowState(uint32_t wizard, const ActPageTable& table, const UiInterfaceState& state);
// Enables or disables every existing child of the table (while a request runs).
void ActPagesEnableAll(uint32_t wizard, const ActPageTable& table, unsigned enable);

// The bottom-bar art strip, 64 units high along the bottom, on content layer 1; it never takes the mouse.
int32_t ActPagesBottomBarProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
