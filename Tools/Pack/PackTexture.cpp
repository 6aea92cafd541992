// PackTexture.cpp: texture files of plain colours.
#include "Tools/Pack/PackTexture.h"

#include "Base/Rtl/Assert.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/Img/Img.h"

std::vector<uint8_t> PackBandTexture(unsigned width, unsigned height, const std::vector<uint32_t>& bands) {
    ASSERT(!bands.empty() && height % bands.size() == 0);
    const unsigned rows = height / (unsigned)bands.size();
    std::vector<uint32_t> texels;
    for (uint32_t argb : bands) texels.insert(texels.end(), (size_t)width * rows, argb);
    const void* level0 = texels.data();
    ImgFileData file;
    if (!GrImageEncode(&file, u"tga", &level0, nullptr, GR_FORMAT_ARGB_8888, {width, height}, 1)) return {};
    return std::vector<uint8_t>(file.Ptr(), file.Ptr() + file.Count());
}

std::vector<uint8_t> PackPlainTexture(uint32_t argb) {
    return PackBandTexture(16, 16, {argb});
}
