// FrameImageList.cpp: image lists: many images of one size packed into page textures, from an art file laid
// out in a grid or filled at run time, with up to two image layers, reusable indexes and page materials.
#include "Engine/Frame/FrameLocal.h"

#include "Base/Rtl/Log.h"

namespace {

// Passed both when the handle is made and when it is resolved, so NewHandle and List must use the
// same key.
constexpr uint32_t IMAGE_LIST_KEY = HANDLE_KEY('f', 'r', 'i', 'l');
// Sizes the per-layer arrays. FrameImageListSetTextureImage picks the layer from a single flag
// bit, so raising this number needs a wider field there too.
constexpr unsigned LAYERS = 2;
constexpr uint32_t LAYER_FLAGS = 0x180;
constexpr uint32_t PAGE_TEXTURE_FLAGS = 112;
constexpr uint32_t IMAGE_MATERIAL_FLAGS = 0x20003e0;
// Bounds only lists made by FrameImageListCreateEmpty; a list made from a file takes its page size
// from the art.
constexpr uint32_t MAX_PAGE_SIDE = 512;

// Shared state of one list. An index determines a page number and a pixel position; the same page
// number selects a texture in each layer and one material that combines those textures.
class CFrameImageList : public CRefObject {
public:
    // Slots may still be null, hence the IfValid close. Only the list's own handles go here;
    // materials returned by FrameImageListGetImage are duplicates that their callers hold.
    ~CFrameImageList() override {
        for (unsigned layer = 0; layer < LAYERS; ++layer)
            for (unsigned i = 0; i < m_pages[layer].Count(); ++i) HandleCloseIfValid(m_pages[layer][i]);
        for (unsigned i = 0; i < m_materials.Count(); ++i) HandleCloseIfValid(m_materials[i]);
    }

