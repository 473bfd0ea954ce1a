#include "loopback_server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace testsupport {

namespace {

std::string lower(std::string text)
{
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
    // plain char above 127 can give.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The first match wins when a name is repeated. A missing name gives "", the same as a present but
// empty value; hasField tells the two apart for form fields.
std::string firstOf(const RecordedRequest::Pairs& pairs, const std::string& name)
{
    for (const auto& pair : pairs) {
        if (pair.first == name) {
            return pair.second;
        }
    }
    return "";
}

// "a=1&b=x%20y" decoded, in order ("+" is a space).
RecordedRequest::Pairs decodePairs(const std::string& text)
{
    RecordedRequest::Pairs pairs;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('&', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        // Splitting comes before decoding, so an encoded "%26" or "%3D" inside a value does not
        // cut it. For "a=1&b=x%20y" the items are [0,3) and [4,11), giving a="1" and b="x y".
        const std::string item = text.substr(start, end - start);
        // Skips the empty items that "a=1&&b=2" or a leading "&" would give.
        if (!item.empty()) {
            const size_t equals = item.find('=');
            // Without "=", equals is npos and substr takes the whole item as the name, with an
            // empty value. Only the first "=" splits, so "a=b=c" gives a="b=c".
            const std::string name = item.substr(0, equals);
            const std::string value = equals == std::string::npos ? "" : item.substr(equals + 1);
            pairs.emplace_back(httplib::detail::decode_url(name, true), httplib::detail::decode_url(value, true));
        }
        start = end + 1;
    }
    return pairs;
}

RecordedRequest record(const httplib::Request& request)
{
    RecordedRequest recorded;
    recorded.method = request.method;
    recorded.path = request.path;
    // The query is cut from the raw target, so recorded.query stays undecoded and params keep
    // their order and repeats.
    const size_t question = request.target.find('?');
    if (question != std::string::npos) {
        recorded.query = request.target.substr(question + 1);
        recorded.params = decodePairs(recorded.query);
    }
    for (const auto& header : request.headers) {
        // Names are stored in lower case and header() lowers the name it is asked for, which makes
        // the lookup ignore case.
        recorded.headers.emplace_back(lower(header.first), header.second);
    }
    const std::string type = lower(request.get_header_value("Content-Type"));
    // Compares only the start, since parameters such as the boundary or a charset may follow the
    // type.
    if (type.rfind("multipart/form-data", 0) == 0) {
        for (const auto& part : request.files) {
            // A part without a file name counts as a plain field. For multipart requests the
            // recorded body stays empty and the content is found in fields and files.
            if (part.second.filename.empty()) {
                recorded.fields.emplace_back(part.second.name, part.second.content);
            } else {
                recorded.files.push_back(
                    {part.second.name, part.second.filename, part.second.content_type, part.second.content});
            }
        }
    } else {
        recorded.body = request.body;
        if (type.rfind("application/x-www-form-urlencoded", 0) == 0) {
            recorded.fields = decodePairs(request.body);
        }
    }
    return recorded;
}

}  // namespace

std::string RecordedRequest::header(const std::string& name) const
{
    return firstOf(headers, lower(name));
}

std::string RecordedRequest::param(const std::string& name) const
{
    return firstOf(params, name);
}

std::string RecordedRequest::field(const std::string& name) const
{
    return firstOf(fields, name);
}

bool RecordedRequest::hasField(const std::string& name) const
{
    for (const auto& pair : fields) {
        if (pair.first == name) {
            return true;
        }
    }
    return false;
}

// The pointer leads into this record's files, so it is valid only while the record lives and its
// files are unchanged.
const RecordedPart* RecordedRequest::file(const std::string& field) const
{
    for (const RecordedPart& part : files) {
        if (part.field == field) {
            return &part;
        }
    }
    return nullptr;
}

ScriptedReply ScriptedReply::text(int status, std::string body, std::string contentType)
{
    ScriptedReply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.contentType = std::move(contentType);
    return reply;
}

ScriptedReply ScriptedReply::redirect(int status, std::string location)
{
    ScriptedReply reply;
    reply.status = status;
    reply.location = std::move(location);
    return reply;
}

ScriptedReply ScriptedReply::dropped()
{
    ScriptedReply reply;
    // The body must not be empty: its 10 bytes are announced as the length, and cutAfter 0 then
    // ends the connection before the first of them.
    reply.body = "never sent";
    reply.cutAfter = 0;
    return reply;
}

struct LoopbackServer::Impl {
    std::unique_ptr<httplib::Server> owned;
    // Refers to *owned, so it must be declared after it: members are initialised in the order of
    // declaration.
    httplib::Server& server;
    bool tls = false;
    size_t recordLimit = 0;
    int port = 0;
    std::thread thread;
    // Guards requests, scripts and prefixScripts. The port, tls and recordLimit need no lock, as
    // they are set before the listening thread starts.
    mutable std::mutex mutex;
    mutable std::condition_variable arrived;
    std::vector<RecordedRequest> requests;
    std::map<std::string, Script> scripts;
    std::map<std::string, Script> prefixScripts;

