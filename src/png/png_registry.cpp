// The chunk class registry, above every chunk class it lists.
#include "png_registry.h"

#include "png_ancillary.h"
#include "png_header.h"
#include "png_idat.h"

// Holds the list as a function-local static, built on the first call, so AddChunkClass also works
// from another file's static initialiser. CreateChunkByName searches it from the front.
std::vector<TChunkClass>& ChunkClasses() {
    static std::vector<TChunkClass> classes = {
        ChunkClassOf<TChunkIEND>(), ChunkClassOf<TChunkIHDR>(), ChunkClassOf<TChunkIDAT>(),
        ChunkClassOf<TChunkPLTE>(), ChunkClassOf<TChunkgAMA>(), ChunkClassOf<TChunktRNS>(),
        ChunkClassOf<TChunkpHYs>(), ChunkClassOf<TChunktIME>(), ChunkClassOf<TChunktEXt>(),
        ChunkClassOf<TChunkzTXt>()};
    return classes;
}

void AddChunkClass(TChunkClass ChunkClass) {
    ChunkClasses().push_back(ChunkClass);
}

TChunk* CreateChunkByName(TChunkOwner* Owner, const TChunkName& ChunkName) {
    const std::string text = ChunkNameText(ChunkName);
    TChunkClass chosen = ChunkClassOf<TChunk>();
    for (TChunkClass chunkClass : ChunkClasses())
        if (chunkClass->ClassChunkName() == text) {
            chosen = chunkClass;
            // The first match wins, so a class added later for a name already listed is not
            // chosen.
            break;
        }
    TChunk* chunk = chosen->Create(Owner);
    // Set after creation because the fallback TChunk serves any name.
    chunk->SetName(ChunkName);
    return chunk;
}
