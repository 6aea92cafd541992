// ActPages.cpp: the account wizards' page table: lazily created children shown by state, their focus and
// enabling, the state's title and form; and the bottom bar the wizards share.
#include "Vq/Ui/Account/ActPages.h"

#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/UiArt.h"

#include "Base/Rtl/Assert.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"

namespace {

// Drives a wizard's children from a table: the current state's bit in a row decides whether its
// child shows, and the child is created the first time that holds. Later calls find it by its row
// index and hide it rather than destroy it, so a page left and reopened is the same frame. The
// bottom bar is a frame procedure of its own.
constexpr unsigned PAGES_BAR_LAYER = 1;

} // namespace

void ActPagesShowState(uint32_t wizard, const ActPageTable& table, const UiInterfaceState& state) {
    const uint32_t current = state.GetState();
    if (!state.ValidateState(current)) ASSERT_TEXT("m_state.ValidateState(state)");
    const bool hasNext = state.GetNextState() != UiInterfaceState::STATE_NONE;
    for (unsigned code = 0; code < table.count; ++code) {
        const ActPageRow& row = table.rows[code];
        if (!row.proc) continue;
        uint32_t child = FrameGetChild(wizard, code);
        // In state 2 the mask is 4, so a row with states 6 shows in states 1 and 2. The shift
        // needs states below 32.
        if (!(row.states & (1u << current))) {
            if (child) FrameShow(child, 0);
            continue;
        }
        if (!child) {
            child = FrameCreate(wizard, row.style, code, row.proc, 0, row.name);
            FrameSetDepthLayer(child, row.depthLayer);
            if (row.panel) FrameAddClass(child, UiCtlPanelProc, 0);
            if (row.buttonText) CtlBtnSetText(child, TextGet(row.buttonText));
        }
        FrameShow(child, 1);
        // Focus already inside the child stays there, so showing a state again does not pull it
        // from an inner field.
        if (row.focus && !FrameIsAncestor(child, FrameGetKeyFocus())) FrameSetKeyFocus(child);
        if (row.enableOnNext) FrameEnable(child, hasNext ? 1 : 0);
    }
    const ActPageState& shown = table.states[current];
    if (const uint32_t title = FrameGetChild(wizard, table.titleChild)) CtlTextSetText(title, TextGet(shown.titleText));
    FrameApplyForm(wizard, shown.form);
}

void ActPagesEnableAll(uint32_t wizard, const ActPageTable& table, unsigned enable) {
    // Children not created yet are passed over, so one created later does not get this setting.
    for (unsigned code = 0; code < table.count; ++code)
        if (const uint32_t child = table.rows[code].proc ? FrameGetChild(wizard, code) : 0) FrameEnable(child, enable);
}

int32_t ActPagesBottomBarProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_CREATE) FrameSetMouseMask(hdr->frameId, 0, ~0u);
    if (hdr->msgId == FRAME_MSG_CONTENT) {
        const FrameMsgContent& content = *(const FrameMsgContent*)msg;
        if (content.layerMask & (1u << PAGES_BAR_LAYER)) UiArtAddBanner(hdr->frameId, content.width, PAGES_BAR_LAYER);
    }
    return FrameCallBaseProc(hdr, msg, result);
}