    explicit Impl(std::unique_ptr<httplib::Server> server_) : owned(std::move(server_)), server(*owned) {}

    void handle(const httplib::Request& request, httplib::Response& response)
    {
        RecordedRequest recorded = record(request);
        Script script;
        {
            std::lock_guard<std::mutex> lock(mutex);
            requests.push_back(recorded);
            // A limit of 0 keeps everything. With a limit of 2, the third request pushes out the
            // first.
            if (recordLimit > 0 && requests.size() > recordLimit) {
                requests.erase(requests.begin());
            }
            auto it = scripts.find(request.path);
            if (it != scripts.end()) {
                // The script is copied under the lock but called after it is released, so a slow
                // script holds up no other request and may itself call the server's locking
                // methods.
                script = it->second;
            } else {
                size_t longest = 0;
                for (const auto& prefix : prefixScripts) {
                    // An exact path has gone first; here the longest prefix wins. For "/a/b/c",
                    // "/a/b" beats "/a". The >= lets an empty prefix, of length 0, match as a
                    // catch-all.
                    if (request.path.compare(0, prefix.first.size(), prefix.first) == 0 &&
                        prefix.first.size() >= longest) {
                        longest = prefix.first.size();
                        script = prefix.second;
                    }
                }
            }
        }
        // Waiters wake before the reply is written, so a request can be counted while its client
        // is still waiting.
        arrived.notify_all();
        if (!script) {
            response.status = 404;
            response.set_content("no script for " + request.path, "text/plain");
            return;
        }
        const ScriptedReply reply = script(recorded);
        if (reply.delayMs > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(reply.delayMs));
        }
        response.status = reply.status;
        for (const auto& header : reply.headers) {
            response.set_header(header.first.c_str(), header.second);
        }
        if (!reply.location.empty()) {
            response.set_header("Location", reply.location);
        }
        // The providers below run after this method has returned, so they capture their own copy
        // of the body.
        const std::string body = reply.body;
        if (reply.cutAfter >= 0) {
            const size_t keep = std::min(body.size(), static_cast<size_t>(reply.cutAfter));
            // The full size is announced but only keep bytes are sent: a 10-byte body with
            // cutAfter 4 promises 10 and breaks off after 4. A negative cutAfter turns cutting
            // off.
            response.set_content_provider(body.size(), reply.contentType,
                                          [body, keep](size_t offset, size_t, httplib::DataSink& sink) {
                                              if (offset < keep) {
                                                  sink.write(body.data() + offset, keep - offset);
                                              }
                                              return false;  // closes the connection
                                          });
        } else if (reply.chunked) {
            response.set_chunked_content_provider(reply.contentType, [body](size_t offset, httplib::DataSink& sink) {
                if (offset >= body.size()) {
                    sink.done();
                    return true;
                }
                // Sends pieces of at most 500 bytes: a body of 1200 goes out as 500, 500 and 200,
                // and the call at offset 1200 ends the stream.
                const size_t n = std::min<size_t>(500, body.size() - offset);
                return sink.write(body.data() + offset, n);
            });
        } else {
            response.set_content(body, reply.contentType);
        }
    }
};

LoopbackServer::LoopbackServer() : LoopbackServer(Options())
{
}

