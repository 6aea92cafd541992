// GrTransform.cpp: the five transform stacks and, beside the projection's, the stack of its inverses, so
// that unprojecting never inverts a general matrix. Every operation composes on the right of the current
// matrix (it applies to points first) and writes a new slot unless it may edit the current one in place.
#include "Engine/Gr/GrTransformLocal.h"

#include "Base/Rtl/Assert.h"

#include <cmath>
#include <cstring>

namespace {

// Slots 0 to 95 are usable; Next() asserts once the index reaches 96.
constexpr unsigned MATRIX_COUNT = 96;
// Entry 0 of m_push is the base level and is not written by a push, so at most 29 pushes can be
// open at once.
constexpr unsigned PUSH_COUNT = 30;
constexpr unsigned INVERSE_PROJECTION = GR_TRANSFORMS; // the internal stack

// A push copies no matrix; it only records the current slot's index. The current index is not
// below m_push[m_pushIndex], and the slots up to that saved one must stay unchanged, because a pop
// returns to them by index alone. Slots above the current one are free to be overwritten.
struct Stack {
    GrMatrix m_matrices[MATRIX_COUNT];
    unsigned m_push[PUSH_COUNT];
    unsigned m_pushIndex;
    unsigned m_matrixIndex;

    GrMatrix& Current() { return m_matrices[m_matrixIndex]; }
    // True right after a push and at the untouched base. Editing the current matrix in place would
    // then alter what a later pop brings back.
    bool CurrentSaved() const { return m_push[m_pushIndex] == m_matrixIndex; }
    // The slot after the current one made current: where a new matrix goes.
    GrMatrix& Next() {
        ++m_matrixIndex;
        if (m_matrixIndex == MATRIX_COUNT) ASSERT_TEXT("m_matrixIndex != MATRIX_COUNT");
        return m_matrices[m_matrixIndex];
    }
    // The slot after the one the last push saved, made current.
    GrMatrix& Restart() {
        // Drops everything composed since the last push, so setting a matrix repeatedly uses up no
        // slots: with slot 4 saved and slot 7 current, the new matrix goes to slot 5.
        m_matrixIndex = m_push[m_pushIndex];
        return Next();
    }
};

// The extra last element holds the projection's inverses. Static storage starts zeroed, which
// gives each stack push level 0, saved slot 0 and current slot 0.
Stack s_stacks[GR_TRANSFORMS + 1];

bool InitStacks() {
    for (Stack& stack : s_stacks) GrMatrixIdentity(&stack.m_matrices[0]);
    return true;
}
// Present for its initialiser, which puts the identity into every base slot during static
// initialisation.
const bool s_stacksReady = InitStacks();

Stack& StackOf(unsigned transform) {
    // The internal stack's index equals GR_TRANSFORMS, so this check also keeps callers from
    // naming the inverse stack directly.
    if (transform >= GR_TRANSFORMS) ASSERT_TEXT("transform < GR_TRANSFORMS");
    return s_stacks[transform];
}

Stack& Inverse() {
    return s_stacks[INVERSE_PROJECTION];
}

// A new matrix S x Op (Op given as rows) over the current S.
void Compose(Stack& stack, const GrRows& op) {
    // Read before Next() moves the index. The order in which call arguments are evaluated is not
    // fixed, so calling Current() inside the call below could name the new slot.
    const GrMatrix source = stack.Current();
    GrMatrixPostMultiplyRows(&stack.Next(), source, op.rows[0], op.rows[1], op.rows[2], op.flags);
}

// A new matrix Op x S over the current S.
void PreCompose(Stack& stack, const GrRows& op) {
    // Used for the inverse stack: when the projection S becomes S x Op, its inverse becomes Op^-1
    // x S^-1, so the new factor goes on the left.
    const GrMatrix source = stack.Current();
    GrMatrixPreMultiplyRows(&stack.Next(), op.rows[0], op.rows[1], op.rows[2], op.flags, source);
}

GrRows Diagonal(float x, float y, float z, uint32_t flags) {
    return {{{x, 0, 0, 0}, {0, y, 0, 0}, {0, 0, z, 0}}, flags};
}

uint32_t ScaleFlags(const MathVec3& scale) {
    const float dxy = scale.x - scale.y, dyz = scale.y - scale.z;
    return dxy * dxy + dyz * dyz >= 0.0001f ? GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE : GR_MATRIX_SCALE;
}

// The comparisons are written as !(x > 0) so that NaN fails them along with zero and negative
// factors.
void CheckScale(unsigned transform, const MathVec3& scale) {
    if (!(scale.x > 0)) ASSERT_TEXT("scale.x > 0");
    if (!(scale.y > 0)) ASSERT_TEXT("scale.y > 0");
    if (!(scale.z > 0)) ASSERT_TEXT("scale.z > 0");
    if (transform == GR_TRANSFORM_VIEW) ASSERT_TEXT("transform != GR_TRANSFORM_VIEW");
}

// The transpose of a rotation given as rows with its translation, inverted: R^T and -(R^T t).
GrRows RigidInverseRows(const GrRows& op) {
    // Valid only for unit, mutually perpendicular rows, as nothing is divided by a scale here. A
    // pure shift of (5, 0, 0) becomes (-5, 0, 0).
    GrRows inverse = {{}, op.flags};
    for (unsigned i = 0; i < 3; ++i) {
        for (unsigned j = 0; j < 3; ++j) inverse.rows[i][j] = op.rows[j][i];
        inverse.rows[i][3] =
            -(op.rows[0][i] * op.rows[0][3] + op.rows[1][i] * op.rows[1][3] + op.rows[2][i] * op.rows[2][3]);
    }
    return inverse;
}

GrRows RowsOf(const GrMatrix& m) {
    GrRows rows;
    // Relies on GrMatrix::m having the same layout as GrRows::rows, three rows of four floats.
    memcpy(rows.rows, m.m, sizeof(rows.rows));
    rows.flags = m.flags;
    return rows;
}

// Brings the rows' lengths in line with the scale flags: unit rows without GR_MATRIX_SCALE, rows as long as
// the first without GR_MATRIX_NON_UNIFORM_SCALE.
void Condition(GrMatrix* m, uint32_t flags) {
    m->flags = flags;
    if (flags & GR_MATRIX_NON_UNIFORM_SCALE) return;
    float target = 1.0f;
    if (flags & GR_MATRIX_SCALE) {
        // The first row sets the length for the others: with row 0 = (0, 3, 4) the target is 5,
        // and a row (0, 0, 2) is multiplied by 2.5. The translation column is left alone.
        target = sqrtf(m->m[0][0] * m->m[0][0] + m->m[0][1] * m->m[0][1] + m->m[0][2] * m->m[0][2]);
    }
    for (auto& row : m->m) {
        const float length = sqrtf(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]);
        // A zero row has no direction to stretch, and dividing by its length would fill it with
        // NaN.
        if (length == 0.0f) continue;
        const float k = target / length;
        row[0] *= k;
        row[1] *= k;
        row[2] *= k;
    }
}

