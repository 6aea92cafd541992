// CiCliTestCalls.h: the cut-scene module's neighbours as a test sees them: every call the module makes of the
// map, the agent views, the sound engine, post-processing, the downloader and the interface is recorded as a
// line of text ("name args"); the camera query is answered with a camera the test sets (or not at all); the
// agents are a small table the test fills; Error lines are kept. CCiTestCalls installs all of it and puts the
// real entries back.
#pragma once

#include "Base/Rtl/Log.h"
#include "Vq/Cinematic/Cli/CiCliLocal.h"
#include "Vq/UiMsg/UiMsg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

// Stands in for everything the cut-scene module calls: actions are written down as lines of text,
// and queries are answered from settings a test can change. The module calls out through the
// global table g_cinematicCliCalls; CCiTestCalls swaps in CI_TEST_CALLS, whose functions reach the
// current test's CiTestWorld through g_ciTest. A test adjusts World(), runs the module, then reads
// and clears the record with Take and TakeErrors. With one global pointer and one table, only one
// CCiTestCalls may exist at a time, and it must outlive the script under test.
struct CiTestAgent {
    MathVec3 position;
    float height;
};

struct CiTestWorld {
    std::vector<std::string> calls;
    std::vector<std::string> errors;
    // Being in this map is what makes an agent exist. Position and height are read with at(),
    // which throws for an unknown id, so the module must ask for existence first.
    std::map<uint32_t, CiTestAgent> agents;
    bool mapCreated = true;
    // When false, the camera query returns without touching the caller's variables, as if nobody
    // had answered.
    bool cameraAnswers = true;
    // With the look-at point at the origin this gives a camera distance of 100, which the tests
    // rely on.
    float cameraPosition[3] = {100, 0, 0};
    float cameraLookAt[3] = {0, 0, 0};
    float groundAltitude = 7;
    // Captured when the module registers its callback, so a test can compare the parameter.
    // Unregistering only records a line and leaves both fields set.
    FSndCallback subtitleCallback = nullptr;
    void* subtitleParam = nullptr;
    // Counts up with every sound played, so handles are non-null and distinct. The recorded lines
    // leave the handle out, so sounds are told apart by order alone.
    uintptr_t nextSound = 0x1000;
};
// The table holds plain function pointers, which cannot carry state, so the recorders find their
// test here. It is null while no CCiTestCalls exists.
inline CiTestWorld* g_ciTest = nullptr;

// The attribute lets the compiler check the arguments against the format string, as it does for
// printf.
inline std::string CiTestFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline std::string CiTestFormat(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    // A longer line is cut to 511 characters and still terminated.
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return text;
}
inline std::string CiTestUtf8(const wchar* text) {
    std::string out;
    // Works on single UTF-16 units: anything outside ASCII becomes a question mark, and a null
    // pointer gives an empty string.
    for (; text && *text; ++text) out += *text < 0x80 ? (char)*text : '?';
    return out;
}
inline void CiTestCall(const std::string& line) {
    g_ciTest->calls.push_back(line);
}

