// GrTextureSheet.cpp: texture sheets: one 2D texture whose area is handed out in rectangular regions, each
// returned as a texture of its own on the sheet's image; a region is free again when its texture goes. The
// packer is a binary partition of the sheet's rectangle whose free siblings merge back.
#include "Engine/Gr/GrTextureLocal.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Pool.h"
#include "Base/Rtl/Prop.h"

namespace {

// Hands out rectangles of one shared image and takes them back. Alloc has the packer find a node,
// copies any given bits into the sheet's 2D data at that place, and returns a texture on the same
// data whose release callback carries the Region record. When that texture goes,
// GrTextureSheetFreeRegion frees the node and keeps the record for reuse. Alloc subtracts from
// m_freeTexels and the packer's Free adds to it, so the two must stay paired. Region textures may
// outlive the sheet; their records are then cut loose and delete themselves on release.
constexpr uint32_t SHEET_HANDLE_KEY = HANDLE_KEY('g', 'r', 't', 's');

// A rectangle of the sheet, with x1 and y1 exclusive. It has either no children or two that tile
// it exactly, and only a childless node can be used. After a completed call no two siblings are
// both free and childless, because Free merges such pairs.
struct Node {
    // Marks a live node. It is zeroed just before the node returns to the pool, so the asserts can
    // tell a returned node from a live one.
    static constexpr uint32_t GUARD_VALUE = 0xC4EE1C4E;
    uint32_t guardValue;
    Node* parent;
    Node* child[2];
    bool used;
    uint32_t x0, y0, x1, y1;
    uint32_t Width() const { return x1 - x0; }
    uint32_t Height() const { return y1 - y0; }
};

class CIGrRectangleSheet {
public:
    CIGrRectangleSheet(uint32_t width, uint32_t height)
        : m_totalTexels(width * height), m_freeTexels(m_totalTexels) {
        // Made in the body because m_pool is declared last and is not yet constructed while m_root
        // is being initialised.
        m_root = NewNode(nullptr, 0, 0, width, height);
    }
    ~CIGrRectangleSheet() {
        FreeTree(m_root);
        m_pool.Clear();
    }

    Node* Insert(uint32_t w, uint32_t h, bool probeOnly);
    void Free(Node* node);

    uint32_t m_totalTexels;
    uint32_t m_freeTexels;
    Node* m_root;

private:
    Node* NewNode(Node* parent, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
        Node* node = m_pool.New();
        *node = {Node::GUARD_VALUE, parent, {nullptr, nullptr}, false, x0, y0, x1, y1};
        return node;
    }
    void FreeTree(Node* node) {
        if (node->guardValue != Node::GUARD_VALUE) ASSERT_TEXT("node->guardValue == Node::GUARD_VALUE");
        if (node->child[0]) FreeTree(node->child[0]);
        if (node->child[1]) FreeTree(node->child[1]);
        node->guardValue = 0;
        m_pool.Delete(node);
    }
    Node* InsertAt(uint32_t w, uint32_t h, Node* node, bool probeOnly);