    unsigned m_layerCount = 1;
    unsigned m_format[LAYERS] = {};
    uint32_t m_operation[LAYERS] = {};
    uint32_t m_flags[LAYERS] = {};
    // The two layers' arrays grow independently, so a page can exist in one layer and be missing
    // or null in the other.
    TArray<HGrTexture> m_pages[LAYERS]; // null: not made yet
    TArray<HGrMaterial> m_materials;    // null: not built yet
    GrImageDims m_imgDims = {};
    GrImageDims m_pageDims = {};
    // One past the highest index in use so far; it never goes down, and each entry of m_free lies
    // below it.
    unsigned m_nextIndex = 0;
    // Released indexes, used as a stack: the last one released is the first handed out again.
    TArray<unsigned> m_free;
    uint32_t m_extraFlags = 0;
    int32_t m_sortOrder = 0;
};

struct ImagePos {
    unsigned page;
    GrPixel pixel; // from the page's top-left corner
};

// Resolves a handle for the public functions; name is the text shown when the handle is null.
CFrameImageList* List(HFrameImageList handle, const char* name) {
    if (!handle) ASSERT_TEXT(name);
    CFrameImageList* list = static_cast<CFrameImageList*>(HandleGetObject(handle, IMAGE_LIST_KEY));
    if (!list) ASSERT_TEXT("ptr");
    return list;
}

HFrameImageList NewHandle(CFrameImageList* list) {
    return HandleCast<HFrameImageList>(
        HandleCreate(list, "HFrameImageList", IMAGE_LIST_KEY, nullptr, nullptr));
}

// An index is valid when it was handed out and is not waiting in the free list. The scan is linear
// in the number of released indexes. It also catches a second release of the same index.
void CheckIndex(const CFrameImageList* list, unsigned index) {
    if (index >= list->m_nextIndex) ASSERT_TEXT("index < m_nextIndex");
    for (unsigned i = 0; i < list->m_free.Count(); ++i)
        if (list->m_free[i] == index) ASSERT_TEXT("index != *ptr");
}

// Images fill a page row by row from its top-left corner, as many per row as fit.
ImagePos ImagePosition(const CFrameImageList* list, unsigned index) {
    // For images of 64x32 on a 256x128 page, perRow is 4 and perPage 16. Index 21 then gives page
    // 1 and local 5, which is column 1, row 1, so pixel (64, 32). The image must fit on the page,
    // or perPage is 0 and the division fails; both create functions check this.
    const GrImageDims& img = list->m_imgDims;
    const GrImageDims& page = list->m_pageDims;
    const unsigned perRow = page.width / img.width;
    const unsigned perPage = perRow * (page.height / img.height);
    const unsigned local = index % perPage;
    const ImagePos pos = {
        index / perPage, {(int32_t)(img.width * (local % perRow)), (int32_t)(img.height * (local / perRow))}};
    if ((uint32_t)pos.pixel.x >= page.width) ASSERT_TEXT("pos->x < m_pageDims.x");
    if ((uint32_t)pos.pixel.y >= page.height) ASSERT_TEXT("pos->y < m_pageDims.y");
    return pos;
}

// Smallest power of two not below value: 48 gives 64, 64 stays 64, and 0 gives 1. The value must
// not exceed 0x80000000, because the next shift would yield 0 and the loop would not end.
uint32_t NextPow2(uint32_t value) {
    uint32_t result = 1;
    while (result < value) result <<= 1;
    return result;
}

GrImageDims Pow2Dims(const GrImageDims& dims) {
    return {NextPow2(dims.width), NextPow2(dims.height)};
}

// Closes the list's handle and leaves null, which makes PageMaterial build a new one at the next
// request. A page without a material is left as it is.
void DropMaterial(CFrameImageList* list, unsigned page) {
    if (page >= list->m_materials.Count() || !list->m_materials[page]) return;
    HandleClose(list->m_materials[page]);
    list->m_materials[page] = nullptr;
}

// The page texture of a layer, made empty on first use; the page's material goes, to be built again with it.
HGrTexture PageTexture(CFrameImageList* list, unsigned layer, unsigned page) {
    TArray<HGrTexture>& pages = list->m_pages[layer];
    while (pages.Count() <= page) pages.Add(nullptr);
    if (!pages[page]) {
        pages[page] = GrTextureCreateEmpty(list->m_format[layer], &list->m_pageDims, 0, PAGE_TEXTURE_FLAGS);
        // A material built before FrameImageListAddLayer has no texture for the added layer.
        // Dropping it when that layer's page appears lets the next build include it.
        DropMaterial(list, page);
    }
    // The list keeps ownership, so callers must not close this handle.
    return pages[page];
}

// Lookup for readers: unlike PageTexture it creates nothing and answers null for a page not made
// yet.
HGrTexture ExistingPage(const CFrameImageList* list, unsigned layer, unsigned page) {
    const TArray<HGrTexture>& pages = list->m_pages[layer];
    return page < pages.Count() ? pages[page] : nullptr;
}

// Returns the list's own handle, built on first request from the layers, flags and sort order as
// they stand at that moment.
HGrMaterial PageMaterial(CFrameImageList* list, unsigned page) {
    while (list->m_materials.Count() <= page) list->m_materials.Add(nullptr);
    if (!list->m_materials[page]) {
        // Why: a material samples every layer, so a page no image reached yet is made, empty.
        HGrTexture textures[LAYERS];
        for (unsigned layer = 0; layer < list->m_layerCount; ++layer)
            textures[layer] = PageTexture(list, layer, page);
        list->m_materials[page] =
            GrMaterialCreate(list->m_layerCount, textures, list->m_operation, list->m_flags, 0, 0,
                             list->m_extraFlags | IMAGE_MATERIAL_FLAGS, list->m_sortOrder);
    }
    return list->m_materials[page];
}

void SetLayer(CFrameImageList* list, unsigned layer, unsigned format, uint32_t operation, uint32_t flags) {
    list->m_format[layer] = format;
    list->m_operation[layer] = operation;
    list->m_flags[layer] = flags | LAYER_FLAGS;
}

// A zero side would make ImagePosition divide by zero.
void CheckDims(const GrImageDims& imgDims) {
    if (!imgDims.width) ASSERT_TEXT("imgDims.x");
    if (!imgDims.height) ASSERT_TEXT("imgDims.y");
}

} // namespace

HFrameImageList FrameImageListCreate(unsigned format, uint32_t operation, uint32_t flags,
                                     const GrImageDims& imgDims, const GrImageDims& artDims,
                                     const wchar* artFilename, unsigned imageCount) {
    if (!artFilename) ASSERT_TEXT("artFilename");
    CheckDims(imgDims);
    if (artDims.width < imgDims.width) ASSERT_TEXT("artDims.x >= imgDims.x");
    if (artDims.height < imgDims.height) ASSERT_TEXT("artDims.y >= imgDims.y");
    CFrameImageList* list = new CFrameImageList;
    SetLayer(list, 0, format, operation, flags);
    list->m_imgDims = imgDims;
    // The page size is the caller's word and is not read back from the loaded texture, so artDims
    // must match the file for positions to be right.
    list->m_pageDims = artDims;
    // The first imageCount indexes count as handed out already. With art of 16 cells and
    // imageCount 16, the next allocated index is 16, which falls on page 1, an empty page made on
    // demand.
    list->m_nextIndex = imageCount;
    list->m_pages[0].Add(GrTextureCreateFromFile(artFilename, PAGE_TEXTURE_FLAGS));
    return NewHandle(list);
}

