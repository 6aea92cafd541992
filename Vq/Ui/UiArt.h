// UiArt.h: the pieces of interface art windows all over the game share: the selection highlight, the
// loading screen's backdrop band, a textured quad, a banner, and the classes of a framed box, a text with an
// icon in front and a three-state toggle image. The add calls run only while the frame's content is being
// built (FRAME_MSG_CONTENT). Every call: the game thread.
#pragma once

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/RtlMath.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

// The art files (content file ids).
constexpr uint32_t UI_ART_HIGHLIGHT = 122679;                // highlighted only
constexpr uint32_t UI_ART_HIGHLIGHT_SELECTED = 122681;       // selected
constexpr uint32_t UI_ART_HIGHLIGHT_SELECTED_HOVER = 122683; // selected and highlighted
constexpr uint32_t UI_ART_BACKDROP = 205455;                 // the backdrop band's texture
constexpr uint32_t UI_ART_BANNER = 164426;                   // 256 x 64
constexpr uint32_t UI_ART_BOX = 164437;                      // 128 x 128, nine-slice
constexpr uint32_t UI_ART_INLINE_IMAGES = 192402;            // 64 x 64 in cells of 16 x 16
constexpr uint32_t UI_ART_TOGGLE = 151338;                   // 64 x 32: three images of 32 x 16

// The archive path of a content file, for the frame calls that take art by path.
struct UiArtPath {
    wchar text[FILE_ID_PATH_CHARS];
    explicit UiArtPath(uint32_t fileId) { FileIdToPath(fileId, text); }
};

// The nine-slice highlight of the state over rect grown by 2 units on each side, into layer; outModel (may
// be null) receives the model with a reference of its own. 0 (and nothing added) when neither selected nor
// highlighted, else 1.
uint32_t UiArtDrawHighlight(uint32_t frameId, const MathRect& rect, uint32_t selected, uint32_t highlighted,
                            unsigned layer, HGrModel* outModel);

// The backdrop band: 128 units high under the top edge of a frame of size, its two caps 384 units wide
// (half the width each when the frame is narrower than 768), the middle stretched.
void UiArtAddBackdrop(uint32_t frameId, const MathVec2& size, unsigned layer);

// A quad of size with layerCount (1 to 8) texture-coordinate sets, set k from origins[k] to origins[k] +
// extents[k]; the caller owns the geoset (one reference).
HGrGeoset UiArtBuildQuad(const MathVec2& size, unsigned layerCount, const MathVec2* extents,
                         const MathVec2* origins);

// The banner over {0, 0, width, 64} into layer; 1 when a model was added (0 for an empty width).
uint32_t UiArtAddBanner(uint32_t frameId, float width, unsigned layer);

// A framed box: its art over its window, insets {8, 14, 16, 10}.
int32_t UiBoxProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// A class over a text control: a 16 x 16 icon in front of the text's first line (left of the client).
int32_t UiIconTextProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// A three-state image over the standard button: image 2 disabled, 1 under the mouse, checked or pushed,
// else 0; measures 32 x 16.
int32_t UiToggleImageProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
