// Dx9Fvf.cpp: the Direct3D 9 vertex format code of the core's vertex formats, set as a flexible vertex
// format where Direct3D's codes can say it and through a cached vertex declaration where they cannot.
#include "Engine/Gr/Dx9/Dx9Local.h"

#include "Engine/Gr/GrFvf.h"

using namespace IDx9;

namespace {

// Turns the core's vertex format flags into one 32-bit code and puts that code in force on the
// device. A code made only of Direct3D's own bits goes straight to SetFVF; one with a bit from
// OWN_BITS needs a vertex declaration, which is built on first use and kept in the context's decls
// list. The list owns those declarations until IDxFvfDestroyDecls releases them.
constexpr uint32_t D3DFVF_XYZ = 0x2, D3DFVF_XYZB1 = 0x6, D3DFVF_NORMAL = 0x10, D3DFVF_DIFFUSE = 0x40;
constexpr uint32_t D3DFVF_LASTBETA_D3DCOLOR = 0x8000, D3DFVF_POSITION_MASK = 0x400E;
constexpr uint32_t OWN_BITS = DXFVF_TANGENT | DXFVF_BITANGENT | DXFVF_TANGENT_FRAME;

// The core's flags each row consumes and the code bits it gives, tried in this order.
struct FvfRow {
    uint32_t gr, dx;
};
// Order matters: the grouped position must be tried before the plain one, or the plain row would
// consume GR_FVF_POSITION and leave GR_FVF_GROUP over.
constexpr FvfRow s_rows[] = {
    {GR_FVF_POSITION | GR_FVF_GROUP, D3DFVF_XYZB1 | D3DFVF_LASTBETA_D3DCOLOR},
    {GR_FVF_POSITION, D3DFVF_XYZ},
    {GR_FVF_NORMAL, D3DFVF_NORMAL},
    {GR_FVF_TANGENT, DXFVF_TANGENT},
    {GR_FVF_BITANGENT, DXFVF_BITANGENT},
    {GR_FVF_DIFFUSE, D3DFVF_DIFFUSE},
    {GR_FVF_TANGENT_FRAME, DXFVF_TANGENT_FRAME},
};
static_assert(sizeof(s_rows) / sizeof(s_rows[0]) == 7);

// Appends an element at the running offset, then advances the offset by the element's size, so the
// call order is the byte layout of the vertex.
void Add(PlatD3dVertexElement* elements, unsigned* count, uint16_t* offset, uint8_t type, uint8_t usage,
         uint8_t usageIndex, uint16_t bytes) {
    elements[(*count)++] = {0, *offset, type, PLAT_D3DDECLMETHOD_DEFAULT, usage, usageIndex};
    *offset = (uint16_t)(*offset + bytes);
}

} // namespace

// Consumes the flags row by row and collects the code bits. Position, normal and two texture
// coordinate sets give 0x2 | 0x10 | 2 << 8 = 0x212.
uint32_t IDx9::IDxFvfFromGr(uint32_t grfvf) {
    ASSERT(!(grfvf & GR_FVF_TANGENT_FRAME) || !(grfvf & (GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT)));
    uint32_t fvf = 0;
    if (grfvf & GR_FVF_TEXCOORD_MASK) {
        fvf = GR_FVF_TEXCOORD_COUNT(grfvf) << 8;
        grfvf &= ~(uint32_t)GR_FVF_TEXCOORD_MASK;
    }
    for (const FvfRow& row : s_rows) {
        if (!grfvf) break;
        if ((grfvf & row.gr) != row.gr) continue;
        grfvf &= ~row.gr;
        fvf |= row.dx;
    }
    const uint32_t currFlag = grfvf;
    // A flag left over has no code, such as GR_FVF_GROUP without GR_FVF_POSITION.
    ASSERT(!currFlag);
    return fvf;
}

