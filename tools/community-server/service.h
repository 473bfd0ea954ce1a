#pragma once
// The community's 23 calls under "/2" and its uploaded files under "/static/", answered from a
// Store. The handlers keep nothing between requests: sign-in tokens live in the store, uploads
// in the uploads folder. Every reply is one JSON object with "error_code" and "error_msg".
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "community-server/crypto.h"
#include "community-server/store.h"
#include "loopback_server/loopback_server.h"

namespace community {

// Error codes of the envelope (0: success).
enum ErrorCode {
    kBadRequest = 100400,     // malformed or missing parameters, unreadable body (HTTP 400)
    kNoSuchCall = 100404,     // no call at that path (HTTP 404)
    kWrongMethod = 100405,    // GET for a POST call or the reverse (HTTP 405)
    kTooLarge = 100413,       // the request body is over the cap (HTTP 413)
    kServerError = 100500,    // the store failed (HTTP 500)
    kWrongPassword = 150101,  // unknown e-mail or wrong password
    kTokenRefused = 150102,   // missing or unknown sign-in token
    kEmailTaken = 150103,
    kProofRefused = 150104,    // the social-network sign-in proof does not match
    kNetworkIdTaken = 150105,  // the network account is bound to another member
    kNotFound = 150106,        // no such game, discussion, reply or picture
    kNotAuthor = 150107,       // only the author deletes
    kBadPicture = 150109,      // a file part that is not a JPEG or PNG picture
};

constexpr size_t kMaxRequestBytes = 8 * 1024 * 1024;
constexpr size_t kMaxFileParts = 5;
constexpr size_t kMaxContentBytes = 4000;
// The fixed salt of the social-network sign-in proof: md5(salt + network user id).
constexpr const char* kSnsProofSalt = "vurude.kq";

struct ServiceConfig {
    std::string baseUrl;             // where "/static/" is served, "http://127.0.0.1:PORT"
    std::string uploadsDir;          // the uploaded pictures, one file each
    std::function<int64_t()> clock;  // milliseconds since 1970; the wall clock when unset
    RandomSource random;             // the system's generator when unset
    int passwordIterations = 100000;
    // One JSON line per request with passwords, tokens and proofs masked; unset: no log.
    std::function<void(const std::string& line)> log;
};

// A switch that makes one path misbehave: "delay[:MS]" (the real reply, late), "html" (an HTML
// page with status 200), "500" (status 500 with the envelope), "drop" (the connection closes
// before the reply) or "cut" (the real reply's status, headers and half its body, then the
// connection closes).
struct Fault {
    std::string path;  // "/2/..." (a call path without "/2" gets it) or "/static/..."
    std::string kind;
    int delayMs = 3000;
    int times = 0;  // the first `times` requests of the path get the fault, the rest the real reply; 0: all
};
// "PATH=KIND" or "PATH=KIND*N"; false with the reason.
bool parseFault(const std::string& text, Fault* fault, std::string* error);

class CommunityService {
public:
    CommunityService(Store& store, ServiceConfig config);

    // The paths of the 23 calls, "/2/..." each (three lists serve two calls each).
    static const std::vector<std::string>& callPaths();

    // Answers one request (a call, a file under "/static/", anything else 404) and logs it.
    testsupport::ScriptedReply handle(const testsupport::RecordedRequest& request);
    // Serves every call and file on the server (setting the base URL to the server's), faults first.
    void mount(testsupport::LoopbackServer& server, const std::vector<Fault>& faults = {});
    // The envelope for a request the server refused before any handler ran.
    static testsupport::ScriptedReply errorReply(int status);
    // The server options these calls need (body cap, error envelope).
    static testsupport::LoopbackServer::Options serverOptions();

    // Writes a JPEG or PNG picture into the uploads folder under a fresh name; the name, or ""
    // when the bytes are no such picture or cannot be written.
    std::string storePicture(const std::string& bytes);
    // The bytes decode as a JPEG or PNG picture of at most 4096 pixels a side.
    static bool isPicture(const std::string& bytes);
    std::string staticUrl(const std::string& upload) const;
    int64_t now() const;
    const ServiceConfig& config() const { return m_config; }

    struct Answer;
    struct Input;

private:
    testsupport::ScriptedReply respond(const testsupport::RecordedRequest& request, const std::string& fault);
    Answer dispatch(const testsupport::RecordedRequest& request, Input& input);
    void log(const testsupport::RecordedRequest& request, int status, int code, const std::string& fault) const;

    Store& m_store;
    ServiceConfig m_config;
};

}  // namespace community