HFrameImageList FrameImageListCreateEmpty(unsigned format, uint32_t operation, uint32_t flags,
                                          const GrImageDims& imgDims) {
    CheckDims(imgDims);
    // Why: pages are at most 512 texels a side; a larger image fits on none, and every position would divide
    // by the zero images a page could hold.
    if (imgDims.width > MAX_PAGE_SIDE || imgDims.height > MAX_PAGE_SIDE) {
        LogMsg(LOG_ERROR,
               "FrameImageListCreateEmpty: images of %ux%u texels exceed a page of %u; no list made",
               imgDims.width, imgDims.height, MAX_PAGE_SIDE);
        return nullptr;
    }
    CFrameImageList* list = new CFrameImageList;
    SetLayer(list, 0, format, operation, flags);
    list->m_imgDims = imgDims;
    list->m_pageDims = Pow2Dims(imgDims);
    return NewHandle(list);
}

void FrameImageListAddLayer(HFrameImageList imgList, unsigned format, uint32_t operation, uint32_t flags) {
    CFrameImageList* list = List(imgList, "imgList");
    if (list->m_layerCount >= LAYERS) ASSERT_TEXT("layer < LAYERS");
    // The old count is the slot to fill: the first call fills slot 1 and leaves the count at 2.
    // The check above has to come first, since SetLayer writes straight into the arrays.
    SetLayer(list, list->m_layerCount++, format, operation, flags);
}

unsigned FrameImageListAllocIndex(HFrameImageList imgList) {
    CFrameImageList* list = List(imgList, "imgList");
    if (const unsigned* last = list->m_free.Top()) {
        // Copied before Trim, because last points into the array being shortened.
        const unsigned index = *last;
        list->m_free.Trim(list->m_free.Count() - 1);
        return index;
    }
    return list->m_nextIndex++;
}

void FrameImageListReleaseIndex(HFrameImageList imgList, unsigned index) {
    CFrameImageList* list = List(imgList, "imgList");
    CheckIndex(list, index);
    // The texels are left alone, so a reused index shows its former image until a new one is
    // written.
    list->m_free.Add(index);
}

HGrMaterial FrameImageListGetImage(HFrameImageList imgList, unsigned index, MathVec2* texDims,
                                   MathVec2* texPos) {
    if (!texDims) ASSERT_TEXT("texDims");
    if (!texPos) ASSERT_TEXT("texPos");
    CFrameImageList* list = List(imgList, "imgList");
    CheckIndex(list, index);
    const ImagePos pos = ImagePosition(list, index);
    // The coordinates run from the centre of the image's first texel to the centre of its last,
    // which keeps filtering from blending in neighbouring images. For a 64 wide image at x 64 on a
    // 256 wide page, texPos.x is 64.5/256 and texDims.x is 63/256, so the right edge lies at
    // 127.5/256.
    const float pageW = (float)list->m_pageDims.width, pageH = (float)list->m_pageDims.height;
    *texDims = {(float)(list->m_imgDims.width - 1) / pageW, (float)(list->m_imgDims.height - 1) / pageH};
    *texPos = {(float)pos.pixel.x / pageW + 0.5f / pageW, (float)pos.pixel.y / pageH + 0.5f / pageH};
    // The caller gets a handle of its own to close, so the list can drop its material
    // independently.
    return HandleCast<HGrMaterial>(HandleDuplicate(PageMaterial(list, pos.page)));
}

// Flattens one image into a separate texture that the caller owns. The layers' operations and
// flags take no part. A 48x48 image gets a 64x64 texture, with texDims of 47/64 a side.
HGrTexture FrameImageListNewImage(HFrameImageList imgList, unsigned index, MathVec2* texDims,
                                  MathVec2* texPos) {
    if (!texDims) ASSERT_TEXT("texDims");
    if (!texPos) ASSERT_TEXT("texPos");
    CFrameImageList* list = List(imgList, "imgList");
    CheckIndex(list, index);
    const ImagePos pos = ImagePosition(list, index);
    const GrImageDims& img = list->m_imgDims;
    const GrImageDims dims = Pow2Dims(img);
    HGrTexture result = GrTextureCreateEmpty(GR_FORMAT_ARGB8888, &dims, 0, PAGE_TEXTURE_FLAGS);
    const GrPixelRect region = {pos.pixel.x, pos.pixel.y, pos.pixel.x + (int32_t)img.width,
                                pos.pixel.y + (int32_t)img.height};
    // Counts the layers actually copied, not the layer number: the first page found is copied with
    // 0 and a later one with 1, even when layer 0 has no page.
    unsigned composed = 0;
    for (unsigned layer = 0; layer < list->m_layerCount; ++layer) {
        // Reading must not create pages; when no layer has one, the result stays as it was
        // created.
        HGrTexture page = ExistingPage(list, layer, pos.page);
        if (!page) continue;
        HGrTexture scratch = GrTextureCreateEmpty(list->m_format[layer], &dims, 0, PAGE_TEXTURE_FLAGS);
        const GrPixel origin = {0, 0};
        GrTextureBlt(scratch, &origin, page, &region, 0, 0);
        GrTextureCopy(result, nullptr, scratch, composed++ ? 1 : 0);
        HandleClose(scratch);
    }
    const float w = (float)dims.width, h = (float)dims.height;
    *texPos = {0.5f / w, 0.5f / h};
    *texDims = {(float)(img.width - 1) / w, (float)(img.height - 1) / h};
    return result;
}

