#pragma once

// Extended attributes and the access control list carried over to a replacement file.

#include <string>

// Copies every extended attribute of the file at Path, its access control
// list (system.posix_acl_access) among them, to the open file Handle, where
// the new file does not already hold the same value. Returns one sentence
// for each attribute that could not be read or written, with the system's
// reason; empty when every one was kept or the file system has none.
std::string CopyExtendedAttributes(const std::string& Path, int Handle);
