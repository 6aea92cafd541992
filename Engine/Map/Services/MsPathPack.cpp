// MsPathPack.cpp: reading and writing the dependency lists of map chunks.
#include "Engine/Map/Services/MsPathPack.h"

#include "Base/Rtl/Log.h"

#include <cstring>

// Checks a list chunk's size, signature and version in that order, then copies its names one by
// one into the caller's wide array, and writes the same layout back from such an array.
// MapPathNext is the single walker of the array; MapPathWrite and MapPathIndex both go through it,
// so they agree on where a list ends.
static constexpr unsigned HEADER_BYTES = 5;

// A name as text for a log line: its characters narrowed, cut to fit.
static void NameForLog(const uint8_t* name, unsigned chars, char* text, unsigned textChars) {
    // One place is kept for the closing 0: a 64-character buffer shows at most 63 characters.
    unsigned n = 0;
    for (; n < chars && n + 1 < textChars; ++n) {
        uint16_t c;
        memcpy(&c, name + 2 * n, 2);
        text[n] = (c >= 0x20 && c < 0x7f) ? (char)c : '?';
    }
    text[n] = 0;
}

unsigned MapPathRead(unsigned bytes, const void* data, TArray<wchar>* filenames) {
    ASSERT(bytes);
    ASSERT(data);
    ASSERT(filenames);
    const uint8_t* at = (const uint8_t*)data;
    if (bytes < HEADER_BYTES) {
        LogMsg(LOG_ERROR, "MapPath: Invalid size");
        return 0;
    }
    uint32_t signature;
    memcpy(&signature, at, 4);
    if (signature != MAP_PATH_SIGNATURE && signature != MAP_PATH_SIGNATURE_OLD) {
        LogMsg(LOG_ERROR, "MapPath: Invalid signature (expected %x, found %x)", MAP_PATH_SIGNATURE,
               signature);
        return 0;
    }
    if (at[4] != MAP_PATH_VERSION) {
        LogMsg(LOG_ERROR, "MapPath: Invalid version (found %u, expected %u)", at[4], MAP_PATH_VERSION);
        return 0;
    }
    // Names are appended as they are checked, so a bad one may follow good ones; trimming back to
    // this count drops them all.
    const unsigned keep = filenames->Count();
    const unsigned chars = (bytes - HEADER_BYTES) / 2;
    const uint8_t* text = at + HEADER_BYTES;
    unsigned start = 0;
    if ((bytes - HEADER_BYTES) % 2) {
        // Why: a half character at the end can only be a cut name.
        LogMsg(LOG_ERROR, "MapPath: Invalid filename '%s'", "");
        return 0;
    }
    bool valid = true;
    while (valid && start < chars) {
        unsigned n = 0;
        uint16_t c = 1;
        while (start + n < chars) {
            // The names begin 5 bytes into the chunk and may be unaligned, so each character is
            // copied out.
            memcpy(&c, text + 2 * (start + n), 2);
            if (!c) break;
            // After the loop c is 0 only if a terminator was read, which tells a complete name
            // from one that runs into the chunk's end.
            ++n;
        }
        // Why: a name must end with its own terminator inside the chunk; a cut one is no name.
        if (c || n == 0 || n > MAP_PATH_MAX_CHARS) {
            char shown[64];
            NameForLog(text + 2 * start, n, shown, arrsize(shown));
            LogMsg(LOG_ERROR, "MapPath: Invalid filename '%s'", shown);
            valid = false;
            break;
        }
        wchar* dest = filenames->New(n + 1);
        memcpy(dest, text + 2 * start, 2 * (n + 1));
        start += n + 1;
    }
    if (!valid) {
        filenames->Trim(keep);
        return 0;
    }
    return 1;
}

void MapPathWrite(const TArray<wchar>& filenames, TArray<uint8_t>* buffer) {
    ASSERT(buffer);
    uint8_t header[HEADER_BYTES];
    memcpy(header, &MAP_PATH_SIGNATURE, 4);
    header[4] = MAP_PATH_VERSION;
    buffer->Add(header, HEADER_BYTES);
    unsigned cursor = 0;
    while (const wchar* name = MapPathNext(filenames, &cursor)) {
        unsigned n = 0;
        while (name[n]) ++n;
        // The same limit as in MapPathRead, so a name written here is not refused there for its
        // length.
        const bool pathValid = n <= MAP_PATH_MAX_CHARS;
        if (!pathValid) LogMsg(LOG_ERROR, "MapPath: Invalid filename '%S'", name);
        ASSERT(pathValid);
        // The terminator goes along: a five-character name takes 12 bytes.
        buffer->Add((const uint8_t*)name, 2 * (n + 1));
    }
}

const wchar* MapPathNext(const TArray<wchar>& filenames, unsigned* cursor) {
    // The cursor stays put at the list's end, so further calls keep returning null.
    if (*cursor >= filenames.Count() || !filenames[*cursor]) return nullptr;
    const wchar* name = filenames.Ptr() + *cursor;
    while (*cursor < filenames.Count() && filenames[*cursor]) ++*cursor;
    ASSERT(*cursor < filenames.Count()); // every stored name keeps its terminator
    ++*cursor;
    return name;
}

// Positions follow the list's order, which lets a shore chain's texture index pick its name.
std::vector<const wchar*> MapPathIndex(const TArray<wchar>* filenames) {
    std::vector<const wchar*> names;
    if (!filenames) return names;
    unsigned cursor = 0;
    while (const wchar* name = MapPathNext(*filenames, &cursor)) names.push_back(name);
    return names;
}
