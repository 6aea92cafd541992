// ImgDxtReference.h: a plain decoder of the DXT block layouts, written for the tests straight from the block
// format (bit by bit, no shared code with the library), to check the library's decoders against.
#pragma once

#include <cstdint>

// Decodes one block of format 15 (DXT1) .. 22 (DXTN) into 16 ARGB words as the ARGB 8888 decoders must:
// DXT2/DXT4 un-premultiplied, DXTA white, DXTL scaled by its intensity, DXTN with X moved into red.
void RefDxtDecode(unsigned format, const uint8_t* block, uint32_t* pixels);
