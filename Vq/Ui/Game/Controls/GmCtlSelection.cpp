// GmCtlSelection.cpp: the selection border class: highlighted and selected states and their art.
#include "Vq/Ui/Game/Controls/GmCtlSelection.h"

#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiCtlHandler.h"

namespace {

// Keeps two state bits for a border, highlighted and selected, and draws the matching art over the
// frame's client area. AnswerMsg changes the bits and invalidates layer 0 only on a real change;
// OnContent then redraws that layer from m_state.
class GmSelection : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override { FrameSetMouseMask(frameId, 0, ~0u); }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        uint32_t bit = 0;
        switch (hdr->msgId) {
        case GM_CTL_SELECTION_MSG_HIGHLIGHT: bit = GM_CTL_SELECTION_HIGHLIGHTED; break;
        case GM_CTL_SELECTION_MSG_SELECT: bit = GM_CTL_SELECTION_SELECTED; break;
        case GM_CTL_SELECTION_MSG_GET_STATE:
            if (result) *(uint32_t*)result = m_state;
            *answer = 0;
            return true;
        default: return false;
        }
        // Each message touches its own bit only: from state 1, select with 1 gives 3, then
        // highlight with 0 gives 2.
        const uint32_t state = msg ? m_state | bit : m_state & ~bit;
        if (state != m_state) {
            m_state = state;
            FrameContentInvalidateLayers(frameId, 1u);
        }
        *answer = 0;
        return true;
    }

    void OnContent(uintptr_t record) override {
        const FrameMsgContent* content = (const FrameMsgContent*)record;
        // The border lives in layer 0 alone, the layer AnswerMsg invalidates, so passes for other
        // layers add nothing.
        if (!(content->layerMask & 1u)) return;
        UiArtDrawHighlight(frameId, content->client, (m_state & GM_CTL_SELECTION_SELECTED) != 0,
                           (m_state & GM_CTL_SELECTION_HIGHLIGHTED) != 0, 0, nullptr);
    }

private:
    uint32_t m_state = 0;
};

} // namespace

int32_t GmCtlSelectionProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<GmSelection>::Proc(hdr, msg, result);
}
