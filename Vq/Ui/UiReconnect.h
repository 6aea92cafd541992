// UiReconnect.h: the reconnect dialog "DlgReconnect" (a yes-or-no question after a lost or refused game
// connection, with an optional three-second countdown before yes can be pressed) and the countdown value
// other windows share. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include "Base/Rtl/Types.h"

#include <cstdint>

// Whole seconds with a minutes-and-seconds text. A negative value counts up towards 0 and shows its
// distance from it, so a countdown from n starts at -n.
class UiCountdown {
public:
    void Set(int32_t wholeSeconds) { m_value = (float)wholeSeconds; }
    int32_t WholeSeconds() const; // floor of the value
    // Adds seconds; *changed tells whether the whole seconds moved.
    void Advance(float seconds, bool* changed);
    // Scratch coded text 1130 {minutes "%02i" (type 7), seconds "%02i" (type 8)} of |floor(value)|.
    const wchar* Format() const;
    float Value() const { return m_value; }

private:
    float m_value = 0.0f;
};

// The dialog's create parameter (required): countdown nonzero starts the three-second wait; message is the
// coded question (copied by the text control).
struct DlgReconnectParam {
    uint32_t countdown;
    const wchar* message;
};

// Child codes.
enum : uint32_t {
    DLG_RECONNECT_CHILD_ICON = 0,
    DLG_RECONNECT_CHILD_MESSAGE = 1,
    DLG_RECONNECT_CHILD_TIMER = 2, // only while the countdown runs
    DLG_RECONNECT_CHILD_YES = 3,
    DLG_RECONNECT_CHILD_NO = 4,
};
// Notifications to the parent.
enum : unsigned {
    DLG_RECONNECT_NOTIFY_YES = 7,
    DLG_RECONNECT_NOTIFY_NO = 8,
};
constexpr int32_t DLG_RECONNECT_COUNTDOWN_SECONDS = 3;

// The frame procedure; the creator makes it a child of the game frame (style 0x20) and destroys it after
// its answer. Adds the dialog chrome (UiCtlDlgProc) itself.
int32_t DlgReconnectProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
