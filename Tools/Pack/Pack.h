// Pack.h: the content-pack library: writers of the files the client reads from its content archive.
#pragma once

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Types.h"

#include <cstdint>
#include <string>
#include <vector>

// ---- String files ----------------------------------------------------------------------------------------

// One string of a string file: its text (characters of 10 and above) and, for a secure string, the 64-bit
// key its record is enciphered with (0: plain).
struct PackString {
    std::u16string text;
    uint64_t key = 0;
};

// Appends one record: 16-bit size, 16-bit base, 8-bit width, a byte 0, then the characters packed at the
// narrowest width with the base that suits them; a text that needs the full 16 bits is written as UTF-16.
void PackStringRecord(const PackString& string, std::vector<uint8_t>* out);
// A string file: the records of consecutive text ids, back to back. A missing text is an empty record.
std::vector<uint8_t> PackStringFile(const std::vector<PackString>& strings);

// ---- Archives
// ------------------------------------------------------------------------------------------------

// Writes bytes as file fileId (stream 0) of archive (null: the default archive).
void PackWriteArchiveFile(HArchive archive, uint32_t fileId, const std::vector<uint8_t>& bytes);
