// ConstTextLocal.h: what the sources of the text group's tables share: their image tables, the placeholder
// rows that stand until an image is loaded, and the checks and file-id strings of their reads.
#pragma once

#include "Vq/Const/ConstImage.h"
#include "Vq/Const/ConstText.h"

#include <initializer_list>

// Commits the placeholder rows of every table of the group once; later calls do nothing. Every accessor of
// the group calls it first, and so does ConstTextTables, so that it runs before any read stages rows. Any
// thread.
void ConstTextEnsurePlaceholder();

// Logs the Error line of a refused record (the table, the record, the field and its value); answers false.
bool ConstTextRefuse(const char* table, unsigned record, const char* field, uint32_t value);
// A field that must not exceed max.
struct ConstTextField {
    const char* name;
    uint32_t value;
    uint32_t max;
};
// ConstTextRefuse for the first field above its max; true when there is none.
bool ConstTextCheckFields(const char* table, unsigned record, std::initializer_list<ConstTextField> fields);
// A text id field holds a text id or CONST_NO_TEXT.
inline bool ConstTextIdValid(uint32_t text) {
    return text <= CONST_NO_TEXT;
}

// Storage of one file-id string.
struct ConstFileIdPath {
    wchar text[3];
};
// The file-id string of fileId written into storage, or null for file id 0.
ConstFileIdStr ConstTextFileIdStr(uint32_t fileId, ConstFileIdPath* storage);

// The tables of each source (chunk ids CONST_CHUNK_TEXT + n, each source its own numbers); ConstTextTables
// lists them in this order.
ConstTableList ConstTextFileTables(); // ConstText.cpp: text files, protected strings, fonts, licences
ConstTableList ConstTxtEmbTables();   // ConstTxtEmb.cpp: the translated embedded texts
ConstTableList ConstStoreTables();    // ConstStore.cpp
ConstTableList ConstManifestTables(); // ConstManifest.cpp
ConstTableList ConstContentTables();  // ConstContent.cpp: feats, markers, streaks, music
