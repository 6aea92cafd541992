// MdlAnim.h: the animation files a skeleton borrows sequences from: walking the lists of chunk 3005,
// verifying each listed file against the model, and merging their sequences into the model's. Used by the
// skeleton expansion.
#pragma once

#include "Base/Rtl/Types.h"
#include "Base/Services/Riff.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr unsigned MDL_SEQUENCE_BYTES = 23;     // an expanded sequence record
constexpr unsigned MDL_MAX_SKELETONS = 256;     // skeleton indices are 8-bit: the model and 255 files
constexpr unsigned MDL_MAX_MERGED_EVENTS = 255; // event indices of a sequence are 8-bit
constexpr unsigned MDL_MAX_MERGED_SEQUENCES = 65535;

// One skeleton that contributes sequences: entry 0 is the model, later ones the accepted files.
struct MdlAnimSkeleton {
    std::u16string name;
    unsigned skelIndex = 0;
    uint32_t modelSignature = 0, visSignature = 0, trackCount = 0; // header words 12, 16 and 44
    unsigned eventCount = 0;
    std::vector<uint8_t> events; // eventCount 32-bit times, then eventCount kind bytes
    unsigned seqCount = 0;
    std::vector<uint8_t> sequences; // seqCount 23-byte records
};

struct MdlAnimWalk {
    std::u16string modelName; // the listing model: disk names are made relative to it for chunk 4008
    uint32_t modelSignature = 0, visSignature = 0, trackCount = 0;
    std::vector<MdlAnimSkeleton> skeletons; // [0] the model, filled by the caller
    std::vector<std::u16string> names;      // the accepted files as chunk 4008 names them
};

// Walks chunk 3005 of riff (listed by listingName) and, depth first, the lists of the files it accepts.
// A file that cannot be opened, fails its check or differs from the model is skipped with Error lines;
// nothing here fails the model.
void MdlAnimWalkList(MdlAnimWalk* walk, const wchar* listingName, HRiff riff);

// Checks an expanded skeleton chunk (4001) section by section to its exact end; on success copies its
// header words, sequence events and sequences into *skeleton. False (nothing logged) otherwise.
bool MdlAnimVerify(const uint8_t* chunk, unsigned bytes, MdlAnimSkeleton* skeleton);

// Merges the own sequences of every skeleton of walk (the model's win, then the earlier file's) into new
// sequence records and events. False, with an Error line, for a zero sequence id, no sequence at all, or
// an event range outside its skeleton's events.
bool MdlAnimMerge(const MdlAnimWalk& walk, std::vector<uint8_t>* sequences, unsigned* seqCount,
                  std::vector<uint8_t>* events, unsigned* eventCount);
