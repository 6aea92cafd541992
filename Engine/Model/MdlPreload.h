// MdlPreload.h: the preload cache: models of archive files that callers will soon need, their stream opened
// early so that reading it does not wait for the disk. At most 32 finished entries are kept, least recently
// asked first out. The game thread.
#pragma once

#include "Engine/Model/ModelApi.h"

constexpr unsigned MDL_PRELOAD_KEEP = 32;

// Finishes the entries whose file became ready, then trims the finished ones to MDL_PRELOAD_KEEP.
void MdlPreloadUpdate();
// Deletes every entry with its file and model.
void MdlPreloadClear();
// Tests: what tells that an entry's file can be read without waiting (null: FileIsReady).
typedef bool (*FMdlFileReady)(HFile file);
void MdlPreloadSetReadyCheck(FMdlFileReady check);
// Entries held, for tests and diagnostics.
unsigned MdlPreloadCount();
