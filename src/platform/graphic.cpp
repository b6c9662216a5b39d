// The picture base class and the registry of picture classes by extension.
#include "graphic.h"

#include <algorithm>
#include <cctype>

void TGraphic::LoadFromFile(const std::string& fileName) {
    TFileStream stream(fileName, TFileMode::fmOpenRead);
    LoadFromStream(stream);
}

namespace {

std::vector<TGraphicFormat>& Formats() {
    static std::vector<TGraphicFormat> formats;
    return formats;
}

std::string UpperCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

} // namespace

void RegisterFileFormat(const std::string& extension, const std::string& description,
                        TGraphicFactory create) {
    Formats().push_back({UpperCase(extension), description, create});
}

void UnregisterGraphicClass(TGraphicFactory create) {
    std::erase_if(Formats(), [create](const TGraphicFormat& f) { return f.Create == create; });
}

const TGraphicFormat* FindGraphicFormat(const std::string& fileName) {
    const auto slash = fileName.find_last_of('/');
    const auto dot = fileName.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return nullptr;
    const std::string extension = UpperCase(fileName.substr(dot + 1));
    for (const TGraphicFormat& format : Formats())
        if (format.Extension == extension)
            return &format;
    return nullptr;
}

const std::vector<TGraphicFormat>& RegisteredFormats() {
    return Formats();
}
