// DdiDrawConst.cpp: the constants of a draw item as both back ends compute them.
#include "Engine/Gr/DdiDrawConst.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"

#include <cmath>
#include <cstring>

namespace {

// Sets bit id in `set` without clearing the others, so whoever fills a DrawConstValues must zero
// `set` once beforehand. The shift needs a 64-bit one because built-in ids run past 31.
void SetConstValue(DrawConstValues* values, uint32_t id, float x, float y, float z, float w) {
    values->v[id][0] = x;
    values->v[id][1] = y;
    values->v[id][2] = z;
    values->v[id][3] = w;
    values->set |= 1ull << id;
}

// The stored diffuse colour is blue, green, red; constants take red, green, blue.
void Diffuse(DrawConstValues* values, uint32_t id, const DdiLight& light, float w) {
    SetConstValue(values, id, light.diffuse[2], light.diffuse[1], light.diffuse[0], w);
}

} // namespace

uint32_t DrawHazeMode(bool hazeOn, bool heightHazeOn, uint32_t itemFlags) {
    if (!hazeOn || (itemFlags & DRAW_ITEM_NO_HAZE)) return HAZE_NONE;
    return heightHazeOn ? HAZE_HEIGHT : HAZE_DISTANCE;
}

uint32_t DrawShaderFlags(uint32_t keyInfo, uint32_t itemFlags, uint32_t hazeMode,
                         const DrawLightList& lights) {
    // A count above 7 would spill out of its 3-bit field into the neighbouring part of the key and
    // pick another program.
    ASSERT(lights.dirCount <= DRAW_MAX_LIGHTS && lights.pointCount <= DRAW_MAX_LIGHTS);
    // The wrap bit goes in before the shift: key info 0x1 becomes 0x9 and lands in the key as
    // 0x900.
    if (itemFlags & DRAW_ITEM_KEY_WRAP) keyInfo |= 0x8;
    return keyInfo << 8 | hazeMode << SHADER_FLAG_HAZE_SHIFT | lights.pointCount << SHADER_FLAG_PT_SHIFT |
           lights.dirCount;
}

// Gives bits in `set` to the slots it fills. Slots past the counts stay unset, so
// DrawConstWriteBuiltins sends nothing for them and the device keeps their old values.
void DrawLightConstants(const DrawLightList& lights, DrawConstValues* values) {
    SetConstValue(values, SC_LIGHT_AMBIENT, lights.ambient[0], lights.ambient[1], lights.ambient[2], 0);
    for (uint32_t i = 0; i < lights.dirCount; ++i) {
        const DdiLight& light = *lights.dir[i];
        SetConstValue(values, SC_LIGHT_DIR_DIR0 + i, light.vector[0], light.vector[1], light.vector[2], 0);
        Diffuse(values, SC_LIGHT_DIR_DIFFUSE0 + i, light, 0);
    }
    // Slot 0 is written even without a directional light; otherwise the direction and colour of an
    // earlier lit item would stay on the device.
    if (!lights.dirCount) {
        SetConstValue(values, SC_LIGHT_DIR_DIR0, 0, 0, 0, 0);
        SetConstValue(values, SC_LIGHT_DIR_DIFFUSE0, 0, 0, 0, 0);
    }
    for (uint32_t i = 0; i < lights.pointCount; ++i) {
        const DdiLight& light = *lights.point[i];
        // The two w components carry the light's range numbers: 1 / farScale beside the position,
        // farDist beside the diffuse colour.
        SetConstValue(values, SC_LIGHT_PT_POS0 + i, light.vector[0], light.vector[1], light.vector[2],
                      1.0f / light.farScale);
        Diffuse(values, SC_LIGHT_PT_DIFFUSE0 + i, light, light.farDist);
    }
}

// Takes alpha from the top byte but stores it last: 0x80FF0000 gives (1, 0, 0, 0.502).
void DrawModelColor(uint32_t argb, float out[4]) {
    out[0] = (float)(argb >> 16 & 0xFF) / 255.0f;
    out[1] = (float)(argb >> 8 & 0xFF) / 255.0f;
    out[2] = (float)(argb & 0xFF) / 255.0f;
    out[3] = (float)(argb >> 24) / 255.0f;
}

