// GrMatrix.cpp: 3 x 4 affine matrices with flags saying what kind of transform they are.
#include "Engine/Gr/GrMath.h"

#include "Base/Rtl/Assert.h"

#include <cmath>
#include <cstring>

namespace {

// Compared with squared lengths, so a row of length 1.004 (squared about 1.008) still counts as
// unit, while 1.01 (squared 1.0201) counts as scaled.
constexpr float SCALE_SLACK = 0.01f;

float FastLength(float value) {
    // The negated test also catches NaN, which a plain value <= 0 would let through to the root.
    if (!(value > 0.0f)) return 0.0f;
    MathFastSqrt(&value);
    return value;
}

float RowLengthSq(const GrMatrix& m, unsigned row) {
    return m.m[row][0] * m.m[row][0] + m.m[row][1] * m.m[row][1] + m.m[row][2] * m.m[row][2];
}

// Takes squared row lengths. The unit test comes first, so 0.992 and 1.008 give no flags although
// they differ by more than the slack. Otherwise s1 and s2 are each compared with s0 only.
uint32_t ScaleFlagsOfRows(float s0, float s1, float s2) {
    if (fabsf(s0 - 1.0f) <= SCALE_SLACK && fabsf(s1 - 1.0f) <= SCALE_SLACK &&
        fabsf(s2 - 1.0f) <= SCALE_SLACK) {
        return 0;
    }
    if (fabsf(s0 - s1) > SCALE_SLACK || fabsf(s0 - s2) > SCALE_SLACK) {
        return GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE;
    }
    return GR_MATRIX_SCALE;
}

// a x b for matrices given as rows; out must not alias either.
void MultiplyRows(float out[3][4], const float (&a)[3][4], const float (&b)[3][4]) {
    for (unsigned i = 0; i < 3; ++i) {
        for (unsigned j = 0; j < 4; ++j) {
            out[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
        }
        // The unstored fourth row of b is 0 0 0 1, so a's translation enters the last column
        // alone. With a scaling by 2 and moving by 5, and b moving by 3, the result is 2 * 3 + 5 =
        // 11.
        out[i][3] += a[i][3];
    }
}

// Copies four floats per row, translation included; the source rows must not overlap out.
void CopyRows(float out[3][4], const float* row0, const float* row1, const float* row2) {
    memcpy(out[0], row0, sizeof(out[0]));
    memcpy(out[1], row1, sizeof(out[1]));
    memcpy(out[2], row2, sizeof(out[2]));
}

} // namespace

void GrMatrixIdentity(GrMatrix* m) {
    memset(m, 0, sizeof(*m));
    m->m[0][0] = m->m[1][1] = m->m[2][2] = 1.0f;
}

void GrMatrixMultiply(GrMatrix* dst, const GrMatrix& a, const GrMatrix& b) {
    float out[3][4];
    MultiplyRows(out, a.m, b.m);
    // Flags are joined, not measured again: scale 2 times scale 0.5 keeps GR_MATRIX_SCALE although
    // its rows are unit length.
    const uint32_t flags = a.flags | b.flags;
    memcpy(dst->m, out, sizeof(out));
    dst->flags = flags;
}

void GrMatrixPreMultiplyRows(GrMatrix* dst, const float* row0, const float* row1, const float* row2,
                             uint32_t flags, const GrMatrix& src) {
    float rows[3][4], out[3][4];
    // Copying the rows first and multiplying into a local lets the row pointers point into dst as
    // well. The caller's flags are taken as given, so they must describe the rows.
    CopyRows(rows, row0, row1, row2);
    MultiplyRows(out, rows, src.m);
    dst->flags = src.flags | flags;
    memcpy(dst->m, out, sizeof(out));
}

void GrMatrixPostMultiplyRows(GrMatrix* dst, const GrMatrix& src, const float* row0, const float* row1,
                              const float* row2, uint32_t flags) {
    float rows[3][4], out[3][4];
    CopyRows(rows, row0, row1, row2);
    MultiplyRows(out, src.m, rows);
    dst->flags = src.flags | flags;
    memcpy(dst->m, out, sizeof(out));
}

void GrMatrixPreTranslate(GrMatrix* dst, const MathVec3& offset, const GrMatrix& src) {
    if (dst != &src) *dst = src;
    dst->m[0][3] += offset.x;
    dst->m[1][3] += offset.y;
    dst->m[2][3] += offset.z;
}

void GrMatrixPostTranslate(GrMatrix* dst, const GrMatrix& src, const MathVec3& offset) {
    if (dst != &src) *dst = src;
    // The offset passes through the 3 x 3 part before it is added: row {2, 0, 0, 5} with offset.x
    // = 3 ends in 5 + 2 * 3 = 11. Flags stay valid because only the last column changes.
    for (auto& row : dst->m) row[3] += row[0] * offset.x + row[1] * offset.y + row[2] * offset.z;
}

void GrMatrixFromRows(GrMatrix* m, const float* row0, const float* row1, const float* row2) {
    CopyRows(m->m, row0, row1, row2);
    const auto& r = m->m;
    // Compared with exact zero, so even a tiny rounding residue off the diagonal sets the rotation
    // flag.
    const bool rotation = r[0][1] != 0.0f || r[0][2] != 0.0f || r[1][0] != 0.0f || r[1][2] != 0.0f ||
                          r[2][0] != 0.0f || r[2][1] != 0.0f;
    m->flags = (rotation ? GR_MATRIX_ROTATION : 0u) |
               ScaleFlagsOfRows(RowLengthSq(*m, 0), RowLengthSq(*m, 1), RowLengthSq(*m, 2));
}

void GrMatrixFrom2d(GrMatrix* m, const float* rowX, const float* rowY) {
    // The third input float is the translation, so it moves to column 3 and column 2 stays zero.
    const float row0[4] = {rowX[0], rowX[1], 0.0f, rowX[2]};
    const float row1[4] = {rowY[0], rowY[1], 0.0f, rowY[2]};
    const float row2[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    CopyRows(m->m, row0, row1, row2);
    const float s0 = rowX[0] * rowX[0] + rowX[1] * rowX[1];
    const float s1 = rowY[0] * rowY[0] + rowY[1] * rowY[1];
    // Two dimensions: the third row is always unit length, so only s0 and s1 are compared.
    m->flags = (rowX[1] != 0.0f || rowY[0] != 0.0f) ? GR_MATRIX_ROTATION : 0u;
    if (fabsf(s0 - 1.0f) > SCALE_SLACK || fabsf(s1 - 1.0f) > SCALE_SLACK) {
        m->flags |= GR_MATRIX_SCALE;
        if (fabsf(s0 - s1) > SCALE_SLACK) m->flags |= GR_MATRIX_NON_UNIFORM_SCALE;
    }
}

void GrMatrixLookAlong(GrMatrix* m, const MathVec3& origin, const MathVec3& direction, const MathVec3& hint) {
    MathVec3 rows[3];
    MathVec3Cross(&rows[0], hint, direction);
    MathNormalize(&rows[0]);
    MathVec3Cross(&rows[1], direction, rows[0]);
    MathNormalize(&rows[1]);
    // Copied without normalizing: direction must already be unit length, or the missing scale flag
    // below would be untrue.
    rows[2] = direction;
    for (unsigned i = 0; i < 3; ++i) {
        m->m[i][0] = rows[i].x;
        m->m[i][1] = rows[i].y;
        m->m[i][2] = rows[i].z;
        // Minus the row's dot product with origin, so origin itself maps to zero and a point 5
        // units along direction gets z = 5.
        m->m[i][3] = -(rows[i].x * origin.x + rows[i].y * origin.y + rows[i].z * origin.z);
    }
    m->flags = GR_MATRIX_ROTATION;
}

// Divides the transposed cofactors by the determinant, then carries the negated translation
// through the result. The flags are left as they were.
void GrMatrixInvert(GrMatrix* m) {
    const auto& a = m->m;
    const float c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1];
    const float c01 = a[1][2] * a[2][0] - a[1][0] * a[2][2];
    const float c02 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
    const float det = a[0][0] * c00 + a[0][1] * c01 + a[0][2] * c02;
    // The determinant grows with the cube of a uniform scale, so a scale of 0.002 (8e-9) is
    // already zeroed. NaN takes this path too.
    if (!(det > 1e-8f)) {
        memset(m->m, 0, sizeof(m->m));
        return;
    }
    const float k = 1.0f / det;
    float inv[3][3] = {
        {c00 * k, (a[0][2] * a[2][1] - a[0][1] * a[2][2]) * k, (a[0][1] * a[1][2] - a[0][2] * a[1][1]) * k},
        {c01 * k, (a[0][0] * a[2][2] - a[0][2] * a[2][0]) * k, (a[0][2] * a[1][0] - a[0][0] * a[1][2]) * k},
        {c02 * k, (a[0][1] * a[2][0] - a[0][0] * a[2][1]) * k, (a[0][0] * a[1][1] - a[0][1] * a[1][0]) * k},
    };
    // Saved because the loop overwrites column 3, which a still refers to.
    const float t[3] = {a[0][3], a[1][3], a[2][3]};
    for (unsigned i = 0; i < 3; ++i) {
        m->m[i][0] = inv[i][0];
        m->m[i][1] = inv[i][1];
        m->m[i][2] = inv[i][2];
        m->m[i][3] = -(inv[i][0] * t[0] + inv[i][1] * t[1] + inv[i][2] * t[2]);
    }
}

void GrMatrixInvertFast(GrMatrix* m) {
    ASSERT(!(m->flags & (GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_SHEAR)));
    const GrMatrix src = *m;
    // For rotation times scale s, the inverse is the transpose over s squared, and row 0 stands
    // for all rows, so it must not be zero. Row {2, 0, 0, 6} gives k = 0.25, a diagonal of 0.5 and
    // a translation of -3.
    const float k = 1.0f / RowLengthSq(src, 0);
    for (unsigned i = 0; i < 3; ++i) {
        for (unsigned j = 0; j < 3; ++j) m->m[i][j] = src.m[j][i] * k;
        m->m[i][3] = -(src.m[0][i] * src.m[0][3] + src.m[1][i] * src.m[1][3] + src.m[2][i] * src.m[2][3]) * k;
    }
}

float GrMatrixGetMaxScale(const GrMatrix& m) {
    // Trusts the flag without measuring, so code that edits m directly must keep the flags in
    // step.
    if (!(m.flags & GR_MATRIX_SCALE)) return 1.0f;
    float s = RowLengthSq(m, 0);
    if (m.flags & GR_MATRIX_NON_UNIFORM_SCALE) s = fmaxf(s, fmaxf(RowLengthSq(m, 1), RowLengthSq(m, 2)));
    return FastLength(s);
}

void GrMatrixRemove(GrMatrix* m, unsigned mask) {
    if (mask & GR_MATRIX_REMOVE_ROTATION) {
        float diagonal[3] = {1.0f, 1.0f, 1.0f};
        if (!(mask & GR_MATRIX_REMOVE_SCALE)) {
            // The row lengths go on the diagonal, keeping the scale flags true, but signs are
            // lost: {-2, 0, 0} becomes {2, 0, 0}.
            for (unsigned i = 0; i < 3; ++i) diagonal[i] = FastLength(RowLengthSq(*m, i));
        }
        for (unsigned i = 0; i < 3; ++i) {
            for (unsigned j = 0; j < 3; ++j) m->m[i][j] = i == j ? diagonal[i] : 0.0f;
        }
        m->flags &= ~GR_MATRIX_ROTATION;
    } else if (mask & GR_MATRIX_REMOVE_SCALE) {
        for (unsigned i = 0; i < 3; ++i) {
            float k = RowLengthSq(*m, i);
            // A zero row has no direction to normalize and stays zero; the reciprocal root would
            // not be finite.
            if (!(k > 0.0f)) continue;
            MathFastRecipSqrt(&k);
            for (unsigned j = 0; j < 3; ++j) m->m[i][j] *= k;
        }
    }
    if (mask & GR_MATRIX_REMOVE_SCALE) m->flags &= ~(GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE);
    if (mask & GR_MATRIX_REMOVE_TRANSLATION) m->m[0][3] = m->m[1][3] = m->m[2][3] = 0.0f;
}
