// FrameCapture.cpp: screen capture while a recording is replayed: every rendered frame is read back from
// the device at 640 x 480 and written as a numbered BMP file into the capture folder.
#include "Engine/Frame/FrameLocal.h"

#include "Base/Rtl/Path.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/GrImage.h"
#include "Platform/File/PlatFile.h"
#include "Platform/Path/PlatPath.h"

namespace {

constexpr GrImageDims CAPTURE_DIMS = {640, 480};
constexpr Coord2u CAPTURE_SIZE = {CAPTURE_DIMS.width, CAPTURE_DIMS.height};
constexpr unsigned METRIC_BACK_BUFFER_WIDTH = 10;
constexpr unsigned METRIC_BACK_BUFFER_HEIGHT = 11;
constexpr unsigned FOLDER_CHARS = 260;

void** s_captureBits = nullptr; // ARGB, as the device gives it
void** s_bufferBits = nullptr;  // RGB, as the file takes it
uint32_t s_captureCount = 0;
wchar s_folder[FOLDER_CHARS];

bool FolderExists(const wchar* folder) {
    char native[PLAT_PATH_NATIVE_BYTES];
    if (!PlatPathToNative(native, sizeof(native), folder)) return false;
    const unsigned attributes = PlatFileGetAttributes(native, nullptr, nullptr);
    return attributes != PLAT_FILE_ATTR_INVALID && (attributes & PLAT_FILE_ATTR_DIRECTORY);
}

} // namespace

void FrameCaptureStart(const wchar* folder) {
    if (!folder) ASSERT_TEXT("folder");
    if (!FolderExists(folder)) return;
    StrCopy(s_folder, folder, FOLDER_CHARS);
    HGrDevice device = FrameDevice();
    GrDeviceSetMetric(device, GR_MODE_HIDDEN, METRIC_BACK_BUFFER_WIDTH, CAPTURE_DIMS.width);
    GrDeviceSetMetric(device, GR_MODE_HIDDEN, METRIC_BACK_BUFFER_HEIGHT, CAPTURE_DIMS.height);
    GrDeviceSetMode(device, GR_MODE_HIDDEN);
    if (s_captureBits) ASSERT_TEXT("!s_captureBits");
    s_captureBits = GrImageAlloc(GR_FORMAT_ARGB_8888, CAPTURE_SIZE, 1, nullptr);
    if (s_bufferBits) ASSERT_TEXT("!s_bufferBits");
    s_bufferBits = GrImageAlloc(GR_FORMAT_RGB_888, CAPTURE_SIZE, 1, nullptr);
}

void FrameCaptureFrame() {
    if (!s_captureBits) return;
    wchar name[16];
    StrPrintf(name, arrsize(name), u"%08u.bmp", s_captureCount++);
    wchar path[FOLDER_CHARS + arrsize(name)];
    PathCombine(path, s_folder, name, arrsize(path));
    GrDeviceCapture(FrameDevice(), GR_FORMAT_ARGB8888, &CAPTURE_DIMS, s_captureBits[0]);
    if (!s_bufferBits) ASSERT_TEXT("s_bufferBits");
    GrImageBlt(s_bufferBits, nullptr, GR_FORMAT_RGB_888, s_captureBits, nullptr, GR_FORMAT_ARGB_8888,
               CAPTURE_SIZE, 1, 0);
    // A file that cannot be written is skipped (the image layer logs it); the next frame takes the next name.
    GrImageSaveFile(path, s_bufferBits, nullptr, GR_FORMAT_RGB_888, CAPTURE_SIZE, 1);
}

void FrameCaptureShutdown() {
    GrImageFree(s_captureBits);
    GrImageFree(s_bufferBits);
    s_captureBits = s_bufferBits = nullptr;
    s_captureCount = 0;
}
