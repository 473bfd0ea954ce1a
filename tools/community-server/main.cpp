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

#include "cli/command_line.h"
#include "community-server/seed.h"
#include "community-server/service.h"
#include "community-server/sqlite_store.h"

namespace {

// Filled during parsing through the pointers and callbacks that addOptions binds, so it has to
// stay alive and in place until the parse is done. An empty data, seed, log or cert counts as not
// given.
struct Options {
    int port = 0;
    std::string db = ":memory:";
    std::string data;
    std::string seed;
    std::string log;
    std::vector<community::Fault> faults;
    std::string cert, key;
};

// The table of the options, which the parser and the usage follow.
void addOptions(cli::CommandLine& line, Options& o)
{
    line.whole("--port", "N", "port on 127.0.0.1 (0, the default: any free port)", 0, 65535,
               [&o](long long n) { o.port = static_cast<int>(n); });
    line.text("--db", "FILE", "the SQLite database (default: in memory, gone at exit)", &o.db);
    line.text("--data", "DIR",
              "uploads go to DIR/uploads (default: FILE.data beside --db, else a\ntemporary folder removed at exit)",
              &o.data);
    line.text("--seed", "FILE", "demo data loaded when the database is empty", &o.seed);
    line.text("--log", "FILE", "one JSON line per request appended, secrets masked", &o.log);
    line.value("--fault", "PATH=KIND",
               "PATH answers with a fault: delay[:MS], html, 500, drop or cut;\nKIND*N: only the first N requests of "
               "PATH (repeatable)",
               [&o](const std::string& v, std::string* why) {
                   // Repeated options add up in the order given. A text that parseFault refuses
                   // adds nothing, and the reason travels back through why.
                   community::Fault fault;
                   if (!community::parseFault(v, &fault, why)) return false;
                   o.faults.push_back(fault);
                   return true;
               });
    // One option sets both files, so main can look at cert alone to tell whether https was asked
    // for.
    line.values("--tls", {"CERT", "KEY"}, "https with that certificate and key (PEM files)",
                [&o](const std::vector<std::string>& v, std::string*) {
                    o.cert = v[0];
                    o.key = v[1];
                    return true;
                });
}

std::string usage()
{
    // addOptions needs somewhere to bind its targets even when only the help text is wanted;
    // nothing is parsed into this object.
    Options unused;
    cli::CommandLine line;
    addOptions(line, unused);
    return line.usage(std::vector<std::string>{"community-server [--port N] [--db FILE] [--data DIR] [--seed FILE] "
                                               "[--log FILE]",
                                               "                        [--fault PATH=KIND ...] [--tls CERT KEY]"},
                      "Serves the community's calls on 127.0.0.1 over a SQLite database.");
}

// The exit status 2 is kept for a bad command line; failures later in the start-up end with 1.
int usageError(const std::string& message)
{
    std::cerr << "community-server: " << message << "\n" << usage();
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    std::string parseError;
    cli::CommandLine commandLine;
    addOptions(commandLine, options);
    if (!commandLine.parse(argc, argv, &parseError)) {
        return usageError(parseError);
    }
    if (commandLine.helpAsked()) {
        std::cout << usage();
        return 0;
    }
    // The seed is read before anything starts. It is a file: a folder reads as no text at all,
    // which would pass for an empty seed.
    std::string seedText;
    if (!options.seed.empty()) {
        std::error_code ignored;
        std::ifstream in(options.seed, std::ios::binary);
        std::ostringstream text;
        const bool folder = std::filesystem::is_directory(options.seed, ignored);
        // An empty file puts no characters into text, which sets the fail bit on text and not on
        // in. The check below looks at in, so an empty seed file still gets through as an empty
        // text.
        if (!folder && in) text << in.rdbuf();
        if (folder || !in || in.bad()) {
            std::cerr << "community-server: " << options.seed << ": "
                      << (folder ? "is a folder, not a seed file" : "cannot read") << "\n";
            return 1;
        }
        seedText = text.str();
    }

    testsupport::prepareServerProcess();  // descriptors for connections, memory given back

    // The server's threads inherit this mask; the main thread waits for the signals below.
    sigset_t stopSignals;
    // Blocking comes before the store, the folder and the server exist. A stop signal that arrives
    // during start-up stays pending until sigwait takes it, so the process does not die halfway
    // and leave a temporary folder behind.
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
        // With --db /tmp/c.db and no --data the uploads land in /tmp/c.db.data/uploads. An empty
        // database name is handled like ":memory:", since there is no file to put a folder beside.
        if (options.db != ":memory:" && !options.db.empty()) {
            options.data = options.db + ".data";
        } else {
            std::string pattern = (fs::temp_directory_path(fsError) / "community-server-XXXXXX").string();
            // mkdtemp creates the folder and writes the chosen name over the X characters in
            // place, which is why it gets the string's own buffer.
            if (mkdtemp(&pattern[0]) == nullptr) {
                std::cerr << "community-server: cannot make a temporary folder: " << std::strerror(errno) << "\n";
                return 1;
            }
            options.data = temporary = pattern;
        }
    }
    // Does nothing unless this run made the folder itself, so a folder from --data or beside the
    // database is never deleted. Each failing exit from here on has to call it, because no
    // destructor does.
    auto removeTemporary = [&temporary] {
        if (!temporary.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(temporary, ignored);
        }
    };
    const std::string uploads = options.data + "/uploads";
    fs::create_directories(uploads, fsError);
    // The outcome is judged by whether the folder is there: create_directories also returns false
    // when it already existed, which is fine here.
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
        // Append mode keeps the lines of earlier runs.
        logFile.open(options.log, std::ios::app);
        if (!logFile) {
            std::cerr << "community-server: cannot write " << options.log << "\n";
            removeTemporary();
            return 1;
        }
        // Holds references to the mutex and the file, so both are declared before the service and
        // the server and outlive them. The lock keeps lines from different threads from mixing.
        config.log = [&logMutex, &logFile](const std::string& line) {
            std::lock_guard<std::mutex> lock(logMutex);
            // No line end is added here, so the text passed in has to bring its own. Flushing each
            // time lets a reader see the line while the server runs.
            logFile << line;
            logFile.flush();
        };
    }
    community::CommunityService service(*store, config);

    // Starts from the settings the service asks for and overrides only the ones below.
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
        community::SeedSummary summary;
        // Seeding goes through the service as well as the store, so it follows the construction of
        // both. If it fails, the server is already listening and has to be stopped before the
        // folder goes.
        if (!community::loadSeed(seedText, service, *store, &summary, &error)) {
            std::cerr << "community-server: " << options.seed << ": " << error << "\n";
            server->stop();
            removeTemporary();
            return 1;
        }
        // A database that already holds data is no error: the seed is skipped and the server runs
        // on.
        if (summary.loaded) {
            std::cout << "seed: " << summary.games << " games, " << summary.members << " members, "
                      << summary.discussions << " discussions, " << summary.replies << " replies, " << summary.pictures
                      << " pictures\n";
        } else {
            std::cout << "seed: the database is not empty; nothing added\n";
        }
    }
    // Printed only after the seed is in, so a caller that waits for this line finds the demo data
    // in place. std::endl flushes it, which matters when the output is a pipe.
    std::cout << "listening on " << server->url() << std::endl;

    int received = 0;
    sigwait(&stopSignals, &received);
    // Shut down in the reverse order of use: the server stops first so that requests no longer
    // reach the store, then the database closes, and the uploads folder goes last.
    server->stop();
    server.reset();
    store.reset();
    removeTemporary();
    std::cout << "stopped" << std::endl;
    return 0;
}