void Apply(const GrMatrix& m, float* p, bool withTranslation) {
    // The input is copied first because the results overwrite p one component at a time.
    const float x = p[0], y = p[1], z = p[2];
    for (unsigned i = 0; i < 3; ++i) {
        p[i] = m.m[i][0] * x + m.m[i][1] * y + m.m[i][2] * z + (withTranslation ? m.m[i][3] : 0.0f);
    }
}

void Transform(unsigned transform, unsigned toLocal, unsigned count, float* values, bool points) {
    // A local copy, so that taking the inverse below does not disturb the stack.
    GrMatrix m = StackOf(transform).Current();
    if (toLocal) {
        if (transform == GR_TRANSFORM_PROJECTION) {
            // The projection may hold shear or non-uniform scale, which the rigid inverse cannot
            // handle, so its maintained inverse is used instead.
            m = Inverse().Current();
        } else {
            GrTransformRigidInverse(&m, m);
        }
    }
    for (unsigned i = 0; i < count; ++i) Apply(m, values + 3 * i, points);
}

} // namespace

// ---- Shared with the projections ----

void GrTransformRigidInverse(GrMatrix* out, const GrMatrix& m) {
    if (m.flags & GR_MATRIX_NON_UNIFORM_SCALE) ASSERT_TEXT("!(flags & GR_MATRIX_NON_UNIFORM_SCALE)");
    // With M = s x R the inverse is the transpose of M divided by s squared, and s squared is the
    // squared length of the first column. For a scale of 2, the transpose holds 2, k is 1/4 and
    // the result is 1/2.
    const float k = (m.flags & GR_MATRIX_SCALE)
                        ? 1.0f / (m.m[0][0] * m.m[0][0] + m.m[1][0] * m.m[1][0] + m.m[2][0] * m.m[2][0])
                        : 1.0f;
    // Built apart from the output, because out may be the same matrix as m.
    GrMatrix result;
    for (unsigned i = 0; i < 3; ++i) {
        for (unsigned j = 0; j < 3; ++j) result.m[i][j] = m.m[j][i] * k;
    }
    // Uses the 3 x 3 already divided by the scale, so the scale enters once: scale 2 with
    // translation 6 gives -(0.5 x 6) = -3.
    for (unsigned i = 0; i < 3; ++i) {
        result.m[i][3] =
            -(result.m[i][0] * m.m[0][3] + result.m[i][1] * m.m[1][3] + result.m[i][2] * m.m[2][3]);
    }
    result.flags = m.flags;
    *out = result;
}

