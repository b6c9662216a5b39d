#pragma once

// The chunk class registry: which class reads and writes a chunk of a given
// name. Filled once at start-up and only read afterwards.

#include "png_chunk.h"

#include <vector>

void AddChunkClass(TChunkClass ChunkClass);
// The registered classes, the codec's own first.
std::vector<TChunkClass>& ChunkClasses();
// A new chunk of the class registered for the name, or of TChunk, which
// keeps any other chunk's bytes as they are.
TChunk* CreateChunkByName(TChunkOwner* Owner, const TChunkName& ChunkName);
