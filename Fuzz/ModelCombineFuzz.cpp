// ModelCombineFuzz.cpp: any bytes as a skeleton's node stack and several part geometries (each read by the
// loader's geometry reader, its visibility target lists placing its objects on tracks), combined into one
// geometry. Nothing asserts or reads outside the parts; every combined index list names existing vertices,
// every group names a kept transform's matrix and every combined visibility target an existing geoset.
#include "Base/Rtl/Prop.h"
#include "Engine/Gr/DdiRecord.h"
#include "Engine/Model/MdlCombine.h"
#include "Engine/Model/MdlCursor.h"
#include "Engine/Model/MdlTrack.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

HGrDevice s_device;
PropContext* s_context;

void Teardown() {
    HandleClose(s_device);
    PropContextSet(nullptr);
    PropContextDestroy(s_context);
}

void Setup() {
    s_context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(s_context);
    DdiRecordInstall();
    // Why: collision layers of a part become graphics geosets while it is read.
    s_device = GrDeviceCreate(GR_INTERFACE_RECORD, 0, nullptr);
    atexit(Teardown);
}

void Check(const MdlGeometry& combined) {
    for (const MdlGeoset& g : combined.m_geosets) {
        for (unsigned l = 0; l < 3; ++l)
            for (uint32_t i = 0; i < g.indexCount[l]; ++i)
                if (MdlU16((const uint8_t*)(g.indices[l] + i)) >= g.vertexCount) abort();
        for (uint32_t i = 0; i < g.transformIdCount; ++i)
            if (MdlU32(g.transformIds + 4 * i) >= combined.m_boneCount) abort();
    }
}

} // namespace

// Input: node count n (1-32), n pop bytes, combination flags, then per part a 32-bit length and a chunk 4000.
int ModelCombineFuzzOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (Setup(), true);
    (void)ready;
    MdlCursor cursor(data, data + size);
    const uint8_t* head = cursor.Take(1);
    if (!head || !*head || *head > 32) return 0;
    const uint8_t* pops = cursor.Take(*head);
    const uint8_t* flags = cursor.Take(1);
    if (!pops || !flags) return 0;
    MdlSkeleton skeleton;
    for (unsigned i = 0; i < *head; ++i)
        skeleton.m_tracks.push_back({{0, 0, 0, pops[i]}, {0, 0, 0}, nullptr});
    if (!MdlNodesValid(skeleton.m_tracks)) return 0;

    std::vector<std::unique_ptr<MdlGeometryFile>> files;
    while (files.size() < 8) {
        const uint8_t* length = cursor.Take(4);
        if (!length) break;
        MdlBytes chunk;
        if (!cursor.Take(MdlU32(length), &chunk)) break;
        auto file = std::make_unique<MdlGeometryFile>(u"part");
        file->m_geometry.m_textureNames = {u"a.dds", u"b.dds"};
        file->m_geometry.m_textureNames2 = {u"a.mtl"};
        if (MdlReadGeometry(&file->m_geometry, chunk.data, chunk.bytes)) continue;
        files.push_back(std::move(file));
    }
    if (files.empty()) return 0;
    skeleton.m_signatures[0] = files[0]->m_geometry.m_headerWords[0];
    skeleton.m_signatures[1] = files[0]->m_geometry.m_headerWords[1];
    // Each part's own visibility target lists (section 0x100 of its chunk) place its objects on tracks.
    std::vector<std::vector<MdlVisTrack>> tracks;
    tracks.reserve(files.size());
    std::vector<MdlCombinePart> parts;
    for (const auto& file : files) {
        tracks.push_back(MdlVisTracksOf(file->m_geometry));
        parts.push_back({file.get(), &tracks.back()});
    }
    HGrTexture blits[MDL_COMBINE_BLIT_SLOTS] = {};
    MdlGeometry combined;
    MdlCombineResult result;
    MdlCombineGeometry(&combined, (unsigned)parts.size(), parts.data(), &skeleton, blits, *flags, u"fuzz",
                       &result);
    Check(combined);
    // The combined target lists are the result's tracks and name existing combined geosets.
    if (combined.m_records0x100.size() != result.visTracks.size()) abort();
    for (const MdlBytes& list : combined.m_records0x100)
        for (uint32_t i = 0; i < MdlU32(list.data); ++i)
            if (MdlU32(list.data + 4 + 8 * i) == MDL_VIS_GEOSET &&
                MdlU32(list.data + 8 + 8 * i) >= combined.m_geosets.size())
                abort();
    if (!MdlNodesValid(skeleton.m_tracks)) abort();
    DdiRecordClearCalls();
    return 0;
}
