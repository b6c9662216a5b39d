// Parameters and test names of the suites that run once per file of a folder.
#include "test_params.h"

#include <cctype>
#include <stdexcept>

std::vector<std::string> FileParams(const std::function<std::vector<std::string>()>& List) {
    try {
        return List();
    } catch (const std::runtime_error&) {
        return {MissingFolderParam};
    }
}

std::string FileParamName(const testing::TestParamInfo<std::string>& Info) {
    std::string name = Info.param.substr(0, Info.param.rfind('.'));
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}
