// UiTip.h: the content of the game's tooltips: a fixed coded text, or the text of a tip source that can
// change while the tooltip is shown.
#pragma once

#include "Engine/Frame/Frame.h"

#include "Base/Rtl/Array.h"

#include <cstdint>

// Both procedures sit on the tip frame class UiCtlTipProc and show their text in child 0, a marked-up text
// (CtlTextMl) that ignores the mouse. Measured, the text gets at most 400 units of width (200 with style
// UI_TIP_STYLE_NARROW, 600 with UI_TIP_STYLE_WIDE), less when less is available. Game thread only.
constexpr uint32_t UI_TIP_STYLE_NARROW = 0x1000;
constexpr uint32_t UI_TIP_STYLE_WIDE = 0x2000;

// The text that a source tooltip shows, and when it changes. The tooltip owns its source and deletes it
// with its frame.
class UiTipSource {
public:
    virtual ~UiTipSource() = default;
    // The coded string to show (a scratch string is fine: the tooltip hands it on at once).
    virtual const wchar* GetText() = 0;
    // Every message of the tooltip frame the toolkit delivers, before the tip frame class sees it (the
    // broadcasts of GetSubscriptions among them); nonzero when GetText has a new text.
    virtual uint32_t OnFrameMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result) = 0;
    // Appends the broadcast message ids the tooltip frame subscribes to (ids is empty when called).
    virtual void GetSubscriptions(TArray<uint32_t>* ids) = 0;
};

// The create parameter of UiTipSourceProc: a pointer to a record that starts with this one. A caller makes
// its own record with this as its first member and reads its further fields in factory, which returns a new
// source (owned by the tooltip from then on).
struct UiTipSourceCreateParam {
    UiTipSource* (*factory)(const UiTipSourceCreateParam* createParam);
};

// The text tooltip; its create parameter is the coded string to show (asserted).
int32_t UiTipTextProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The source tooltip; its create parameter is a UiTipSourceCreateParam* with a factory (both asserted).
int32_t UiTipSourceProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
