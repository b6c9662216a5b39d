#pragma once

// Standard input and output as the "-" operand of a command.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The operand that names standard input, or standard output as an output.
constexpr const char* StreamName = "-";

// All bytes of standard input. Raises EFileError with the reason.
std::vector<uint8_t> ReadStandardInput();

// Whether standard input is a terminal, where no picture can come from.
bool StandardInputIsTerminal();

// Whether standard output is a terminal, where a picture's bytes would be
// garbage and could even drive the terminal.
bool StandardOutputIsTerminal();

// Writes the bytes to standard output. Raises EFileError with the reason
// when that fails, also when its reader has gone away.
void WriteStandardOutput(const std::vector<uint8_t>& Bytes);

// A folder only this user can enter, for the files a stream passes through
// on its way to the job; removed with its content when the object goes.
class TStreamFolder {
public:
    TStreamFolder();
    ~TStreamFolder();
    TStreamFolder(const TStreamFolder&) = delete;
    TStreamFolder& operator=(const TStreamFolder&) = delete;

    // A path of the name inside the folder.
    std::string operator/(const std::string& Name) const { return FPath + "/" + Name; }

private:
    std::string FPath;
};
