// ModelFileFuzz.cpp: any bytes as the expanded container of a model file and as its collision data: the name
// lists, geometry, skeleton and cameras through the readers the loader uses, the collision readers, then a
// model instance made from the file on the recording graphics back end, with its material sets. Nothing
// asserts or reads outside the image; a chunk that fails its checks answers a failure code and the model
// is a placeholder.
#include "Base/Rtl/Time.h"
#include "Engine/Gr/DdiRecord.h"
#include "Engine/Model/MdlCache.h"
#include "Engine/Model/MdlFile.h"
#include "Engine/Model/Model.h"
#include "Fuzz/FuzzRecordWorld.h"

#include "Base/Rtl/Prop.h"

#include <cstdint>

namespace {

constexpr uint32_t FILE_ID = 100;
HGrDevice s_device;

void ReadChunks(const uint8_t* data, size_t size) {
    HRiff riff = RiffOpen(0, (unsigned)size, data);
    std::vector<std::u16string> names;
    for (uint32_t chunk :
         {MDL_CHUNK_SOUND_NAMES, MDL_CHUNK_ANIMATION_NAMES, MDL_CHUNK_TEXTURE_NAMES_2, MDL_CHUNK_CHILD_NAMES})
        MdlReadNameList(riff, chunk, &names);

    MdlGeometry geometry;
    MdlReadNameList(riff, MDL_CHUNK_TEXTURE_NAMES, &geometry.m_textureNames);
    unsigned bytes = 0;
    if (const void* chunk = RiffChunkLock(riff, MDL_CHUNK_GEOMETRY, &bytes)) {
        MdlReadGeometry(&geometry, chunk, bytes);
        RiffChunkUnlock(riff, MDL_CHUNK_GEOMETRY);
    }
    MdlSkeleton skeleton;
    if (const void* chunk = RiffChunkLock(riff, MDL_CHUNK_SKELETON, &bytes)) {
        MdlParseSkeleton(&skeleton, chunk, bytes);
        RiffChunkUnlock(riff, MDL_CHUNK_SKELETON);
    }
    MdlReadCameras(&skeleton, riff);
    HandleClose(riff);
}

void Store(unsigned stream, const uint8_t* data, size_t size) {
    HFile file = FileOpenId(nullptr, FILE_ID, stream, FILE_OPEN_WRITE, nullptr);
    FileWrite(file, data, (unsigned)size);
    HandleClose(file);
}

void ReadCollision(const wchar* name) {
    HFile file = ModelOpenCollisionData(name, nullptr);
    uint32_t skelFlags = 0, geoFlags = 0;
    TArray<uint8_t> shapes, cylinders, flags, planes;
    TArray<uint32_t> counts;
    ModelReadCollisionShapes(file, &skelFlags, &geoFlags, &shapes, &cylinders);
    ModelReadCollisionPlanes(file, &flags, &counts, &planes);
    HandleCloseIfValid(file);
}

void Setup() {
    s_device = FuzzRecordWorldOpen("ModelFileFuzz");
    // Where the event system is linked, the context's clock answers the time (a released file reads it).
    TimeSetRealTime(0x01D9000000000000ull, 1000);
    // Impostors on: a skeleton that allows them gets its pictures rendered.
    GrDeviceSetMode(s_device, GR_MODE_FULLSCREEN);
    GrDeviceSetMetric(s_device, GR_MODE_FULLSCREEN, 19, 0x200000);
    ModelImpostorsStart();
}

} // namespace

int ModelFileFuzzOneInput(const uint8_t* data, size_t size) {
    if (!size || size > 0x1000000 || !RiffGetType((unsigned)size, data)) return 0;
    static const bool ready = (Setup(), true);
    (void)ready;
    ReadChunks(data, size);

    // The same bytes as both streams of an archive model.
    Store(MDL_STREAM_EXPANDED, data, size);
    Store(MDL_STREAM_COLLISION, data, size);
    wchar name[FILE_ID_PATH_CHARS];
    FileIdToPath(FILE_ID, name);
    ReadCollision(name);
    const MathVec3 origin = {0, 0, 0};
    HModel model = ModelCreate(name, &origin, 0, nullptr);
    // Its materials under a render mode and the flat debug view.
    ModelAddRenderMode(model, 3);
    ModelSetDebugMode(model, 2);
    ModelSetDebugMode(model, 0);
    // A few frames of play, a blend and the animation update over whatever the skeleton holds.
    ModelPlaySequenceIndex(model, 0, 0);
    ModelBlendSequence(model, 0, 0.05f, 0.2f, 0.05f, 0.05f, 0.5f);
    TArray<HGrModel> drawn;
    for (const float seconds : {0.0f, 0.07f, 0.3f, 2.5f}) ModelAnimate(model, seconds, &drawn, 0);
    // Its animated cameras sampled at the sequence's time (keys from the file, in any order).
    for (const uint32_t id : {0u, 1u}) {
        MathVec3 position;
        float rotation[4], fov;
        ModelGetCamera(model, id, &position, rotation, &fov);
    }
    // Seen beyond a short impostor distance (its impostor, at the same detail level), with its diagnostic
    // models, and asked for its particles' time.
    ModelSetImpostorDistance(model, 10);
    ModelSetView(-100, 0, 0, 1, 0, 0);
    ModelAnimate(model, 2.0f, &drawn, 0);
    ModelSetView(0, 0, 0, 0, 1, 0);
    for (const uint32_t kind : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 0u}) ModelSetEffectModelKind(model, kind);
    ModelGetParticleTime(model, true);
    HandleClose(model);
    ModelShutdown();
    DdiRecordClearCalls();
    return 0;
}
