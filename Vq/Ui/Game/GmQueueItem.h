// GmQueueItem.h: the life that the items of the HUD's frame queues share (notify texts, hints, dialogue lines,
// unlock blurbs): an item waits for its turn and for its time, shows, and when its timer ends fades out and
// leaves the queue; an item that can never learn its time leaves at its turn; one taken out of the queue fades
// out at once. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Vq/Ui/UiCtlHandler.h"

#include <cstdint>

class GmQueueItem : public UiCtlHandler {
public:
    // FRAME_MSG_TIMER: the item's own timer ends its showing.
    void OnTimer(uintptr_t record) override;
    // The queue's activate and removing messages; false for any other.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer);

protected:
    GmQueueItem(uint32_t timer, float fade) : m_timer(timer), m_fade(fade) {}
    // The item's time is known (seconds above 0; only the first call counts): it shows at once when it
    // already has its turn.
    void TimeKnown(float seconds);
    // Fades in and shows for the known time (the derived item may add its own steps).
    virtual void StartShowing() = 0;
    // Its timer ran out, or it was asked to go: fades out and leaves the queue.
    void FadeOutAndLeave();

    uint32_t m_timer;
    float m_fade;
    float m_seconds = 0;  // 0 until known
    bool m_empty = false; // it can never show: it leaves at its turn
};
