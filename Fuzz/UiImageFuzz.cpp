// UiImageFuzz.cpp: a model file on disk (container type 2) whose picture chunk 4003 holds any bytes, loaded
// with UiImageLoad from its disk path: nothing may assert; the picture is a texture or nothing, and the
// bytes before its offset or past the chunk are never read as the image.
#include "Fuzz/FuzzFolder.h"
#include "Vq/Composite/CpsUiTexture.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Base/Services/Riff.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

PropContext* s_uiImageFuzzContext;

void UiImageFuzzTeardown() {
    PropContextSet(nullptr);
    PropContextDestroy(s_uiImageFuzzContext);
}

unsigned UiImageFuzzQuiet(unsigned, const wchar*) {
    return 0;
}

} // namespace

int UiImageFuzzOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    static const std::string s_path = FuzzFolder("UiImageFuzz") + "Model.mdl";
    static const std::u16string s_widePath(s_path.begin(), s_path.end());
    static const bool s_ready = [] {
        s_uiImageFuzzContext = PropContextCreate(PROP_FLAG_INTERACTIVE);
        PropContextSet(s_uiImageFuzzContext);
        LogAddHandler(UiImageFuzzQuiet);
        atexit(UiImageFuzzTeardown);
        return true;
    }();
    (void)s_ready;
    HRiff riff = RiffCreate(2);
    TArray<uint8_t>* chunk = RiffChunkWriteLock(riff, 4003);
    chunk->SetCount((unsigned)size);
    if (size) memcpy(chunk->Ptr(), data, size);
    RiffChunkWriteUnlock(riff, 4003);
    TArray<uint8_t> bytes;
    RiffWrite(riff, &bytes);
    HandleClose(riff);
    std::ofstream(s_path, std::ios::binary | std::ios::trunc)
        .write((const char*)bytes.Ptr(), (std::streamsize)bytes.Count());
    HGrTexture texture = nullptr;
    UiImageLoad(s_widePath.c_str(), &texture, CPS_UI_TEXTURE_FLAGS, nullptr, 0);
    HandleCloseIfValid(texture);
    return 0;
}
