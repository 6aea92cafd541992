// DnBench.cpp: the dialog kit: a JPEG picture decoded through the kit (stb_image) beside libjpeg-turbo, and
// a repaint of a 1280 x 800 dialog (stripes, a covering picture, a BC1 picture, bars, buttons; target 16 ms).
#include "Bench/BenchRatio.h"
#include "Vq/Download/DnDialog.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <jpeglib.h>
#include <vector>

namespace {

// The JPEG, the decode buffer and the dialog share this size; BM_LibJpegTurboDecode sizes its
// output from it, not from the JPEG's header.
constexpr unsigned WIDTH = 1280, HEIGHT = 800;

// A 1280 x 800 JPEG of smooth gradients and some detail, quality 85, made with libjpeg-turbo.
const std::vector<uint8_t>& Jpeg() {
    // Encoded once, on the first call, which each user makes before its timed loop, so encoding is
    // never measured and both decoders read the same bytes.
    static const std::vector<uint8_t> s_jpeg = [] {
        std::vector<uint8_t> rgb((size_t)WIDTH * HEIGHT * 3);
        for (unsigned y = 0; y < HEIGHT; ++y)
            for (unsigned x = 0; x < WIDTH; ++x) {
                uint8_t* p = &rgb[((size_t)y * WIDTH + x) * 3];
                // Red runs from 0 to 254 across a row: at x = 1279, 1279 * 255 / 1280 truncates to
                // 254.
                p[0] = (uint8_t)(x * 255 / WIDTH);
                p[1] = (uint8_t)(y * 255 / HEIGHT);
                // The XOR changes from pixel to pixel (x = 5, y = 3 gives 6), which adds fine
                // detail to the two smooth channels.
                p[2] = (uint8_t)((x ^ y) & 0xFF);
            }
        jpeg_compress_struct info;
        jpeg_error_mgr error;
        // The error manager must be in place before the create call, which already reports through
        // it; the standard one exits the process on a fatal error.
        info.err = jpeg_std_error(&error);
        jpeg_create_compress(&info);
        unsigned char* out = nullptr;
        unsigned long bytes = 0;
        // Given a null buffer, the library allocates one and grows it as needed; out and bytes are
        // final only after jpeg_finish_compress, and the caller frees the buffer.
        jpeg_mem_dest(&info, &out, &bytes);
        info.image_width = WIDTH;
        info.image_height = HEIGHT;
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
        // The defaults depend on in_color_space, so it is set first; the quality comes after,
        // since the defaults would overwrite it.
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, 85, TRUE);
        jpeg_start_compress(&info, TRUE);
        while (info.next_scanline < HEIGHT) {
            JSAMPROW row = &rgb[(size_t)info.next_scanline * WIDTH * 3];
            jpeg_write_scanlines(&info, &row, 1);
        }
        jpeg_finish_compress(&info);
        jpeg_destroy_compress(&info);
        std::vector<uint8_t> jpeg(out, out + bytes);
        free(out);
        return jpeg;
    }();
    return s_jpeg;
}

void BM_DnPictureDecodeJpeg(benchmark::State& state) {
    const std::vector<uint8_t>& jpeg = Jpeg();
    for (auto _ : state) {
        // A new picture each pass, so its set-up and release are timed too, while the peer reuses
        // one buffer.
        DnPictureData picture;
        DnPictureDecode(jpeg.data(), (unsigned)jpeg.size(), &picture);
        benchmark::DoNotOptimize(picture.rgba.data());
    }
}

void BM_LibJpegTurboDecode(benchmark::State& state) {
    const std::vector<uint8_t>& jpeg = Jpeg();
    std::vector<uint8_t> rgba((size_t)WIDTH * HEIGHT * 4);
    for (auto _ : state) {
        jpeg_decompress_struct info;
        jpeg_error_mgr error;
        info.err = jpeg_std_error(&error);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, jpeg.data(), jpeg.size());
        // Reading the header sets a default output colour space, so the choice of RGBA must follow
        // it and precede jpeg_start_decompress.
        jpeg_read_header(&info, TRUE);
        info.out_color_space = JCS_EXT_RGBA; // the same four channels the kit asks for
        jpeg_start_decompress(&info);
        while (info.output_scanline < info.output_height) {
            JSAMPROW row = &rgba[(size_t)info.output_scanline * WIDTH * 4];
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        benchmark::DoNotOptimize(rgba.data());
    }
}

class BenchDialog : public DnDialog {
public:
    BenchDialog() : DnDialog("bench", WIDTH, HEIGHT, false) {}
};

void BM_DnRepaint(benchmark::State& state) {
    BenchDialog dialog;
    const std::vector<uint8_t>& jpeg = Jpeg();
    // BC1 packs 4 x 4 pixels into 8 bytes: 256 blocks, 2,048 bytes.
    std::vector<uint8_t> blocks(64 * 64 / 16 * 8);
    // The product wraps at 256 (i = 7 gives 259, stored as 3); any bytes form valid BC1 blocks.
    for (size_t i = 0; i < blocks.size(); ++i) blocks[i] = (uint8_t)(i * 37);
    dialog.AddControls(
        {new DnPattern(0, {0, 0, (int)WIDTH, (int)HEIGHT}, {0xFF737373, 0xFF737373, 0xFF7D7D7D, 0xFF7D7D7D}),
         new DnPicture(0, {0, 0, (int)WIDTH, (int)HEIGHT}, jpeg.data(), (unsigned)jpeg.size()),
         new DnImage(0, {608, 100, 672, 164}, 64, 64, blocks), new DnBar(1, {80, 700, 1200, 712}, 0xFF464646),
         new DnPercentBar(2, {80, 720, 1200, 744}, 0xFF464646, 0xFFE0E0E0),
         new DnButton(3, {1000, 760, 1200, 790}, 0xFF464646, 0xFFE0E0E0, DN_STATE_DEFAULT, "OK")});
    const uint32_t value = 2000, percent = 40;
    dialog.SetControlData(1, &value, 4);
    dialog.SetControlData(2, &percent, 4);
    // Three bytes a pixel, 3,072,000 in all, reused by each repaint.
    std::vector<uint8_t> pixels((size_t)WIDTH * HEIGHT * 3);
    for (auto _ : state) {
        dialog.Draw(pixels.data(), WIDTH, HEIGHT);
        benchmark::DoNotOptimize(pixels.data());
    }
}

} // namespace

BENCHMARK(BM_DnPictureDecodeJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibJpegTurboDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DnRepaint)->Unit(benchmark::kMillisecond);

// These must match the registered names exactly; BM_DnRepaint has no peer and so no pair.
static const BenchPair s_pairs[] = {
    {"BM_DnPictureDecodeJpeg", "BM_LibJpegTurboDecode"},
};
BENCH_MAIN_WITH_RATIOS(s_pairs)
