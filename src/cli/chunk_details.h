#pragma once

// Text of chunks for info: names, bytes and parsed fields.

#include <string>

class TChunk;

// The chunk's name with bytes that are not printable shown as \xNN.
std::string PrintableChunkName(const TChunk& Chunk);
// What a chunk class parsed from its data, for display; empty when the class
// keeps nothing beyond the data.
std::string ChunkDetails(const TChunk& Chunk);
