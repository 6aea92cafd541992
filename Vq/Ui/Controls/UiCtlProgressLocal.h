// UiCtlProgressLocal.h: what the bar kinds share beyond the public building blocks: packing fill images into
// one image list at class registration, the bar state in the class's instance word, and the art paths.
#pragma once

#include "Vq/Ui/Controls/UiCtlProgress.h"
#include "Vq/Ui/UiArt.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/File.h"

// The text colour of every bar.
constexpr uint32_t UI_CTL_PROGRESS_TEXT_COLOUR = 0xFFF0F0F0;
// Text layout flags of the bars' texts: centred both ways on one line.
constexpr uint32_t UI_CTL_PROGRESS_TEXT_LAYOUT = 21;
// Texture flags of the bars' images: one level.
constexpr uint32_t UI_CTL_PROGRESS_TEXTURE_FLAGS = 48;
// Layer bits.
constexpr uint32_t UI_CTL_PROGRESS_LAYER_0 = 0x1, UI_CTL_PROGRESS_LAYER_1 = 0x2,
                   UI_CTL_PROGRESS_LAYER_4 = 0x10, UI_CTL_PROGRESS_LAYER_5 = 0x20,
                   UI_CTL_PROGRESS_LAYER_6 = 0x40, UI_CTL_PROGRESS_LAYER_8 = 0x100,
                   UI_CTL_PROGRESS_LAYER_9 = 0x200;
// The base's change bits (CTL_PROGRESS_MSG_INVALIDATE).
constexpr uint32_t UI_CTL_PROGRESS_CHANGED_VALUE = 0x1, UI_CTL_PROGRESS_CHANGED_MAX = 0x2,
                   UI_CTL_PROGRESS_CHANGED_TEXT = 0x4;

// Fill images packed into one image list of cells, and which image feeds which fill source.
struct UiCtlProgressFillImages {
    HFrameImageList list = nullptr;
    TArray<unsigned> lut; // image index -> fill source
};
// Asserts every source is still empty ("!ptr->material") and makes the empty list of cells.
void UiCtlProgressFillImagesOpen(UiCtlProgressFillImages* images, const GrImageDims& cell,
                                 const UiCtlProgressFillSource* sources, unsigned count);
// The next image: texture (any size up to the cell, still loading or not) copied into it for fillSource,
// whose pixel size and head columns are set.
void UiCtlProgressFillImagesAdd(UiCtlProgressFillImages* images, HGrTexture texture, unsigned fillSource,
                                UiCtlProgressFillSource* sources, unsigned count, unsigned headStart,
                                unsigned headEnd);
// The images' page materials and texture rectangles into their sources; closes the list (the materials keep
// their pages) and asserts every source got a material ("ptr->material").
void UiCtlProgressFillImagesClose(UiCtlProgressFillImages* images, UiCtlProgressFillSource* sources,
                                  unsigned count);
// Closes the sources' materials and clears them.
void UiCtlProgressFillSourcesRelease(UiCtlProgressFillSource* sources, unsigned count);
// The texture of a content file.
HGrTexture UiCtlProgressLoadTexture(uint32_t fileId, uint32_t flags);

// The state a kind keeps in its instance word: null in the registry messages and before the creation,
// asserted ("ptr") for every other message.
template <class T> T* UiCtlProgressState(const FrameMsgHdr* hdr) {
    if (!hdr->param) return nullptr;
    T* state = (T*)*hdr->param;
    if (!state && hdr->msgId != FRAME_MSG_CREATE) ASSERT_TEXT("ptr");
    return state;
}

// The bar's rect for building (turned to horizontal when the bar is vertical); true when it was turned.
bool UiCtlProgressBuildRect(const MathRect& rect, MathRect* out);
// The models made while drawing a vertical bar are turned back.
void UiCtlProgressTurnBack(bool vertical, const TArray<HGrModel>& models);
// The alpha of a fraction of full opacity, to the nearest integer and within 0..255.
unsigned UiCtlProgressAlpha(float fraction);
