// ImgRaw.cpp: raw pixel dumps: the bytes of level 0 as they are held in memory, nothing else.
#include "Engine/Gr/Img/ImgFile.h"

#include <cstring>

unsigned ImgRawWrite(const void* const* bits, const uint32_t*, unsigned format, const Coord2u& dims,
                     unsigned levels, ImgFileData* fileData) {
    ASSERT(bits && fileData && format < GR_FORMATS);
    if (levels != 1 || (ImgFmtClassify(format) & IMG_FMT_PALETTED)) return 0;
    const uint64_t bytes = (uint64_t)dims.x * dims.y * ImgFmtGetBitCount(format) / 8;
    const unsigned start = fileData->Count();
    fileData->SetCount(ArrayCheckCount(start + bytes, 1));
    if (bytes) memcpy(fileData->Ptr() + start, bits[0], (size_t)bytes);
    return 1;
}
