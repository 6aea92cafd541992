// CiCliCommand.cpp: the statement definitions of the cut-scene script format (the record field and value
// type of each field after the statement id), the colour table, and the conversions of angles and flag bytes
// the scripts use.
#include "Vq/Cinematic/Cli/CiCliLocal.h"

#include "Base/Rtl/Assert.h"

#include <cmath>

namespace {

// The entries of a definition stand in the order of the values in the script data, so reordering
// them or changing a value type shifts each value read after them.
#define CI_HEAD {CINE_T_TYPE, CINE_VALUE_U8}
// With the group byte these fields take 1 + 1 + 1 + 4 = 7 bytes. In a script without the group
// flag that byte is absent and they take 6.
#define CI_COMMON CI_HEAD, {CINE_T_GROUP, CINE_VALUE_U8}, {CINE_T_SCENE, CINE_VALUE_U8}, {CINE_T_TIME, CINE_VALUE_U32}
#define CI_END {CINE_T_END, 0}

const CiCommandEntry s_def1[] = {CI_COMMON, {CINE_T_P1, CINE_VALUE_S32}, CI_END};
// Built on CI_HEAD alone, so the data of this statement holds no group, scene or time.
const CiCommandEntry s_def8[] = {CI_HEAD,
                                 {CINE_T_P1, CINE_VALUE_U8},
                                 {CINE_T_P2_FLOAT, CINE_VALUE_S32},
                                 {CINE_T_P3_FLOAT, CINE_VALUE_S32},
                                 {CINE_T_P4_FLOAT, CINE_VALUE_S32},
                                 CI_END};
const CiCommandEntry s_def9[] = {
    CI_HEAD, {CINE_T_P1, CINE_VALUE_U8}, {CINE_T_P2_FLOAT, CINE_VALUE_S32}, {CINE_T_P3_FLOAT, CINE_VALUE_S32}, CI_END};
const CiCommandEntry s_defFade[] = {CI_COMMON, {CINE_T_P1, CINE_VALUE_U16}, CI_END};
const CiCommandEntry s_def12[] = {CI_COMMON, {CINE_T_P1, CINE_VALUE_U16}, {CINE_T_P2, CINE_VALUE_U8}, CI_END};
const CiCommandEntry s_def13[] = {
    CI_COMMON, {CINE_T_P1, CINE_VALUE_U8}, {CINE_T_P2, CINE_VALUE_U8}, {CINE_T_P3, CINE_VALUE_U16}, CI_END};
const CiCommandEntry s_defSound[] = {CI_COMMON, {CINE_T_P1, CINE_VALUE_U32}, {CINE_T_P2, CINE_VALUE_U8}, CI_END};
// A signed word comes before the fields of s_defSound, so the 32-bit value and the byte land in P2
// and P3 here instead of P1 and P2.
const CiCommandEntry s_defSoundAt[] = {
    CI_COMMON, {CINE_T_P1, CINE_VALUE_S32}, {CINE_T_P2, CINE_VALUE_U32}, {CINE_T_P3, CINE_VALUE_U8}, CI_END};
const CiCommandEntry s_def20[] = {
    CI_COMMON, {CINE_T_P1, CINE_VALUE_U16}, {CINE_T_P2, CINE_VALUE_U16}, {CINE_T_P3, CINE_VALUE_U16}, CI_END};
const CiCommandEntry s_def21[] = {CI_COMMON, {CINE_T_P1, CINE_VALUE_U8}, {CINE_T_P2, CINE_VALUE_U32}, CI_END};
const CiCommandEntry s_def22[] = {
    CI_COMMON, {CINE_T_P1, CINE_VALUE_U8}, {CINE_T_P2, CINE_VALUE_U8}, {CINE_T_P3, CINE_VALUE_U32}, CI_END};
// The value type gives the width and the target the sign: 0xFFA6 read as a U16 for CINE_T_P2_DEG16
// means -90 degrees.
const CiCommandEntry s_def23[] = {CI_COMMON,
                                  {CINE_T_P1_FLOAT, CINE_VALUE_U16},
                                  {CINE_T_P2_DEG16, CINE_VALUE_U16},
                                  {CINE_T_P3_DEG8, CINE_VALUE_U8},
                                  {CINE_T_P4, CINE_VALUE_U8},
                                  CI_END};
// No angle is stored, since the angle track gives an event of type 24 the captured start angle and
// makes it a type 23. The byte stays in P4, where s_def23 has its own.
const CiCommandEntry s_def24[] = {CI_COMMON, {CINE_T_P4, CINE_VALUE_U8}, CI_END};
const CiCommandEntry s_def25[] = {CI_COMMON, {CINE_T_P1_DEG8, CINE_VALUE_U8}, {CINE_T_P2, CINE_VALUE_U8}, CI_END};
// Fits types 26 and 32, whose value is the start field of view or start look-at point and so is
// not in the data. The byte keeps the P2 place it has in s_def25 and s_defLook.
const CiCommandEntry s_defP2Flags[] = {CI_COMMON, {CINE_T_P2, CINE_VALUE_U8}, CI_END};
const CiCommandEntry s_defChar[] = {CI_COMMON, {CINE_T_P1, CINE_VALUE_S32}, CI_END};
const CiCommandEntry s_def28[] = {CI_COMMON, CI_END};
const CiCommandEntry s_defLook[] = {CI_COMMON, {CINE_T_P1, CINE_VALUE_U8}, {CINE_T_P2, CINE_VALUE_U8}, CI_END};
const CiCommandEntry s_def31[] = {
    CI_COMMON, {CINE_T_P1, CINE_VALUE_U8}, {CINE_T_P2, CINE_VALUE_U8}, {CINE_T_P3, CINE_VALUE_U8}, CI_END};
const CiCommandEntry s_def33[] = {CI_COMMON, {CINE_T_P1, CINE_VALUE_U8}, CI_END};
const CiCommandEntry s_def34[] = {CI_COMMON, {CINE_T_P1, CINE_VALUE_WSTR}, {CINE_T_P2, CINE_VALUE_U8}, CI_END};
const CiCommandEntry s_def37[] = {
    CI_COMMON, {CINE_T_P1, CINE_VALUE_S32}, {CINE_T_P2, CINE_VALUE_U8}, {CINE_T_P3, CINE_VALUE_U16}, CI_END};
const CiCommandEntry s_def40[] = {CI_COMMON, {CINE_T_P1, CINE_VALUE_S32}, {CINE_T_P2, CINE_VALUE_WSTR}, CI_END};
const CiCommandEntry s_def41[] = {
    CI_COMMON, {CINE_T_P1, CINE_VALUE_S32}, {CINE_T_P2, CINE_VALUE_WSTR}, {CINE_T_P3, CINE_VALUE_WSTR}, CI_END};
const CiCommandEntry s_def44[] = {CI_COMMON, {CINE_T_P1, CINE_VALUE_S32}, {CINE_T_P2, CINE_VALUE_U8}, CI_END};
const CiCommandEntry s_defAnim[] = {CI_COMMON, {CINE_T_P1, CINE_VALUE_S32}, {CINE_T_P2, CINE_VALUE_S32}, CI_END};
const CiCommandEntry s_defAnimOffset[] = {
    CI_COMMON, {CINE_T_P1, CINE_VALUE_S32}, {CINE_T_P2, CINE_VALUE_S32}, {CINE_T_P3, CINE_VALUE_S32}, CI_END};
const CiCommandEntry s_def57[] = {
    CI_COMMON, {CINE_T_P1, CINE_VALUE_S32}, {CINE_T_P2, CINE_VALUE_S32}, {CINE_T_P3, CINE_VALUE_U8}, CI_END};
const CiCommandEntry s_def76[] = {
    CI_COMMON, {CINE_T_P1, CINE_VALUE_WSTR}, {CINE_T_P2, CINE_VALUE_WSTR}, {CINE_T_P3, CINE_VALUE_U16}, CI_END};
const CiCommandEntry s_defByte[] = {CI_COMMON, {CINE_T_P1, CINE_VALUE_U8}, CI_END};
const CiCommandEntry s_def84[] = {CI_COMMON, {CINE_T_P1, CINE_VALUE_U8}, {CINE_T_P2, CINE_VALUE_U8}, CI_END};
const CiCommandEntry s_def86[] = {
    CI_COMMON, {CINE_T_P1, CINE_VALUE_U8}, {CINE_T_P2, CINE_VALUE_U8}, {CINE_T_P3, CINE_VALUE_U8}, CI_END};

#undef CI_HEAD
#undef CI_COMMON
#undef CI_END

// The count includes the closing CINE_T_END entry, so s_def28 counts 5. The argument must be the
// array itself, as a pointer would give a wrong size.
#define CI_DEF(entries) {entries, sizeof(entries) / sizeof(*entries)}
struct CiDefRow {
    unsigned id;
    CiCommandDef def;
};
// Statements with the same layout share one entry array. Each id must be below CINE_STATEMENTS,
// because the table is filled without a bounds check, and a repeated id would silently replace the
// earlier row.
const CiDefRow s_defRows[] = {
    {1, CI_DEF(s_def1)},          {8, CI_DEF(s_def8)},          {9, CI_DEF(s_def9)},
    {10, CI_DEF(s_defFade)},      {11, CI_DEF(s_defFade)},      {12, CI_DEF(s_def12)},
    {13, CI_DEF(s_def13)},        {14, CI_DEF(s_defSound)},     {15, CI_DEF(s_defSoundAt)},
    {16, CI_DEF(s_defSound)},     {17, CI_DEF(s_defSoundAt)},   {18, CI_DEF(s_defSound)},
    {19, CI_DEF(s_defSoundAt)},   {20, CI_DEF(s_def20)},        {21, CI_DEF(s_def21)},
    {22, CI_DEF(s_def22)},        {23, CI_DEF(s_def23)},        {24, CI_DEF(s_def24)},
    {25, CI_DEF(s_def25)},        {26, CI_DEF(s_defP2Flags)},   {27, CI_DEF(s_defChar)},
    {28, CI_DEF(s_def28)},        {29, CI_DEF(s_defLook)},      {30, CI_DEF(s_defLook)},
    {31, CI_DEF(s_def31)},        {32, CI_DEF(s_defP2Flags)},   {33, CI_DEF(s_def33)},
    {34, CI_DEF(s_def34)},        {37, CI_DEF(s_def37)},        {40, CI_DEF(s_def40)},
    {41, CI_DEF(s_def41)},        {44, CI_DEF(s_def44)},        {50, CI_DEF(s_defAnim)},
    {51, CI_DEF(s_defAnim)},      {52, CI_DEF(s_defAnimOffset)}, {53, CI_DEF(s_defAnimOffset)},
    {54, CI_DEF(s_defChar)},      {55, CI_DEF(s_defAnim)},      {56, CI_DEF(s_defAnim)},
    {57, CI_DEF(s_def57)},        {58, CI_DEF(s_defAnim)},      {76, CI_DEF(s_def76)},
    {82, CI_DEF(s_defFade)},      {83, CI_DEF(s_defByte)},      {84, CI_DEF(s_def84)},
    {85, CI_DEF(s_defFade)},      {86, CI_DEF(s_def86)},        {89, CI_DEF(s_defByte)},
    {90, CI_DEF(s_defByte)},
};
#undef CI_DEF

// The definitions by statement id, built once from the rows.
struct CiDefTable {
    // The empty initializer makes the ids without a row, such as 35, null.
    const CiCommandDef* byId[CINE_STATEMENTS] = {};
    CiDefTable() {
        // The row is taken by reference because the stored pointer must lead into s_defRows, which
        // lives as long as the program, and not into a loop copy.
        for (const CiDefRow& row : s_defRows) byId[row.id] = &row.def;
    }
};

struct CiColor {
    uint8_t red, green, blue, alpha, kind;
};
const CiColor s_colors[CINE_COLORS] = {
    {0x00, 0x00, 0x00, 0xFF, 7}, {0x00, 0x18, 0x03, 0x8C, 7}, {0x00, 0x00, 0x00, 0x55, 7},
    {0x28, 0x8C, 0xFF, 0x23, 4}, {0x00, 0x05, 0x1E, 0x46, 7}, {0xFF, 0x55, 0x00, 0x14, 4},
    {0xF0, 0x00, 0x50, 0x5A, 4}, {0x5E, 0x26, 0x12, 0xFF, 7}, {0xFF, 0xFF, 0xFF, 0xF0, 4},
    {0xFF, 0xFF, 0xFF, 0xFF, 4},
};

constexpr double CI_PI = 3.14159265358979323846;

} // namespace

