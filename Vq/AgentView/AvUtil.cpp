// AvUtil.cpp: the views' action-point lookups, angle wrapping, the ray test against an upright cylinder, and
// the two log routines.
#include "Vq/AgentView/AvUtil.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Text/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <numbers>

namespace {

constexpr unsigned AV_LOG_CHARS = 256;
constexpr unsigned AV_LOG_CODED_TEXT = 1864; // a coded string followed by a text

// The positions of one action-point query; empty between calls.
TArray<MathVec3> s_avActionPoints;

// Fills the scratch with the positions of the model's points of pointId.
void AvUtilQueryPoints(HModel model, uint32_t pointId) {
    if (s_avActionPoints.Count()) ASSERT_TEXT("!s_actionPoints.Count()");
    ModelGetActionPoints(model, pointId, &s_avActionPoints, nullptr);
}

// Logs each non-empty line of a decoded text at the severity carried in param.
void AvUtilLogDecoded(void* param, const wchar* text) {
    const unsigned severity = (unsigned)(unsigned_ptr)param;
    wchar line[LOG_MAX_CHARS + 1];
    for (const wchar* start = text;;) {
        const wchar* end = start;
        while (*end && *end != '\n') ++end;
        if (end > start) {
            StrCopy(line, start, (unsigned)std::min<ptrdiff_t>(end - start + 1, LOG_MAX_CHARS + 1));
            LogMsg(severity, u"%s", line);
        }
        if (!*end) return;
        start = end + 1;
    }
}

} // namespace

unsigned AvGetActionPoint(HModel model, uint32_t pointId, MathVec3* position) {
    AvUtilQueryPoints(model, pointId);
    const unsigned found = s_avActionPoints.Count() ? 1 : 0;
    *position = found ? s_avActionPoints[0] : MathVec3{0, 0, 0};
    s_avActionPoints.Trim(0);
    return found;
}

unsigned AvGetActionPoints(HModel model, uint32_t pointId, unsigned count, MathVec3* positions) {
    AvUtilQueryPoints(model, pointId);
    const unsigned found = s_avActionPoints.Count() >= count ? 1 : 0;
    if (found) std::copy_n(s_avActionPoints.Ptr(), count, positions);
    s_avActionPoints.Trim(0);
    return found;
}

void AvUtilShutdown() {
    s_avActionPoints.Clear();
}

void AvWrapAngle(float* angle) {
    constexpr float PI = std::numbers::pi_v<float>;
    if (*angle > PI)
        *angle -= 2 * PI;
    else if (*angle < -PI)
        *angle += 2 * PI;
}

unsigned AvRayCylinderTest(const AvCylinder& cylinder, const MathVec3& origin, const MathVec3& direction,
                           float* distance) {
    // The ray's crossings of the circle in the ground plane: a t^2 + b t + c = 0.
    const float ox = origin.x - cylinder.x, oy = origin.y - cylinder.y;
    const float a = direction.x * direction.x + direction.y * direction.y;
    const float b = 2 * (ox * direction.x + oy * direction.y);
    const float c = ox * ox + oy * oy - cylinder.radius * cylinder.radius;
    const float discriminant = b * b - 4 * a * c;
    // Why: a vertical ray never crosses the side, and would divide by zero below.
    if (a <= 0 || discriminant < 0) return 0;
    const float root = std::sqrt(discriminant);
    float t0 = (-b - root) / (2 * a);
    const float t1 = (-b + root) / (2 * a);
    // Why: crossings behind the ray's origin are not hits; a cylinder behind the viewer would otherwise win
    // every comparison with a negative distance. From inside the circle the side is met from the origin on.
    if (t1 < 0) return 0;
    t0 = std::max(t0, 0.0f);
    if (*distance < t0) return 0;
    const float z0 = origin.z + t0 * direction.z, z1 = origin.z + t1 * direction.z;
    // z grows downward: above the top is a smaller z, below the bottom a larger one.
    if (cylinder.top >= z0 && cylinder.top >= z1) return 0;
    if (z0 >= cylinder.bottom && z1 >= cylinder.bottom) return 0;
    *distance = t0;
    return 1;
}

void AvLogF(unsigned severity, const char* format, ...) {
    char text[AV_LOG_CHARS];
    va_list args;
    va_start(args, format);
    StrPrintfV(text, AV_LOG_CHARS, format, args);
    va_end(args);
    LogMsg(severity, "%s", text);
}

void AvLogCoded(unsigned severity, const wchar* coded, const char* format, ...) {
    char text[AV_LOG_CHARS];
    va_list args;
    va_start(args, format);
    StrPrintfV(text, AV_LOG_CHARS, format, args);
    va_end(args);
    wchar wide[AV_LOG_CHARS];
    StrPrintf(wide, AV_LOG_CHARS, u"%S", text);
    const wchar* message =
        TextFormat(AV_LOG_CODED_TEXT, TEXT_PARAM_SEGMENT1, coded, TEXT_PARAM_STR1, (const wchar*)wide);
    // Why the severity travels in the parameter: the decode may finish after this call returns.
    TextDecode(message, AvUtilLogDecoded, (void*)(unsigned_ptr)severity);
}
