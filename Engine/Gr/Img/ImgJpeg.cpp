// ImgJpeg.cpp: the JPEG writer: level 0 of an XRGB 8888 image at quality 95, through the system's JPEG
// library, with its errors caught here and the file appended to the caller's byte array.
#include "Engine/Gr/Img/ImgFile.h"

#include "Base/Rtl/Log.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace {

constexpr int QUALITY = 95;
constexpr unsigned OUTPUT_CHUNK = 65536;

// The library reports errors through error_exit, which must not return: it jumps back to the writer.
struct ErrorManager {
    jpeg_error_mgr base;
    jmp_buf back;
};

void ErrorExit(j_common_ptr info) {
    char text[JMSG_LENGTH_MAX];
    info->err->format_message(info, text);
    LogMsg(LOG_ERROR, "ImgJpegWrite: %s", text);
    longjmp(((ErrorManager*)info->err)->back, 1);
}

void OutputMessage(j_common_ptr) {} // warnings: nothing on stderr

// Destination appending to the byte array: the library fills the array's spare room, which grows by
// OUTPUT_CHUNK bytes whenever it is full.
struct Destination {
    jpeg_destination_mgr base;
    ImgFileData* fileData;
    unsigned used; // bytes of the array before the spare room handed out
};

void Hand(Destination* dest) {
    ImgFileData* data = dest->fileData;
    dest->used = data->Count();
    data->SetCount(dest->used + OUTPUT_CHUNK);
    dest->base.next_output_byte = data->Ptr() + dest->used;
    dest->base.free_in_buffer = OUTPUT_CHUNK;
}

void InitDestination(j_compress_ptr info) {
    Hand((Destination*)info->dest);
}

boolean EmptyOutputBuffer(j_compress_ptr info) {
    Hand((Destination*)info->dest); // the whole chunk was used: keep it and add the next
    return TRUE;
}

void TermDestination(j_compress_ptr info) {
    Destination* dest = (Destination*)info->dest;
    dest->fileData->SetCount(dest->used + OUTPUT_CHUNK - (unsigned)dest->base.free_in_buffer);
}

} // namespace

unsigned ImgJpegWrite(const void* const* bits, const uint32_t*, unsigned format, const Coord2u& dims,
                      unsigned levels, ImgFileData* fileData) {
    ASSERT(bits && fileData);
    // Why: a JPEG has at least one pixel each way; one zero side is as empty as two.
    if (format != GR_FORMAT_XRGB_8888 || !dims.x || !dims.y || levels != 1) return 0;
    const unsigned start = fileData->Count();
    jpeg_compress_struct info = {};
    ErrorManager errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = ErrorExit;
    errors.base.output_message = OutputMessage;
    Destination dest = {};
    dest.fileData = fileData;
    if (setjmp(errors.back)) {
        jpeg_destroy_compress(&info);
        fileData->SetCount(start);
        return 0;
    }
    jpeg_create_compress(&info);
    dest.base.init_destination = InitDestination;
    dest.base.empty_output_buffer = EmptyOutputBuffer;
    dest.base.term_destination = TermDestination;
    info.dest = &dest.base;
    info.image_width = dims.x;
    info.image_height = dims.y;
    info.input_components = 4;
    info.in_color_space = JCS_EXT_BGRX; // XRGB 8888 bytes: blue, green, red, unused
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, QUALITY, TRUE);
    jpeg_start_compress(&info, TRUE);
    const size_t pitch = (size_t)dims.x * 4;
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = (JSAMPROW)bits[0] + pitch * info.next_scanline;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return 1;
}
