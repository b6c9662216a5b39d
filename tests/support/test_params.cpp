#include "test_params.h"

#include <cctype>
#include <stdexcept>

std::vector<std::string> FileParams(const std::function<std::vector<std::string>()>& list) {
    try {
        return list();
    } catch (const std::runtime_error&) {
        return {MissingFolderParam};
    }
}

std::string FileParamName(const testing::TestParamInfo<std::string>& info) {
    std::string name = info.param.substr(0, info.param.rfind('.'));
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}