    TPool<Node> m_pool;
};

// Finds or cuts a free node of exactly w by h, or returns null with the tree unchanged. In an
// empty 64x64 sheet, 16x8 first cuts off a 64x8 strip, then a 16x8 piece of it, leaving 5 nodes;
// the next 16x8 goes beside it at x 16. A probe makes the same cuts but leaves the node unused, so
// the caller must pass it to Free to undo them.
Node* CIGrRectangleSheet::InsertAt(uint32_t w, uint32_t h, Node* node, bool probeOnly) {
    for (;;) {
        if (node->child[0]) {
            if (!node->child[1]) ASSERT_TEXT("node->child[1]");
            // Why: a region as tall as the left part packs a row; otherwise the rest of the space goes first.
            const unsigned first = h == node->child[0]->Height() ? 0 : 1;
            // Recursion covers the preferred child only; the other is searched by continuing the
            // loop.
            if (Node* found = InsertAt(w, h, node->child[first], probeOnly)) return found;
            node = node->child[1 - first];
            continue;
        }
        if (node->used || node->Width() < w || node->Height() < h) return nullptr;
        if (node->Width() == w && node->Height() == h) {
            if (!probeOnly) node->used = true;
            return node;
        }
        const bool isFirstChild = node->parent && node->parent->child[0] == node;
        // A cut across the full height leaves a column of width w, the other a strip of height h.
        // Both conditions rule out an empty second half, and the piece still to be trimmed then
        // needs at most one more cut.
        if (h == node->Height() || (isFirstChild && w != node->Width())) {
            node->child[0] = NewNode(node, node->x0, node->y0, node->x0 + w, node->y1);
            node->child[1] = NewNode(node, node->x0 + w, node->y0, node->x1, node->y1);
        } else {
            node->child[0] = NewNode(node, node->x0, node->y0, node->x1, node->y0 + h);
            node->child[1] = NewNode(node, node->x0, node->y0 + h, node->x1, node->y1);
        }
        // The first child is at least w by h and free, so from here on the search cannot fail.
        node = node->child[0];
    }
}

Node* CIGrRectangleSheet::Insert(uint32_t w, uint32_t h, bool probeOnly) {
    return InsertAt(w, h, m_root, probeOnly);
}

// Returns a node and merges upward for as long as the sibling is free and undivided. With a single
// 16x8 region in a 64x64 sheet, the strip is joined first and then the root, going from 5 nodes
// back to 1.
void CIGrRectangleSheet::Free(Node* node) {
    for (;;) {
        if (node->guardValue != Node::GUARD_VALUE) ASSERT_TEXT("node->guardValue == Node::GUARD_VALUE");
        if (node->child[0] || node->child[1]) ASSERT_TEXT("!node->child[0] && !node->child[1]");
        // A node from a probe was never marked used or subtracted from the free count, so nothing
        // is added back for it.
        if (node->used) {
            m_freeTexels += node->Width() * node->Height();
            if (m_freeTexels > m_totalTexels) ASSERT_TEXT("m_freeTexels <= rootWidth * rootHeight");
            node->used = false;
        }
        Node* parent = node->parent;
        if (!parent) return;
        Node* sibling = parent->child[0] == node ? parent->child[1] : parent->child[0];
        // A divided sibling still has a used node somewhere below it, so the parent has to stay
        // divided.
        if (sibling->child[0] || sibling->used) return;
        for (Node* child : parent->child) {
            child->guardValue = 0;
            m_pool.Delete(child);
        }
        parent->child[0] = parent->child[1] = nullptr;
        node = parent;
    }
}

class CIGrTextureSheet;

// Ties a region's texture to its node. The record is in the sheet's live list, in m_recycled, or
// on its own with a null sheet once the sheet is gone.
struct Region {
    TLink<Region> link;
    Node* node;
    CIGrTextureSheet* sheet;
};

class CIGrTextureSheet : public CRefObject {
public:
    CIGrTextureSheet(const GrImageDims& dims, unsigned format, uint32_t flags)
        : m_live(offsetof(Region, link)), m_flags(flags), m_format(format),
          m_packer(dims.width, dims.height) {}
    ~CIGrTextureSheet() override {
        if (m_texture) m_texture->DecRef();
        for (unsigned i = 0; i < m_recycled.Count(); ++i) delete m_recycled[i];
        // These regions still have textures. Their nodes vanish with the packer, and the null
        // sheet keeps GrTextureSheetFreeRegion from touching them.
        while (Region* region = m_live.Head()) {
            region->sheet = nullptr;
            m_live.Unlink(region);
        }
        m_recycled.Trim(0);
    }

    CIGrTexture* Texture();
    CIGrTexture* Alloc(const Coord2u& size, GrPixelRect* rect, const void* const* bits, unsigned format,
                       const Coord2u& dims, unsigned levels);

