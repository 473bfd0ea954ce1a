#pragma once
// The project's one HTTP layer, over libcurl: GET and form POST (url-encoded fields, or a
// multipart form with file parts), per-request time-outs and reply caps, asynchronous
// exchanges on a small pool of worker threads whose completions run on a completion queue
// (the main thread's, normally), a synchronous mode, cancellation. Only http and https;
// certificates are always checked and https is never redirected to http. GL-free.
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace http {

enum class Method {
    Get,
    Post,
};

// One file part of a multipart form.
struct FilePart {
    std::string field;
    std::string fileName;
    std::string contentType;  // empty: "application/octet-stream"
    std::string data;
};

struct Request {
    Method method = Method::Get;
    std::string url;
    // Form fields of a POST, in order: url-encoded ("application/x-www-form-urlencoded;
    // charset=utf-8") without file parts, otherwise parts of the multipart form before the files.
    std::vector<std::pair<std::string, std::string>> fields;
    std::vector<FilePart> files;
    // The multipart form's boundary. Empty: libcurl's own. Otherwise the layer writes the body
    // with it and sends "multipart/form-data; charset=utf-8; boundary=" + it; a boundary that is
    // no RFC 2046 boundary (1 to 70 of its characters, no space at the end) or that occurs in a
    // field or file sends nothing and fails as Failure::Transfer.
    std::string multipartBoundary;
    // Extra header lines, "Name: value".
    std::vector<std::string> headers;
    long connectTimeoutMs = 10000;
    long timeoutMs = 15000;  // the whole exchange
    size_t maxReplyBytes = 1024 * 1024;
    // Redirects are not followed unless asked; an https exchange follows https only.
    bool followRedirects = false;

    static Request get(std::string url);
    static Request post(std::string url, std::vector<std::pair<std::string, std::string>> fields = {});
};

enum class Failure {
    None,
    BadUrl,     // not an http or https URL
    Connect,    // no connection (refused, unknown host)
    Timeout,    // a time-out of the connection or the exchange
    TooLarge,   // the reply exceeded maxReplyBytes
    Tls,        // the TLS handshake or the certificate check failed
    Transfer,   // any other transport failure (a reply cut off, a protocol error)
    Cancelled,  // cancelled, or the layer shut down
};

// "none", "bad URL", "connect", "time-out", "too large", "TLS", "transfer", "cancelled".
const char* failureName(Failure failure);

struct Response {
    Failure failure = Failure::None;
    std::string error;  // libcurl's message when the transfer failed
    long status = 0;    // the final HTTP status; 0 without one
    std::string body;
    // The final reply's header fields, names lower-cased, in order.
    std::vector<std::pair<std::string, std::string>> headers;

    // The exchange completed with some HTTP status.
    bool transferred() const { return failure == Failure::None; }
    // ... and that status is 2xx.
    bool succeeded() const { return transferred() && status >= 200 && status < 300; }
    // The first header field of that name (lower case), else "".
    std::string header(const std::string& name) const;
};

using Completion = std::function<void(const Response& response)>;

// Where completions run. post() is called from a worker thread.
class CompletionQueue {
public:
    virtual ~CompletionQueue() = default;
    virtual void post(std::function<void()> task) = 0;
};

// Holds tasks until drain() runs them on the calling thread, in posting order.
class ManualQueue : public CompletionQueue {
public:
    void post(std::function<void()> task) override;
    // Runs the tasks posted so far (tasks they post wait for the next drain); their number.
    size_t drain();
    size_t pending() const;
    // Drops the waiting tasks unrun.
    void clear();

private:
    mutable std::mutex m_mutex;
    std::vector<std::function<void()>> m_tasks;
};

// Runs each completion at once on the worker that finished the exchange.
std::shared_ptr<CompletionQueue> workerThreadQueue();

// The queue of exchanges sent without one: the one installed (the shell installs the
// director's task queue), else mainQueue().
std::shared_ptr<CompletionQueue> defaultQueue();
void setDefaultQueue(std::shared_ptr<CompletionQueue> queue);
// A process-wide manual queue: the default until another is installed (tests drain it).
ManualQueue& mainQueue();

// One asynchronous exchange. Copies refer to the same exchange; an empty handle does nothing.
class Handle {
public:
    struct State;
    Handle() = default;
    explicit Handle(std::shared_ptr<State> state) : m_state(std::move(state)) {}

    // Once this returns the completion never runs (a completion running on another thread is
    // waited for); the transfer is aborted soon after. Call it where completions run.
    void cancel();
    // The completion ran, or the exchange was cancelled.
    bool isDone() const;
    explicit operator bool() const { return m_state != nullptr; }

private:
    std::shared_ptr<State> m_state;
};

// The body a POST with file parts and a multipart boundary sends: each field, then each file,
// as a part between the boundary's delimiters. "" with the reason in `error` when the boundary
// is unusable (see Request::multipartBoundary); `error` is cleared otherwise.
std::string multipartBody(const Request& request, std::string* error);

// Queues the exchange for a worker; the completion runs once on the queue (null: the
// default queue), also for a failure, never inside send().
Handle send(Request request, Completion completion, std::shared_ptr<CompletionQueue> queue = nullptr);
// Performs the exchange on the calling thread (a background thread or a crash report: a
// frame never waits on the network).
Response perform(const Request& request);

// Exchanges a worker is performing right now, cancelled ones still unwinding included.
int activeTransfers();
// Exchanges sent whose completion has neither run nor been cancelled.
int pendingExchanges();
// Cancels every exchange not done yet.
void cancelAll();
// cancelAll, then waits for the workers to end; the next send starts them again.
void shutdown();
// The most exchanges performed at once (default 4; at least 1).
void setWorkerLimit(int workers);

// The URL as logs may show it: scheme, host (with its port) and path; no user, password,
// query or fragment. "(no http URL)" for text that is no URL of a server.
std::string loggableUrl(const std::string& url);
// The scheme, lower-cased ("http", "https"), else "".
std::string schemeOf(const std::string& url);
// The host without brackets or port ("127.0.0.1", "::1", "example.invalid"), lower-cased.
std::string hostOf(const std::string& url);
// `reference` resolved against the absolute URL `base` (any scheme, "nubo4:" too); "" when
// either cannot be read.
std::string resolveUrl(const std::string& base, const std::string& reference);
// An http or https URL whose host is 127.0.0.1 or ::1.
bool isLoopbackUrl(const std::string& url);
// https to any host, or http to the loopback address.
bool isSecureOrLoopbackUrl(const std::string& url);

}  // namespace http
