// GmQueueItem.cpp: the frame-queue item's shared life.
#include "Vq/Ui/Game/GmQueueItem.h"

#include "Vq/Ui/Controls/UiCtlPlace.h"

// Carries a queue item from waiting to leaving: it shows once its time is known and the queue has
// activated it, whichever comes last, and then its own timer makes it fade out and give up its
// place.
void GmQueueItem::OnTimer(uintptr_t record) {
    if (((const FrameMsgTimer*)record)->code == m_timer) FadeOutAndLeave();
}

bool GmQueueItem::AnswerMsg(const FrameMsgHdr* hdr, uintptr_t, void* result, int32_t* answer) {
    switch (hdr->msgId) {
    case UI_FRAME_QUEUE_ITEM_MSG_ACTIVATE:
        if (m_empty)
            FrameNotify(frameId, UI_FRAME_QUEUE_NOTIFY_LEAVE, 0, 0);
        else if (m_seconds != 0)
            StartShowing();
        break;
    // Removal comes from the queue, so this branch fades and destroys without sending the leave
    // notice that FadeOutAndLeave sends.
    case UI_FRAME_QUEUE_ITEM_MSG_REMOVING:
        if (result) *(uint32_t*)result = 0;
        FrameKillTimer(frameId, m_timer);
        FrameFadeOpacity(frameId, 1, 0, m_fade, FRAME_FADE_DESTROY);
        break;
    default:
        return false;
    }
    *answer = 0;
    return true;
}

void GmQueueItem::TimeKnown(float seconds) {
    if (m_seconds != 0) return;
    m_seconds = seconds;
    uint32_t active = 0;
    // The answer comes back through active; if it stays 0, the item waits for the activate
    // message.
    FrameNotify(frameId, UI_FRAME_QUEUE_NOTIFY_IS_ACTIVE, 0, (uintptr_t)&active);
    if (active) StartShowing();
}

void GmQueueItem::FadeOutAndLeave() {
    FrameKillTimer(frameId, m_timer);
    FrameFadeOpacity(frameId, 1, 0, m_fade, FRAME_FADE_DESTROY);
    FrameNotify(frameId, UI_FRAME_QUEUE_NOTIFY_LEAVE, 0, 0);
}
