// WalkX11Png.cpp: the walk's pictures written as PNG files.
#include "Vq/Main/Tests/WalkX11Support.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

bool WalkSavePng(const GlXwdPicture& picture, const std::string& path) {
    std::vector<uint8_t> rgb(picture.pixels.size() * 3);
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        rgb[i * 3] = (uint8_t)(picture.pixels[i] >> 16);
        rgb[i * 3 + 1] = (uint8_t)(picture.pixels[i] >> 8);
        rgb[i * 3 + 2] = (uint8_t)picture.pixels[i];
    }
    // Why: the pictures are for a person to look at; the writer's default effort costs seconds a picture
    // under the sanitizer.
    stbi_write_force_png_filter = 1;
    stbi_write_png_compression_level = 3;
    return picture.width && stbi_write_png(path.c_str(), (int)picture.width, (int)picture.height, 3, rgb.data(),
                                           (int)picture.width * 3) != 0;
}
