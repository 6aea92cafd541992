// CiCliScript.cpp: the cut-scene script object: parsing the compiled script into statements, scenes and
// position tokens, playing a scene into camera and timed events, advancing the script's clock, the timed
// actions, group repeats, character tokens, stopping, and what the script undoes when it goes.
#include "Vq/Cinematic/Cli/CiCliLocal.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Exe/FileIdCheck.h"
#include "Base/Rtl/Log.h"
#include "Engine/Text/Text.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cstring>

namespace {

uint32_t CiScriptFloatBits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, 4);
    return bits;
}
float CiScriptBitsFloat(uint32_t bits) {
    float value;
    memcpy(&value, &bits, 4);
    return value;
}

// The statement types that become timed events, and those a group repeat schedules again.
bool CiScriptIsTimed(uint32_t type) {
    // This list has to match the cases of Execute. Types 23 to 26 and 29 to 33 are absent because
    // PlayScene puts them on the camera tracks, and 8 and 9 because the parser turns them into
    // position tokens. PlayScene drops a type found in neither place without a log line.
    switch (type) {
    case 1: case 10: case 11: case 12: case 13: case 14: case 15: case 16: case 17: case 18: case 19: case 20:
    case 21: case 22: case 27: case 28: case 34: case 37: case 40: case 41: case 44: case 50: case 51: case 52:
    case 53: case 54: case 55: case 56: case 57: case 58: case 76: case 82: case 83: case 84: case 85: case 86:
    case 89: case 90:
        return true;
    default:
        return false;
    }
}
// A subset of the timed types. Type 90 belongs to it, because a repeat goes on by scheduling its
// own statement again with a lower count.
bool CiScriptIsRepeated(uint32_t type) {
    switch (type) {
    case 1: case 10: case 11: case 12: case 34: case 40: case 41: case 50: case 51: case 54: case 55: case 56:
    case 57: case 58: case 76: case 89: case 90:
        return true;
    default:
        return false;
    }
}

// Statement 13's categories as sound types.
constexpr unsigned CI_CATEGORY_TYPES[CINE_SOUND_CATEGORIES] = {0, 1, 3, 4};

// The sound engine's signal of the pending subtitle; the script it was registered for may be gone.
void CiCliScriptSubtitleCallback(void* param) {
    // The parameter is the script pointer given at registration. It is compared as an address and
    // not dereferenced, so a pointer to a destroyed script does no harm here.
    const CinematicCliContext* context = CinematicCliGetContext();
    if (!context || context->script != param) {
        LogMsg(LOG_ERROR, "CiCliScriptSubtitleCallback: the script it was set for is gone; nothing shown");
        return;
    }
    context->script->ShowPendingSubtitle();
}

} // namespace

// ---- Building

CiCliScript::CiCliScript(const uint8_t* data, unsigned bytes) {
    m_strings.SetChunk(256);
    if (!data || !bytes) {
        LogMsg(LOG_ERROR, "CiCliScript: Invalid cinematic script received (no data); a script without scenes");
    } else {
        // The first byte is a header for the whole script: nonzero means that the statements carry
        // a group field. Statements start at byte 1.
        const bool grouped = data[0] != 0;
        unsigned at = 1;
        while (at < bytes)
            if (!ParseStatement(data, bytes, &at, grouped)) break;
    }
    // Scene entries are index ranges into m_statements, so they can be built once parsing has
    // ended, even if it ended early on a bad statement.
    BuildScenes();
    g_cinematicCliCalls.sndRegisterCallback(CiCliScriptSubtitleCallback, CINE_SND_KEY_SUBTITLE, this);
    g_cinematicCliCalls.sndSetValue(CINE_SND_KEY_ACTIVE, 1);
}

// Returns an offset and not a pointer, because the array is resized with each added string and
// statements and tokens keep their reference for later. The count excludes the terminator, which
// is added here.
uint32_t CiCliScript::AddString(const void* text, unsigned chars) {
    // The script's text may sit at any byte; it is copied out whole first.
    TArray<wchar> raw;
    raw.SetCount(chars + 1);
    if (chars) memcpy(raw.Ptr(), text, 2 * chars);
    raw[chars] = 0;
    const uint32_t offset = m_strings.Count();
    m_strings.SetCount(offset + chars + 1);
    // Why: the texts are shown as literals; a control word in one would fail the formatter's check.
    const unsigned written = TextCopyLiteral(m_strings.Ptr() + offset, raw.Ptr(), chars + 1);
    // The literal copy reports how much it wrote, and the surplus is cut so that the next string
    // follows directly. With offset 10 and 5 characters written, the count becomes 16 and the next
    // string starts at 16.
    m_strings.Trim(offset + written + 1);
    return offset;
}