const CiCommandDef* CiCommandGetDef(unsigned statement) {
    if (!(statement < CINE_STATEMENTS)) ASSERT_TEXT("statement < CINE_STATEMENTS");
    // Built on the first call, so a caller running during static initialization still finds it
    // filled.
    static const CiDefTable s_table;
    return s_table.byId[statement];
}

float CiCliReduceAngle(float radians) {
    // The fmod of an infinity is NaN, which would spread into the camera position, so such input
    // becomes 0.
    if (!std::isfinite(radians)) return 0;
    // fmod keeps the sign of its input and leaves a value strictly between -2 pi and 2 pi, so one
    // correction by a full turn is enough. For 270 degrees, 4.712 becomes -1.571. Exactly pi and
    // -pi are both left as they are.
    double a = std::fmod((double)radians, 2 * CI_PI);
    if (a > CI_PI) a -= 2 * CI_PI;
    if (a < -CI_PI) a += 2 * CI_PI;
    return (float)a;
}

float CiCliDegreesToRadians(float degrees) {
    // The product is formed in double and then reduced, so 300 degrees gives -1.047, which is -60
    // degrees.
    return CiCliReduceAngle((float)((double)degrees * CI_PI / 180.0));
}

void CiCliGetColor(uint32_t index, uint32_t* color, uint32_t* kind) {
    // An index past the table gets the same result as entry 0, opaque black of kind 7, so both
    // outputs are set on either path.
    if (index >= CINE_COLORS) {
        *color = 0xFF000000u;
        *kind = 7;
        return;
    }
    const CiColor& c = s_colors[index];
    *color = (uint32_t)c.alpha << 24 | (uint32_t)c.red << 16 | (uint32_t)c.green << 8 | c.blue;
    *kind = c.kind;
}