void DrawTime(uint64_t fileTime, float out[4]) {
    // The remainder is taken in integers, since a full file time is too large for a float to keep
    // fractions of a second. 288000000000 units are 28800 seconds, where a float still resolves
    // about 2 ms; the value drops back to 0 at the end of each cycle.
    const float t = (float)((double)(fileTime % 288000000000ull) / 10000000.0);
    out[0] = out[1] = out[2] = out[3] = t;
}

// Adds its bits to `set` like DrawLightConstants, so the caller zeroes `set` first.
// DrawConstWritePass then sends those values the pass's map names.
void DrawPassConstants(const DrawLightList& lights, uint32_t itemFlags, uint32_t argb,
                       const float hazeColor[4], DrawConstValues* values) {
    SetConstValue(values, SC_LIGHT_AMBIENT, lights.ambient[0], lights.ambient[1], lights.ambient[2], 0);
    if (lights.dirCount && !(itemFlags & DRAW_ITEM_NO_DIFFUSE))
        Diffuse(values, SC_LIGHT_DIR_DIFFUSE0, *lights.dir[0], 0);
    else
        SetConstValue(values, SC_LIGHT_DIR_DIFFUSE0, 0, 0, 0, 0);
    // Tested apart from the colour: the no-diffuse flag zeroes the colour but leaves the real
    // direction in place.
    if (lights.dirCount) {
        const float* d = lights.dir[0]->vector;
        SetConstValue(values, SC_LIGHT_DIR_DIR0, d[0], d[1], d[2], 0);
    } else {
        SetConstValue(values, SC_LIGHT_DIR_DIR0, 0, 0, 0, 0);
    }
    float colour[4];
    DrawModelColor(argb, colour);
    SetConstValue(values, SC_MODEL_COLOR, colour[0], colour[1], colour[2], colour[3]);
    SetConstValue(values, SC_HAZE_COLOR, hazeColor[0], hazeColor[1], hazeColor[2], 1);
}

// ---- Matrices ---------------------------------------------------------------------------------------------

void DrawMatMul(const float a[16], const float b[16], float out[16]) {
    // Each element of out is stored while later ones still need a and b, so callers that update a
    // matrix go through a local copy. a and b may be the same matrix.
    ASSERT(out != a && out != b);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += a[r * 4 + k] * b[k * 4 + c];
            out[r * 4 + c] = sum;
        }
}

void DrawMatTranspose(const float m[16], float out[16]) {
    // In place, out[4] = m[1] would overwrite m[4] before it is read for out[1].
    ASSERT(out != m);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out[c * 4 + r] = m[r * 4 + c];
}

bool DrawMatInvert(const float m[16], float out[16]) {
    // Gauss-Jordan with partial pivoting, in double precision.
    double a[4][8];
    // The left half holds m and the right half the identity; the row operations that turn the left
    // into the identity turn the right into the inverse.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 8; ++c) a[r][c] = c < 4 ? m[r * 4 + c] : (c - 4 == r ? 1.0 : 0.0);
    for (int c = 0; c < 4; ++c) {
        // Taking the row with the largest entry in this column avoids dividing by a zero or tiny
        // diagonal entry when a usable one lies below it.
        int pivot = c;
        for (int r = c + 1; r < 4; ++r)
            if (fabs(a[r][c]) > fabs(a[pivot][c])) pivot = r;
        // Returns before out is touched, so a caller's matrix survives a failure.
        if (fabs(a[pivot][c]) < 1e-30) return false;
        for (int k = 0; k < 8; ++k) {
            const double t = a[c][k];
            a[c][k] = a[pivot][k];
            a[pivot][k] = t;
        }
        const double scale = 1.0 / a[c][c];
        for (int k = 0; k < 8; ++k) a[c][k] *= scale;
        // Clears the column in the rows above as well as below, so no back substitution is needed
        // afterwards.
        for (int r = 0; r < 4; ++r) {
            if (r == c) continue;
            // Copied first because a[r][c] itself becomes zero during the loop that still uses the
            // factor.
            const double f = a[r][c];
            for (int k = 0; k < 8; ++k) a[r][k] -= f * a[c][k];
        }
    }
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out[r * 4 + c] = (float)a[r][c + 4];
    return true;
}

// Each group of four floats in the record becomes a column of world, so the translation in b[3],
// b[7], b[11] ends up in world[12] to world[14], the bottom row that row vectors need.
void DrawWorldFromBone(const float b[12], float world[16]) {
    const float rows[16] = {b[0], b[4], b[8],  0, b[1], b[5], b[9],  0,
                            b[2], b[6], b[10], 0, b[3], b[7], b[11], 1};
    memcpy(world, rows, sizeof(rows));
}

