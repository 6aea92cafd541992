// MdlCluster.cpp: cluster models for ground cover: checked, their level-0 geosets shared out, their textures
// loaded once per distinct file.
#include "Engine/Model/MdlCluster.h"

#include "Engine/Model/MdlCache.h"
#include "Engine/Model/MdlInstance.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Path.h"
#include "Base/Rtl/Str.h"

#include "Engine/Gr/GrMaterial.h"

#include <string>
#include <vector>

namespace {

constexpr uint32_t CLUSTER_TEXTURE_FLAGS = 2;
constexpr uint32_t CLUSTER_STAGE_FLAGS = 0x40000; // the only layer flag a cluster's stage may carry
constexpr uint32_t CLUSTER_TEXTURE_OP = 7;

// Accepts one geoset with one material of either kind. A binary material passes without further
// tests, while a layered one may carry no flag but GR_MATERIAL_DISABLE_CULLING and has its first
// stage checked.
bool IsCluster(const MdlGeometry& geometry) {
    if (geometry.m_geosets.size() != 1) return false;
    if (geometry.m_layeredMtls.size() + geometry.m_binaryMtls.size() != 1) return false;
    if (geometry.m_modeWord) return false;
    if (geometry.m_textureNames.empty() || geometry.m_textureNames[0].empty()) return false;
    if (geometry.m_layeredMtls.empty()) return true;
    const MdlLayeredMtl& material = geometry.m_layeredMtls[0];
    if (material.flags[0] & ~GR_MATERIAL_DISABLE_CULLING) return false;
    // Keeps the stage lookup below inside the array; a material without stages is refused as well.
    if (!material.stageCount || material.firstStage >= geometry.m_layeredStages.size()) return false;
    const MdlLayeredStage& stage = geometry.m_layeredStages[material.firstStage];
    return !(stage.layerFlags & ~CLUSTER_STAGE_FLAGS) && stage.texOp == CLUSTER_TEXTURE_OP;
}

// Characters before the last path separator of path.
unsigned FolderLength(const std::u16string& path) {
    const size_t at = path.find_last_of(u"\\/");
    return at == std::u16string::npos ? 0 : (unsigned)at;
}

// The key by which files share a texture; the entry's position in the list is also its slot in the
// textures array.
struct TextureEntry {
    std::u16string name;   // as the geometry names it
    std::u16string folder; // the first folder-length characters of the path the folder came from
};

} // namespace

void GetClusterInfo(unsigned fileCount, const wchar* const* fileNames, HGrGeoset* geosets,
                    unsigned* textureCount, uint32_t* textureIndices, HGrTexture* textures,
                    uint32_t* clusterFlags) {
    if (!fileCount) ASSERT_TEXT("fileNameCount");
    if (!fileNames) ASSERT_TEXT("fileNames");
    if (!geosets) ASSERT_TEXT("geosets");
    if (!textureIndices) ASSERT_TEXT("textureIndices");
    if (!textures) ASSERT_TEXT("textures");
    if (!clusterFlags) ASSERT_TEXT("clusterFlags");
    if (!textureCount) ASSERT_TEXT("textureCount");
    std::vector<MdlGeometryFile*> files(fileCount, nullptr);
    MdlLoadGeometries(fileCount, fileNames, files.data());
    std::vector<TextureEntry> entries;
    for (unsigned i = 0; i < fileCount; ++i) {
        // Defaults for a file that fails to load or is no cluster. Its texture index of 0 looks
        // like a real one, so callers must go by the null geoset.
        geosets[i] = nullptr;
        textureIndices[i] = 0;
        clusterFlags[i] = 0;
        if (!files[i]) continue;
        MdlGeometry& geometry = files[i]->m_geometry;
        if (!IsCluster(geometry)) {
            FileNameRec shown;
            FileNameRecInit(&shown, fileNames[i]);
            LogMsg(LOG_ERROR, "Model: GetClusterInfo failed on '%S' %s", shown.name, "(undefined)");
            continue;
        }
        if (!geometry.m_layeredMtls.empty() &&
            !(geometry.m_layeredMtls[0].flags[0] & GR_MATERIAL_DISABLE_CULLING))
            LogMsg(LOG_PERF, "ClusterModel '%S' doesn't use GR_MATERIAL_DISABLE_CULLING", fileNames[i]);
        MdlMakeLevelGeosets(&geometry);
        if (geometry.m_levelGeosets.size() != 1) ASSERT_TEXT("m_geoCount == 1");
        // The caller gets a duplicated handle of its own, because the geometry file holding the
        // original is released at the end of this function.
        geosets[i] = HandleCast<HGrGeoset>(HandleDuplicate(geometry.m_levelGeosets[0][0]));

        const std::u16string& name = geometry.m_textureNames[0];
        const bool relative = PathIsRelative(name.c_str());
        // A relative name depends on the model's folder, so that folder becomes part of the key.
        // Two models in different folders that both name "grass.blp" get two textures; in the same
        // folder they share one.
        const std::u16string source = relative ? std::u16string(fileNames[i]) : name;
        const unsigned folderLength = FolderLength(source);
        const std::u16string folder = source.substr(0, folderLength);
        unsigned index = 0;
        // Names and folders are compared without regard to case. The sizes are compared first
        // because the folder comparison covers only folderLength characters, and alone would
        // accept a longer folder with the same start.
        while (index < entries.size() &&
               (StrCmpI(entries[index].name.c_str(), name.c_str()) ||
                entries[index].folder.size() != folder.size() ||
                (folderLength && StrCmpI(entries[index].folder.c_str(), folder.c_str(), folderLength))))
            ++index;
        if (index == entries.size()) {
            entries.push_back({name, folder});
            // Why: an absolute texture name is its own path; only a relative one is joined to the model's
            // folder.
            std::u16string path = name;
            if (relative && folderLength) path = folder + u"\\" + name;
            // A new entry's index equals the number of entries before it. Each file adds at most
            // one, so textures needs no more than fileCount slots.
            textures[index] = GrTextureCreateFromFile(path.c_str(), CLUSTER_TEXTURE_FLAGS);
        }
        textureIndices[i] = index;
        const MdlGeoset& geoset = geometry.m_geosets[0];
        // Rebuilt as the module's own flags, so the geometry's raw bits do not reach the caller.
        // Either bit of 0x300 is enough for MDL_CLUSTER_VERTEX_EXTRA.
        clusterFlags[i] =
            ((geometry.m_geometryFlags & MDL_GEO_FLAG_CLASS_0x1000) ? (uint32_t)MDL_CLUSTER_CLASS_0x1000
                                                                    : 0u) |
            ((geoset.mdlFvf & 0x300) ? (uint32_t)MDL_CLUSTER_VERTEX_EXTRA : 0u);
    }
    *textureCount = (unsigned)entries.size();
    // Clears the slots no texture was made for, so the caller can walk all fileCount entries.
    for (unsigned i = (unsigned)entries.size(); i < fileCount; ++i) textures[i] = nullptr;
    for (MdlGeometryFile* file : files)
        if (file) MdlFileRelease(file, 1);
}