// A broadcast as a line: its name and its record's values.
inline void CiTestBroadcast(uint32_t msgId, uintptr_t param) {
    switch (msgId) {
    // The record holds pointers to the caller's variables, so the answer is written through them.
    // The query leaves no line in the record.
    case UI_MSG_CAMERA_QUERY: {
        const auto* query = (const CinematicUiCameraQuery*)param;
        if (!g_ciTest->cameraAnswers) return;
        for (unsigned i = 0; i < 3; ++i) {
            query->position[i] = g_ciTest->cameraPosition[i];
            query->lookAt[i] = g_ciTest->cameraLookAt[i];
        }
        *query->fov = 1.0f;
        return;
    }
    case UI_MSG_CINEMATIC_07C:
        // %g rounds to six significant digits, so the float nearest to 0.1 prints as 0.1 and tests
        // can compare plain text.
        return CiTestCall(CiTestFormat("fade %g", (double)((const CinematicUiFade*)param)->seconds));
    case UI_MSG_CINEMATIC_07D: {
        const auto* r = (const CinematicUiColorFade*)param;
        return CiTestCall(CiTestFormat("colorFade %g %08x %u", (double)r->seconds, r->color, r->kind));
    }
    case UI_MSG_CINEMATIC_SUBTITLE: {
        const auto* r = (const CinematicUiSubtitle*)param;
        return CiTestCall("subtitle " + CiTestUtf8(r->text) + " " + std::to_string(r->milliseconds));
    }
    case UI_MSG_CINEMATIC_078: {
        const auto* r = (const CinematicUiTexts*)param;
        return CiTestCall("texts " + CiTestUtf8(r->first) + " " + CiTestUtf8(r->second) + " " +
                          std::to_string(r->value));
    }
    case UI_MSG_CINEMATIC_SIGNAL: {
        const auto* r = (const CinematicUiSignal*)param;
        return CiTestCall(CiTestFormat("signal %u %u", r->a, r->b));
    }
    case UI_MSG_CINEMATIC_BEGIN:
        // Here the parameter is the value itself, not a pointer to a record.
        return CiTestCall(CiTestFormat("begin %u", (unsigned)param));
    case UI_MSG_CINEMATIC_END:
        return CiTestCall("end");
    case UI_MSG_CINEMATIC_07B:
        return CiTestCall("flagged");
    default:
        // Other messages are kept by id, so an unexpected broadcast still shows up in a full Take.
        return CiTestCall(CiTestFormat("broadcast %08x", msgId));
    }
}

// The entries are matched to the members of CinematicCliCalls by position alone. Neighbours such
// as mapBegin and mapEnd have the same signature, so swapping them would still compile and record
// the wrong name.
inline const CinematicCliCalls CI_TEST_CALLS = {
    CiTestBroadcast,
    [] { return g_ciTest->mapCreated ? 1u : 0u; },
    [] { CiTestCall("mapBegin"); },
    [] { CiTestCall("mapEnd"); },
    [] { return 42u; },
    [](float, float) { return g_ciTest->groundAltitude; },
    [](uint32_t a, uint32_t b, float s) { CiTestCall(CiTestFormat("envFade %u %u %g", a, b, (double)s)); },
    [](unsigned on) { CiTestCall(CiTestFormat("terrain %u", on)); },
    [] { return 42u; },
    [] { CiTestCall("viewsBegin"); },
    [] { CiTestCall("viewsEnd"); },
    [](uint32_t agent) { return g_ciTest->agents.count(agent) != 0; },
    [](uint32_t agent) { return g_ciTest->agents.at(agent).position; },
    [](uint32_t agent) { return g_ciTest->agents.at(agent).height; },
    [](uint32_t a, float o, uint32_t ms) { CiTestCall(CiTestFormat("opacity %u %g %u", a, (double)o, ms)); },
    [](uint32_t a, uint32_t n, uint32_t loop, uint32_t offset) {
        CiTestCall(CiTestFormat("animate %u %u %u %u", a, n, loop, offset));
    },
    [](uint32_t a) { CiTestCall(CiTestFormat("animateEnd %u", a)); },
    [](uint32_t a, uint32_t s, uint32_t mode) { CiTestCall(CiTestFormat("sequence %u %u %u", a, s, mode)); },
    [](uint32_t a, uint32_t s) { CiTestCall(CiTestFormat("sequenceEnd %u %u", a, s)); },
    [](uint32_t a, uint32_t s, float v) { CiTestCall(CiTestFormat("sequenceValue %u %u %g", a, s, (double)v)); },
    [](uint32_t a, uint32_t f) { CiTestCall(CiTestFormat("stow %u %u", a, f)); },
    [](uint32_t a, HSound) { CiTestCall(CiTestFormat("lipSync %u", a)); },
    [](uint32_t a) { CiTestCall(CiTestFormat("lipSyncRelease %u", a)); },
    [](unsigned type) { return 0.5f + 0.1f * (float)type; },
    [](unsigned t, float v) { CiTestCall(CiTestFormat("typeVolume %u %g", t, (double)v)); },
    [](unsigned t, float s, uint32_t ms) { CiTestCall(CiTestFormat("typeScale %u %g %u", t, (double)s, ms)); },
    [](const wchar* path, uint32_t flags) {
        // The path's first two characters carry the file id and are not readable text, so they are
        // printed as numbers; the flags are in hex.
        CiTestCall(CiTestFormat("play %u %u %x", path[0], path[1], flags));
        return (HSound)g_ciTest->nextSound++;
    },
    [](const wchar* path, uint32_t flags, const float p[3]) {
        CiTestCall(CiTestFormat("play3d %u %u %x %g,%g,%g", path[0], path[1], flags, (double)p[0], (double)p[1],
                                (double)p[2]));
        return (HSound)g_ciTest->nextSound++;
    },
    [](HSound, float v) { CiTestCall(CiTestFormat("volume %g", (double)v)); },
    [](HSound, uint32_t fade) { CiTestCall(CiTestFormat("stop %u", fade)); },
    [](HSound) { CiTestCall("close"); },
    [](uint32_t key, int32_t value) { CiTestCall(CiTestFormat("value %08x %d", key, value)); },
    [](FSndCallback callback, uint32_t key, void* param) {
        CiTestCall(CiTestFormat("callback %08x", key));
        // Stored and not called: a test decides when the signal arrives.
        g_ciTest->subtitleCallback = callback;
        g_ciTest->subtitleParam = param;
    },
    [](uint32_t key) { CiTestCall(CiTestFormat("uncallback %08x", key)); },
    [](float s) { CiTestCall(CiTestFormat("postIn %g", (double)s)); },
    [](float s) { CiTestCall(CiTestFormat("postOut %g", (double)s)); },
    [](float a) { CiTestCall(CiTestFormat("bloom %g", (double)a)); },
    [](float a, float v) { CiTestCall(CiTestFormat("blur %g %g", (double)a, (double)v)); },
    [](float a, const uint32_t* c, float s) {
        CiTestCall(CiTestFormat("tint %g %08x %g", (double)a, *c, (double)s));
    },
    [](uint32_t paused) { CiTestCall(CiTestFormat("paused %u", paused)); },
    [](const wchar* name, const wchar* line, TArray<wchar>* out) {
        out->Trim(0);
        // Joins name and line with a colon, so "Ann" and "Go" become "Ann:Go".
        for (const wchar* t = name; *t; ++t) out->Add(*t);
        out->Add(u':');
        for (const wchar* t = line; *t; ++t) out->Add(*t);
        // The terminator is an element of the array, since readers of the text run up to the zero.
        out->Add(0);
    },
};

