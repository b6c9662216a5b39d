#pragma once

// Text of chunks for info: names, bytes and parsed fields.

#include <string>

class TChunk;

// The chunk's name with bytes that are not printable shown as \xNN.
std::string PrintableChunkName(const TChunk& Chunk);
// What a chunk of that name holds, in a reader's words; for a name no
// standard gives, what its letters say of it.
std::string ChunkMeaning(const std::string& Name);
// What a chunk class parsed from its data, for display; empty when the class
// keeps nothing beyond the data.
std::string ChunkDetails(const TChunk& Chunk);