    TList<Region> m_live;
    uint32_t m_flags;
    unsigned m_format;
    CIGrRectangleSheet m_packer;
    TArray<Region*> m_recycled;
    CIGrTexture* m_texture = nullptr;
};

// The sheet's image is created on first use, and the reference added here is dropped by the
// destructor. The root starts at 0,0, so its x1 and y1 are the sheet's size.
CIGrTexture* CIGrTextureSheet::Texture() {
    if (m_texture) return m_texture;
    const Coord2u dims = {m_packer.m_root->x1, m_packer.m_root->y1};
    CIGrTextureData* data = IGrTexture2dCreateEmpty(m_format, dims, 0, m_flags);
    m_texture = new CIGrTexture(data, false);
    m_texture->IncRef();
    return m_texture;
}

void FreeRegion(CIGrTexture*, void* user);

// Returns null when nothing fits, leaving rect unwritten. The texture comes back without a
// reference of its own; the callers add one or wrap it in a handle.
CIGrTexture* CIGrTextureSheet::Alloc(const Coord2u& size, GrPixelRect* rect, const void* const* bits,
                                     unsigned format, const Coord2u& dims, unsigned levels) {
    // The product is taken in 64 bits because 65536x65536 would wrap to 0 in 32. Enough free
    // texels do not guarantee a fit, since they may be scattered.
    if ((uint64_t)size.x * size.y > m_packer.m_freeTexels) return nullptr;
    Node* node = m_packer.Insert(size.x, size.y, false);
    if (!node) return nullptr;
    m_packer.m_freeTexels -= size.x * size.y;
    ASSERT(rect);
    *rect = {(int32_t)node->x0, (int32_t)node->y0, (int32_t)node->x1, (int32_t)node->y1};
    CIGrTexture* sheetTexture = Texture();
    if (bits) {
        if ((m_flags & GR_TEXTURE_NO_MIP_LEVELS) && levels != 1) ASSERT_TEXT("!mipLevels || levels == 1");
        // size is the region, while dims is the whole source image, which may be larger; only its
        // corner is copied.
        IGrTexture2dBltInto(sheetTexture->m_data, {node->x0, node->y0}, size, bits, format, dims, levels);
    }
    Region* region = nullptr;
    if (m_recycled.Count()) {
        region = *m_recycled.Top();
        m_recycled.Trim(m_recycled.Count() - 1);
    } else {
        region = new Region;
    }
    region->node = node;
    region->sheet = this;
    m_live.LinkTail(region);
    // The texture covers the whole sheet's data, so the caller needs rect to know which part is
    // its own.
    CIGrTexture* texture = new CIGrTexture(sheetTexture->m_data, false);
    IGrTextureSetRelease(texture, FreeRegion, region);
    return texture;
}

void FreeRegion(CIGrTexture*, void* user) {
    GrTextureSheetFreeRegion(user);
}

CIGrTextureSheet* SheetOf(HGrTextureSheet sheet) {
    CIGrTextureSheet* ptr =
        sheet ? static_cast<CIGrTextureSheet*>(HandleGetObject(sheet, SHEET_HANDLE_KEY)) : nullptr;
    if (!ptr) ASSERT_TEXT("ptr");
    return ptr;
}

} // namespace

// Runs when a region's texture is released. With the sheet alive the record goes to m_recycled for
// the next Alloc; without it this is the record's last user and deletes it.
void GrTextureSheetFreeRegion(void* record) {
    Region* region = static_cast<Region*>(record);
    region->link.Unlink();
    CIGrTextureSheet* sheet = region->sheet;
    if (!sheet) {
        delete region;
        return;
    }
    sheet->m_packer.Free(region->node);
    sheet->m_recycled.Add(region);
}