// The reference points into the stack, so a later projection operation can overwrite the slot or
// make another one current. Copy the matrix to keep it.
const GrMatrix& GrTransformInverseProjection() {
    return Inverse().Current();
}

// The inverse is read only for the projection. Other transforms may therefore pass one that is
// meaningless, such as the 1 / 0 that comes from a texture scale of 0.
void GrTransformApply(unsigned transform, const GrRows& op, const GrRows& inverse) {
    Stack& stack = StackOf(transform);
    Compose(stack, op);
    if (transform == GR_TRANSFORM_PROJECTION) PreCompose(Inverse(), inverse);
    // Depends on the numbering of the transform ids: those above GR_TRANSFORM_VIEW leave the
    // camera snapshot alone.
    if (transform <= GR_TRANSFORM_VIEW) GrCameraViewChanged();
}

// ---- Stack operations ----

void GrTransformSetIdentity(unsigned transform) {
    GrMatrixIdentity(&StackOf(transform).Restart());
    if (transform == GR_TRANSFORM_PROJECTION) GrMatrixIdentity(&Inverse().Restart());
    if (transform <= GR_TRANSFORM_VIEW) GrCameraViewChanged();
}

void GrTransformSetMatrix(unsigned transform, const GrMatrix* matrix) {
    ASSERT(matrix);
    // Restart() only moves the index and writes no matrix, so a pointer into this same stack still
    // reads its old contents here.
    StackOf(transform).Restart() = *matrix;
}

// Points at the live slot rather than a copy. A translation may edit that slot in place, and other
// operations may leave it behind.
const GrMatrix* GrTransformGetMatrix(unsigned transform) {
    return &StackOf(transform).Current();
}

static void Push(Stack& stack) {
    ++stack.m_pushIndex;
    if (stack.m_pushIndex == PUSH_COUNT) ASSERT_TEXT("m_pushIndex != PUSH_COUNT");
    stack.m_push[stack.m_pushIndex] = stack.m_matrixIndex;
}

static unsigned Pop(Stack& stack, unsigned popCount) {
    // A count of 0 would read the entry above the current push level.
    if (!popCount) ASSERT_TEXT("popCount");
    if (stack.m_pushIndex < popCount) ASSERT_TEXT("m_pushIndex >= popCount");
    // Takes the slot saved by the oldest push being undone: at level 3 with popCount 2, this reads
    // m_push[2] and the level drops to 1.
    stack.m_matrixIndex = stack.m_push[stack.m_pushIndex - popCount + 1];
    stack.m_pushIndex -= popCount;
    return stack.m_matrixIndex;
}

void GrTransformPush(unsigned transform) {
    Push(StackOf(transform));
    // The inverse stack is pushed and popped together with the projection's, so one popCount fits
    // both.
    if (transform == GR_TRANSFORM_PROJECTION) Push(Inverse());
    if (transform <= GR_TRANSFORM_VIEW) GrCameraViewChanged();
}

unsigned GrTransformPop(unsigned transform, unsigned popCount) {
    const unsigned index = Pop(StackOf(transform), popCount);
    if (transform == GR_TRANSFORM_PROJECTION) Pop(Inverse(), popCount);
    if (transform <= GR_TRANSFORM_VIEW) GrCameraViewChanged();
    return index;
}

// The room for the push is checked first, as a push followed by the pop would; the result is that of the pop
// followed by the push: the matrix saved popCount - 1 levels below the last push, saved again.
void GrTransformPushPop(unsigned transform, unsigned popCount) {
    if (StackOf(transform).m_pushIndex + 1 == PUSH_COUNT) ASSERT_TEXT("m_pushIndex != PUSH_COUNT");
    // From level 5 with popCount 3, the pop leaves level 2 and the push makes it 3. With popCount
    // 1 the level stays the same and only the changes since the last push are dropped.
    GrTransformPop(transform, popCount);
    GrTransformPush(transform);
}

