#pragma once

// The picture base class and its registry.

#include "stream.h"

#include <memory>
#include <string>
#include <vector>

// Base of the picture classes: something loaded from and saved to a stream.
class TGraphic {
public:
    virtual ~TGraphic() = default;

    virtual void LoadFromStream(TStream& Stream) = 0;
    virtual void SaveToStream(TStream& Stream) = 0;

    // Opens the file for reading and loads it; the file is closed again on
    // every way out, errors included.
    void LoadFromFile(const std::string& FileName);
};

using TGraphicFactory = std::unique_ptr<TGraphic> (*)();

struct TGraphicFormat {
    std::string Extension;   // upper case, without the dot: "PNG"
    std::string Description; // "Portable Network Graphics"
    TGraphicFactory Create;
};

// Registry of picture classes by file extension, filled at start-up and only
// read afterwards.
void RegisterFileFormat(const std::string& Extension, const std::string& Description,
                        TGraphicFactory Create);
void UnregisterGraphicClass(TGraphicFactory Create);
// The format registered for a file name's extension (any letter case), or null.
const TGraphicFormat* FindGraphicFormat(const std::string& FileName);
const std::vector<TGraphicFormat>& RegisteredFormats();
