// UiChSelector.h: the character selector, child 20 ("Selector") of the character select screen: one card per
// character slot shown through the pregame card carousel (its child 0), each card's portrait (the character's
// model before the backdrop of the region it was last in) rendered into one of eight small render targets
// reused in turn, and the player's choice reported to the screen. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Base/Rtl/Array.h"
#include "Engine/Gr/Gr.h"
#include "Vq/Net/Cli/Gc.h"

#include <cstdint>

// The frame procedure; the screen creates it with style 0 and no create parameter. Its messages are
// character select's UI_CH_SELECTOR_MSG_* (UiChSelect.h); it notifies UI_CH_SELECTOR_NOTIFY_CHOSEN.
int32_t UiChSelectorProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

constexpr uint32_t UI_CH_SELECTOR_CAROUSEL_CODE = 0;
constexpr unsigned UI_CH_SELECTOR_TARGETS = 8;
constexpr unsigned UI_CH_SELECTOR_TARGET_SIZE = 128;
constexpr uint32_t UI_CH_SELECTOR_BACKDROP_DEFAULT = 164404; // unreadable summary, unknown map or region
constexpr unsigned UI_CH_SELECTOR_REGIONS = 27;
constexpr uint32_t UI_CH_SELECTOR_FOCUS_POINT = 39456; // the model's action point the portrait looks at

// The backdrop texture file of a region value (27 and more: the default).
uint32_t UiChSelectorRegionFile(uint32_t region);
// The backdrop texture file of a character-list entry's summary (the region of its last map).
uint32_t UiChSelectorBackdropFile(const GcCharacterEntry& entry);

// The quad a card's portrait stands before: texture fileId over the whole target, with a camera of its own
// (one reference for the caller).
HGrModel UiChSelectorBuildBackdrop(uint32_t fileId);
// Renders model (null: none) before backdrop (null: none) into render target, looking at the model's action
// point UI_CH_SELECTOR_FOCUS_POINT (60 units above its origin without one); drawList and points are
// scratch. The transforms are as they were afterwards. Outside a sub-frame.
class UiChModel;
void UiChSelectorRenderPortrait(const UiChModel* model, HGrModel backdrop, HGrTexture target,
                                TArray<HGrModel>* drawList, TArray<MathVec3>* points);

// The carousel's frame procedure (null: the real one, UiCardSelectProc); tests put a recording one in its place.
void UiChSelectorSetCarouselProcForTest(FrameProc proc);
