// publisher-server: the publisher's server on 127.0.0.1 at a free port, from seed files, for
// `kelmora --publisher-server URL`. It prints its URL, then one line per request, and runs
// until interrupted. It keeps only the latest requests in memory, the first bytes of each, and refuses bodies over 8
// MiB.
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

#include "cli/command_line.h"
#include "publisher_server/publisher_routes.h"

namespace {

volatile std::sig_atomic_t s_stop = 0;

void onSignal(int)
{
    s_stop = 1;
}

// The table of the options, which the parser and the usage follow.
void addOptions(cli::CommandLine& line, std::string* seedFolder)
{
    line.text("--seed", "FOLDER",
              std::string("the folder of apps.json and thirdparty_appkeys.json\n(default ") +
                  KELMORA_PUBLISHER_SEED_DIR + ")",
              seedFolder);
}

std::string usage()
{
    std::string unused;
    cli::CommandLine line;
    addOptions(line, &unused);
    return line.usage("publisher-server", "Serves the publisher's API on 127.0.0.1 at a free port, from seed files.");
}

}  // namespace

int main(int argc, char** argv)
{
    std::string seedFolder = KELMORA_PUBLISHER_SEED_DIR;
    std::string error;
    cli::CommandLine commandLine;
    addOptions(commandLine, &seedFolder);
    if (!commandLine.parse(argc, argv, &error)) {
        std::fprintf(stderr, "publisher-server: %s\n%s", error.c_str(), usage().c_str());
        return 2;
    }
    if (commandLine.helpAsked()) {
        std::fputs(usage().c_str(), stdout);
        return 0;
    }
    publisherserver::Seed seed;
    if (!publisherserver::loadSeed(seedFolder, &seed, &error)) {
        std::fprintf(stderr, "publisher-server: %s\n", error.c_str());
        return 1;
    }
    testsupport::prepareServerProcess();  // descriptors for connections, memory given back
    testsupport::LoopbackServer server(publisherserver::Routes::serverOptions());
    if (!server.listening()) {
        std::fprintf(stderr, "publisher-server: cannot listen on 127.0.0.1\n");
        return 1;
    }
    publisherserver::Routes routes(server, seed);
    routes.setLog([](const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    });
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::printf("publisher-server: %s (kelmora --publisher-server %s)\n", server.url().c_str(), server.url().c_str());
    std::fflush(stdout);
    while (!s_stop) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    server.stop();
    return 0;
}
