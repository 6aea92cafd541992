// BkArt.cpp: the book art manager and the page corner.
#include "Vq/Ui/Game/Book/BkArt.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Frame/Frame.h"
#include "Vq/Ui/UiArt.h"

namespace {

// Array position is the file number, so the row order has to match the BK_ART_ enumerators. A
// setMask of 3 puts a file in sets 0 and 1, 8 puts it in set 3 alone.
struct BkArtFile {
    uint32_t width, height;
    uint32_t setMask; // bit s: the file belongs to art set s
    uint32_t fileId;
};
constexpr BkArtFile s_artFiles[] = {
    {256, 512, 2, 332762}, {128, 512, 2, 329763}, {64, 64, 2, 335309},   {256, 512, 1, 329742},
    {256, 512, 1, 329744}, {128, 128, 1, 329765}, {256, 512, 3, 329746}, {512, 512, 8, 329768},
    {128, 512, 1, 332766}, {128, 512, 1, 332768}, {64, 64, 1, 332770},
};
static_assert(sizeof(s_artFiles) / sizeof(*s_artFiles) == BK_ART_FILES);

constexpr unsigned BK_ART_SETS = 4;
constexpr uint32_t BK_ART_TEXTURE_FLAGS = 48, BK_ART_OPERATION = 7, BK_ART_LAYER_VALUE = 402;
constexpr uint32_t BK_ART_MATERIAL_FLAGS = 0x20003E0;
constexpr unsigned BK_ART_CORNER_LAYER = 1;

// Indexed by file number; a null entry is a file outside the loaded set or one whose texture could
// not be created.
struct BkArtManager {
    HGrMaterial materials[BK_ART_FILES];
};
BkArtManager* s_artManager;

// Answers null when the texture cannot be created. BkArtLoad stores that null as it is, so the
// failure shows later as BkArtIsLoaded answering false or BkArtGetMaterial asserting.
HGrMaterial BkArtMakeMaterial(uint32_t fileId) {
    HGrTexture texture = GrTextureCreateFromFile(UiArtPath(fileId).text, BK_ART_TEXTURE_FLAGS);
    if (!texture) return nullptr;
    const uint32_t operation = BK_ART_OPERATION, layerValue = BK_ART_LAYER_VALUE;
    HGrMaterial material = GrMaterialCreate(1, &texture, &operation, &layerValue, nullptr, nullptr,
                                            BK_ART_MATERIAL_FLAGS, 0);
    HandleClose(texture);
    return material;
}

} // namespace

// The old set goes first, since there is one manager pointer to hold them. The value-initialised
// manager starts with null materials, which marks the files the loop passes over; set 1, for
// example, fills entries 0, 1, 2 and 6.
void BkArtLoad(unsigned set) {
    if (set >= BK_ART_SETS) ASSERT_TEXT("set < ART_SETS");
    BkArtFree();
    s_artManager = new (MEM_ALLOC(sizeof(BkArtManager))) BkArtManager();
    for (unsigned file = 0; file < BK_ART_FILES; ++file)
        if (s_artFiles[file].setMask >> set & 1) s_artManager->materials[file] = BkArtMakeMaterial(s_artFiles[file].fileId);
}

// Entries may be null, hence the closing call that checks. Clearing s_artManager makes a second
// call return at once and BkArtIsLoaded answer false.
void BkArtFree() {
    if (!s_artManager) return;
    for (HGrMaterial& material : s_artManager->materials) {
        HandleCloseIfValid(material);
        material = nullptr;
    }
    MemFree(s_artManager);
    s_artManager = nullptr;
}

// Duplicating the handle keeps the caller's reference apart from the manager's, which BkArtFree
// closes.
HGrMaterial BkArtGetMaterial(unsigned file) {
    if (!s_artManager) ASSERT_TEXT("s_artManager");
    if (file >= BK_ART_FILES) ASSERT_TEXT("file < arrsize(m_materials)");
    if (!s_artManager->materials[file]) ASSERT_TEXT("m_materials[file]");
    return HandleCast<HGrMaterial>(HandleDuplicate(s_artManager->materials[file]));
}

bool BkArtIsLoaded(unsigned file) {
    return s_artManager && file < BK_ART_FILES && s_artManager->materials[file];
}

BkArtDims BkArtGetDims(unsigned file) {
    if (file >= BK_ART_FILES) ASSERT_TEXT("file < ART_FILES");
    return {s_artFiles[file].width, s_artFiles[file].height};
}

uint32_t BkArtGetFileId(unsigned file) {
    if (file >= BK_ART_FILES) ASSERT_TEXT("file < ART_FILES");
    return s_artFiles[file].fileId;
}

// Needs set 0 loaded, the one set that holds the corner file; otherwise BkArtGetMaterial asserts.
// For a rect with x from 0 to 256 the left quad spans -4 to 60 and the right one 192 to 256, both
// 64 square and 2 below the top edge.
void BkArtDrawCorner(uint32_t frameId, bool leftSide, const MathRect& rect) {
    HGrMaterial material = BkArtGetMaterial(BK_ART_CORNER);
    const float top = rect.y1 - 2, bottom = rect.y1 - 66;
    // Why: the left corner is the right one mirrored; the mirror is in the texture coordinates.
    const MathRect quad = leftSide ? MathRect{rect.x0 - 4, bottom, rect.x0 + 60, top}
                                   : MathRect{rect.x1 - 64, bottom, rect.x1, top};
    const MathVec2 uv0 = leftSide ? MathVec2{1, 0} : MathVec2{0, 0};
    const MathVec2 uv1 = leftSide ? MathVec2{0, 1} : MathVec2{1, 1};
    FrameContentAddMaterial(frameId, quad, material, uv0, uv1, BK_ART_CORNER_LAYER, nullptr);
    HandleClose(material);
}
