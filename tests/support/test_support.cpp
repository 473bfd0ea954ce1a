/*
 * Backs the test helpers with real files, the engine's log sink and the process's resource limits.
 * LogCapture and FileSizeLimit act on the whole process from constructor to destructor, and
 * resetEngineCore also removes the sink of a capture still alive.
 */
#include "test_support.h"

#include <sys/resource.h>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "CCAutoreleasePool.h"
#include "CCCommon.h"
#include "CCFileUtils.h"

namespace fs = std::filesystem;

namespace testsupport {

std::string TempDir::file(const std::string& name) const
{
    return path() + "/" + name;
}

std::string TempDir::write(const std::string& name, const std::string& contents) const
{
    std::string full = file(name);
    // An ofstream creates the file but not its missing parent folders.
    fs::create_directories(fs::path(full).parent_path());
    std::ofstream out(full, std::ios::binary);
    out << contents;
    return full;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    // A file that cannot be opened yields an empty string, just as an empty file does.
    ss << in.rdbuf();
    return ss.str();
}

LogCapture::LogCapture()
{
    cocos2d::CCLogSetSink([this](const std::string& line) { m_lines.push_back(line); });
}

LogCapture::~LogCapture()
{
    // The sink holds this object's pointer, so it must go before m_lines does.
    cocos2d::CCLogSetSink(nullptr);
}

bool LogCapture::contains(const std::string& needle) const
{
    for (const auto& l : m_lines) {
        if (l.find(needle) != std::string::npos) return true;
    }
    return false;
}

FileSizeLimit::FileSizeLimit(unsigned long bytes)
{
    struct rlimit old;
    ::getrlimit(RLIMIT_FSIZE, &old);
    m_oldCur = old.rlim_cur;
    m_oldMax = old.rlim_max;
    // By default SIGXFSZ ends the process; ignored, it lets the write return an error.
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = old;
    // Only the soft limit drops; lowering the hard one could not be undone without privileges.
    limited.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limited);
}

FileSizeLimit::~FileSizeLimit()
{
    struct rlimit old;
    old.rlim_cur = m_oldCur;
    old.rlim_max = m_oldMax;
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, m_oldHandler);
}

void resetEngineCore()
{
    cocos2d::CCPoolManager::getInstance()->finalize();
    cocos2d::CCFileUtils::purgeFileUtils();
    cocos2d::CCSetContentScaleFactorValue(1.0f);
    cocos2d::CCLogSetSink(nullptr);
}

}  // namespace testsupport
