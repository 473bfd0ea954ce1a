#pragma once
// Helpers shared by the test binaries.
#include <string>
#include <vector>

#include "scratch_folder.h"

namespace testsupport {

// A fresh folder under the system temp folder, removed with everything in it on destruction.
class TempDir {
public:
    TempDir() = default;
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_folder.path(); }
    // path() + "/" + name
    std::string file(const std::string& name) const;
    // Writes a file (creating folders on the way); returns its full path.
    std::string write(const std::string& name, const std::string& contents) const;

private:
    ScratchFolder m_folder{"kelmora-test"};
};

std::string readFile(const std::string& path);

// Collects engine log lines while alive.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    const std::vector<std::string>& lines() const { return m_lines; }
    bool contains(const std::string& needle) const;

private:
    std::vector<std::string> m_lines;
};

// Limits the size of files this process writes while alive (writes beyond it fail with
// EFBIG), so tests can make a write fail even when running as root.
class FileSizeLimit {
public:
    explicit FileSizeLimit(unsigned long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    unsigned long m_oldCur;
    unsigned long m_oldMax;
    void (*m_oldHandler)(int);
};

// Puts the engine's process-wide state back to defaults (file utils, content scale,
// autorelease pool drained). Other layers register their own resets.
void resetEngineCore();

}  // namespace testsupport
