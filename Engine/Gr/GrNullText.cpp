// GrNullText.cpp: text models of the headless core: a quad over the line's rectangle in the text's colour,
// with the call recorded so tests can see which lines were built where.
#include "Engine/Gr/GrFontLocal.h"
#include "Engine/Gr/GrNull.h"
#include "Engine/Gr/GrNullLocal.h"

#include "Base/Rtl/Assert.h"

namespace {

// The flags of the frame toolkit's flat materials; the font flags only choose glyph rendering, which the
// headless core does not do.
constexpr uint32_t TEXT_MATERIAL_FLAGS = 0x20003e0;

} // namespace

HGrModel GrFontBuildModel(HGrFont font, const wchar* text, unsigned length, float height,
                          const MathVec3* position, const MathRect* rect, const uint32_t* colour, uint32_t) {
    ASSERT(text && position && rect && colour);
    if (!(height > 0)) ASSERT_TEXT("height > 0");
    GrFontCountBuild();
    unsigned chars = 0;
    while (chars < length && text[chars]) ++chars;
    GrNullCoreRecord(GR_NULL_CALL_FONT_BUILD_MODEL, GrNullFontNumber(font), (float)chars, height, position->x,
                     position->y, rect->x1, rect->y1);
    const float vertices[4 * 5] = {
        rect->x0, rect->y0, position->z, 0, 1, rect->x1, rect->y0, position->z, 1, 1,
        rect->x1, rect->y1, position->z, 1, 0, rect->x0, rect->y1, position->z, 0, 0,
    };
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    HGrGeoset geoset = GrGeosetCreate(4, GR_VERTEX_XYZ_UV, vertices, 6, indices, 0);
    HGrMaterial material = GrMaterialCreateColorEx(colour, TEXT_MATERIAL_FLAGS, 0);
    HGrModel model = GrModelCreate(1, &geoset, &material, 0, 0);
    HandleClose(geoset);
    HandleClose(material);
    return model;
}