bool DrawClipPlaneProjection(const float plane[4], const float view[16], float projection[16]) {
    float viewProj[16], inverse[16], inverseT[16];
    // The plane is given in world space, so it has to be carried through view and projection
    // together. Planes transform by the inverse transpose of the matrix that moves points.
    DrawMatMul(view, projection, viewProj);
    if (!DrawMatInvert(viewProj, inverse)) return false;
    DrawMatTranspose(inverse, inverseT);
    // p' = p x transpose(inverse(view x projection)): the plane in clip space.
    float clip[4] = {};
    for (int c = 0; c < 4; ++c)
        for (int k = 0; k < 4; ++k) clip[c] += plane[k] * inverseT[k * 4 + c];
    // Multiplying by this matrix keeps x, y and w and replaces z with the dot product of the clip
    // position and the clip-space plane, which equals a*x + b*y + c*z + d of the world point.
    // Points on the plane get z = 0 and those behind it a negative z, so the near limit of a 0..1
    // depth range cuts them off.
    const float c[16] = {1, 0, clip[0], 0, 0, 1, clip[1], 0, 0, 0, clip[2], 0, 0, 0, clip[3], 1};
    float out[16];
    DrawMatMul(projection, c, out);
    memcpy(projection, out, sizeof(out));
    return true;
}

void DrawGlDepth(float projection[16]) {
    // Gives z' = 2z - w: z = 0 becomes -w and z = w stays w. Applying it twice to one projection
    // would skew the range again.
    static const float d[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 0, 0, -1, 1};
    float out[16];
    DrawMatMul(projection, d, out);
    memcpy(projection, out, sizeof(out));
}

// ---- Material constants and shadows -----------------------------------------------------------------------

const float* DrawMaterialValue(uint32_t m, const DrawItemConst* items, uint32_t itemCount,
                               const float* device, uint32_t deviceCount) {
    // Binary search for the first entry whose id is not below m, which relies on the items being
    // sorted. With ids 2, 5, 9 and m = 5, high drops to 1, then low rises to 1, and items[1]
    // matches.
    uint32_t low = 0, high = itemCount;
    while (low < high) {
        const uint32_t mid = (low + high) / 2;
        if (items[mid].id < m)
            low = mid + 1;
        else
            high = mid;
    }
    if (low < itemCount && items[low].id == m) return items[low].v;
    // Null tells the caller that neither source has the constant. Otherwise the pointer leads into
    // the caller's own arrays and lives as long as they do.
    return m < deviceCount ? device + 4 * m : nullptr;
}

bool DrawShadowWrite(float (*shadow)[4], uint32_t shadowCount, uint32_t location, const float* values,
                     uint32_t n) {
    // Locations wholly outside the shadow are not tracked, so they are sent each time. This test
    // also keeps the subtraction below from wrapping.
    if (location >= shadowCount) return true;
    // Why: a range that runs past the shadow is always sent, and its part inside is kept, so that a later
    // write of one of those registers compares with what the device holds.
    const uint32_t inside = n < shadowCount - location ? n : shadowCount - location;
    // With 256 registers, location 254 and n = 4, two vectors lie inside and the write counts as
    // different from the start.
    bool differs = inside < n;
    for (uint32_t i = 0; i < inside && !differs; ++i)
        differs = memcmp(shadow[location + i], values + 4 * i, 16) != 0;
    // The comparison stops at the first difference, so the whole inside part is copied, matching
    // the whole range the caller then sends.
    if (differs) memcpy(shadow[location], values, 16 * (size_t)inside);
    return differs;
}

// ---- Writing an item's built-in constants ----------------------------------------------------------------