// Reads one statement by walking its definition's entries: each entry gives the width to read and
// the field to store it in. The cursor moves on success alone; on failure the unfinished record is
// dropped and the caller stops, since the start of the next statement is unknown.
bool CiCliScript::ParseStatement(const uint8_t* data, unsigned bytes, unsigned* at, bool grouped) {
    const unsigned id = data[*at];
    const CiCommandDef* def = id < CINE_STATEMENTS ? CiCommandGetDef(id) : nullptr;
    if (!def) {
        LogMsg(LOG_ERROR,
               "CiCliScript: Invalid cinematic script received (statement %u at byte %u has no definition); "
               "%u statements kept",
               id, *at, m_statements.Count());
        return false;
    }
    CiStatement record = {};
    // Reading starts at the id byte itself and not after it, so the definition's entries have to
    // account for that byte too.
    unsigned p = *at;
    for (unsigned e = 0; e < def->count && def->entries[e].target != CINE_T_END; ++e) {
        const CiCommandEntry& entry = def->entries[e];
        // A script without groups has no bytes for this field, so nothing may be consumed here;
        // the group stays 0.
        if (entry.target == CINE_T_GROUP && !grouped) continue;
        uint32_t value = 0;
        bool ok = true;
        switch (entry.valueType) {
        case CINE_VALUE_U8:
            ok = p + 1 <= bytes;
            if (ok) value = data[p++];
            break;
        case CINE_VALUE_U16:
            ok = p + 2 <= bytes;
            // Built byte by byte, low byte first, so neither alignment nor the machine's byte
            // order matters: 0x10 0x27 gives 0x2710, which is 10000.
            if (ok) value = (uint32_t)data[p] | (uint32_t)data[p + 1] << 8;
            p += ok ? 2 : 0;
            break;
        case CINE_VALUE_WSTR: {
            // Looks for the two-byte zero that ends the text; without one inside the data the
            // statement fails. For a two-character text at byte 10, end stops at 14, the length is
            // (14 - 10) / 2 = 2 and reading goes on at 16.
            unsigned end = p;
            while (end + 2 <= bytes && (data[end] || data[end + 1])) end += 2;
            ok = end + 2 <= bytes;
            if (ok) {
                value = AddString(data + p, (end - p) / 2);
                p = end + 2;
            }
            break;
        }
        default: // 32-bit
            ok = p + 4 <= bytes;
            if (ok) value = (uint32_t)data[p] | (uint32_t)data[p + 1] << 8 | (uint32_t)data[p + 2] << 16 |
                            (uint32_t)data[p + 3] << 24;
            p += ok ? 4 : 0;
            break;
        }
        if (!ok) {
            LogMsg(LOG_ERROR,
                   "CiCliScript: Invalid cinematic script received (statement %u at byte %u runs past the %u "
                   "bytes); %u statements kept",
                   id, *at, bytes, m_statements.Count());
            return false;
        }
        switch (entry.target) {
        case CINE_T_TYPE: record.type = value; break;
        case CINE_T_SCENE: record.scene = value; break;
        // Times arrive in milliseconds and are kept in seconds: 2500 becomes 2.5.
        case CINE_T_TIME: record.time = (float)value / 1000.0f; break;
        case CINE_T_P1_FLOAT: record.p[0] = CiScriptFloatBits((float)(int32_t)value); break;
        // The cast to 16 bits brings back the sign that the unsigned read lost: 0xFFA6 is -90
        // degrees, not 65446. The next case does the same for 8 bits, where 0xF6 is -10.
        case CINE_T_P2_DEG16: record.p[1] = CiScriptFloatBits(CiCliDegreesToRadians((float)(int16_t)value)); break;
        case CINE_T_P3_DEG8: record.p[2] = CiScriptFloatBits(CiCliDegreesToRadians((float)(int8_t)value)); break;
        case CINE_T_P4: record.p[3] = value; break;
        // Why: a field of view is read as whole degrees 0 to 255, so that a wide view stays wide and the
        // camera's range check, not the sign of a byte, decides what is used.
        case CINE_T_P1_DEG8: record.p[0] = CiScriptFloatBits(CiCliDegreesToRadians((float)value)); break;
        case CINE_T_P2: case CINE_T_P2_B: case CINE_T_P2_C: record.p[1] = value; break;
        case CINE_T_P1: case CINE_T_P1_B: case CINE_T_P1_C: record.p[0] = value; break;
        case CINE_T_P3: case CINE_T_P3_B: record.p[2] = value; break;
        case CINE_T_P2_FLOAT: record.p[1] = CiScriptFloatBits((float)(int32_t)value); break;
        case CINE_T_P3_FLOAT: record.p[2] = CiScriptFloatBits((float)(int32_t)value); break;
        case CINE_T_P4_FLOAT: record.p[3] = CiScriptFloatBits((float)(int32_t)value); break;
        case CINE_T_GROUP: record.group = value; break;
        default: break;
        }
    }
    *at = p;
    // Types 8 and 9 define a named point and do not become statements. Slot 0 is the token, slots
    // 1 and 2 are x and y. Type 8 brings its own z in slot 3, while type 9 takes the ground
    // altitude from the map now, during parsing, and keeps that value.
    if (record.type == 8 || record.type == 9) {
        CiPosToken token = {record.p[0], {CiScriptBitsFloat(record.p[1]), CiScriptBitsFloat(record.p[2]), 0}};
        token.point.z = record.type == 8 ? CiScriptBitsFloat(record.p[3])
                                         : g_cinematicCliCalls.mapGroundAltitude(token.point.x, token.point.y);
        // On a miss the search yields the place where the token belongs, which keeps the array
        // sorted for later searches. A token defined twice keeps its last point.
        unsigned index = 0;
        if (CiPosToken* found = m_posTokens.FindSorted(token.token, &index))
            *found = token;
        else
            m_posTokens.Insert(token, index);
        return true;
    }
    // The table grows to cover the highest scene number seen, so BuildScenes can index it
    // unchecked. Numbers that were skipped stay empty: if the first statement belongs to scene 3,
    // scenes 0 to 2 exist with a count of 0.
    if (record.scene >= m_scenes.Count()) {
        const unsigned old = m_scenes.Count();
        m_scenes.SetCount(record.scene + 1);
        for (unsigned i = old; i <= record.scene; ++i) m_scenes[i] = {0, 0};
    }
    m_statements.Add(record);
    return true;
}

