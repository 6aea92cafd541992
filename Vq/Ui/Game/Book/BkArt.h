// BkArt.h: the book art manager: the art files of the four book types loaded as one-layer materials, one set
// at a time, and the page corner every spread draws. The game thread.
#pragma once

#include "Engine/Gr/Gr.h"

#include <cstdint>

constexpr unsigned BK_ART_FILES = 11;
// Art sets: the turning book, the cipher book, the page tray (no file), the letter.
constexpr unsigned BK_ART_SET_BOOK = 0, BK_ART_SET_CIPHER = 1, BK_ART_SET_TRAY = 2, BK_ART_SET_LETTER = 3;
enum : unsigned {
    BK_ART_CIPHER_PAPER = 0,
    BK_ART_CIPHER_STRIP = 1,
    BK_ART_CIPHER_TILE = 2,
    BK_ART_LEFT_FRAMED = 3,
    BK_ART_LEFT_PLAIN = 4,
    BK_ART_EMPTY_PAGE = 5,
    BK_ART_RIGHT = 6,
    BK_ART_LETTER = 7,
    BK_ART_SHADE_A = 8,
    BK_ART_SHADE_B = 9,
    BK_ART_CORNER = 10,
};

struct BkArtDims {
    uint32_t width, height;
};

// Frees what is loaded and loads every file of set (set < 4, asserted).
void BkArtLoad(unsigned set);
// Closes every material and the manager; nothing without one.
void BkArtFree();
// A new reference to the file's material (the caller closes it); a missing manager, a file of
// BK_ART_FILES or more or a file not loaded is asserted.
HGrMaterial BkArtGetMaterial(unsigned file);
// Whether the file's material is loaded; false without a manager.
bool BkArtIsLoaded(unsigned file);
BkArtDims BkArtGetDims(unsigned file);                  // file < BK_ART_FILES (asserted)
uint32_t BkArtGetFileId(unsigned file);                 // file < BK_ART_FILES (asserted)
// The page corner on layer 1 at the top left (mirrored) or top right of rect (client coordinates, y up).
void BkArtDrawCorner(uint32_t frameId, bool leftSide, const MathRect& rect);
