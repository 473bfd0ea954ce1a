#pragma once
// An https server for tests on 127.0.0.1 at a free port, with a self-signed certificate made
// for the run (so every client that checks certificates refuses it). Every path answers 200
// with "{}"; it counts the requests it got through to. Link kelmora_https_loopback_server.
#include <memory>
#include <string>

namespace testsupport {

class HttpsLoopbackServer {
public:
    HttpsLoopbackServer();
    ~HttpsLoopbackServer();
    HttpsLoopbackServer(const HttpsLoopbackServer&) = delete;
    HttpsLoopbackServer& operator=(const HttpsLoopbackServer&) = delete;

    int port() const;
    // "https://127.0.0.1:PORT" + path.
    std::string url(const std::string& path = "") const;
    // Requests answered (a client that refused the certificate sent none).
    int requestsAnswered() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

}  // namespace testsupport
