// GrDebugDraw.cpp: the debug object of the debug draw modes: its replacement materials made from solid-colour
// textures, the draw state it answers and the clears it changes.
#include "Engine/Gr/GrDebugDraw.h"

#include "Engine/Gr/Img/Img.h"

namespace {

// One replacement material: its layers' texture colours (ARGB), ops and layer flags.
struct DebugMaterial {
    // At most 2, the size of the arrays here and of MakeEntry's texture list. Slots past the count
    // stay zero from the aggregate initialiser and are not read by MakeEntry's loops.
    unsigned layerCount;
    uint32_t colour[2];
    uint32_t op[2];
    uint32_t flags[2];
};

constexpr DebugMaterial GREY = {1, {0xFF202020}, {3}, {0}};
constexpr DebugMaterial GREY_TWICE = {2, {0xFF202020, 0xFF202020}, {3, 3}, {0, GR_TEXFLAG_PASS_BREAK}};
constexpr DebugMaterial PALE = {2, {0xFFE0E0FF, 0xFF303040}, {0, 0}, {0x22, GR_TEXFLAG_PASS_BREAK}};
constexpr DebugMaterial Solid(uint32_t colour) {
    return {1, {colour}, {0}, {0x22}};
}

// Modes 2..5: the clear flag and the entries, in pairs (the second of a pair for materials with 0x80).
struct DebugMode {
    // Copied to GrDebug::m_flag. GrDebugAdjustClear acts on the value 1 alone, so the rows with 0
    // leave clears as the caller asked.
    uint32_t flag;
    // 2 or 6. With more than two entries GetDrawState may pick pair 2, which reaches index 5, so a
    // row of four would be read past its end.
    unsigned entryCount;
    DebugMaterial entries[6];
};
const DebugMode s_modes[] = {
    {1, 2, {GREY, GREY}},
    {1, 2, {GREY_TWICE, GREY_TWICE}},
    {0, 2, {PALE, PALE}},
    {0,
     6,
     {Solid(0xFFE0E0E0), Solid(0xFF00A0FF), Solid(0xFFFF0000), Solid(0xFFFF0000), Solid(0xFFE000E0),
      Solid(0xFFE000E0)}},
};
constexpr unsigned FIRST_MODE = 2;
static_assert(sizeof(s_modes) / sizeof(s_modes[0]) == GR_DEBUGS - FIRST_MODE);

// A 4 x 4 DXT1 texture of one opaque colour.
CIGrTexture* SolidTexture(uint32_t colour) {
    // DXT1 stores 4 x 4 texels as one block, so this is the smallest size that fills a whole
    // block.
    const Coord2u dims = {4, 4};
    void** bits = ImgMemAlloc(GR_FORMAT_DXT1, dims, 0, nullptr);
    ImgDxtCompress((uint32_t*)bits[0], colour, 1);
    const GrImageDims size = {4, 4};
    return IGrTextureCreate(bits, GR_FORMAT_DXT1, &size, 1, GR_TEXTURE_TRANSFER_OWNERSHIP);
}

GrDebug::Entry MakeEntry(const DebugMaterial& description, uint32_t materialFlags) {
    CIGrTexture* textures[2] = {};
    for (unsigned i = 0; i < description.layerCount; ++i) textures[i] = SolidTexture(description.colour[i]);
    const int32_t transforms[2] = {-1, -1};
    CIGrMaterial* material =
        GrMaterialCreateFromTextures(description.layerCount, textures, description.op, description.flags,
                                     nullptr, transforms, materialFlags, GR_SORT_DEFAULT);
    if (!material) ASSERT_TEXT("material");
    // The material holds the textures now.
    for (unsigned i = 0; i < description.layerCount; ++i) textures[i]->DecRef();
    // The draw info is read once, here, and kept beside the material, so GetDrawState can answer
    // for each draw item by copying four words.
    GrDebug::Entry entry = {material, 0, 0, 0, 0};
    uint32_t sortOrder;
    GrMaterialGetDrawInfo(material, &entry.shaderId, &entry.shaderValue, &entry.materialDataId,
                          &entry.materialFlags, &sortOrder);
    return entry;
}

} // namespace

GrDebug::~GrDebug() {
    // Counting down with the test before the decrement keeps the unsigned index valid, also when
    // the array is empty.
    for (unsigned i = m_entries.Count(); i-- > 0;) {
        if (!m_entries[i].material) ASSERT_TEXT("m_material");
        m_entries[i].material->DecRef();
    }
}

void GrDebug::GetDrawState(uint32_t* shaderId, uint32_t* shaderValue, uint32_t* materialDataId,
                           uint32_t* materialFlags) {
    ASSERT(shaderId && shaderValue && materialDataId && materialFlags);
    unsigned pair = 0;
    if (m_entries.Count() > 2) {
        // These bits are tested first, so they win over a translucent shader value. Both tests
        // read the caller's values, which the end of the method overwrites.
        if (*materialFlags & (0x20000 | 0x40000 | 0x80000))
            pair = 2;
        else if (*shaderValue & GR_SHADER_TRANSLUCENT)
            pair = 1;
    }
    // With six entries, material flags 0x20080 give pair 2 and index 2 * 2 + 1 = 5; a translucent
    // shader value without 0x80 gives index 2.
    const Entry& entry = m_entries[2 * pair + ((*materialFlags & 0x80) ? 1 : 0)];
    if (!entry.material) ASSERT_TEXT("m_material");
    *shaderId = entry.shaderId;
    *shaderValue = entry.shaderValue;
    *materialDataId = entry.materialDataId;
    *materialFlags = entry.materialFlags;
}

GrDebug* GrDebugCreate(unsigned mode) {
    if (!(mode < GR_DEBUGS)) ASSERT_TEXT("debugMode < GR_DEBUGS");
    if (mode < FIRST_MODE) return nullptr;
    const DebugMode& description = s_modes[mode - FIRST_MODE];
    GrDebug* debug = new GrDebug;
    debug->m_flag = description.flag;
    // Odd entries add 0x80 to the material flags, the same bit by which GetDrawState chooses the
    // second of a pair, so the replacement keeps the bit of the item it stands for.
    for (unsigned i = 0; i < description.entryCount; ++i)
        debug->m_entries.Add(MakeEntry(description.entries[i], (i & 1) ? 0x180 : 0x100));
    debug->IncRef();
    return debug;
}

void GrDebugAdjustClear(const GrDebug* debug, uint32_t* clearFlags, uint32_t* colorArgb) {
    ASSERT(clearFlags && colorArgb);
    // Bit 1 is added to the caller's flags and the others are kept, while the colour is replaced
    // outright, its alpha becoming 0.
    if (!debug || debug->m_flag != 1) return;
    *clearFlags |= 1;
    *colorArgb = 0x00000080;
}
