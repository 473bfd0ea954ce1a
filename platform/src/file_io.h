#pragma once
// File helpers shared by the stand-ins (private to the library).
#include <string>

namespace platform {
namespace detail {

// Writes the whole file through a temporary file in the same folder and a rename,
// so the previous contents survive any failure. Creates missing folders.
bool writeFileAtomically(const std::string& path, const std::string& data, std::string* error, int mode = 0644);
// Whole file into `out`; false (with a reason) when missing or unreadable.
bool readWholeFile(const std::string& path, std::string* out, std::string* error);
bool pathExists(const std::string& path);

}  // namespace detail
}  // namespace platform
