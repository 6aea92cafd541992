// UiCtlMenuArt.h: the three image lists an icon menu's drawing class shares among all its buttons: the
// button backgrounds, the entry icons and the hover highlight, made when the class is registered.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// One list over an art file: its format and operation, the image and page sizes, the file and the count.
struct UiCtlMenuArtList {
    unsigned format;
    uint32_t operation;
    GrImageDims image, page;
    uint32_t artFile;
    unsigned count;
};

struct UiCtlMenuArt {
    HFrameImageList background = nullptr, icons = nullptr, highlight = nullptr;
};

// Makes the three lists; the highlight is one 32 x 32 image of highlightFile. The lists must not exist yet
// (asserted: a class is registered once).
void UiCtlMenuArtCreate(UiCtlMenuArt* art, const UiCtlMenuArtList& background, const UiCtlMenuArtList& icons,
                        uint32_t highlightFile);
// Closes the three lists, which must exist (asserted), and empties the record.
void UiCtlMenuArtRelease(UiCtlMenuArt* art);