// Position, tangent and one texture set land at offsets 0, 12 and 24, for a 32-byte vertex. The
// caller owns the returned reference.
CPlatD3d9VertexDeclaration* IDx9::IDxFvfCreateDecl(CContext* context, uint32_t fvf) {
    PlatD3dVertexElement elements[16];
    unsigned count = 0;
    uint16_t offset = 0;
    Add(elements, &count, &offset, PLAT_D3DDECLTYPE_FLOAT3, PLAT_D3DDECLUSAGE_POSITION, 0, 12);
    if ((fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZB1)
        Add(elements, &count, &offset, PLAT_D3DDECLTYPE_D3DCOLOR, PLAT_D3DDECLUSAGE_BLENDINDICES, 0, 4);
    if (fvf & D3DFVF_NORMAL)
        Add(elements, &count, &offset, PLAT_D3DDECLTYPE_FLOAT3, PLAT_D3DDECLUSAGE_NORMAL, 0, 12);
    if (fvf & DXFVF_TANGENT)
        Add(elements, &count, &offset, PLAT_D3DDECLTYPE_FLOAT3, PLAT_D3DDECLUSAGE_TANGENT, 0, 12);
    if (fvf & DXFVF_BITANGENT)
        Add(elements, &count, &offset, PLAT_D3DDECLTYPE_FLOAT3, PLAT_D3DDECLUSAGE_BINORMAL, 0, 12);
    if (fvf & D3DFVF_DIFFUSE)
        Add(elements, &count, &offset, PLAT_D3DDECLTYPE_D3DCOLOR, PLAT_D3DDECLUSAGE_COLOR, 0, 4);
    // The packed frame takes usage index 0 of normal, tangent and binormal, the same as the float
    // elements above, so a code must not hold both forms.
    if (fvf & DXFVF_TANGENT_FRAME) {
        Add(elements, &count, &offset, PLAT_D3DDECLTYPE_D3DCOLOR, PLAT_D3DDECLUSAGE_NORMAL, 0, 4);
        Add(elements, &count, &offset, PLAT_D3DDECLTYPE_D3DCOLOR, PLAT_D3DDECLUSAGE_TANGENT, 0, 4);
        Add(elements, &count, &offset, PLAT_D3DDECLTYPE_D3DCOLOR, PLAT_D3DDECLUSAGE_BINORMAL, 0, 4);
    }
    for (uint8_t set = 0; set < ((fvf >> 8) & 0xF); ++set)
        Add(elements, &count, &offset, PLAT_D3DDECLTYPE_FLOAT2, PLAT_D3DDECLUSAGE_TEXCOORD, set, 8);
    elements[count] = {0xFF, 0, PLAT_D3DDECLTYPE_UNUSED, 0, 0, 0};
    CPlatD3d9VertexDeclaration* declaration = nullptr;
    if (PlatD3dFailed(context->device->CreateVertexDeclaration(elements, &declaration))) return nullptr;
    return declaration;
}

// SetFVF and SetVertexDeclaration replace each other's format on the device, so either path alone
// is enough.
void IDx9::IDxFvfSet(CContext* context, uint32_t fvf) {
    if (!(fvf & OWN_BITS)) {
        IDX_CHECK(context->device->SetFVF(fvf));
        return;
    }
    ASSERT(!(fvf & DXFVF_TANGENT_FRAME) || !(fvf & (D3DFVF_NORMAL | DXFVF_TANGENT | DXFVF_BITANGENT)));
    CPlatD3d9VertexDeclaration* declaration = nullptr;
    for (unsigned i = 0; i < context->decls.Count() && !declaration; ++i)
        if (context->decls[i].code == fvf) declaration = context->decls[i].declaration;
    if (!declaration) {
        // A declaration the device refuses leaves the previous format in force.
        declaration = IDxFvfCreateDecl(context, fvf);
        // A refusal is not cached, so the next use of the code tries again.
        if (!declaration) return;
        context->decls.Add({fvf, declaration});
    }
    IDX_CHECK(context->device->SetVertexDeclaration(declaration));
}

// Clearing the list after the releases keeps IDxFvfSet from finding a dead declaration.
void IDx9::IDxFvfDestroyDecls(CContext* context) {
    for (unsigned i = 0; i < context->decls.Count(); ++i) context->decls[i].declaration->Release();
    context->decls.Clear();
}
