#pragma once

// The exception base class and the file error.

#include <exception>
#include <string>
#include <utility>

// Common base of every error the program raises: an exception holding a message.
class Exception : public std::exception {
public:
    explicit Exception(std::string Message) : FMessage(std::move(Message)) {}
    const char* what() const noexcept override { return FMessage.c_str(); }
    const std::string& Message() const noexcept { return FMessage; }

private:
    std::string FMessage;
};

// A file could not be opened, created, read or written; the message names the
// file and the system's reason.
class EFileError : public Exception {
public:
    using Exception::Exception;
};

// A stream could not deliver what a caller asked of it (a short write, a seek
// outside the file).
class EStreamError : public Exception {
public:
    using Exception::Exception;
};
