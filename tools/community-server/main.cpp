// community-server: the community's calls on 127.0.0.1 over a SQLite database, for the game's
// community screens and their tests. SIGTERM or SIGINT closes the database and ends with 0.
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "community-server/seed.h"
#include "community-server/service.h"
#include "community-server/sqlite_store.h"

namespace {

const char* const kUsage =
    "usage: community-server [--port N] [--db FILE] [--data DIR] [--seed FILE] [--log FILE]\n"
    "                        [--fault PATH=KIND ...] [--tls CERT KEY]\n"
    "  --port N          port on 127.0.0.1 (0, the default: any free port)\n"
    "  --db FILE         the SQLite database (default: in memory, gone at exit)\n"
    "  --data DIR        uploads go to DIR/uploads (default: FILE.data beside --db, else a\n"
    "                    temporary folder removed at exit)\n"
    "  --seed FILE       demo data loaded when the database is empty\n"
    "  --log FILE        one JSON line per request appended, secrets masked\n"
    "  --fault PATH=KIND PATH answers with a fault: delay[:MS], html, 500, drop or cut;\n"
    "                    KIND*N: only the first N requests of PATH\n"
    "  --tls CERT KEY    https with that certificate and key (PEM files)\n";

struct Options {
    int port = 0;
    std::string db = ":memory:";
    std::string data;
    std::string seed;
    std::string log;
    std::vector<community::Fault> faults;
    std::string cert, key;
};

int usageError(const std::string& message)
{
    std::cerr << "community-server: " << message << "\n" << kUsage;
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An empty file or folder is no value: it would silently stand for the default.
        auto value = [&](std::string* out) {
            if (i + 1 >= argc || !*argv[i + 1]) {
                return false;
            }
            *out = argv[++i];
            return true;
        };
        std::string text;
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (arg == "--port") {
            char* end = nullptr;
            if (!value(&text) || (options.port = static_cast<int>(std::strtol(text.c_str(), &end, 10)), *end != '\0') ||
                text.empty() || options.port < 0 || options.port > 65535) {
                return usageError("--port takes a number from 0 to 65535");
            }
        } else if (arg == "--db") {
            if (!value(&options.db)) {
                return usageError("--db takes a file");
            }
        } else if (arg == "--data") {
            if (!value(&options.data)) {
                return usageError("--data takes a folder");
            }
        } else if (arg == "--seed") {
            if (!value(&options.seed)) {
                return usageError("--seed takes a file");
            }
        } else if (arg == "--log") {
            if (!value(&options.log)) {
                return usageError("--log takes a file");
            }
        } else if (arg == "--fault") {
            community::Fault fault;
            std::string error;
            if (!value(&text)) {
                return usageError("--fault takes PATH=KIND");
            }
            if (!community::parseFault(text, &fault, &error)) {
                return usageError("--fault: " + error);
            }
            options.faults.push_back(fault);
        } else if (arg == "--tls") {
            if (!value(&options.cert) || !value(&options.key)) {
                return usageError("--tls takes a certificate file and a key file");
            }
        } else {
            return usageError("unknown option " + arg);
        }
    }

    testsupport::prepareServerProcess();  // descriptors for connections, memory given back

    // The server's threads inherit this mask; the main thread waits for the signals below.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    std::string error;
    std::unique_ptr<community::SqliteStore> store = community::SqliteStore::open(options.db, &error);
    if (!store) {
        std::cerr << "community-server: " << error << "\n";
        return 1;
    }

    namespace fs = std::filesystem;
    std::error_code fsError;
    std::string temporary;
    if (options.data.empty()) {
        if (options.db != ":memory:" && !options.db.empty()) {
            options.data = options.db + ".data";
        } else {
            std::string pattern = (fs::temp_directory_path(fsError) / "community-server-XXXXXX").string();
            if (mkdtemp(&pattern[0]) == nullptr) {
                std::cerr << "community-server: cannot make a temporary folder: " << std::strerror(errno) << "\n";
                return 1;
            }
            options.data = temporary = pattern;
        }
    }
    auto removeTemporary = [&temporary] {
        if (!temporary.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(temporary, ignored);
        }
    };
    const std::string uploads = options.data + "/uploads";
    fs::create_directories(uploads, fsError);
    if (!fs::is_directory(uploads)) {
        std::cerr << "community-server: cannot make " << uploads << "\n";
        removeTemporary();
        return 1;
    }

    std::mutex logMutex;
    std::ofstream logFile;
    community::ServiceConfig config;
    config.uploadsDir = uploads;
    if (!options.log.empty()) {
        logFile.open(options.log, std::ios::app);
        if (!logFile) {
            std::cerr << "community-server: cannot write " << options.log << "\n";
            removeTemporary();
            return 1;
        }
        config.log = [&logMutex, &logFile](const std::string& line) {
            std::lock_guard<std::mutex> lock(logMutex);
            logFile << line;
            logFile.flush();
        };
    }
    community::CommunityService service(*store, config);

    testsupport::LoopbackServer::Options serverOptions = community::CommunityService::serverOptions();
    serverOptions.port = options.port;
    serverOptions.certFile = options.cert;
    serverOptions.keyFile = options.key;
    serverOptions.recordLimit = 32;
    serverOptions.recordBytes = 64 * 1024;
    auto server = std::make_unique<testsupport::LoopbackServer>(serverOptions);
    if (!server->listening()) {
        std::cerr << "community-server: cannot listen on 127.0.0.1:" << options.port
                  << (options.cert.empty() ? "" : " (or the certificate and key cannot be read)") << "\n";
        removeTemporary();
        return 1;
    }
    service.mount(*server, options.faults);

    if (!options.seed.empty()) {
        std::ifstream in(options.seed, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        community::SeedSummary summary;
        if (!in || !community::loadSeed(text.str(), service, *store, &summary, &error)) {
            std::cerr << "community-server: " << options.seed << ": " << (in ? error : "cannot read") << "\n";
            server->stop();
            removeTemporary();
            return 1;
        }
        if (summary.loaded) {
            std::cout << "seed: " << summary.games << " games, " << summary.members << " members, "
                      << summary.discussions << " discussions, " << summary.replies << " replies, " << summary.pictures
                      << " pictures\n";
        } else {
            std::cout << "seed: the database is not empty; nothing added\n";
        }
    }
    std::cout << "listening on " << server->url() << std::endl;

    int received = 0;
    sigwait(&stopSignals, &received);
    server->stop();
    server.reset();
    store.reset();
    removeTemporary();
    std::cout << "stopped" << std::endl;
    return 0;
}
