// GrTexture.cpp: the texture object behind an HGrTexture, its clone and copy-on-write step, one-colour
// textures and materials, the substitute-format chains a back end walks, and the service routines by which a
// back end reads a texture's description.
#include "Engine/Gr/GrTextureLocal.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Gr/DdiId.h"

#include <atomic>
#include <cstring>

// Handles lead to CIGrTexture objects, and each of those points at a CIGrTextureData that holds
// the image, its flags and its driver-interface id. Several objects can own one modifiable data
// object; before a change, IGrTextureMakePrivate swaps in a clone for the object being changed and
// raises s_generation. Colour textures are built from a single compressed block and then take the
// ordinary creation path. The Ddi routines start from an id instead of a handle and forward to the
// virtual methods of the data object.
const uint8_t GR_TEXTURE_PLACEHOLDER[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

namespace {

// Why: materials compare it to know when the textures they cached ids of moved to data of their own.
std::atomic<uint32_t> s_generation{0};

} // namespace

// The order of the lines matters, because each may set a flag that a later one tests: a cursor
// gains GR_TEXTURE_NO_MIP_LEVELS and through it GR_TEXTURE_SINGLE_LEVEL. The transfer flag
// concerns one creation call, so it is not kept. Running the result through again changes nothing,
// which lets a clone be made from flags already derived.
uint32_t GrTextureDeriveFlags(uint32_t flags) {
    flags &= ~GR_TEXTURE_TRANSFER_OWNERSHIP;
    if (flags & (DDI_TEXTURE_RENDER_TARGET | GR_TEXTURE_CURSOR)) flags |= GR_TEXTURE_NO_MIP_LEVELS;
    if (flags & GR_TEXTURE_NO_MIP_LEVELS) flags |= GR_TEXTURE_SINGLE_LEVEL;
    if (flags & GR_TEXTURE_ENABLE_MODIFICATION) flags |= GR_TEXTURE_BLIT_SOURCE;
    return flags;
}

// ---- Data ownership -----------------------------------------------------------------------------------

void CIGrTextureData::AddOwner(CIGrTexture* texture, bool readOnly) {
    // Data that cannot be modified has a single owning CIGrTexture, and further users take more
    // handles to that object. Sharing between several objects is reserved for modifiable data,
    // where copy on write separates them.
    if (m_ownerCount && !(m_flags & GR_TEXTURE_ENABLE_MODIFICATION)) ASSERT_TEXT("!m_ownerCount");
    IncRef();
    ++m_ownerCount;
    if (!readOnly) return;
    // At most one owner is the read-only one. It is remembered without a reference of its own, so
    // that a later read-only request can reuse the object; RemoveOwner clears the pointer.
    if (m_readOnlyTexture) ASSERT_TEXT("!m_readOnlyTexture");
    m_readOnlyTexture = texture;
}

void CIGrTextureData::RemoveOwner(CIGrTexture* texture) {
    if (m_readOnlyTexture == texture) m_readOnlyTexture = nullptr;
    if (!m_ownerCount) ASSERT_TEXT("m_ownerCount");
    --m_ownerCount;
    // DecRef comes last because it may destroy this object.
    DecRef();
}

// ---- Texture objects ----------------------------------------------------------------------------------

CIGrTexture::CIGrTexture(CIGrTextureData* data, bool readOnly) : m_data(data) {
    if (!data) ASSERT_TEXT("data");
    data->AddOwner(this, readOnly);
}

CIGrTexture::~CIGrTexture() {
    // The release callback runs while m_data is still owned, so it can still read the texture it
    // is given.
    if (m_release) m_release(this, m_releaseUser);
    m_data->RemoveOwner(this);
}

CIGrTexture* IGrTextureFromHandle(HGrTexture texture) {
    CIGrTexture* texturePtr =
        texture ? static_cast<CIGrTexture*>(HandleGetObject(texture, GR_TEXTURE_HANDLE_KEY)) : nullptr;
    // A null handle asserts here as well as one without an object, so a caller that accepts null
    // has to test first, as GrTextureGetDdiId does.
    if (!texturePtr) ASSERT_TEXT("texturePtr");
    return texturePtr;
}

HGrTexture IGrTextureCreateHandle(CIGrTexture* texture) {
    if (!PropIsInteractive()) ASSERT_TEXT("PropIsInteractive()");
    return HandleCast<HGrTexture>(
        HandleCreate(texture, "HGrTexture", GR_TEXTURE_HANDLE_KEY, nullptr, nullptr));
}

uint32_t IGrTextureGetType(const CIGrTexture* texture) {
    return texture->m_data->GetType();
}

uint32_t IGrTextureGetDdiId(const CIGrTexture* texture) {
    return texture->m_data->m_id;
}

uint32_t IGrTextureGetFlags(const CIGrTexture* texture) {
    return texture->m_data->GetFlags();
}

unsigned IGrTextureIsLoaded(const CIGrTexture* texture) {
    return texture->m_data->IsReady() ? 1 : 0;
}

void IGrTextureSetRelease(CIGrTexture* texture, FGrTextureRelease release, void* user) {
    texture->m_release = release;
    texture->m_releaseUser = user;
}

// Copy on write. When the data reports that this texture may change it in place, nothing happens;
// otherwise the texture leaves the shared data for a clone with the same flags. The clone may
// still wait for its pixels if the source is not ready, in which case a queued copy fills it
// later.
void IGrTextureMakePrivate(CIGrTexture* texture) {
    CIGrTextureData* data = texture->m_data;
    if (data->MakePrivate()) return;
    CIGrTextureData* clone = data->Clone(data->GetFlags());
    // 2D data refuses MakePrivate only with two or more owners, so this is not its last owner
    // leaving. That matters because a last RemoveOwner discards queued changes whose target has no
    // owner, and the clone has none until AddOwner below.
    data->RemoveOwner(texture);
    texture->m_data = clone;
    clone->AddOwner(texture, false);
    // Raised after the swap, so whoever sees the new count also finds the new data and its id.
    s_generation.fetch_add(1);
}

uint32_t GrTextureGetGeneration() {
    return s_generation.load();
}

HGrTexture GrTextureClone(HGrTexture source) {
    CIGrTexture* texture = IGrTextureFromHandle(source);
    if (!PropIsInteractive()) ASSERT_TEXT("PropIsInteractive()");
    // An image that cannot change needs no second object, so the clone is just another handle to
    // the same one. A modifiable image gets a new CIGrTexture on the same data, and the pixels are
    // copied only when one of the sharers is changed.
    if (!(texture->m_data->GetFlags() & GR_TEXTURE_ENABLE_MODIFICATION))
        return IGrTextureCreateHandle(texture);
    return IGrTextureCreateHandle(new CIGrTexture(texture->m_data, false));
}

uint32_t GrTextureGetDdiId(HGrTexture texture) {
    return texture ? IGrTextureGetDdiId(IGrTextureFromHandle(texture)) : DDI_INVALID_ID;
}

uint32_t GrTextureGetType(HGrTexture texture) {
    return IGrTextureGetType(IGrTextureFromHandle(texture));
}

unsigned GrTextureIsReady(HGrTexture texture) {
    return IGrTextureIsLoaded(IGrTextureFromHandle(texture));
}

void GrTextureComplete(HGrTexture texture) {
    IGrTextureFromHandle(texture)->m_data->Complete();
}

// ---- Colour textures and materials --------------------------------------------------------------------

unsigned GrSolidColorBlock(uint32_t colour, uint8_t block[16]) {
    // The top byte picks the coding: 0xFF204060 gives an 8-byte DXT1 block, 0x80204060 a 16-byte
    // DXT5 block with alpha 128 in the first 8 bytes and colour in the last 8. With alpha 0 the
    // colour bytes are ignored. The caller must pass on the returned format, since it tells how
    // much of block is used.
    const unsigned alpha = colour >> 24;
    if (!alpha) {
        memcpy(block, GR_TEXTURE_PLACEHOLDER, 8);
        return GR_FORMAT_DXT1;
    }
    if (alpha == 255) {
        ImgDxtCompress((uint32_t*)block, colour, 0);
        return GR_FORMAT_DXT1;
    }
    ImgDxtEncodeAlphaBlock((uint32_t*)block, alpha);
    ImgDxtCompress((uint32_t*)(block + 8), colour, 0);
    return GR_FORMAT_DXT5;
}

namespace {

// A 4 x 4 image whose three levels all read the one block.
struct ColorImage {
    explicit ColorImage(uint32_t colour) {
        format = GrSolidColorBlock(colour, block);
        // Levels of 4 x 4, 2 x 2 and 1 x 1 texels each take one whole block, so one block serves
        // them all. The pointers lead into this very object, so a copy of the struct would still
        // point at the original's block.
        for (unsigned level = 0; level < 3; ++level) levels[level] = block;
        levels[3] = nullptr;
    }
    alignas(8) uint8_t block[16] = {};
    void* levels[4];
    unsigned format;
};

} // namespace

HGrTexture GrTextureCreateColorEx(const uint32_t* colour, uint32_t flags) {
    ASSERT(colour);
    const ColorImage image(*colour);
    const GrImageDims dims = {4, 4};
    // The image lives on this stack frame; without GR_TEXTURE_TRANSFER_OWNERSHIP in flags its
    // block is copied into the texture.
    CIGrTexture* texture = IGrTextureCreate(image.levels, image.format, &dims, 3, flags);
    HGrTexture handle = IGrTextureCreateHandle(texture);
    // IGrTextureCreate returned a reference for the caller. Giving it back leaves the handle in
    // charge of the object's life.
    texture->DecRef();
    return handle;
}

HGrTexture GrTextureCreateColor(const uint32_t* colour) {
    return GrTextureCreateColorEx(colour, 0);
}

HGrTextureCube GrTextureCubeCreateColor(const uint32_t* colour, uint32_t flags) {
    ASSERT(colour);
    const ColorImage image(*colour);
    void* const* faces[6];
    // The six faces share one level table, so the whole cube is built from a single block.
    for (auto& face : faces) face = image.levels;
    const GrImageDims dims = {4, 4};
    return GrTextureCubeCreate((void* const* const*)faces, image.format, &dims, 3, flags);
}

HGrMaterial GrMaterialCreateColorEx(const uint32_t* colour, uint32_t materialFlags, uint32_t textureFlags) {
    ASSERT(colour);
    HGrTexture texture = GrTextureCreateColorEx(colour, textureFlags);
    const uint32_t operation = (*colour >> 24) == 255 ? 0 : 7;
    HGrMaterial material =
        GrMaterialCreate(1, &texture, &operation, nullptr, nullptr, nullptr, materialFlags, 0);
    HandleClose(texture);
    return material;
}

HGrMaterial GrMaterialCreateColor(const uint32_t* colour) {
    return GrMaterialCreateColorEx(colour, 0, 0);
}

// ---- Substitute formats ---------------------------------------------------------------------------------

namespace {

// Ends a chain. Rows shorter than 11 entries are filled up with zeros, and 0 is a real format, so
// a reader has to stop at this mark. The longest row, that of L 8, uses all 11 places including
// the mark.
constexpr uint8_t NONE = GR_FORMATS;
// What follows each format in its chain, the format itself coming first. The table is the contract with
// the back ends (which accept the first entry their device holds), so it is kept as data, repeats included.
constexpr uint8_t FALLBACK[GR_FORMATS][11] = {
    {2, 24, NONE},                          // ARGB 8888
    {5, 6, 3, 2, 4, 0, 25, 24, NONE},       // XRGB 8888
    {0, 24, NONE},                          // ARGB 4444
    {2, 0, 24, NONE},                       // ARGB 1555
    {0, 5, 6, 3, 2, 25, 24, NONE},          // RGB 888
    {6, 3, 2, 4, 1, 0, 25, 24, NONE},       // RGB 565
    {3, 5, 2, 4, 1, 0, 25, 24, NONE},       // RGB 555
    {5, 6, 3, 2, 4, 1, 0, 25, 24, NONE},    // R 32F
    {8, 2, 0, 24, NONE},                    // AL 88
    {8, 2, 0, 24, NONE},                    // AL 44
    {8, 2, 0, 24, NONE},                    // AL 8
    {8, 5, 6, 3, 2, 4, 1, 0, 25, 24, NONE}, // L 8
    {2, 0, 24, NONE},                       // A 8
    {3, 2, 0, 24, NONE},                    // P 8
    {26, NONE},                             // VU 88
    {17, 3, 2, 0, 24, NONE},                // DXT1
    {2, 0, 24, NONE},                       // DXT2
    {2, 0, 24, NONE},                       // DXT3
    {2, 0, 24, NONE},                       // DXT4
    {2, 0, 24, NONE},                       // DXT5
    {19, 2, 0, 24, NONE},                   // DXTA
    {5, 6, 3, 2, 4, 1, 0, 25, 24, NONE},    // DXTL
    {5, 6, 3, 2, 4, 1, 0, 24, NONE},        // DXTN
    {5, 6, 3, 2, 4, 1, 0, 25, 24, NONE},    // INTZ
    {2, 0, 24, NONE},                       // ABGR 8888
    {5, 6, 3, 2, 4, 1, 0, 25, 24, NONE},    // BGR 888
    {NONE},                                 // UV 88
};

} // namespace

// For format 2, attempt 0 gives 2 itself, attempt 1 gives 0, attempt 2 gives 24 and attempt 3
// meets the end mark and gives GR_FORMATS. The mark is tested before the position, so an attempt
// past the end cannot return it as a format or read the zeros behind it.
unsigned GrTextureFallbackFormat(unsigned format, unsigned attempt) {
    ASSERT(format < GR_FORMATS);
    if (!attempt) return format;
    const uint8_t* chain = FALLBACK[format];
    for (unsigned i = 0; i < arrsize(FALLBACK[0]); ++i) {
        if (chain[i] == NONE) return GR_FORMATS;
        if (i + 1 == attempt) return chain[i];
    }
    return GR_FORMATS;
}

// ---- Service routines ------------------------------------------------------------------------------------

namespace {

CIGrTextureData* DataOf(uint32_t textureId) {
    return static_cast<CIGrTextureData*>(DdiIdDeref(DDI_TEXTURE, textureId));
}

} // namespace

void DdiTextureReleaseBits(uint32_t textureId) {
    DataOf(textureId)->ReleaseBits();
}

void DdiTextureGetDesc(uint32_t textureId, GrImageDims* dims, uint32_t* levels, uint32_t* flags) {
    DataOf(textureId)->GetDescription(dims, levels, flags);
}

uint32_t DdiTextureGetFormat(uint32_t textureId, uint32_t attempt, uint32_t* format, uint32_t* bitCount) {
    // A back end counts attempt up from 0 until it accepts a format or gets 0 back. Past the end
    // of the chain *format is GR_FORMATS and *bitCount is 0.
    const unsigned substitute = GrTextureFallbackFormat(DataOf(textureId)->GetFormat(), attempt);
    *format = substitute;
    *bitCount = substitute < GR_FORMATS ? ImgFmtGetBitCount(substitute) : 0;
    return substitute < GR_FORMATS ? 1 : 0;
}

uint32_t DdiTextureGetType(uint32_t textureId) {
    return DataOf(textureId)->GetType();
}

uint32_t DdiTextureIsValid(uint32_t textureId) {
    return DdiIdIsValid(DDI_TEXTURE, textureId);
}
