// ModelBloatFuzz.cpp: any bytes as a model file as delivered (stream 0): expanded into its streams, then a
// model instance made from them on the recording graphics back end and animated for a few frames. Nothing
// asserts or reads outside the image; a chunk that fails answers 0 and the model is a placeholder.
//
// Why fewer than a thousand inputs in 20 s on one core (with ASan and UBSan): each input is a whole model
// file expanded into its streams, made into an instance on the recording back end and animated for several
// frames.
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Gr/DdiRecord.h"
#include "Engine/Model/MdlChunkExpand.h"
#include "Engine/Model/Model.h"
#include "Fuzz/FuzzRecordWorld.h"

#include <cstdint>

namespace {

constexpr uint32_t FILE_ID = 100;
HGrDevice s_device;

void Setup() {
    s_device = FuzzRecordWorldOpen("ModelBloatFuzz");
    // Where the event system is linked, the context's clock answers the time (a released file reads it).
    TimeSetRealTime(0x01D9000000000000ull, 1000);
}

} // namespace

int ModelBloatFuzzOneInput(const uint8_t* data, size_t size) {
    if (!size || size > 0x1000000) return 0;
    static const bool ready = (Setup(), true);
    (void)ready;
    for (unsigned stream : {1u, 2u, 11u, 12u}) {
        HFile file = FileOpenId(nullptr, FILE_ID, stream, FILE_OPEN_WRITE, nullptr);
        HandleClose(file); // written empty: nothing left from the previous input
    }
    MdlBloat(FILE_ID, (unsigned)size, data, nullptr);
    wchar name[FILE_ID_PATH_CHARS];
    FileIdToPath(FILE_ID, name);
    const MathVec3 origin = {0, 0, 0};
    HModel model = ModelCreate(name, &origin, 0, nullptr);
    ModelPlaySequenceIndex(model, 0, 0);
    TArray<HGrModel> drawn;
    for (const float seconds : {0.0f, 0.07f, 0.3f}) ModelAnimate(model, seconds, &drawn, 0);
    HandleClose(model);
    ModelShutdown();
    DdiRecordClearCalls();
    return 0;
}
