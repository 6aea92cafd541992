// SmxTagFuzz.cpp: made-up bytes opened by the sound library's tag reader on a memory file: the scans of
// the end (ID3v1 tags and footer-ended ID3v2 tags) and of the front, and every frame layout. The reader
// must end on every input with the file's start inside the file.
#include "Smx/src/SmxCodecTag.h"
#include "Smx/src/SmxFile.h"
#include "Smx/src/SmxLog.h"
#include "Smx/src/SmxMemory.h"
#include "Smx/src/SmxPluginFactory.h"

#include <cstdint>
#include <vector>

using namespace Smx;

namespace {

void Quiet(const char*) {}

} // namespace

int SmxTagFuzzOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    logSetHandler(Quiet);
    const std::vector<uint8_t> bytes(data, data + size);
    PluginFactory factory;
    Codec* codec = nullptr;
    if (factory.createCodec(codecTagDescription(), &codec) != RESULT_OK) __builtin_trap();
    MemoryFile* file = memNew<MemoryFile>(__FILE__, __LINE__, 0);
    if (file->open(bytes.empty() ? nullptr : bytes.data(), unsigned(bytes.size()), false, nullptr) ==
        RESULT_OK) {
        codec->state.file = file;
        codec->state.fileSize = file->length;
        codec->description.open(&codec->state, 0, nullptr);
        unsigned start = 0;
        file->getStartOffset(&start);
        if (start > bytes.size()) __builtin_trap();
    }
    codec->release();
    file->close();
    memDelete(file, __FILE__, __LINE__);
    return 0;
}