void FrameImageListSetTextureImage(HFrameImageList imgList, unsigned index, const GrPixel& offset,
                                   HGrTexture texture, const GrPixelRect& sourceRect, unsigned bltArg,
                                   uint32_t flags) {
    CFrameImageList* list = List(imgList, "imgList");
    if (!texture) ASSERT_TEXT("texture");
    CheckIndex(list, index);
    // Bit 1 of flags selects the layer and bit 0 goes on to the blit, so 3 means layer 1 with the
    // blit bit set. The layer must have been added before.
    const unsigned layer = (flags >> 1) & 1;
    if (layer >= list->m_layerCount) ASSERT_TEXT("layer < m_layerCount");
    const ImagePos pos = ImagePosition(list, index);
    HGrTexture page = PageTexture(list, layer, pos.page);
    // The offset is relative to the image's cell. Nothing here limits it or the source size to the
    // cell, so the caller must keep both inside it to spare the neighbouring images.
    const GrPixel at = {pos.pixel.x + offset.x, pos.pixel.y + offset.y};
    GrTextureBlt(page, &at, texture, &sourceRect, bltArg, flags & 1);
}

void FrameImageListSetImage(HFrameImageList imgList, unsigned index, HGrTexture texture,
                            const GrPixel& sourcePos, unsigned bltArg, uint32_t flags) {
    const CFrameImageList* list = List(imgList, "imgList");
    // Takes a full image from sourcePos; the right and bottom edges are exclusive.
    const GrPixelRect rect = {sourcePos.x, sourcePos.y, sourcePos.x + (int32_t)list->m_imgDims.width,
                              sourcePos.y + (int32_t)list->m_imgDims.height};
    FrameImageListSetTextureImage(imgList, index, {0, 0}, texture, rect, bltArg, flags);
}

void FrameImageListCopyImage(HFrameImageList dstList, unsigned dstIndex, HFrameImageList srcList,
                             unsigned srcIndex, uint32_t flags) {
    const CFrameImageList* dst = List(dstList, "dstList");
    const CFrameImageList* src = List(srcList, "srcList");
    // The source's dimensions size the copied rectangle, so a different cell size in the
    // destination would not match it.
    if (dst->m_imgDims.width != src->m_imgDims.width || dst->m_imgDims.height != src->m_imgDims.height)
        ASSERT_TEXT("m_imgDims == srcList.m_imgDims");
    CheckIndex(src, srcIndex);
    const ImagePos pos = ImagePosition(src, srcIndex);
    // Only layer 0 of the source is read; bit 1 of flags chooses the destination's layer. Without
    // a source page the destination keeps its content.
    HGrTexture page = ExistingPage(src, 0, pos.page);
    // A source page never filled holds no image: there is nothing to copy.
    if (!page) return;
    const GrPixelRect rect = {pos.pixel.x, pos.pixel.y, pos.pixel.x + (int32_t)src->m_imgDims.width,
                              pos.pixel.y + (int32_t)src->m_imgDims.height};
    FrameImageListSetTextureImage(dstList, dstIndex, {0, 0}, page, rect, 0, flags);
}

MathVec2* FrameImageListGetImageDims(MathVec2* out, HFrameImageList imgList) {
    if (!out) ASSERT_TEXT("out");
    const CFrameImageList* list = List(imgList, "imgList");
    *out = {(float)list->m_imgDims.width, (float)list->m_imgDims.height};
    return out;
}

// Takes effect when a page's material is built; materials that exist already keep their former
// values, so set these before the first FrameImageListGetImage.
void FrameImageListSetParams(HFrameImageList imgList, uint32_t extraFlags, int32_t sortOrder) {
    CFrameImageList* list = List(imgList, "imgList");
    list->m_extraFlags = extraFlags;
    list->m_sortOrder = sortOrder;
}
