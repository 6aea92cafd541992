// DnArt.h: the downloader's window art, made at build time by Tools/Art and compiled in: the splash's
// background (progressive JPEG), logo and bar fill (PNG), and the block-compressed pictures of the
// 512 x 360 windows (header images, folder icon, corner mark).
#pragma once

#include <cstdint>

struct DnArtBytes {
    const uint8_t* bytes;
    unsigned count;
};

// A BC1 picture as stored: its blocks through the program's compressor.
struct DnImageRecord {
    unsigned width, height; // pixels
    unsigned compressedBytes;
    const uint8_t* compressed;
    unsigned decompressedBytes; // the BC1 blocks, 8 bytes for each 4 x 4 pixels
};

extern const DnArtBytes DN_ART_SPLASH; // 2000 x 1322
extern const DnArtBytes DN_ART_LOGO;   // 1024 x 512
extern const DnArtBytes DN_ART_BAR;    // 1165 x 25
extern const DnImageRecord DN_ART_HEADER;     // 448 x 128
extern const DnImageRecord DN_ART_HEADER_CHT; // 448 x 128, for Traditional Chinese
extern const DnImageRecord DN_ART_FOLDER;     // 16 x 16
extern const DnImageRecord DN_ART_MARK;       // 80 x 64