LoopbackServer::LoopbackServer(const Options& options)
{
    std::unique_ptr<httplib::Server> server;
    const bool tls = !options.certFile.empty() && !options.keyFile.empty();
    if (tls) {
        server.reset(new httplib::SSLServer(options.certFile.c_str(), options.keyFile.c_str()));
    } else {
        server.reset(new httplib::Server());
    }
    m.reset(new Impl(std::move(server)));
    m->tls = tls;
    m->recordLimit = options.recordLimit;
    if (options.maxBodyBytes > 0) {
        m->server.set_payload_max_length(options.maxBodyBytes);
    }
    if (options.errorReply) {
        auto errorReply = options.errorReply;
        httplib::Server::HandlerWithResponse handler = [errorReply](const httplib::Request&,
                                                                    httplib::Response& response) {
            // Leaves error replies that already have content, such as a scripted 500 or the "no
            // script" 404. A cut reply has an empty body here, so its announced length is checked
            // too.
            if (!response.body.empty() || response.content_length_ > 0) {
                return httplib::Server::HandlerResponse::Unhandled;
            }
            // Only the body and content type are taken; the status stays as it was.
            const ScriptedReply reply = errorReply(response.status);
            response.set_content(reply.body, reply.contentType);
            return httplib::Server::HandlerResponse::Handled;
        };
        m->server.set_error_handler(handler);
    }
    // For example when the certificate or key could not be loaded. The port then stays 0 and no
    // thread starts.
    if (!m->server.is_valid()) {
        return;
    }
    auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        m->handle(request, response);
    };
    m->server.Get(".*", handler);
    m->server.Post(".*", handler);
    m->server.Put(".*", handler);
    m->server.Delete(".*", handler);
    m->server.Patch(".*", handler);
    if (options.port > 0) {
        m->port = m->server.bind_to_port("127.0.0.1", options.port) ? options.port : -1;
    } else {
        m->port = m->server.bind_to_any_port("127.0.0.1");
    }
    // Both kinds of failed bind give -1, which is turned into port 0.
    if (m->port <= 0) {
        m->port = 0;
        return;
    }
    m->thread = std::thread([this] { m->server.listen_after_bind(); });
    // Waits up to 2 seconds (1000 times 2 ms) for the listener, because httplib's stop() acts only
    // on a running server.
    for (int i = 0; i < 1000 && !m->server.is_running(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

LoopbackServer::~LoopbackServer()
{
    stop();
}

void LoopbackServer::stop()
{
    // Makes a second call, or one on a server that never started, do nothing. The listener must be
    // told to stop before the join, which would otherwise not return. The port is kept, so url()
    // still gives the old address.
    if (m->thread.joinable()) {
        m->server.stop();
        m->thread.join();
    }
}

int LoopbackServer::port() const
{
    return m->port;
}

bool LoopbackServer::listening() const
{
    return m->thread.joinable();
}

std::string LoopbackServer::url(const std::string& path) const
{
    return std::string(m->tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(m->port) + path;
}

void LoopbackServer::reply(const std::string& path, ScriptedReply reply)
{
    this->reply(path, Script([reply](const RecordedRequest&) { return reply; }));
}

// Replaces an earlier script for the same path; a request already being answered goes on with its
// copy.
void LoopbackServer::reply(const std::string& path, Script script)
{
    std::lock_guard<std::mutex> lock(m->mutex);
    m->scripts[path] = std::move(script);
}

void LoopbackServer::replyUnder(const std::string& prefix, Script script)
{
    std::lock_guard<std::mutex> lock(m->mutex);
    m->prefixScripts[prefix] = std::move(script);
}

std::vector<RecordedRequest> LoopbackServer::requests() const
{
    std::lock_guard<std::mutex> lock(m->mutex);
    return m->requests;
}

std::vector<RecordedRequest> LoopbackServer::requests(const std::string& path) const
{
    std::vector<RecordedRequest> matching;
    std::lock_guard<std::mutex> lock(m->mutex);
    for (const RecordedRequest& request : m->requests) {
        if (request.path == path) {
            matching.push_back(request);
        }
    }
    return matching;
}

std::vector<std::string> LoopbackServer::paths() const
{
    std::vector<std::string> paths;
    std::lock_guard<std::mutex> lock(m->mutex);
    for (const RecordedRequest& request : m->requests) {
        paths.push_back(request.path);
    }
    return paths;
}

bool LoopbackServer::waitForRequests(size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(m->mutex);
    // Counts the records held now, so clearRequests() starts the count anew and a count above
    // recordLimit ends in a timeout and false.
    return m->arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                               [this, count] { return m->requests.size() >= count; });
}

void LoopbackServer::clearRequests()
{
    std::lock_guard<std::mutex> lock(m->mutex);
    m->requests.clear();
}

SilentServer::SilentServer()
{
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    // Nothing accepts here: the system completes connections from the backlog, so a client
    // connects and then waits for a reply.
    if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(m_fd, 16) == 0) {
        socklen_t len = sizeof addr;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len);
        // Port 0 let the system choose, so the real port has to be read back.
        m_port = ntohs(addr.sin_port);
    }
}

SilentServer::~SilentServer()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

std::string SilentServer::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

int closedLoopbackPort()
{
    SilentServer probe;
    // The port is read before probe is destroyed and its socket closed, so connections to it are
    // refused unless something else takes the port.
    return probe.port();  // closed again when probe goes
}

}  // namespace testsupport
