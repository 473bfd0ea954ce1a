// publisher-server: the publisher's server on 127.0.0.1 at a free port, from seed files, for
// `kelmora --publisher-server URL`. It prints its URL, then one line per request, and runs
// until interrupted. It keeps only the latest requests in memory, the first bytes of each, and refuses bodies over 8
// MiB.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "publisher_server/publisher_routes.h"

namespace {

volatile std::sig_atomic_t s_stop = 0;

void onSignal(int)
{
    s_stop = 1;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string seedFolder = KELMORA_PUBLISHER_SEED_DIR;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc && *argv[i + 1]) {
            seedFolder = argv[++i];
        } else {
            std::fprintf(stderr,
                         "usage: publisher-server [--seed FOLDER]\n"
                         "  FOLDER holds apps.json and thirdparty_appkeys.json (default %s)\n",
                         KELMORA_PUBLISHER_SEED_DIR);
            return 2;
        }
    }
    publisherserver::Seed seed;
    std::string error;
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
