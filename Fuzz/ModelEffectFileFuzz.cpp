// ModelEffectFileFuzz.cpp: any bytes as an effect file: parsed, loaded as table 0 from the archive, looked up
// by every key it names, and every material builder run per key on a written model's materials on the
// recording graphics back end. Nothing asserts or reads outside the file; a bad file leaves the table empty.
#include "Base/Rtl/Time.h"
#include "Engine/Gr/DdiRecord.h"
#include "Engine/Model/MdlInstance.h"
#include "Engine/Model/MdlMaterialSet.h"
#include "Engine/Model/Model.h"
#include "Engine/Model/Tests/MdlWriter.h"
#include "Fuzz/FuzzRecordWorld.h"

#include "Base/Rtl/Prop.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr uint32_t MODEL_ID = 100;
HGrDevice s_device;

void Store(uint32_t fileId, unsigned stream, const void* data, size_t size) {
    HFile file = FileOpenId(nullptr, fileId, stream, FILE_OPEN_WRITE, nullptr);
    FileWrite(file, data, (unsigned)size);
    HandleClose(file);
}

// Layered materials of one to three layers, fixed and programmable, and a binary one.
MdlDesc Model() {
    MdlDesc desc;
    desc.textureNames = {u"a.dds", u"b.dds", u"c.dds"};
    MdlDescStage base, modulate;
    modulate.texOp = 13;
    modulate.texIndex = 1;
    desc.layered = {{0, 1, 0, {base}}, {0, 2, 1, {base, modulate}}, {0, 11, 2, {base, modulate, modulate}}};
    desc.layered.push_back({0, 1, 0, {MdlDescStage{0x1, 0, 0, 3, 2, 0}}});
    desc.binary = {{0, {0x1}, {}}};
    desc.geosets.assign(4, MdlDescGeoset{});
    for (uint16_t i = 0; i < 4; ++i) desc.geosets[i].material = i;
    return desc;
}

void Setup() {
    s_device = FuzzRecordWorldOpen("ModelEffectFileFuzz");
    // Where the event system is linked, the context's clock answers the time (a released file reads it).
    TimeSetRealTime(0x01D9000000000000ull, 1000);
    GrDeviceSetMode(s_device, GR_MODE_FULLSCREEN);
    GrDeviceSetMetric(s_device, GR_MODE_FULLSCREEN, MDL_METRIC_CAPS, MDL_CAP_PROGRAMS);
    const std::vector<uint8_t> model = MdlWriteFile(Model());
    Store(MODEL_ID, MDL_STREAM_EXPANDED, model.data(), model.size());
}

void BuildPerKey(MdlInstance* instance, const std::vector<uint32_t>& keys) {
    MdlGeometry& geometry = instance->m_geom->m_geometry;
    const MdlMtlContext ctx = {&geometry,
                               instance->m_geom->m_name.c_str(),
                               &MdlGeometryMaterialsGet(&geometry)->textures,
                               instance->m_blitTexs,
                               &ModelEffectsGet(0),
                               1,
                               0};
    for (uint32_t key : keys) {
        uint32_t result = 0;
        for (const MdlLayeredMtl& mtl : geometry.m_layeredMtls) {
            HandleClose(ModelMtlBuildLayered(ctx, mtl, key, &result));
            HandleClose(ModelMtlBuildAlpha(ctx, mtl, &result));
            HandleClose(ModelMtlBuildKind2(ctx, mtl));
        }
        for (unsigned i = 0; i < geometry.m_binaryMtls.size(); ++i) {
            const AmetBinaryEntry* entry = nullptr;
            HandleClose(ModelMtlBuildBinary(ctx, i, key, &entry));
        }
    }
}

} // namespace

int ModelEffectFileFuzzOneInput(const uint8_t* data, size_t size) {
    if (size > 0x100000) return 0;
    static const bool ready = (Setup(), true);
    (void)ready;
    AmetFile parsed;
    AmetParse(data, size, &parsed);
    Store(MODEL_EFFECT_FILE_ID, 0, data, size);
    ModelSetKeepUnusedFiles(1);
    ModelEffectsLoadAll(MODEL_EFFECT_FILE_ID, nullptr);

    wchar name[FILE_ID_PATH_CHARS];
    FileIdToPath(MODEL_ID, name);
    const MathVec3 origin = {0, 0, 0};
    HModel model = ModelCreate(name, &origin, 0, nullptr);
    std::vector<uint32_t> keys = {1, 2};
    if (const AmetFile* file = ModelEffectsGet(0).file.get())
        keys.insert(keys.end(), file->keys.begin(),
                    file->keys.begin() + std::min<size_t>(file->keys.size(), 8));
    for (uint32_t key : keys) {
        AmetFindEffect(parsed, key);
        ModelAddRenderMode(model, key & 0xFF);
    }
    BuildPerKey(MdlInstanceFromHandle(model, "model"), keys);
    for (const std::u16string& path : parsed.binaryPaths) AmetFindBinaryPath(parsed, path.c_str());
    for (uint32_t id : parsed.binaryIds) AmetFindBinaryId(parsed, id);
    HandleClose(model);
    ModelSetKeepUnusedFiles(0);
    ModelShutdown();
    DdiRecordClearCalls();
    return 0;
}