// Turns each run of neighbouring statements with the same scene into a first index and a count:
// scenes 0, 0, 1, 1, 1 give {0, 2} and {2, 3}. A scene's statements must be adjacent, as a later
// run of the same scene replaces the earlier entry.
void CiCliScript::BuildScenes() {
    const unsigned count = m_statements.Count();
    for (unsigned i = 0; i < count;) {
        const uint32_t scene = m_statements[i].scene;
        unsigned end = i + 1;
        while (end < count && m_statements[end].scene == scene) ++end;
        m_scenes[scene] = {i, end - i};
        i = end;
    }
}

// The result points into m_strings, which AddString resizes, so use it at once and store the
// offset instead. An offset past the end gives an empty text, not null.
const wchar* CiCliScript::String(uint32_t offset) const {
    return offset < m_strings.Count() ? m_strings.Ptr() + offset : u"";
}

// The point is left untouched when the token is unknown, so callers must test the result first.
bool CiCliScript::FindPosToken(uint32_t token, MathVec3* point) const {
    const CiPosToken* found = m_posTokens.FindSorted(token, nullptr);
    if (found) *point = found->point;
    return found != nullptr;
}

const CiCharToken* CiCliScript::FindCharToken(uint32_t token) const {
    return m_charTokens.FindSorted(token, nullptr);
}

// ---- Life

void CiCliScript::Start() {
    m_flags |= CINE_SCRIPT_STARTED;
    for (unsigned type = 0; type < CINE_SOUND_TYPES; ++type) {
        m_savedVolumes[type] = g_cinematicCliCalls.sndGetTypeVolume(type);
        g_cinematicCliCalls.sndSetTypeScale(type, 1.0f, 0);
    }
    Capture();
    m_angle = m_angleStart;
    m_fov = m_fovStart;
    m_lookAt = m_lookAtStart;
}

