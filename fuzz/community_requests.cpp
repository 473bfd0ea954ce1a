// Arbitrary queries, url-encoded forms, multipart bodies and JSON bodies sent to the community
// server's calls over a loopback connection, with an in-memory database behind them. The first
// byte picks the call, the second the kind of body; "TOKEN" in the input becomes a valid token.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "community-server/service.h"
#include "community-server/sqlite_store.h"
#include "loopback_server/loopback_server.h"
#include "memory_folder.h"

namespace {

// Holds everything one server needs, built on the first input and reused until exit: a scratch
// folder, an in-memory store, the service over that store and the loopback server it is mounted
// on. Each input is turned into one HTTP request, sent by exchange() over a fresh connection. The
// store is not reset between inputs, so what one request changes can be seen by later ones.
struct World {
    fuzzsupport::ScratchFolder folder{"community-fuzz"};
    std::unique_ptr<community::SqliteStore> store;
    std::unique_ptr<community::CommunityService> service;
    std::unique_ptr<testsupport::LoopbackServer> server;
    std::string token;

    World()
    {
        std::string error;
        store = community::SqliteStore::open(":memory:", &error);
        std::filesystem::create_directories(folder.path() + "/uploads");
        community::ServiceConfig config;
        config.uploadsDir = folder.path() + "/uploads";
        config.passwordIterations = 1;
        service = std::make_unique<community::CommunityService>(*store, config);
        store->addGame({1, "Kelmora", "", "https://a.invalid/i", "https://a.invalid/p"});
        // One worker: the inputs come one at a time, and each thread's first request would
        // leave its own lasting allocations (which libFuzzer takes for leaks).
        testsupport::LoopbackServer::Options options = community::CommunityService::serverOptions();
        options.workers = 1;
        server = std::make_unique<testsupport::LoopbackServer>(options);
        service->mount(*server);
        community::NewMember member;
        member.nickname = "fuzz";
        int64_t id = 0;
        store->addMember(member, &id);
        token = "00112233445566778899aabbccddeeff";
        // The store gets only the token's hash; the plain text stays in the member for requests to
        // carry.
        store->addToken(community::sha256Hex(token), id, 0);
    }
    // The server stops before any member goes. Members are then destroyed in reverse order,
    // server, service, store, folder, so the service does not outlive the store it was given.
    ~World() { server->stop(); }
};

World& world()
{
    static World* instance = [] {
        auto* w = new World();
        // The exit handler calls world() again, which by then just returns the finished instance.
        std::atexit([] { delete &world(); });
        return w;
    }();
    return *instance;
}

// Sends the whole request, closes the sending side and reads until the server closes; a failed
// connection gives an empty reply.
std::string exchange(int port, const std::string& request)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    // Five seconds without data make recv fail, which ends the read loop instead of hanging the
    // run.
    timeval timeout{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::string reply;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        size_t sent = 0;
        while (sent < request.size()) {
            // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns an early
            // close by the server into an error return rather than a SIGPIPE that would end the
            // process.
            const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                break;
            }
            sent += static_cast<size_t>(n);
        }
        ::shutdown(fd, SHUT_WR);
        char buffer[4096];
        ssize_t n;
        while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {
            reply.append(buffer, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    return reply;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Both selector bytes must be there, or size - 2 below would wrap around.
    if (size < 2) {
        return 0;
    }
    World& w = world();
    const auto& paths = community::CommunityService::callPaths();
    // Two picks beyond the table reach a static file and an unknown path. With 10 paths, a first
    // byte of 25 gives 1, a table entry, and 22 gives 10, the static file.
    const size_t pick = data[0] % (paths.size() + 2);
    const std::string path = pick < paths.size() ? paths[pick] : pick == paths.size() ? "/static/x.jpg" : "/2/none";
    std::string rest(reinterpret_cast<const char*>(data + 2), size - 2);
    // The token is lowercase hex, so searching on from inside the replaced text cannot match it
    // again.
    for (size_t at = rest.find("TOKEN"); at != std::string::npos; at = rest.find("TOKEN", at + 1)) {
        rest.replace(at, 5, w.token);
    }
    static const char* const kBodyTypes[] = {"application/x-www-form-urlencoded", "multipart/form-data; boundary=B",
                                             "application/json"};
    // 0 is a GET with the input as its query; 1 to 3 are POSTs using entry kind - 1, so a second
    // byte of 7 gives 3, the JSON type.
    const int kind = data[1] % 4;
    std::string request;
    if (kind == 0) {
        // The input goes in unescaped, so spaces or line breaks in it can reshape the request
        // itself.
        request = "GET " + path + "?" + rest + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    } else {
        // The length is taken after the token replacement, so it matches the body actually sent.
        request = "POST " + path +
                  " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Type: " + kBodyTypes[kind - 1] +
                  "\r\nContent-Length: " + std::to_string(rest.size()) + "\r\n\r\n" + rest;
    }
    exchange(w.server->port(), request);
    // The server's record of requests would grow with every input.
    w.server->clearRequests();
    return 0;
}
