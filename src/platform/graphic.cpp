// The picture base class and the registry of picture classes by extension.
#include "graphic.h"

#include "file_ops.h"

#include <algorithm>
#include <cctype>

// Loads pictures from files through the stream interface and keeps the list that maps file
// extensions to picture factories. Registering stores the extension in upper case and a lookup
// converts the file name's extension the same way, so letter case does not matter. Where two
// entries share an extension, the one registered first is found.
void TGraphic::LoadFromFile(const std::string& FileName) {
    TFileStream stream(FileName, TFileMode::fmOpenRead);
    LoadFromStream(stream);
}

namespace {

std::vector<TGraphicFormat>& Formats() {
    // Built on the first call, so registrations made by static initialisers in other files work
    // whatever order those run in.
    static std::vector<TGraphicFormat> formats;
    return formats;
}

std::string UpperCase(std::string Text) {
    std::transform(Text.begin(), Text.end(), Text.begin(),
                   [](unsigned char C) { return static_cast<char>(std::toupper(C)); });
    return Text;
}

} // namespace

void RegisterFileFormat(const std::string& Extension, const std::string& Description,
                        TGraphicFactory Create) {
    Formats().push_back({UpperCase(Extension), Description, Create});
}

void UnregisterGraphicClass(TGraphicFactory Create) {
    std::erase_if(Formats(), [Create](const TGraphicFormat& F) { return F.Create == Create; });
}

const TGraphicFormat* FindGraphicFormat(const std::string& FileName) {
    const std::string_view dotted = FileExtension(FileName);
    if (dotted.empty())
        return nullptr;
    const std::string extension = UpperCase(std::string(dotted.substr(1)));
    // The pointer returned points into the list, so a later registration or removal can leave it
    // dangling.
    for (const TGraphicFormat& format : Formats())
        if (format.Extension == extension)
            return &format;
    return nullptr;
}

const std::vector<TGraphicFormat>& RegisteredFormats() {
    return Formats();
}
