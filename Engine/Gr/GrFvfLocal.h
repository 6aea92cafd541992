// GrFvfLocal.h: the two roads of a vertex conversion, apart, so that tests and benchmarks can hold the
// specialised loops against the component-by-component one.
#pragma once

#include "Engine/Gr/GrFvf.h"

// Writes count vertices from dest (its first vertex) to destEnd; asserts when they do not end there.
typedef void (*FGrFvfConvert)(uint8_t* dest, const uint8_t* destEnd, const uint8_t* source, unsigned count,
                              const GrMatrix* matrices);

// One specialised conversion: destination and source formats and whether it transforms.
struct GrFvfFastPath {
    uint32_t destFvf;
    uint32_t sourceFvf;
    uint32_t transform;
    FGrFvfConvert convert;
};

// The specialised conversions in their fixed order (GR_FVF_FAST_PATHS of them).
constexpr unsigned GR_FVF_FAST_PATHS = 44;
const GrFvfFastPath* GrFvfGetFastPaths();
// The specialised conversion of the triple, null when there is none.
const GrFvfFastPath* GrFvfFindFastPath(uint32_t destFvf, uint32_t sourceFvf, uint32_t transform);

// The component-by-component conversion every format pair takes without a specialised one: count vertices
// from dest on, with transform already decided.
void GrFvfConvertGeneral(uint8_t* dest, uint32_t destFvf, const uint8_t* source, uint32_t sourceFvf,
                         unsigned count, const GrMatrix* matrices, unsigned transform);