HGrTextureSheet GrTextureSheetCreate(const GrImageDims* dims) {
    ASSERT(dims && dims->width && dims->height);
    if (!PropIsInteractive()) ASSERT_TEXT("PropIsInteractive()");
    CIGrTextureSheet* sheet = new CIGrTextureSheet(*dims, GR_FORMAT_ARGB_8888, 0x10110);
    return HandleCast<HGrTextureSheet>(
        HandleCreate(sheet, "HGrTextureSheet", SHEET_HANDLE_KEY, nullptr, nullptr));
}

void* GrTextureSheetCreateEx(const GrImageDims* dims, unsigned format, uint32_t flags) {
    ASSERT(dims && dims->width && dims->height);
    CIGrTextureSheet* sheet = new CIGrTextureSheet(*dims, format, flags);
    // This reference stands in for the handle that GrTextureSheetCreate makes;
    // GrTextureSheetDestroy drops it.
    sheet->IncRef();
    return sheet;
}

void GrTextureSheetDestroy(void* sheet) {
    if (sheet) static_cast<CIGrTextureSheet*>(sheet)->DecRef();
}

HGrTexture GrTextureSheetAlloc(HGrTextureSheet sheet, const GrImageDims* dims, GrPixelRect* rect) {
    ASSERT(dims);
    CIGrTexture* texture = SheetOf(sheet)->Alloc({dims->width, dims->height}, rect, nullptr, 0, {0, 0}, 0);
    return texture ? IGrTextureCreateHandle(texture) : nullptr;
}

CIGrTexture* GrTextureSheetAllocWithData(void* sheet, const GrImageDims* dataDims, const void* const* bits,
                                         unsigned format, const GrImageDims* dims, unsigned levels,
                                         GrPixelRect* rect) {
    ASSERT(sheet && dataDims && dims && bits);
    // The region may not exceed the image, or the copy would read past the image's edge.
    if (!(dataDims->width <= dims->width && dataDims->height <= dims->height))
        ASSERT_TEXT("dataDims.x <= dims.x && dataDims.y <= dims.y");
    CIGrTexture* texture = static_cast<CIGrTextureSheet*>(sheet)->Alloc(
        {dataDims->width, dataDims->height}, rect, bits, format, {dims->width, dims->height}, levels);
    if (texture) texture->IncRef();
    return texture;
}

unsigned GrTextureSheetCanFit(HGrTextureSheet sheet, const GrImageDims* dims) {
    ASSERT(dims);
    CIGrRectangleSheet& packer = SheetOf(sheet)->m_packer;
    const uint64_t area = (uint64_t)dims->width * dims->height;
    if (area > packer.m_freeTexels) return 0;
    if (area >= packer.m_totalTexels / 4) return 1;
    Node* node = packer.Insert(dims->width, dims->height, true);
    if (!node) return 0;
    // Merges the cuts made by the probe, so asking changes neither the tree nor the free count.
    packer.Free(node);
    return 1;
}

unsigned GrTextureSheetIsFull(HGrTextureSheet sheet) {
    // Full means that not one texel is free; a sheet that is not full can still refuse a given
    // size.
    return SheetOf(sheet)->m_packer.m_freeTexels ? 0 : 1;
}

HGrTexture GrTextureSheetGetTexture(HGrTextureSheet sheet) {
    return IGrTextureCreateHandle(SheetOf(sheet)->Texture());
}

// Counts divided nodes as well as leaves, walking with an explicit stack. An unused sheet gives 1,
// so a test can check that freed regions have merged.
unsigned IGrTextureSheetNodeCount(HGrTextureSheet sheet, uint32_t* freeTexels) {
    const CIGrRectangleSheet& packer = SheetOf(sheet)->m_packer;
    if (freeTexels) *freeTexels = packer.m_freeTexels;
    unsigned count = 0;
    TArray<const Node*> stack;
    stack.Add(packer.m_root);
    while (stack.Count()) {
        const Node* node = *stack.Top();
        stack.Trim(stack.Count() - 1);
        ++count;
        for (const Node* child : node->child)
            if (child) stack.Add(child);
    }
    return count;
}