namespace {

// Marks an unused entry in a location table and is also what a sink's locate answers for a missing
// uniform.
constexpr uint32_t UNUSED = 0xFFFFFFFF;

// Splits the location word: 0x00030010 means three vectors from location 16. The count is cut to
// what the caller has, so a longer array in the program does not read past values.
void Write(const uint32_t* locations, uint32_t id, const float* values, uint32_t available,
           DrawConstShadow shadow, const DrawConstSink& sink) {
    if (locations[id] == UNUSED) return;
    const uint32_t location = locations[id] & 0xFFFF;
    uint32_t count = locations[id] >> 16;
    if (count > available) count = available;
    if (count && DrawShadowWrite(shadow.v, shadow.count, location, values, count))
        sink.write(sink.target, location, values, count);
}

bool ConstLocated(const uint32_t* locations, uint32_t id) {
    return locations[id] != UNUSED;
}

// After transposing, each vec4 holds one column of the row-major matrix, so a program that
// declares three vectors gets the first three columns and the fourth is dropped.
void WriteMatrix(const uint32_t* locations, uint32_t id, const float* matrix, DrawConstShadow shadow,
                 const DrawConstSink& sink) {
    if (!ConstLocated(locations, id)) return;
    float transposed[16];
    DrawMatTranspose(matrix, transposed);
    Write(locations, id, transposed, 4, shadow, sink);
}

} // namespace

void DrawCameraLoad(DrawCamera* camera, uint32_t cameraId, const DdiServiceTable& services,
                    const float* clipPlane, bool gles) {
    // Only the id is compared: clipPlane and gles have no effect while the same id stays loaded.
    // Resetting id to DDI_INVALID_ID forces a new load.
    if (camera->id == cameraId) return;
    camera->id = cameraId;
    services.cameraGetView(cameraId, camera->view, camera->projection, camera->eye);
    camera->eye[3] = 0;
    // The plane must be folded in while depth still runs 0..1, because it puts the plane at z = 0;
    // DrawGlDepth then moves that to GL's near limit. viewProj comes last so that it includes both
    // changes. If the plane cannot be folded in, the projection is used as it came.
    if (clipPlane) DrawClipPlaneProjection(clipPlane, camera->view, camera->projection);
    if (gles) DrawGlDepth(camera->projection);
    DrawMatMul(camera->view, camera->projection, camera->viewProj);
}

// Sends matrices and bones directly, then gathers the single-vector constants in a DrawConstValues
// and sends those whose bit is set. Each write passes through the shadow, so repeated values cost
// a comparison instead of a device call.
void DrawConstWriteBuiltins(const DrawItemInputs& item, const uint32_t locations[SC_BUILTIN_COUNT],
                            DrawConstShadow shadow, const DrawConstSink& sink) {
    const DrawCamera& camera = *item.camera;
    WriteMatrix(locations, SC_VIEW, camera.view, shadow, sink);
    WriteMatrix(locations, SC_PROJECTION, camera.projection, shadow, sink);
    WriteMatrix(locations, SC_VIEW_PROJ, camera.viewProj, shadow, sink);
    // Without bones the item is already transformed, so world stays the identity.
    float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    if (item.bones) {
        ASSERT(item.boneCount);
        DrawWorldFromBone(item.bones, world);
        // Bone records are already transposed, three vectors each, so they go out as they are.
        // With 20 bones at most 60 vectors are sent, even if the program's array is longer.
        Write(locations, SC_BONES, item.bones, 3 * item.boneCount, shadow, sink);
    }
    Write(locations, SC_CAMERA_POSITION, camera.eye, 1, shadow, sink);
    WriteMatrix(locations, SC_WORLD, world, shadow, sink);
    // Why: products only for the programs that read them; most read one of the two.
    float product[16];
    if (ConstLocated(locations, SC_WORLD_VIEW)) {
        DrawMatMul(world, camera.view, product);
        WriteMatrix(locations, SC_WORLD_VIEW, product, shadow, sink);
    }
    if (ConstLocated(locations, SC_WORLD_VIEW_PROJ)) {
        DrawMatMul(world, camera.viewProj, product);
        WriteMatrix(locations, SC_WORLD_VIEW_PROJ, product, shadow, sink);
    }
    // Why not zeroed whole: only the values whose bit is set are read, and 54 vectors per item add up.
    DrawConstValues values;
    // Must come before DrawLightConstants, which only adds bits; a stray bit would send
    // uninitialised floats.
    values.set = 0;
    if (item.lights) DrawLightConstants(*item.lights, &values);
    // These values are stored straight into v, without SetConstValue, so their bits have to be
    // added by hand below. A new constant filled this way needs its bit there too.
    DrawModelColor(item.colour, values.v[SC_MODEL_COLOR]);
    DrawTime(item.fileTime, values.v[SC_TIME]);
    const float hazeColor[4] = {item.hazeColor[0], item.hazeColor[1], item.hazeColor[2], 1};
    memcpy(values.v[SC_HAZE_COLOR], hazeColor, 16);
    memcpy(values.v[SC_HAZE_PARAMS], item.haze, 16);
    memcpy(values.v[SC_HAZE_HEIGHT], item.heightHaze, 16);
    values.set |= 1ull << SC_MODEL_COLOR | 1ull << SC_TIME | 1ull << SC_HAZE_COLOR | 1ull << SC_HAZE_PARAMS |
                  1ull << SC_HAZE_HEIGHT;
    for (uint32_t id = 0; id < SC_BUILTIN_COUNT; ++id)
        if (values.set >> id & 1) Write(locations, id, values.v[id], 1, shadow, sink);
}

