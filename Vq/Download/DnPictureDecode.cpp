// DnPictureDecode.cpp: PNG and JPEG bytes decoded with stb_image. Why a file of its own: the build compiles
// it optimised even in Debug (see CMakeLists.txt); a splash picture took most of a second to decode
// unoptimised under the sanitizers, and every start with the splash decodes one.
#include "Vq/Download/DnDialog.h"

#include "Base/Rtl/Log.h"

#include <climits>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#include <stb/stb_image.h>

bool DnPictureDecode(const void* bytes, unsigned count, DnPictureData* picture) {
    int width = 0, height = 0, channels = 0;
    stbi_uc* pixels = count <= INT_MAX ? stbi_load_from_memory((const stbi_uc*)bytes, (int)count, &width,
                                                               &height, &channels, 4)
                                       : nullptr;
    if (!pixels) {
        LogMsg(LOG_ERROR, "DnPictureDecode: a picture of %u bytes does not decode; it is not drawn", count);
        return false;
    }
    picture->width = (unsigned)width;
    picture->height = (unsigned)height;
    picture->rgba.assign(pixels, pixels + (size_t)width * (size_t)height * 4);
    stbi_image_free(pixels);
    return true;
}
