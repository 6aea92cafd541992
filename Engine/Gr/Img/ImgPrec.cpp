// ImgPrec.cpp: the channel-precision table and its start-up self-check.
#include "Engine/Gr/Img/ImgLocal.h"

namespace {

// One segment of the table: entries first .. first + count - 1 hold op(to, from, a) for a = 0 .. count - 1.
struct PrecSegment {
    unsigned first;
    unsigned count;
    bool up;
    uint32_t to;
    uint32_t from;
    const char* text; // the check's text when an entry differs
};

constexpr PrecSegment s_segments[] = {
    {0, 16, true, 5, 4, "g_imgPrecTable[offset] == EQ_UP(5, 4, a)"},
    {16, 16, true, 6, 4, "g_imgPrecTable[offset] == EQ_UP(6, 4, a)"},
    {32, 16, true, 8, 4, "g_imgPrecTable[offset] == EQ_UP(8, 4, a)"},
    {48, 32, false, 4, 5, "g_imgPrecTable[offset] == EQ_DN(4, 5, a)"},
    {80, 32, true, 6, 5, "g_imgPrecTable[offset] == EQ_UP(6, 5, a)"},
    {112, 32, true, 8, 5, "g_imgPrecTable[offset] == EQ_UP(8, 5, a)"},
    {144, 64, false, 4, 6, "g_imgPrecTable[offset] == EQ_DN(4, 6, a)"},
    {208, 64, false, 5, 6, "g_imgPrecTable[offset] == EQ_DN(5, 6, a)"},
    {272, 64, true, 8, 6, "g_imgPrecTable[offset] == EQ_UP(8, 6, a)"},
    {336, 256, false, 4, 8, "g_imgPrecTable[offset] == EQ_DN(4, 8, a)"},
    {592, 256, false, 5, 8, "g_imgPrecTable[offset] == EQ_DN(5, 8, a)"},
    {848, 256, false, 6, 8, "g_imgPrecTable[offset] == EQ_DN(6, 8, a)"},
};

constexpr uint32_t PrecEntry(const PrecSegment& s, uint32_t a) {
    return s.up ? EQ_UP(s.to, s.from, a) : EQ_DN(s.to, s.from, a);
}

struct PrecTable {
    uint32_t entry[IMG_PREC_ENTRIES];
};

constexpr PrecTable MakePrecTable() {
    PrecTable table = {};
    for (const PrecSegment& s : s_segments)
        for (uint32_t a = 0; a < s.count; ++a) table.entry[s.first + a] = PrecEntry(s, a);
    return table;
}

constexpr PrecTable s_prec = MakePrecTable();
static_assert(s_segments[11].first + s_segments[11].count == IMG_PREC_ENTRIES);
static_assert(s_prec.entry[IMG_PREC_UP8_6 + 32] == 130 && s_prec.entry[IMG_PREC_DN5_8 + 132] == 16);

} // namespace

// Why: a plain array (not the constexpr struct) so that the converters index it directly.
const uint32_t g_imgPrecTable[IMG_PREC_ENTRIES] = {
#define IMG_PREC_ROW(i) s_prec.entry[i], s_prec.entry[i + 1], s_prec.entry[i + 2], s_prec.entry[i + 3]
#define IMG_PREC_16(i) IMG_PREC_ROW(i), IMG_PREC_ROW(i + 4), IMG_PREC_ROW(i + 8), IMG_PREC_ROW(i + 12)
#define IMG_PREC_64(i) IMG_PREC_16(i), IMG_PREC_16(i + 16), IMG_PREC_16(i + 32), IMG_PREC_16(i + 48)
#define IMG_PREC_256(i) IMG_PREC_64(i), IMG_PREC_64(i + 64), IMG_PREC_64(i + 128), IMG_PREC_64(i + 192)
    IMG_PREC_256(0),   IMG_PREC_256(256), IMG_PREC_256(512),
    IMG_PREC_256(768), IMG_PREC_64(1024), IMG_PREC_16(1088),
#undef IMG_PREC_256
#undef IMG_PREC_64
#undef IMG_PREC_16
#undef IMG_PREC_ROW
};

void ImgPrecInit() {
    for (const PrecSegment& s : s_segments)
        for (uint32_t a = 0; a < s.count; ++a)
            if (g_imgPrecTable[s.first + a] != PrecEntry(s, a)) AssertFail(s.text, __FILE__, __LINE__);
}

namespace {
// Why: the table is checked once before any converter can run.
struct PrecCheck {
    PrecCheck() { ImgPrecInit(); }
} s_precCheck;
} // namespace