// Requests the end through a flag and empties the three camera tracks and the timed events, so
// nothing scheduled is left to run. Sounds already playing are not touched here; the destructor
// stops them.
void CiCliScript::Stop() {
    m_flags |= CINE_SCRIPT_END_REQUESTED;
    m_angles.Clear();
    m_fovs.Clear();
    m_looks.Clear();
    m_timed.Clear();
    m_angle = m_angleStart;
    m_fov = m_fovStart;
    m_lookAt = m_lookAtStart;
}

void CiCliScript::RestoreSound() {
    // The flag is set by statement 13 in Execute; without it the volumes are left as they are.
    if (!(m_flags & CINE_SCRIPT_SOUND_CHANGED)) return;
    for (unsigned type = 0; type < CINE_SOUND_TYPES; ++type) {
        g_cinematicCliCalls.sndSetTypeVolume(type, m_savedVolumes[type]);
        g_cinematicCliCalls.sndSetTypeScale(type, 1.0f, 0);
    }
}

CiCliScript::~CiCliScript() {
    const CinematicCliCalls& calls = g_cinematicCliCalls;
    for (unsigned i = 0; i < m_lipSyncAgents.Count(); ++i) calls.avCharReleaseLipSyncSound(m_lipSyncAgents[i]);
    // These are the handles PlaySound collected. Its callers in Execute do not close them, so this
    // is where they are stopped and closed.
    for (unsigned i = 0; i < m_sounds.Count(); ++i) {
        calls.sndStop(m_sounds[i], 500);
        calls.sndClose(m_sounds[i]);
    }
    calls.sndSetValue(CINE_SND_KEY_ACTIVE, 0);
    calls.sndUnregisterCallback(CINE_SND_KEY_SUBTITLE);
    // Why: every character a token names gets its opacity back; the registered token ids are walked
    // themselves (walking the numbers 0 to n - 1 would miss tokens with larger ids and leave them faded).
    for (unsigned i = 0; i < m_registeredTokens.Count(); ++i)
        if (const CiCharToken* found = FindCharToken(m_registeredTokens[i])) calls.avCharFadeOpacity(found->agent, 1.0f, 0);
    m_pendingSubtitle.Clear();
    calls.postFadeOut(0);
    for (unsigned type = 0; type < CINE_SOUND_TYPES; ++type) calls.sndSetTypeScale(type, 1.0f, 250);
}

// The name must be non-null and zero-terminated. It is copied into m_strings, so the caller's
// buffer may go afterwards. Setting a known token again replaces its agent and name.
void CiCliScript::SetCharacterToken(uint32_t token, uint32_t agent, const wchar* name) {
    unsigned chars = 0;
    while (name[chars]) ++chars;
    const uint32_t offset = AddString(name, chars);
    unsigned index = 0;
    if (CiCharToken* found = m_charTokens.FindSorted(token, &index))
        *found = {token, agent, offset};
    else
        m_charTokens.Insert({token, agent, offset}, index);
    m_registeredTokens.Add(token);
}

// ---- Scenes and the clock

void CiCliScript::PlayScene(uint32_t scene) {
    if (scene >= m_scenes.Count()) return;
    // Scene 1 restarts the clock and the camera values. This has to come before the events below
    // are added, because their times and opening values are taken from m_time and the current
    // camera.
    if (scene == 1) {
        m_time = 0;
        Capture();
        m_angle = m_angleStart;
        m_fov = m_fovStart;
        m_lookAt = m_lookAtStart;
        m_flags |= CINE_SCRIPT_SCENE1;
    }
    // Gives each camera track an event at the present time holding the present value, so the
    // scene's own events follow on from where the camera is now. Scene 0 adds none.
    if (scene != 0) {
        m_angles.events.Add({m_time, 23, 0, m_angle});
        m_fovs.events.Add({m_time, 25, 0, m_fov});
        m_looks.events.Add({m_time, 30, CINE_EVENT_READY, 0, 0, 0, m_lookAt});
    }
    const CiScene& entry = m_scenes[scene];
    for (unsigned i = entry.first; i < entry.first + entry.count; ++i) {
        const CiStatement& s = m_statements[i];
        const float time = m_time + s.time;
        switch (s.type) {
        case 23:
        case 24: {
            const CiAngle angle = {CiScriptBitsFloat(s.p[0]), CiScriptBitsFloat(s.p[1]),
                                   CiScriptBitsFloat(s.p[2]), s.p[3]};
            m_angles.events.Add({time, s.type, CiCliFlagsFromByte(s.p[3], CINE_KIND_ANGLE), angle});
            break;
        }
        case 25:
        case 26:
            m_fovs.events.Add(
                {time, s.type, CiCliFlagsFromByte(s.p[1], CINE_KIND_FOV), CiScriptBitsFloat(s.p[0])});
            break;
        case 29: case 30: case 31: case 32: case 33: {
            // The second parameter is turned into flags, and type 29 adds the moving flag to them.
            // Type 33 discards them and uses its own fixed pair.
            uint32_t flags = CiCliFlagsFromByte(s.p[1], CINE_KIND_LOOK);
            if (s.type == 29) flags |= CINE_EVENT_MOVING;
            if (s.type == 33) flags = CINE_EVENT_MOVING | CINE_EVENT_HOLD;
            m_looks.events.Add({time, s.type, flags, s.p[0], s.p[1], s.p[2], {}});
            break;
        }
        default:
            if (CiScriptIsTimed(s.type)) m_timed.events.Add({time, s.type, s.group, s.p[0], s.p[1], s.p[2]});
            break;
        }
    }
    // A track that already has a current event keeps it; the others get one if anything is live on
    // them.
    if (!m_angles.hasCurrent && m_angles.Live()) m_angles.hasCurrent = true;
    if (!m_fovs.hasCurrent && m_fovs.Live()) m_fovs.hasCurrent = true;
    if (!m_looks.hasCurrent && m_looks.Live()) m_looks.hasCurrent = true;
}

