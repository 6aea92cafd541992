// StoreFile.h: the process-wide table of content files the store asked for: each queued for download once,
// opened, and announced with STORE_MSG_FILE_READY once when its data is resident. Game thread only.
#pragma once

#include <cstdint>

// 1 when the file is resident, 0 otherwise (file id 0: always 0). The first request queues the download;
// a file that cannot be opened yet is tried again on the next request. closeWhenReady: the handle is
// closed once the file is ready (it stays tracked and answers 1).
uint32_t StoreFileRequest(uint32_t fileId, uint32_t closeWhenReady);
// StoreFileRequest of each id in turn (ids of 0 skipped); the number of them resident.
unsigned StoreFileRequestIds(const uint32_t* fileIds, unsigned count, uint32_t closeWhenReady);
// Requests the four content files of every product of the category (0 or 1; a category the store table
// lacks is ignored) that belongs to the account's region; their handles stay open.
void StoreFileRequestEntry(uint32_t category);
// Closes and forgets every tracked file (the store frame's destruction).
void StoreFileReleaseAll();
// The files tracked now.
unsigned StoreFileCount();