uint32_t CiCliFlagsFromByte(uint32_t u, CiEventKind kind) {
    // Without CINE_EVENT_BLEND the track holds the current event and jumps when the next one is
    // due. Any other byte, even 1, makes it blend.
    if (!u) return 0;
    uint32_t flags = CINE_EVENT_BLEND;
    // The bits 2 and 4 choose the turn only for angles: 2 alone turns down, 4 turns up even when 2
    // is set too. With neither, PrepareAngles later picks the shorter way.
    if (kind == CINE_KIND_ANGLE) {
        if ((u & 6) == 2)
            flags |= CINE_EVENT_TURN_DOWN;
        else if (u & 4)
            flags |= CINE_EVENT_TURN_UP;
    }
    // Likewise 8 alone eases in, while 0x10 wins when both are set. The byte's bits are not the
    // event flags' values: 8 here means CINE_EVENT_EASE_IN, which is 0x01, so the byte cannot be
    // copied over.
    if ((u & 0x18) == 8)
        flags |= CINE_EVENT_EASE_IN;
    else if (u & 0x10)
        flags |= CINE_EVENT_EASE_OUT;
    // For example, byte 0x0B gives 0x23 for an angle (blend, turn down, ease in) but 0x21 for a
    // field of view or look-at point.
    return flags;
}