static void TranslateStack(Stack& stack, const MathVec3& offset, bool before) {
    // A copy is needed because the target below may be this very slot.
    const GrMatrix source = stack.Current();
    // An unsaved matrix is edited in place, so a run of translations takes at most one new slot.
    GrMatrix& target = stack.CurrentSaved() ? stack.Next() : stack.Current();
    if (before) {
        GrMatrixPreTranslate(&target, offset, source);
    } else {
        GrMatrixPostTranslate(&target, source, offset);
    }
}

void GrTransformTranslate(unsigned transform, const MathVec3* offset) {
    ASSERT(offset);
    TranslateStack(StackOf(transform), *offset, false);
    if (transform == GR_TRANSFORM_PROJECTION) {
        TranslateStack(Inverse(), {-offset->x, -offset->y, -offset->z}, true);
    }
    if (transform <= GR_TRANSFORM_VIEW) GrCameraViewChanged();
}

void GrTransformRotate(unsigned transform, float angle, const MathVec3* axis) {
    ASSERT(axis);
    const float magSq = axis->x * axis->x + axis->y * axis->y + axis->z * axis->z;
    // The axis is not normalised here; its length must lie within about 1% of 1, or the rows below
    // stop being a rotation.
    if (!(fabsf(magSq - 1.0f) < 0.02f)) ASSERT_TEXT("fabs(magSq - 1.0f) < 0.02f");
    const float k = cosf(angle), s = sinf(angle), t = 1 - k;
    const float x = axis->x, y = axis->y, z = axis->z;
    // The angle is in radians. A quarter turn about +z gives the rows (0, 1, 0), (-1, 0, 0), (0,
    // 0, 1), so +y goes to +x and +x goes to -y.
    const GrRows op = {{{k + t * x * x, t * x * y + s * z, t * x * z - s * y, 0},
                        {t * x * y - s * z, k + t * y * y, t * y * z + s * x, 0},
                        {t * x * z + s * y, t * y * z - s * x, k + t * z * z, 0}},
                       GR_MATRIX_ROTATION};
    GrTransformApply(transform, op, RigidInverseRows(op));
}

void GrTransformScale(unsigned transform, const MathVec3* scale) {
    ASSERT(scale);
    if (transform != GR_TRANSFORM_TEXTURE && transform != GR_TRANSFORM_TEXTURE2)
        CheckScale(transform, *scale);
    const uint32_t flags = ScaleFlags(*scale);
    GrTransformApply(transform, Diagonal(scale->x, scale->y, scale->z, flags),
                     Diagonal(1 / scale->x, 1 / scale->y, 1 / scale->z, flags));
}

void GrTransformScaleUniform(unsigned transform, float scale) {
    if (transform != GR_TRANSFORM_TEXTURE) {
        if (!(scale > 0)) ASSERT_TEXT("scale > 0");
        if (!(scale < 10000.0f)) ASSERT_TEXT("scale < 10000.0f");
        if (transform == GR_TRANSFORM_VIEW) ASSERT_TEXT("transform != GR_TRANSFORM_VIEW");
    }
    GrTransformApply(transform, Diagonal(scale, scale, scale, GR_MATRIX_SCALE),
                     Diagonal(1 / scale, 1 / scale, 1 / scale, GR_MATRIX_SCALE));
}

void GrTransformScaleOffset(unsigned transform, const MathVec3* scale, const MathVec3* offset) {
    ASSERT(scale && offset);
    if (transform != GR_TRANSFORM_TEXTURE) CheckScale(transform, *scale);
    const uint32_t flags = ScaleFlags(*scale);
    const GrRows op = {
        {{scale->x, 0, 0, offset->x}, {0, scale->y, 0, offset->y}, {0, 0, scale->z, offset->z}}, flags};
    // Undoes p x scale + offset, so the offset has to be divided too: with scale 2 and offset 6,
    // 10 becomes 26, and 26 / 2 - 3 is 10 again.
    const GrRows inverse = {{{1 / scale->x, 0, 0, -offset->x / scale->x},
                             {0, 1 / scale->y, 0, -offset->y / scale->y},
                             {0, 0, 1 / scale->z, -offset->z / scale->z}},
                            flags};
    GrTransformApply(transform, op, inverse);
}

