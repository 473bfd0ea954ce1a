#pragma once
// An HTTP server for tests on 127.0.0.1 at a free port, serving on threads of its own. It
// records every request (method, path, query, headers, form fields and file parts) and
// answers each path as scripted: a status and body, a delay, a redirect, a reply cut off or a
// connection dropped. Paths without a script answer 404. Link kelmora_loopback_server.
//
// Plain http: one thread waits on every connection and reads each request's head and body
// within their time limits; only a whole request goes to one of the worker threads, so idle
// keep-alive connections and slow senders hold no worker. A head or body that cannot be read
// (malformed, a Content-Length that is no number or over the cap) is answered at once with
// 400 or 413 and the connection closed. Near the process's limit of open files a new
// connection closes the one least missed (a refused one, else the longest idle, else the oldest
// request still being read); while none can go, new connections wait in the listen queue and
// the server does not wake for them. https runs on the HTTP library's own server.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct RecordedPart {
    std::string field;
    std::string fileName;
    std::string contentType;
    std::string content;  // kept of a recorded request: perhaps only its first bytes (recordBytes)
    size_t size = 0;      // the whole content's length
};

struct RecordedRequest {
    using Pairs = std::vector<std::pair<std::string, std::string>>;

    std::string method;
    std::string path;
    std::string query;                // as sent, without "?"
    Pairs params;                     // the query, decoded
    Pairs headers;                    // names lower-cased
    Pairs fields;                     // url-encoded fields in order, or the parts of a multipart form without a file
                                      // name (ordered by name)
    std::vector<RecordedPart> files;  // the parts with a file name
    std::string body;                 // the raw body (empty for a multipart form)
    size_t bodySize = 0;              // the whole body's length as it came
    // Kept of a recorded request: only the first bytes of its body, fields and parts came along
    // (recordBytes); bodySize and each part's size tell the whole.
    bool trimmed = false;

    // The first value of that name, else "".
    std::string header(const std::string& name) const;
    std::string param(const std::string& name) const;
    std::string field(const std::string& name) const;
    bool hasField(const std::string& name) const;
    // The first file part of that field, else null.
    const RecordedPart* file(const std::string& field) const;
};

struct ScriptedReply {
    int status = 200;
    std::string body;
    std::string contentType = "text/plain";
    std::vector<std::pair<std::string, std::string>> headers;
    int delayMs = 0;       // waited before answering
    std::string location;  // sent as "Location" (a redirect, with a 3xx status)
    bool chunked = false;  // the body in chunks, without a length
    // The status line and headers (with the full length) go out, then only this many bytes
    // of the body before the connection closes; 0 closes it right after the headers.
    long cutAfter = -1;
    bool drop = false;  // the connection closes before any byte of the reply

    static ScriptedReply text(int status, std::string body, std::string contentType = "text/plain");
    static ScriptedReply redirect(int status, std::string location);
    static ScriptedReply dropped();
};

class LoopbackServer {
public:
    using Script = std::function<ScriptedReply(const RecordedRequest& request)>;

    struct Options {
        int port = 0;          // 0: a free port
        std::string certFile;  // both files set: https with that certificate and key
        std::string keyFile;
        size_t maxBodyBytes = 0;  // a larger request body gets 413; 0: kDefaultMaxBodyBytes
        size_t recordLimit = 0;   // only the latest requests are kept; 0: all
        // A kept request keeps at most this many bytes of its body, field values and file parts
        // together (the first ones, in that order); 0: all. Scripts see the whole request.
        size_t recordBytes = 0;
        int workers = 0;            // threads that answer whole requests; 0: kDefaultWorkers
        int headTimeoutMs = 10000;  // a request's head must arrive within this from its first byte
        int bodyTimeoutMs = 30000;  // and its body within this from the end of the head
        int idleTimeoutMs = 60000;  // a keep-alive connection without a request closes after this
        // The reply to an error status that came without a body: a request refused before any
        // script saw it (a body too large, a form that could not be read).
        std::function<ScriptedReply(int status)> errorReply;
    };

    static constexpr size_t kDefaultMaxBodyBytes = 64 * 1024 * 1024;
    static constexpr int kDefaultWorkers = 16;
    static constexpr size_t kMaxHeadBytes = 64 * 1024;

    LoopbackServer();
    explicit LoopbackServer(const Options& options);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const;
    // False when the port could not be bound or the certificate not loaded.
    bool listening() const;
    // "http://127.0.0.1:PORT" (or "https://...") + path.
    std::string url(const std::string& path = "") const;

    // Every method on the path gets this reply (or what the script makes of the request).
    void reply(const std::string& path, ScriptedReply reply);
    void reply(const std::string& path, Script script);
    // Every path that starts with the prefix and has no script of its own; the longest prefix wins.
    void replyUnder(const std::string& prefix, Script script);

    // Requests in the order they arrived (recorded before any delay).
    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requests(const std::string& path) const;
    std::vector<std::string> paths() const;
    // Waits until at least `count` requests arrived; false when the time ran out.
    bool waitForRequests(size_t count, int timeoutMs = 5000) const;
    void clearRequests();

    // Stops answering and closes the port (the destructor does it too).
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

// Readies a server program at its start: the soft limit of open files raised to the hard limit
// (a server holds a descriptor a connection), and buffers of 256 KiB and more (request bodies)
// mapped on their own, so that their memory goes back to the system when they are freed instead
// of staying with the threads' heaps. The soft limit now in force.
long prepareServerProcess();

// A port on 127.0.0.1 where nothing listens.
int closedLoopbackPort();

// A socket on 127.0.0.1 that accepts connections (the kernel's backlog) and never answers.
class SilentServer {
public:
    SilentServer();
    ~SilentServer();
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    int port() const { return m_port; }
    std::string url(const std::string& path = "") const;

private:
    int m_fd = -1;
    int m_port = 0;
};

}  // namespace testsupport
