// ImgAtexProgressive.cpp: completing a one-level ATEX file (as the downloader receives it) into a full mip
// chain, one step per call so that the work spreads over frames.
#include "Engine/Gr/Img/ImgFile.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"

namespace {

constexpr unsigned FILE_GROWTH_BYTES = 65536;
constexpr float MIP_SHARPNESS = 1.0f;

// STAGE_LOAD must keep the value zero, because a new job comes from zeroed memory and starts
// there. A file with one level of four takes nine steps: load, work image, three scalings, three
// conversions back and the encode. A chain that is already full goes from load straight to encode.
enum Stage : unsigned { STAGE_LOAD, STAGE_WORK_IMAGE, STAGE_SCALE, STAGE_CONVERT_BACK, STAGE_ENCODE };

// Halves each side once per level but stops at 1: an 8x2 image has level 2 at 2x1, since 2 >> 2
// would give 0. The level must stay below 32 for the shifts to be defined.
Coord2u LevelDims(const Coord2u& dims, unsigned level) {
    return {dims.x >> level ? dims.x >> level : 1, dims.y >> level ? dims.y >> level : 1};
}

} // namespace

// State kept between calls. Both bits and argb hold one pointer per mip level, the first in the
// file's own format, the second as the ARGB 8888 copy the filter works on.
struct ImgAtexProgress {
    Stage stage;
    void** bits;
    unsigned format;
    Coord2u dims;
    unsigned levelsProvided;
    unsigned levelCount;
    unsigned nextScale;
    unsigned nextConvert;
    void** argb;
};

namespace {

// Either table may still be null here: both after a refused load, argb alone when the chain needed
// no new levels.
void Release(ImgAtexProgress* job) {
    MemFree(job->bits);
    MemFree(job->argb);
    MemFree(job);
}

// One step; 1 while the job goes on, else the job's result (the job is then finished).
unsigned Step(ImgAtexProgress* job, uint32_t bytes, const void* data, ImgFileData* fileData, bool* finished) {
    switch (job->stage) {
    case STAGE_LOAD: {
        // The input is read in this stage alone; the later ones work from job->bits and ignore
        // both arguments.
        if (!data || !ImgAtexProbe(data, bytes, &job->format, &job->dims, &job->levelsProvided)) {
            LogMsg(LOG_ERROR, "ImgAtexReadProgressive: %u bytes are no texture file", bytes);
            return *finished = true, 0;
        }
        // Why: only a one-level file is completed here (DXTN has no mip filter and keeps what it has); a file
        // that already has levels is another job's input, not a reason to stop the program.
        if (job->levelsProvided != 1 && job->format != GR_FORMAT_DXTN) {
            LogMsg(LOG_ERROR,
                   "ImgAtexReadProgressive: the file holds %u levels; only one-level files are completed",
                   job->levelsProvided);
            return *finished = true, 0;
        }
        job->levelCount = ImgCalcLevelCount(job->dims);
        if (job->levelsProvided > job->levelCount) job->levelsProvided = job->levelCount;
        job->bits = ImgMemAlloc(job->format, job->dims, job->levelCount, nullptr);
        ImgAtexRead(data, bytes, job->format, job->dims, job->levelsProvided, job->bits, nullptr);
        job->nextScale = job->nextConvert = job->levelsProvided;
        job->stage = job->levelsProvided < job->levelCount ? STAGE_WORK_IMAGE : STAGE_ENCODE;
        return 1;
    }
    case STAGE_WORK_IMAGE:
        job->argb = ImgMemAlloc(GR_FORMAT_ARGB_8888, job->dims, job->levelCount, nullptr);
        // Converts just the levels the file had; STAGE_SCALE fills the rest of argb. No palette is
        // passed, so a paletted format would trip the assertion in ImgBltConvert.
        ImgBltConvert(job->argb, nullptr, GR_FORMAT_ARGB_8888, nullptr, job->bits, nullptr, job->format,
                      nullptr, job->dims, job->levelsProvided, 0, nullptr);
        job->stage = STAGE_SCALE;
        return 1;
    case STAGE_SCALE: {
        // Each level is filtered from the one before it, so the levels must be made in rising
        // order. Reading argb rather than bits keeps encoding losses from adding up along the
        // chain.
        const unsigned level = job->nextScale++;
        ImgScaleBicubic((uint32_t*)job->argb[level], LevelDims(job->dims, level),
                        (const uint32_t*)job->argb[level - 1], LevelDims(job->dims, level - 1),
                        MIP_SHARPNESS);
        if (job->nextScale == job->levelCount) job->stage = STAGE_CONVERT_BACK;
        return 1;
    }
    case STAGE_CONVERT_BACK: {
        // Counting starts at levelsProvided, so the levels that came with the file are never
        // encoded a second time.
        const unsigned level = job->nextConvert++;
        void* dest[1] = {job->bits[level]};
        const void* source[1] = {job->argb[level]};
        ImgBltConvert(dest, nullptr, job->format, nullptr, source, nullptr, GR_FORMAT_ARGB_8888, nullptr,
                      LevelDims(job->dims, level), 1, 0, nullptr);
        if (job->nextConvert == job->levelCount) job->stage = STAGE_ENCODE;
        return 1;
    }
    case STAGE_ENCODE:
        fileData->SetChunk(FILE_GROWTH_BYTES);
        fileData->SetCount(0);
        *finished = true;
        return ImgAtexWrite(job->bits, job->format, job->dims, job->levelCount, IMG_ATEX_MAGIC, fileData);
    }
    ASSERT_NO_CASE(job->stage);
}

} // namespace

// With progress, each call does one step and the caller repeats until *progress is null again;
// that, not the result, marks the end, since a final result may also be 1. Memory is released on
// the finishing call. Without progress, the loop runs the whole job in one call.
unsigned ImgAtexReadProgressive(uint32_t bytes, const void* data, ImgFileData* fileData,
                                ImgAtexProgress** progress) {
    ASSERT(fileData);
    ImgAtexProgress* job = progress ? *progress : nullptr;
    if (!job) {
        job = (ImgAtexProgress*)MEM_ALLOC_ZERO(sizeof(ImgAtexProgress));
        if (progress) *progress = job;
    }
    bool finished = false;
    unsigned result;
    do {
        result = Step(job, bytes, data, fileData, &finished);
    } while (!progress && !finished);
    if (finished) {
        Release(job);
        if (progress) *progress = nullptr;
    }
    return result;
}