inline unsigned CiTestLogHandler(unsigned severity, const wchar* text) {
    // Lower severities are ignored. The null check covers a message logged while no test is
    // installed.
    if (severity == LOG_ERROR && g_ciTest) g_ciTest->errors.push_back(CiTestUtf8(text));
    return 0;
}

// Installs the recording calls and the log handler for a test's life.
class CCiTestCalls {
public:
    CCiTestCalls() {
        // The pointer is set first, because the table and the handler both lead to code that uses
        // it.
        g_ciTest = &m_world;
        g_cinematicCliCalls = CI_TEST_CALLS;
        LogAddHandler(CiTestLogHandler);
    }
    ~CCiTestCalls() {
        // Handler and table are withdrawn before the pointer is cleared, so no recorder is left
        // reachable with a null world.
        LogRemoveHandler(CiTestLogHandler);
        g_cinematicCliCalls = CINEMATIC_CLI_CALLS_REAL;
        g_ciTest = nullptr;
    }
    CiTestWorld& World() { return m_world; }
    // The calls since the last take whose line starts with one of the prefixes (none: all of them).
    std::vector<std::string> Take(std::vector<std::string> prefixes = {}) {
        std::vector<std::string> kept;
        for (const std::string& line : m_world.calls) {
            bool keep = prefixes.empty();
            // compare returns 0 when the line begins with p; one matching prefix is enough.
            for (const std::string& p : prefixes) keep |= line.compare(0, p.size(), p) == 0;
            if (keep) kept.push_back(line);
        }
        // Lines that matched no prefix are dropped as well, so a second Take with other prefixes
        // cannot find them.
        m_world.calls.clear();
        return kept;
    }
    // Counts the error lines containing the given part, then forgets all of them, including those
    // that did not match. An empty part is found in every line and so counts them all.
    unsigned TakeErrors(const char* part) {
        unsigned count = 0;
        for (const std::string& line : m_world.errors) count += line.find(part) != std::string::npos;
        m_world.errors.clear();
        return count;
    }

private:
    CiTestWorld m_world;
};
