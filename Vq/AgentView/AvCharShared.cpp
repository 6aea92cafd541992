// AvCharShared.cpp: what every character view shares: the health bar's material and the target pointer's
// model, made at the agent view's start-up and closed at its shut-down, and the world character, which owns
// what belongs to no agent and is never drawn.
#include "Vq/AgentView/AvChar.h"

#include "Base/Rtl/Exe/File.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"

namespace {

HGrMaterial s_material;     // the bar's
HGrModel s_modelPointer;    // each character draws a clone
IAgentView::CChar* s_world; // agent id 0

// The bar's vertices: a position and two texture sets, the bar's row and the style's row.
constexpr uint32_t CHAR_BAR_FVF = GR_FVF_POSITION | GR_FVF_TEXCOORDS(2);
static_assert(CHAR_BAR_FVF == 769);
constexpr uint32_t CHAR_OP_ALPHA_BLEND = 7, CHAR_OP_MODULATE = 13;
constexpr float CHAR_POINTER_HALF_SIDE = 4; // the pointer is a square of 8 units

HGrTexture CharSharedTexture(uint32_t fileId) {
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, path);
    return GrTextureCreateFromFile(path, 0);
}

// The bar's texture blended by its first texture set and modulated by the style row of its second.
HGrMaterial CharSharedBarMaterial() {
    HGrTexture texture = CharSharedTexture(AV_BAR_TEXTURE_FILE);
    const HGrTexture textures[2] = {texture, texture};
    const uint32_t ops[2] = {CHAR_OP_ALPHA_BLEND, CHAR_OP_MODULATE};
    const int32_t sets[2] = {0, 1};
    HGrMaterial material = GrMaterialCreate(2, textures, ops, nullptr, sets, nullptr, 0, GR_SORT_DEFAULT);
    HandleClose(texture);
    return material;
}

HGrModel CharSharedPointerModel() {
    struct Vertex {
        float x, y, z, u, v;
    };
    const float h = CHAR_POINTER_HALF_SIDE;
    const Vertex vertices[4] = {{-h, -h, 0, 0, 0}, {h, -h, 0, 1, 0}, {-h, h, 0, 0, 1}, {h, h, 0, 1, 1}};
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    HGrGeoset geoset = GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_TEXCOORDS(1), vertices, 6, indices, 0);
    HGrTexture texture = CharSharedTexture(AV_POINTER_TEXTURE_FILE);
    const uint32_t op = CHAR_OP_ALPHA_BLEND;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, 0, GR_SORT_DEFAULT);
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    HandleClose(material);
    HandleClose(texture);
    HandleClose(geoset);
    return model;
}

} // namespace

void AvCharBuildHealthBar(CharHealthBar* bar) {
    if (!s_material) ASSERT_TEXT("s_material");
    if (!s_modelPointer) ASSERT_TEXT("s_modelPointer");
    bar->dynaset = GrDynasetCreate(CHAR_BAR_FVF, 0);
    HGrGeoset geoset = HandleCast<HGrGeoset>((HHandle)bar->dynaset);
    bar->bar = GrModelCreate(1, &geoset, &s_material, nullptr, nullptr);
    bar->pointer = GrModelClone(s_modelPointer);
}

void AvCharFreeHealthBar(CharHealthBar* bar) {
    HandleClose(bar->pointer);
    HandleClose(bar->bar);
    HandleClose(bar->dynaset);
    *bar = {};
}

void AvCharStartup() {
    if (s_material) ASSERT_TEXT("!s_material");
    s_material = CharSharedBarMaterial();
    s_modelPointer = CharSharedPointerModel();
    s_world = new IAgentView::CChar(0, 0, 1, 0);
    AvCharResetQualityTick();
}

void AvCharShutdown() {
    HandleClose(s_material);
    HandleClose(s_modelPointer);
    s_material = nullptr;
    s_modelPointer = nullptr;
    delete s_world;
    s_world = nullptr;
    AvCharActionShutdown();
    AvCharPendingGhostsShutdown();
    AvCharDataShutdown();
    AvCharDropsShutdown();
}

IAgentView::CChar* AvCharGetWorld() {
    return s_world;
}

void AvCharFlushWorld() {
    if (s_world) s_world->Flush();
}