void DrawConstWriteMatrix(uint32_t locationWord, const float matrix[16], DrawConstShadow shadow,
                          const DrawConstSink& sink) {
    // The single word serves as a one-entry location table, indexed by id 0.
    WriteMatrix(&locationWord, 0, matrix, shadow, sink);
}

bool DrawBumpMatrixValid(const float matrix[4]) {
    uint32_t first;
    // The all-ones pattern is a NaN, which compares unequal even to itself, so it is recognised by
    // its bits. A NaN in any entry also fails the range test below.
    memcpy(&first, matrix, 4);
    bool valid = first != 0xFFFFFFFF;
    for (int k = 0; k < 4 && valid; ++k) valid = matrix[k] >= -1.0f && matrix[k] <= 1.0f;
    if (!valid)
        LogMsg(LOG_ERROR,
               "Bump matrix (%g, %g, %g, %g) missing or outside [-1, 1]; the stage keeps its last\n",
               (double)matrix[0], (double)matrix[1], (double)matrix[2], (double)matrix[3]);
    return valid;
}

namespace {

// One constant of a map: its location through the sink, and one vec4 through the shadow.
void WriteMapped(uint32_t id, uint32_t word, const float* value, DrawConstShadow shadow,
                 const DrawConstSink& sink) {
    // A masked register number cannot equal UNUSED, so the test that follows matters for sinks
    // with locate.
    const uint32_t location = sink.locate ? sink.locate(sink.target, id, word) : word & 0xFFFF;
    if (location != UNUSED && DrawShadowWrite(shadow.v, shadow.count, location, value, 1))
        sink.write(sink.target, location, value, 1);
}

} // namespace

void DrawConstWriteMaterial(const uint32_t* constMap, uint32_t pairs, const DrawMaterialSource& source,
                            DrawConstShadow shadow, const DrawConstSink& sink) {
    for (uint32_t i = 0; i < pairs; ++i) {
        const uint32_t id = constMap[2 * i], word = constMap[2 * i + 1];
        // Built-ins reach a vertex program through the location table of DrawConstWriteBuiltins,
        // so this map's entries for them are passed over.
        if (id < SC_BUILTIN_COUNT) continue;
        // Material ids follow the built-ins in one number space: with 54 built-ins, map id 56 is
        // material constant 2.
        const float* value = DrawMaterialValue(id - SC_BUILTIN_COUNT, source.items, source.itemCount,
                                               source.device, source.deviceCount);
        if (value) WriteMapped(id, word, value, shadow, sink);
    }
}

void DrawConstWritePass(const uint32_t* constMap, uint32_t pairs, const DrawConstValues& passValues,
                        const DrawMaterialSource& source, DrawConstShadow shadow, const DrawConstSink& sink) {
    static const float ZERO[4] = {};
    for (uint32_t i = 0; i < pairs; ++i) {
        const uint32_t id = constMap[2 * i], word = constMap[2 * i + 1];
        if (id < SC_BUILTIN_COUNT) {
            // A built-in whose bit is unset has no value in passValues, so its register is left
            // alone.
            if (passValues.set >> id & 1) WriteMapped(id, word, passValues.v[id], shadow, sink);
            continue;
        }
        const float* value = DrawMaterialValue(id - SC_BUILTIN_COUNT, source.items, source.itemCount,
                                               source.device, source.deviceCount);
        // Unlike DrawConstWriteMaterial, a constant without a value is sent as zero, which keeps
        // an earlier item's value from showing through. The zero goes through the shadow too, so
        // repeating it sends nothing.
        WriteMapped(id, word, value ? value : ZERO, shadow, sink);
    }
}