// Inserts by time, searching from the head onward, which relies on the events there being in time
// order. An event with an equal time goes after those present, so statements of a repeated group
// keep their order: into 2, 3, 3, 5 a new 3 goes just before the 5.
void CiCliScript::InsertTimed(const CiTimedEvent& event) {
    unsigned at = m_timed.head;
    while (at < m_timed.events.Count() && m_timed.events[at].time <= event.time) ++at;
    m_timed.events.Insert(event, at);
}

// Schedules the group's repeatable statements again, from the whole script and not just one scene.
// Say a type 90 statement has time 4 and count 3 and fires at 10: the group is scheduled from 10,
// and the 90 returns at 14 with count 2, at 18 with 1 and at 22 with 0, where Execute ends the
// chain.
void CiCliScript::RepeatGroup(float time, uint32_t group, uint32_t count) {
    for (unsigned i = 0; i < m_statements.Count(); ++i) {
        const CiStatement& s = m_statements[i];
        if (s.group != group || !CiScriptIsRepeated(s.type)) continue;
        // The counter runs across all calls, so it bounds the script's repeats as a whole,
        // whatever count the script asks for. Events already inserted stay, and the message is
        // logged once.
        if (m_repeated >= CINE_REPEAT_EVENT_LIMIT) {
            if (m_repeatBoundLogged) return;
            m_repeatBoundLogged = true;
            LogMsg(LOG_ERROR, "CiCliScriptRepeatGroup: group %u past %u repeated events; the script repeats no more", group,
                   CINE_REPEAT_EVENT_LIMIT);
            return;
        }
        ++m_repeated;
        InsertTimed({time + s.time, s.type, s.group, s.type == 90 ? count : s.p[0], s.p[1], s.p[2]});
    }
}

// ---- Timed actions

HSound CiCliScript::PlaySound(uint32_t mode, uint32_t file, uint32_t volume, const uint32_t* charToken,
                              const uint32_t* posToken) {
    if (!file) return nullptr;
    // Why: the file id comes from the server's script; one past the archive's ids has no path.
    if (!FileIdCheck("CiCliScriptPlaySound", file)) return nullptr;
    wchar path[4];
    FileIdToPath(file, path);
    const CinematicCliCalls& calls = g_cinematicCliCalls;
    uint32_t flags = mode | SND_FLAG_PRIORITY;
    HSound sound = nullptr;
    const CiCharToken* character = charToken ? FindCharToken(*charToken) : nullptr;
    MathVec3 point;
    if (character && calls.avValidate(character->agent)) {
        const MathVec3 at = calls.avGetPosition(character->agent);
        // Added when the mode's two low bits are clear: mode 4, used by type 19, gets the flag,
        // while mode 1, used by type 15, does not.
        if (!(mode & 3)) flags |= SND_FLAG_MEASURE;
        const float position[3] = {at.x, at.y, at.z};
        sound = calls.sndPlay3d(path, flags, position);
    } else if (posToken && FindPosToken(*posToken, &point)) {
        const float position[3] = {point.x, point.y, point.z};
        sound = calls.sndPlay3d(path, flags, position);
    } else {
        sound = calls.sndPlay(path, flags);
    }
    if (!sound) return nullptr;
    // Volume is a percentage: 45 sets 0.45. At 100 or above the sound keeps the volume it started
    // with.
    if (volume < 100) calls.sndSetVolume(sound, (float)volume / 100.0f);
    m_sounds.Add(sound);
    return sound;
}