void GrTransformMultiplyBasis(unsigned transform, const float* row0, const float* row1, const float* row2) {
    ASSERT(row0 && row1 && row2);
    // Each row is four floats, the fourth being the translation. The three axes must be unit
    // length and perpendicular, since they are flagged as a plain rotation and inverted by
    // transposing.
    GrRows op = {{}, GR_MATRIX_ROTATION};
    memcpy(op.rows[0], row0, sizeof(op.rows[0]));
    memcpy(op.rows[1], row1, sizeof(op.rows[1]));
    memcpy(op.rows[2], row2, sizeof(op.rows[2]));
    GrTransformApply(transform, op, RigidInverseRows(op));
}

void GrTransformLookAt(unsigned transform, const MathVec3* eye, const MathVec3* target, const MathVec3* up) {
    ASSERT(eye && target && up);
    const float upMag = sqrtf(up->x * up->x + up->y * up->y + up->z * up->z);
    if (!(fabsf(upMag - 1.0f) < 0.01f)) ASSERT_TEXT("fabs(upMag - 1.0f) < 0.01f");
    MathVec3 f, s, u;
    // f becomes the view's +z, s its +x and u its +y. With up = +y and a look along +z, this
    // yields the identity rotation. The target must differ from the eye, and up must not be
    // parallel to f, or there is no direction to normalise.
    MathVec3Sub(&f, *target, *eye);
    MathNormalize(&f);
    MathVec3Cross(&s, *up, f);
    MathNormalize(&s);
    MathVec3Cross(&u, f, s);
    MathNormalize(&u);
    auto row = [&](const MathVec3& v, float* out) {
        out[0] = v.x;
        out[1] = v.y;
        out[2] = v.z;
        // Moves the eye to the view's origin: with the eye at (0, 0, -5) looking along +z, the
        // third row gets +5 and the world origin lands at depth 5.
        out[3] = -(v.x * eye->x + v.y * eye->y + v.z * eye->z);
    };
    GrRows op = {{}, GR_MATRIX_ROTATION};
    row(s, op.rows[0]);
    row(u, op.rows[1]);
    row(f, op.rows[2]);
    GrTransformApply(transform, op, RigidInverseRows(op));
}

void GrTransformSetFlags(unsigned transform, uint32_t flags) {
    Stack& stack = StackOf(transform);
    const GrMatrix source = stack.Current();
    // Works on a copy in a new slot, so a matrix saved by a push keeps its own flags and row
    // lengths.
    Condition(&(stack.Next() = source), flags);
    if (transform == GR_TRANSFORM_PROJECTION) {
        const GrMatrix inverse = Inverse().Current();
        Condition(&(Inverse().Next() = inverse), flags);
    }
    if (transform <= GR_TRANSFORM_VIEW) GrCameraViewChanged();
}

void GrTransformPopInverse(unsigned transform) {
    Stack& stack = StackOf(transform);
    // Copied before the pop, since the result is written just after the restored slot, which may
    // be the slot this matrix occupies.
    const GrMatrix top = stack.Current();
    GrMatrix topInverse = top;
    if (transform == GR_TRANSFORM_PROJECTION) {
        topInverse = Inverse().Current();
    } else if (top.flags & (GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_SHEAR)) {
        GrMatrixInvert(&topInverse);
    } else {
        GrTransformRigidInverse(&topInverse, top);
    }
    Pop(stack, 1);
    const GrMatrix restored = stack.Current();
    // If A was composed since the push, the top is R x A and the restored matrix is R, so the
    // product (R x A)^-1 x R leaves just A^-1.
    GrMatrixMultiply(&stack.Next(), topInverse, restored);
    if (transform == GR_TRANSFORM_PROJECTION) {
        Pop(Inverse(), 1);
        const GrMatrix restoredInverse = Inverse().Current();
        // The inverse of top^-1 x restored is restored^-1 x top, so the original top serves here
        // and no matrix needs inverting.
        GrMatrixMultiply(&Inverse().Next(), restoredInverse, top);
    }
    if (transform <= GR_TRANSFORM_VIEW) GrCameraViewChanged();
}

void GrTransformPopRelative(unsigned transform) {
    // The restored matrix seen from the one that was current is exactly what the inverse pop leaves.
    GrTransformPopInverse(transform);
}

