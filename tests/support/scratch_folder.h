#pragma once
// A fresh folder below the temporary folder ($TMPDIR, else /tmp), removed with everything in
// it when the object goes. Header only: tests, benchmarks and fuzz targets share it.
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace testsupport {

class ScratchFolder {
public:
    // Below `base` when given, else below the temporary folder.
    explicit ScratchFolder(const std::string& prefix = "kelmora", const std::string& under = std::string())
    {
        std::error_code ec;
        std::filesystem::path base =
            under.empty() ? std::filesystem::temp_directory_path(ec) : std::filesystem::path(under);
        if (ec) base = "/tmp";
        std::string pattern = (base / (prefix + "-XXXXXX")).string();
        const char* made = ::mkdtemp(pattern.data());
        m_path = made ? std::string(made) : std::string();
    }
    ~ScratchFolder()
    {
        if (!m_path.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(m_path, ec);
        }
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // Empty when no folder could be made.
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

}  // namespace testsupport