void CiCliScript::FormatSpoken(uint32_t token, uint32_t textOffset, TArray<wchar>* out) {
    // Emptied first, so an unknown token leaves an empty result, which callers recognise by its
    // count, and not the previous line.
    out->Trim(0);
    const CiCharToken* character = FindCharToken(token);
    if (!character) return;
    g_cinematicCliCalls.formatSpoken(String(character->nameOffset), String(textOffset), out);
}

void CiCliScript::ShowPendingSubtitle() {
    if (!m_pendingSubtitle.Count()) return;
    CinematicUiSubtitle record = {m_pendingSubtitle.Ptr(), 10000};
    g_cinematicCliCalls.broadcast(UI_MSG_CINEMATIC_SUBTITLE, (uintptr_t)&record);
}

// What the three parameters mean depends on the type. The character is looked up from the first
// one for all types, though in many of them it is no token; those cases ignore the result.
void CiCliScript::Execute(const CiTimedEvent& event) {
    const CinematicCliCalls& calls = g_cinematicCliCalls;
    const uint32_t p1 = event.p1, p2 = event.p2, p3 = event.p3;
    const CiCharToken* character = FindCharToken(p1);
    switch (event.type) {
    case 10: {
        CinematicUiFade record = {(float)p1 / 1000.0f};
        calls.broadcast(UI_MSG_CINEMATIC_07C, (uintptr_t)&record);
        break;
    }
    case 11:
    case 12: {
        // Type 11 uses these defaults, opaque black among them; type 12 has the colour and kind
        // filled in from its second parameter.
        CinematicUiColorFade record = {(float)p1 / 1000.0f, 0xFF000000u, 7};
        if (event.type == 12) CiCliGetColor(p2, &record.color, &record.kind);
        calls.broadcast(UI_MSG_CINEMATIC_07D, (uintptr_t)&record);
        break;
    }
    case 13:
        // Why: the category and volume come from the server's script; outside their range the action is
        // skipped rather than handing the sound engine a type or scale it asserts on.
        if (p1 >= CINE_SOUND_CATEGORIES || p2 > 100) {
            LogMsg(LOG_ERROR, "CiCliScriptExecute: sound category %u volume %u out of range; skipped", p1, p2);
            break;
        }
        calls.sndSetTypeScale(CI_CATEGORY_TYPES[p1], (float)p2 / 100.0f, p3);
        m_flags |= CINE_SCRIPT_SOUND_CHANGED;
        break;
    case 14: PlaySound(1, p1, p2, nullptr, nullptr); break;
    case 15: PlaySound(1, p2, p3, &p1, nullptr); break;
    case 16: PlaySound(3, p1, p2, nullptr, nullptr); break;
    case 17: PlaySound(1, p2, p3, nullptr, &p1); break;
    case 18: PlaySound(4, p1, p2, nullptr, nullptr); break;
    case 19: {
        const HSound sound = PlaySound(4, p2, p3, &p1, nullptr);
        if (!sound || !character) break;
        calls.avCharSetLipSyncSound(character->agent, sound);
        // An agent is listed once however many lines it speaks, so the destructor releases it
        // once.
        bool known = false;
        for (unsigned i = 0; i < m_lipSyncAgents.Count(); ++i) known |= m_lipSyncAgents[i] == character->agent;
        if (!known) m_lipSyncAgents.Add(character->agent);
        break;
    }
    case 20: calls.mapEnvFade(p1, p2, (float)p3 / 1000.0f); break;
    case 21: {
        CinematicUiEffect2 record = {(float)p1 * 0.32f, (float)p2 / 1000.0f};
        calls.broadcast(UI_MSG_CHAR_071, (uintptr_t)&record);
        break;
    }
    case 22: {
        CinematicUiEffect3 record = {(float)p1, (float)p2 / 100.0f, (float)p3 / 1000.0f};
        calls.broadcast(UI_MSG_CINEMATIC_072, (uintptr_t)&record);
        break;
    }
    case 27:
        if (!character) break;
        // A height of 95 gives an offset of 15. An unknown token or invalid agent leaves the
        // former offset in place, and type 28 sets it back to 0.
        if (calls.avValidate(character->agent))
            m_heightOffset = calls.avGetHeight(character->agent) - 80.0f;
        else
            LogMsg(LOG_ERROR, "CiCliScriptExecute: Character token %d invalid agent", (int)p1);
        break;
    case 28: m_heightOffset = 0; break;
    case 34: {
        CinematicUiSubtitle record = {String(p1), p2 * 1000};
        calls.broadcast(UI_MSG_CINEMATIC_SUBTITLE, (uintptr_t)&record);
        break;
    }
    case 37:
        if (character) calls.avCharFadeOpacity(character->agent, (float)p2 / 100.0f, p3);
        break;
    case 40:
    case 41: {
        TArray<wchar> line;
        FormatSpoken(p1, p2, &line);
        if (!line.Count()) break;
        CinematicUiSubtitle record = {line.Ptr(), 10000};
        calls.broadcast(UI_MSG_CINEMATIC_SUBTITLE, (uintptr_t)&record);
        // Type 41 carries two texts: the first is shown now, the second is kept until the sound
        // engine's signal leads to ShowPendingSubtitle. It lives in a member because it must
        // outlast this call.
        if (event.type == 41) FormatSpoken(p1, p3, &m_pendingSubtitle);
        break;
    }
    case 44:
        if (character) calls.avCharStowItems(character->agent, p2 ? 1 : 0);
        break;
    case 50:
    case 51:
        if (character) calls.avCharPlayAnimation(character->agent, p2, event.type == 51, 0);
        break;
    case 52:
    case 53:
        if (!character) break;
        // This just logs; the animation is still played with offset 0.
        if (!p3)
            LogMsg(LOG_ERROR, "CiCliScriptExecute: %s will choose a random animation if offset is 0!",
                   event.type == 52 ? "CharacterAnimateOffset" : "CharacterAnimateLoopBeginOffset");
        calls.avCharPlayAnimation(character->agent, p2, event.type == 53, p3);
        break;
    case 54:
        if (character) calls.avCharEndAnimation(character->agent);
        break;
    case 55:
    case 58:
        if (character) calls.avCharPlaySequence(character->agent, p2, event.type == 55 ? 12 : 4);
        break;
    case 56:
        if (character) calls.avCharEndSequence(character->agent, p2);
        break;
    case 57:
        if (character) calls.avCharSetSequenceValue(character->agent, p2, (float)p3 / 100.0f);
        break;
    case 76: {
        CinematicUiTexts record = {String(p1), String(p2), p3};
        calls.broadcast(UI_MSG_CINEMATIC_078, (uintptr_t)&record);
        break;
    }
    case 82: calls.postFadeIn((float)p1 / 1000.0f); break;
    case 83: calls.postSetBloomTarget((float)p1 / 100.0f); break;
    case 84: calls.postSetMotionBlur((float)p1 / 100.0f, (float)p2 / 100.0f); break;
    case 85: calls.postFadeOut((float)p1 / 1000.0f); break;
    case 86: {
        uint32_t color = 0, kind = 0;
        CiCliGetColor(p3, &color, &kind);
        // Alpha is forced to opaque, so 0x00336699 becomes 0xFF336699. An index outside the colour
        // table gives opaque black.
        color = p3 < CINE_COLORS ? (0xFF000000u | (color & 0x00FFFFFFu)) : 0xFF000000u;
        calls.postSetTint((float)p1 / 100.0f, &color, (float)p2 / 100.0f);
        break;
    }
    case 89:
        // Why: the terrain switch needs a map; between maps the statement has nothing to switch.
        if (!calls.mapIsCreated()) {
            LogMsg(LOG_ERROR, "CiCliScriptExecute: terrain switch %u without a map; ignored", p1);
            break;
        }
        calls.mapTerrainSetUpdate(p1 ? 1 : 0);
        break;
    case 90:
        // A count of 0 ends the chain; otherwise the rescheduled statement carries one less. The
        // event's own time is the base, not the current clock, so repeats do not drift with the
        // frame rate.
        if (p1) RepeatGroup(event.time, event.group, p1 - 1);
        break;
    default: // 1: a marker that keeps the script alive until its time
        break;
    }
}