void GrTransformMultiplyInverseView(unsigned transform) {
    const GrMatrix view = StackOf(GR_TRANSFORM_VIEW).Current();
    GrMatrix viewInverse;
    GrTransformRigidInverse(&viewInverse, view);
    // Points given in view space are taken to world space first and then through the transform.
    // The view itself is the inverse of this operation.
    GrTransformApply(transform, RowsOf(viewInverse), RowsOf(view));
}

void GrTransformMapRect(unsigned transform, const MathRect* from, const MathRect* to, const MathVec2* scale,
                        const MathVec2* offset, unsigned projection) {
    ASSERT(from && to && scale && offset);
    if (transform == GR_TRANSFORM_VIEW) ASSERT_TEXT("transform != GR_TRANSFORM_VIEW");
    // The source rectangle must have non-zero width and height, as both are divisors.
    const float kx = (to->x1 - to->x0) / (from->x1 - from->x0) * scale->x;
    const float ky = (to->y1 - to->y0) / (from->y1 - from->y0) * scale->y;
    // The shift is the distance between the two centres and is added after scaling. From -1..1 to
    // 0..4 with scale 1 and offset 0, kx is 2 and dx is 2, so -1 lands on 0 and 1 on 4.
    const float dx = ((to->x1 + to->x0) - (from->x1 + from->x0)) / 2 + offset->x;
    const float dy = ((to->y1 + to->y0) - (from->y1 + from->y0)) / 2 + offset->y;
    uint32_t flags = (kx == 1 && ky == 1) ? 0u
                     : kx == ky           ? (uint32_t)GR_MATRIX_SCALE
                                          : (uint32_t)(GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE);
    // An offset in the third column is neither rotation nor scale. The flag makes
    // GrTransformPopInverse choose the general inversion for transforms other than the projection.
    if (projection && (dx != 0 || dy != 0)) flags |= GR_MATRIX_SHEAR;
    // In projection mode the offset scales with depth (the third column).
    const unsigned column = projection ? 2 : 3;
    GrRows op = Diagonal(kx, ky, 1, flags);
    op.rows[0][column] = dx;
    op.rows[1][column] = dy;
    GrRows inverse = Diagonal(1 / kx, 1 / ky, 1, flags);
    // The third row leaves z unchanged, so the offset is undone in the same column: kx 2 and dx 2
    // give 1/2 and -1.
    inverse.rows[0][column] = -dx / kx;
    inverse.rows[1][column] = -dy / ky;
    GrTransformApply(transform, op, inverse);
}

// Changes count packed triples in place. There is no divide by depth, even for the projection.
void GrTransformPoints(unsigned transform, unsigned toLocal, unsigned count, float* points) {
    Transform(transform, toLocal, count, points, true);
}

// The translation is left out but scale still applies, so directions may need normalising
// afterwards.
void GrTransformVectors(unsigned transform, unsigned toLocal, unsigned count, float* vectors) {
    Transform(transform, toLocal, count, vectors, false);
}

void GrTransformInvert(unsigned transform) {
    Stack& stack = StackOf(transform);
    const GrMatrix source = stack.Current();
    if (source.flags & (GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_SHEAR))
        ASSERT_TEXT("!(flags & (GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_SHEAR))");
    GrMatrix& target = stack.Next();
    // The same squared column length that GrTransformRigidInverse divides by, tested here before
    // that division happens.
    const float lengthSq =
        source.m[0][0] * source.m[0][0] + source.m[1][0] * source.m[1][0] + source.m[2][0] * source.m[2][0];
    if ((source.flags & GR_MATRIX_SCALE) && lengthSq == 0.0f) {
        // Why: a texture layer scaled by 0 (a zero setting) would otherwise invert into infinities that
        // reach the device as texture coordinates; nothing maps back from a point, so zeros stand in.
        target = {};
        // Clearing the matrix also cleared its flags, so they are put back to match the ordinary
        // path, which keeps the source's flags.
        target.flags = source.flags;
    } else {
        GrTransformRigidInverse(&target, source);
    }
    // The inverse of the inverse is the matrix that was current.
    if (transform == GR_TRANSFORM_PROJECTION) Inverse().Next() = source;
    if (transform <= GR_TRANSFORM_VIEW) GrCameraViewChanged();
}

void GrTransformGetProjectionScale(float* out) {
    ASSERT(out);
    GrTransformGetFovTangents(out);
}
