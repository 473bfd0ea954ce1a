/*
 * Serves scripted HTTP replies on the loopback address and records what was asked. Over plain http
 * one event thread owns the epoll set, the connection map and the reading of requests; a whole
 * request goes through a job queue to a worker, which records it, runs the script, writes the
 * reply and hands the connection back through a second list and an eventfd. With a certificate and
 * a key the httplib server does the reading and writing instead, and both ways meet in answer(),
 * refusal() and pause(). One mutex guards the scripts and the recorded requests, another the
 * queues between the threads. The constructor starts the threads, and stop() joins them before
 * their descriptors are closed.
 */
#include "loopback_server/loopback_server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace testsupport {

namespace {

// The characters pass through unsigned char because std::tolower is undefined for a negative char,
// which a byte above 127 can be.
std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The first of several equal names wins, and names are compared exactly. A missing name and an
// empty value both give "", so a caller who must tell them apart needs a test such as hasField().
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
        const std::string item = text.substr(start, end - start);
        // Empty items are skipped, so "a=1&&b=2" gives two pairs. An item without "=" becomes a
        // name with an empty value, and one with several is split at the first: "a=b=c" gives "a"
        // and "b=c".
        if (!item.empty()) {
            const size_t equals = item.find('=');
            const std::string name = item.substr(0, equals);
            const std::string value = equals == std::string::npos ? "" : item.substr(equals + 1);
            pairs.emplace_back(httplib::detail::decode_url(name, true), httplib::detail::decode_url(value, true));
        }
        // When the last item ended at the end of the text this is one past its size, which ends
        // the loop.
        start = end + 1;
    }
    return pairs;
}

// Brings a request read by the library into the form that serve() builds for plain http, so that
// scripts see one type either way. The query is cut from the raw target and so stays as sent,
// while params holds its decoded pairs.
RecordedRequest record(const httplib::Request& request)
{
    RecordedRequest recorded;
    recorded.method = request.method;
    recorded.path = request.path;
    const size_t question = request.target.find('?');
    if (question != std::string::npos) {
        recorded.query = request.target.substr(question + 1);
        recorded.params = decodePairs(recorded.query);
    }
    for (const auto& header : request.headers) {
        recorded.headers.emplace_back(lower(header.first), header.second);
    }
    // Lower-cased because media types are compared without regard to case. The rfind() at position
    // 0 is a "starts with" test, so parameters such as a charset or boundary may follow the type.
    const std::string type = lower(request.get_header_value("Content-Type"));
    if (type.rfind("multipart/form-data", 0) == 0) {
        for (const auto& part : request.files) {
            if (part.second.filename.empty()) {
                recorded.fields.emplace_back(part.second.name, part.second.content);
            } else {
                recorded.files.push_back({part.second.name, part.second.filename, part.second.content_type,
                                          part.second.content, part.second.content.size()});
            }
            // The library hands over parts, not the raw text, so the size of a multipart form is
            // here the sum of its contents, without boundaries and part heads.
            recorded.bodySize += part.second.content.size();
        }
    } else {
        recorded.body = request.body;
        recorded.bodySize = request.body.size();
        if (type.rfind("application/x-www-form-urlencoded", 0) == 0) {
            recorded.fields = decodePairs(request.body);
        }
    }
    return recorded;
}

}  // namespace

// The stored names are lower-cased, so the asked name is too: header("Content-Type") finds
// "content-type". The lookups of params and fields below keep the case as it is.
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

// The pointer leads into `files` of this very request: it must not outlive the request nor a
// change of that vector.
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

// The body must not be empty: handleLibrary() gives its length to the library, which calls the
// content provider that breaks the connection only for a length above zero. serve() returns before
// it looks at the body.
ScriptedReply ScriptedReply::dropped()
{
    ScriptedReply reply;
    reply.body = "never sent";
    reply.drop = true;
    return reply;
}

namespace {

using Clock = std::chrono::steady_clock;

// The text also serves as the body of a refusal when no errorReply is set. A status not listed
// still gets a word, so a script's 418 goes out as "HTTP/1.1 418 Status".
const char* reasonOf(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    default: return "Status";
    }
}

// "%41" decoded; a "%" without two hexadecimal digits stays as it is. `plus`: "+" is a space.
std::string percentDecoded(const std::string& text, bool plus)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Both digits must lie inside the text, so a "%4" at the end is copied unchanged. For
        // "%41" at i = 0 the test is 2 < 3, the digits give 0x41, "A", and i moves on past them.
        if (c == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else if (c == '+' && plus) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

// Takes off spaces and tabs alone, the blanks allowed around a header value; a text of nothing
// else becomes empty.
std::string trimmed(const std::string& text)
{
    size_t begin = 0, end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    return text.substr(begin, end - begin);
}

// The value of one parameter of a header value ("multipart/form-data; boundary=x"), unquoted.
std::string headerParameter(const std::string& value, const std::string& name)
{
    // The search starts at the first ";", so the media type or disposition itself is never taken
    // for a parameter. The name sought must be given in lower case, since the names found are
    // lower-cased before the comparison.
    size_t start = value.find(';');
    while (start != std::string::npos) {
        const size_t next = value.find(';', start + 1);
        const std::string item =
            trimmed(value.substr(start + 1, next == std::string::npos ? std::string::npos : next - start - 1));
        const size_t equals = item.find('=');
        if (equals != std::string::npos && lower(trimmed(item.substr(0, equals))) == name) {
            std::string found = trimmed(item.substr(equals + 1));
            // At least two characters are needed, or a lone quote would count as both the opening
            // and the closing one.
            if (found.size() >= 2 && found.front() == '"' && found.back() == '"') {
                found = found.substr(1, found.size() - 2);
            }
            return found;
        }
        start = next;
    }
    return "";
}

// The parts of a multipart body, ordered by field name; false when the body is malformed.
bool multipartParts(const std::string& body, const std::string& boundary,
                    std::multimap<std::string, RecordedPart>* parts)
{
    // Without a boundary the delimiter would be a bare "--", which could match anywhere in the
    // content.
    if (boundary.empty() || boundary.size() > 200) {
        return false;
    }
    const std::string dash = "--" + boundary;
    // Whatever stands before the first delimiter is skipped. From here on `at` points just behind
    // a delimiter at the top of each turn: "--" there ends the form, a line end opens another
    // part, and anything else is malformed.
    size_t at = body.find(dash);
    if (at == std::string::npos) {
        return false;
    }
    at += dash.size();
    while (true) {
        if (body.compare(at, 2, "--") == 0) {
            return true;  // the closing boundary
        }
        if (body.compare(at, 2, "\r\n") != 0) {
            return false;
        }
        at += 2;
        const size_t headEnd = body.find("\r\n\r\n", at);
        if (headEnd == std::string::npos) {
            return false;
        }
        RecordedPart part;
        bool named = false;
        size_t line = at;
        while (line < headEnd) {
            size_t lineEnd = body.find("\r\n", line);
            if (lineEnd == std::string::npos || lineEnd > headEnd) {
                lineEnd = headEnd;
            }
            const std::string header = body.substr(line, lineEnd - line);
            const size_t colon = header.find(':');
            if (colon != std::string::npos) {
                const std::string name = lower(trimmed(header.substr(0, colon)));
                const std::string value = trimmed(header.substr(colon + 1));
                if (name == "content-disposition") {
                    if (lower(value).rfind("form-data", 0) != 0) {
                        return false;
                    }
                    part.field = headerParameter(value, "name");
                    part.fileName = headerParameter(value, "filename");
                    named = value.find("name=") != std::string::npos;
                } else if (name == "content-type") {
                    part.contentType = value;
                }
            }
            line = lineEnd + 2;
        }
        const size_t contentStart = headEnd + 4;
        // The line end before a delimiter belongs to the delimiter, not to the content: in
        // "abc\r\n--x" with the boundary x the content is "abc". A content that ends in a line end
        // of its own keeps it.
        const size_t next = body.find("\r\n" + dash, contentStart);
        if (next == std::string::npos || !named) {
            return false;
        }
        part.content = body.substr(contentStart, next - contentStart);
        part.size = part.content.size();
        // The key is copied out first, so that it does not depend on a part whose strings are
        // being moved away. Parts of the same name stay in the order sent, as a multimap inserts
        // equal keys behind the earlier ones.
        const std::string field = part.field;
        parts->emplace(field, std::move(part));
        at = next + 2 + dash.size();
    }
}

// A chunked body from `from` on: 1 whole (the body and the bytes it took), 0 more to come,
// -1 malformed or over `cap`.
int chunkedBody(const std::string& in, size_t from, size_t cap, std::string* body, size_t* used)
{
    // Each call starts again at `from` and rebuilds the body, so the caller must leave the bytes
    // in the buffer until the result is 1. For "5\r\nhello\r\n0\r\n\r\n" from 0: the data starts
    // at 3, the next size line at 10, the empty line at 13, and `used` becomes 15.
    body->clear();
    size_t at = from;
    while (true) {
        const size_t lineEnd = in.find("\r\n", at);
        if (lineEnd == std::string::npos) {
            // A size line is short, so more than 64 bytes without a line end are not worth waiting
            // on.
            return in.size() - at > 64 ? -1 : 0;
        }
        std::string sizeText = in.substr(at, lineEnd - at);
        // What follows a ";" is a chunk extension and is ignored.
        sizeText = trimmed(sizeText.substr(0, sizeText.find(';')));
        // At most 15 hexadecimal digits make at most 60 bits, so std::stoull cannot overflow and
        // the sums with the size below cannot wrap.
        if (sizeText.empty() || sizeText.size() > 15 || !std::all_of(sizeText.begin(), sizeText.end(), [](char c) {
                return std::isxdigit(static_cast<unsigned char>(c));
            })) {
            return -1;
        }
        const size_t size = std::stoull(sizeText, nullptr, 16);
        if (size > cap || body->size() + size > cap) {
            return -1;
        }
        at = lineEnd + 2;
        if (size == 0) {
            // Trailers up to an empty line.
            while (true) {
                const size_t end = in.find("\r\n", at);
                if (end == std::string::npos) {
                    return in.size() - at > 8192 ? -1 : 0;
                }
                // A line end right at the start of a line is the empty line that closes the
                // trailers; trailer lines before it are passed over and not kept.
                if (end == at) {
                    *used = end + 2 - from;
                    return 1;
                }
                at = end + 2;
            }
        }
        // The chunk is taken once its data and the line end behind it are there. Until then the
        // result is 0 and the next call parses it afresh.
        if (in.size() < at + size + 2) {
            return 0;
        }
        if (in.compare(at + size, 2, "\r\n") != 0) {
            return -1;
        }
        body->append(in, at, size);
        at += size + 2;
    }
}

// Writes everything within the time limit of each wait; false when the peer went or stalled.
bool sendAll(int fd, const char* data, size_t size, int waitMs = 10000)
{
    // The sockets do not block, so a full send buffer shows as EAGAIN and is waited out with
    // poll(). The limit holds for each wait, not for the whole: a peer that keeps reading slowly
    // is served to the end. MSG_NOSIGNAL turns a broken connection into an error instead of a
    // SIGPIPE that would end the process.
    while (size > 0) {
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent > 0) {
            data += sent;
            size -= static_cast<size_t>(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, waitMs) <= 0) {
                return false;
            }
            continue;
        }
        return false;
    }
    return true;
}

// One client connection of the plain server. The event thread owns it while it waits for a
// request; a worker owns it from a whole request until the reply went out.
struct Connection {
    int fd = -1;
    std::string in;           // bytes read and not yet taken as a request
    Clock::time_point since;  // the first byte of the request being read, or the last reply
    bool headRead = false;
    // Set when the head was parsed and the start of the time limit for the body; without meaning
    // while headRead is false.
    Clock::time_point headAt;
    // Length of the head with its closing empty line, which is also the place in `in` where the
    // body starts. The head stays in the buffer until the whole request is taken out.
    size_t headBytes = 0;
    size_t bodyLength = 0;
    bool chunked = false;
    // askForBody() has already run for this request; take() clears it for the next one.
    bool continueSent = false;
    bool draining = false;  // refused: what comes is read and dropped until the connection closes
    // Set in take() and cleared in takeBack(), both on the event thread. While it is true that
    // thread neither reads, sweeps nor sheds the connection, so a worker can use it without a
    // lock.
    bool busy = false;
    // The request a worker answers.
    std::string method, target, version, body;
    RecordedRequest::Pairs headers;
    // What the client wants, by its version and Connection header; serve() may still close for
    // reasons of its own.
    bool keepAlive = true;
};

}  // namespace

struct LoopbackServer::Impl {
    // https only: the library's server.
    std::unique_ptr<httplib::Server> owned;
    bool tls = false;
    size_t recordLimit = 0;
    size_t recordBytes = 0;
    size_t maxBody = kDefaultMaxBodyBytes;
    int headTimeoutMs = 10000;
    int bodyTimeoutMs = 30000;
    int idleTimeoutMs = 60000;
    std::function<ScriptedReply(int status)> errorReply;
    int port = 0;
    std::thread thread;
    // Guards requests, scripts and prefixScripts, and goes with `arrived`. No script runs while it
    // is held.
    mutable std::mutex mutex;
    mutable std::condition_variable arrived;
    std::deque<RecordedRequest> requests;
    std::map<std::string, Script> scripts;
    std::map<std::string, Script> prefixScripts;

    // Plain http.
    int listenFd = -1;
    int epollFd = -1;
    // An eventfd in the epoll set: workers write to it after handing a connection back, and
    // stopPlain() to end the wait of the event thread.
    int wakeFd = -1;
    // A connection given a descriptor from here on leaves too few for the rest of the process
    // (files, the database, workers): the longest idle connection makes room.
    int descriptorCeiling = 0;
    bool accepting = true;          // false: the listening socket is not watched until a descriptor is free
    bool outOfDescriptors = false;  // paused by a failed accept (not at the ceiling)
    // Atomic because the event loop reads it without a lock. It is still set under jobsMutex, so
    // that a thread about to sleep on one of the conditions cannot miss it.
    std::atomic<bool> stopping{false};
    std::map<int, std::unique_ptr<Connection>> connections;  // the event thread's
    std::vector<std::thread> workers;
    std::mutex jobsMutex;
    std::condition_variable jobsReady;
    // Borrowed pointers: `connections` keeps owning them, and a busy connection is not erased
    // before it came back through handedBack.
    std::deque<Connection*> jobs;
    std::vector<std::pair<Connection*, bool>> handedBack;  // under jobsMutex; true: close it
    std::condition_variable stopWait;                      // delays end early on stop

    // The reply a script makes of a request (404 without a script).
    ScriptedReply answer(const RecordedRequest& recorded)
    {
        // The script is copied under the lock and run after it is released. So a script may itself
        // call requests() or reply(), a slow one does not hold up other workers, and replacing it
        // meanwhile leaves this call its own copy.
        Script script;
        {
            std::lock_guard<std::mutex> lock(mutex);
            requests.push_back(recordBytes > 0 ? kept(recorded) : recorded);
            if (recordLimit > 0 && requests.size() > recordLimit) {
                // One request is added per call, so dropping one from the front is enough to keep
                // the limit.
                requests.pop_front();
            }
            auto it = scripts.find(recorded.path);
            if (it != scripts.end()) {
                script = it->second;
            } else {
                size_t longest = 0;
                for (const auto& prefix : prefixScripts) {
                    // A path shorter than the prefix compares unequal and does not match. With
                    // "/a" and "/a/b" registered, "/a/b/c" first takes the script of length 2 and
                    // then that of length 4. The ">=" below lets an empty prefix match too, as the
                    // catch for what is left.
                    if (recorded.path.compare(0, prefix.first.size(), prefix.first) == 0 &&
                        prefix.first.size() >= longest) {
                        longest = prefix.first.size();
                        script = prefix.second;
                    }
                }
            }
        }
        arrived.notify_all();
        // An empty std::function stored for a path ends here as well, as a 404 instead of an
        // exception from calling it.
        if (!script) {
            return ScriptedReply::text(404, "no script for " + recorded.path);
        }
        try {
            return script(recorded);
        } catch (const std::exception&) {
            return refusal(500);
        }
    }

    // What is kept of a request: its body, then its fields, then its file parts share
    // recordBytes (names and types count too), first come first; what comes past it is left out.
    RecordedRequest kept(const RecordedRequest& whole) const
    {
        // The parameters, the headers and the request line are copied whole and do not count
        // against recordBytes.
        RecordedRequest k;
        k.method = whole.method;
        k.path = whole.path;
        k.query = whole.query;
        k.params = whole.params;
        k.headers = whole.headers;
        k.bodySize = whole.bodySize;
        size_t left = recordBytes;
        // Takes what still fits and notes any loss. With recordBytes 10, a body of 8 bytes and a
        // field "name" of "value", the body stays whole, the name is kept as "na", the value as
        // "", and trimmed is set.
        auto take = [&](const std::string& text) {
            const size_t n = std::min(text.size(), left);
            left -= n;
            k.trimmed = k.trimmed || n < text.size();
            return text.substr(0, n);
        };
        k.body = take(whole.body);
        for (const auto& field : whole.fields) {
            if (left == 0) {
                k.trimmed = true;
                break;
            }
            std::string name = take(field.first);
            k.fields.emplace_back(std::move(name), take(field.second));
        }
        for (const RecordedPart& part : whole.files) {
            if (left == 0) {
                k.trimmed = true;
                break;
            }
            RecordedPart p;
            p.field = take(part.field);
            p.fileName = take(part.fileName);
            p.contentType = take(part.contentType);
            p.content = take(part.content);
            // The length of the whole content, not of what was kept, so a test can still check the
            // size of a large upload.
            p.size = part.size;
            k.files.push_back(std::move(p));
        }
        return k;
    }

    // The status asked for overrides the one errorReply filled in, so a refusal cannot turn into a
    // success by its default of 200. errorReply may be called from the event thread and from
    // several workers at the same time and must allow for that.
    ScriptedReply refusal(int status) const
    {
        if (errorReply) {
            ScriptedReply reply = errorReply(status);
            reply.status = status;
            return reply;
        }
        return ScriptedReply::text(status, reasonOf(status));
    }

    // The wait releases jobsMutex, so delays of several workers run side by side and do not block
    // the queue. The condition on `stopping` ends the wait at once when the server stops and sends
    // it back to sleep after a spurious wake.
    void pause(int ms)
    {
        std::unique_lock<std::mutex> lock(jobsMutex);
        stopWait.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping.load(); });
    }

    // ---- https through the library

    void handleLibrary(const httplib::Request& request, httplib::Response& response)
    {
        const ScriptedReply reply = answer(record(request));
        if (reply.delayMs > 0) {
            pause(reply.delayMs);
        }
        response.status = reply.status;
        for (const auto& header : reply.headers) {
            response.set_header(header.first.c_str(), header.second);
        }
        if (!reply.location.empty()) {
            response.set_header("Location", reply.location);
        }
        // The content providers below run after this function has returned, so they hold copies of
        // the body rather than references into `reply`.
        const std::string body = reply.body;
        if (reply.drop || reply.cutAfter >= 0) {
            // The length announced is that of the whole body while fewer bytes follow, so the
            // client notices the break: with 10 bytes and cutAfter 4 it is promised 10 and gets 4.
            // The min keeps a cutAfter past the end from reading beyond the body.
            const size_t keep = reply.drop ? 0 : std::min(body.size(), static_cast<size_t>(reply.cutAfter));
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
                // A body of 1200 bytes goes out as chunks of 500, 500 and 200; the call at offset
                // 1200 then ends the reply.
                const size_t n = std::min<size_t>(500, body.size() - offset);
                return sink.write(body.data() + offset, n);
            });
        } else {
            response.set_content(body, reply.contentType);
        }
    }

    // Everything is set on the server before its thread starts, as the handlers are read from
    // other threads afterwards. A certificate or key that does not load shows in is_valid() and
    // ends the start before a port is bound.
    bool startLibrary(const Options& options)
    {
        owned.reset(new httplib::SSLServer(options.certFile.c_str(), options.keyFile.c_str()));
        httplib::Server& server = *owned;
        const int threads = options.workers > 0 ? options.workers : kDefaultWorkers;
        server.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
        server.set_tcp_nodelay(true);
        server.set_payload_max_length(maxBody);
        // No SO_REUSEPORT: a second server on a port in use must fail, not share it.
        auto boundFd = std::make_shared<int>(-1);
        // Setting this replaces the library's default socket options. The descriptor is noted on
        // the way for the second listen() below; it sits in a shared_ptr because the server keeps
        // the callback longer than this function lasts.
        server.set_socket_options([boundFd](socket_t sock) {
            const int yes = 1;
            ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
            *boundFd = sock;
        });
        server.set_exception_handler([this](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
            const ScriptedReply reply = refusal(500);
            response.status = 500;
            response.set_content(reply.body, reply.contentType);
        });
        auto errorHandler = errorReply;
        httplib::Server::HandlerWithResponse onError = [errorHandler](const httplib::Request&,
                                                                      httplib::Response& response) {
            // A reply that already has content, such as a script's own 404 page, is left as it is;
            // what remains are error statuses without a body.
            if (!errorHandler || !response.body.empty() || response.content_length_ > 0) {
                return httplib::Server::HandlerResponse::Unhandled;
            }
            const ScriptedReply reply = errorHandler(response.status);
            response.set_content(reply.body, reply.contentType);
            return httplib::Server::HandlerResponse::Handled;
        };
        server.set_error_handler(onError);
        if (!server.is_valid()) {
            return false;
        }
        auto handler = [this](const httplib::Request& request, httplib::Response& response) {
            handleLibrary(request, response);
        };
        // Bodies are read here, not by the library, whose own reading refuses url-encoded forms
        // over 8 KiB.
        httplib::Server::HandlerWithContentReader reading =
            [this](const httplib::Request& request, httplib::Response& response, const httplib::ContentReader& reader) {
                // The handler gets the request as const, so the body is gathered in a copy, which
                // then goes the same way as a request without one.
                httplib::Request whole = request;
                bool read = false;
                if (request.is_multipart_form_data()) {
                    // Points at the part being filled: the first callback opens a part, the second
                    // appends pieces of content to the one opened last. A multimap keeps its
                    // iterators valid on insertion, so earlier parts may have the same name.
                    auto part = whole.files.end();
                    read = reader(
                        [&](const httplib::MultipartFormData& file) {
                            part = whole.files.emplace(file.name, file);
                            return true;
                        },
                        [&](const char* data, size_t size) {
                            if (part != whole.files.end()) {
                                part->second.content.append(data, size);
                            }
                            return true;
                        });
                } else {
                    read = reader([&](const char* data, size_t size) {
                        whole.body.append(data, size);
                        return true;
                    });
                }
                if (!read) {
                    const ScriptedReply reply = refusal(400);
                    response.status = 400;
                    // The rest of an unreadable body may still be on its way; on a connection kept
                    // open it would be taken for the next request.
                    response.set_header("Connection", "close");
                    response.set_content(reply.body, reply.contentType);
                    return;
                }
                handleLibrary(whole, response);
            };
        // A length the server will not read is refused before any body.
        server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
            if (!request.has_header("Content-Length")) {
                return httplib::Server::HandlerResponse::Unhandled;
            }
            const std::string length = request.get_header_value("Content-Length");
            int status = 0;
            // Digits alone are accepted, so a sign or a blank is refused, and at most 19 of them:
            // the largest such number, just under 10^19, still fits an unsigned 64-bit value and
            // std::stoull cannot throw.
            if (length.empty() || length.size() > 19 ||
                !std::all_of(length.begin(), length.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) {
                status = 400;
            } else if (std::stoull(length) > maxBody) {
                status = 413;
            }
            if (status == 0) {
                return httplib::Server::HandlerResponse::Unhandled;
            }
            const ScriptedReply reply = refusal(status);
            response.status = status;
            response.set_header("Connection", "close");
            response.set_content(reply.body, reply.contentType);
            return httplib::Server::HandlerResponse::Handled;
        });
        server.Get(".*", handler);
        server.Post(".*", reading);
        server.Put(".*", reading);
        server.Delete(".*", handler);
        server.Patch(".*", reading);
        if (options.port > 0) {
            port = server.bind_to_port("127.0.0.1", options.port) ? options.port : -1;
        } else {
            port = server.bind_to_any_port("127.0.0.1");
        }
        if (port <= 0) {
            return false;
        }
        if (*boundFd >= 0) {
            ::listen(*boundFd, SOMAXCONN);  // the library's own queue is short
        }
        thread = std::thread([this] { owned->listen_after_bind(); });
        // Waits up to 2 seconds, 1000 turns of 2 ms, for the library's loop to run, so that a
        // stop() right after the constructor finds a running server.
        for (int i = 0; i < 1000 && !owned->is_running(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // ---- plain http

    bool startPlain(const Options& options)
    {
        // The socket must not block: acceptAll() accepts until nothing is left and would otherwise
        // hang the event thread on its last call.
        listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (listenFd < 0) {
            return false;
        }
        const int yes = 1;
        ::setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(options.port));
        if (::bind(listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(listenFd, SOMAXCONN) != 0) {
            ::close(listenFd);
            listenFd = -1;
            return false;
        }
        // With port 0 the kernel chooses a port at bind(), so the real one is read back from the
        // socket.
        socklen_t len = sizeof addr;
        ::getsockname(listenFd, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
        epollFd = ::epoll_create1(EPOLL_CLOEXEC);
        wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = listenFd;
        ::epoll_ctl(epollFd, EPOLL_CTL_ADD, listenFd, &event);
        event.data.fd = wakeFd;
        ::epoll_ctl(epollFd, EPOLL_CTL_ADD, wakeFd, &event);
        descriptorCeiling = ceilingOfDescriptors();
        const int threads = options.workers > 0 ? options.workers : kDefaultWorkers;
        for (int i = 0; i < threads; ++i) {
            workers.emplace_back([this] { work(); });
        }
        // Started last: the event thread uses the epoll set, the eventfd and the ceiling without a
        // lock, so they must be in place before it runs.
        thread = std::thread([this] { events(); });
        return true;
    }

    // The lowest descriptor a connection may not take without making room: an eighth of the
    // process's limit (16 to 256) is left to the rest of it.
    static int ceilingOfDescriptors()
    {
        rlimit files{};
        if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY || files.rlim_cur > 1 << 30) {
            return 1 << 30;
        }
        const int limit = static_cast<int>(files.rlim_cur);
        // A limit of 1024 leaves 128 and gives 896; a limit of 64 is raised to the least reserve
        // of 16 and gives 48; a limit of 65536 is held to the largest reserve of 256 and gives
        // 65280.
        return limit - std::clamp(limit / 8, 16, 256);
    }

    // The watch is level-triggered: bytes left unread wake the event thread again on its next
    // turn. It adds the descriptor anew each time because take() removes it while a worker has the
    // connection.
    void watch(Connection* c)
    {
        epoll_event event{};
        event.events = EPOLLIN | EPOLLRDHUP;
        event.data.fd = c->fd;
        ::epoll_ctl(epollFd, EPOLL_CTL_ADD, c->fd, &event);
    }

    // Erasing the entry destroys the Connection, so no pointer to it may be used after this call,
    // and a loop over the map must not call it while iterating. Accepting resumes last, once the
    // descriptor is really free.
    void closeConnection(int fd)
    {
        ::epoll_ctl(epollFd, EPOLL_CTL_DEL, fd, nullptr);
        ::close(fd);
        connections.erase(fd);
        resumeAccepting();
    }

    // A request that cannot be read: the refusal goes out, the connection takes no more requests.
    void refuse(Connection* c, int status)
    {
        const ScriptedReply reply = refusal(status);
        std::string out =
            "HTTP/1.1 " + std::to_string(status) + " " + reasonOf(status) + "\r\nContent-Type: " + reply.contentType +
            "\r\nContent-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n" + reply.body;
        ::send(c->fd, out.data(), out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        ::shutdown(c->fd, SHUT_WR);
        // The socket is not closed yet: closing it with unread bytes would reset the connection,
        // and the client could lose the refusal before reading it. So the sending side is shut and
        // the rest drained until the client closes or sweep() finds that a second has passed.
        c->draining = true;
        c->in.clear();
        c->since = Clock::now();
    }

    void events()
    {
        std::vector<epoll_event> ready(256);
        Clock::time_point lastSweep = Clock::now();
        while (!stopping) {
            // The wait ends after 100 ms even when nothing happens, so that time limits are
            // checked on a quiet server too.
            const int n = ::epoll_wait(epollFd, ready.data(), static_cast<int>(ready.size()), 100);
            for (int i = 0; i < n; ++i) {
                const int fd = ready[i].data.fd;
                if (fd == listenFd) {
                    acceptAll();
                } else if (fd == wakeFd) {
                    // Reading sets the eventfd back to zero. Several workers may have written
                    // since the last read; one wake is enough, as takeBack() takes the whole list.
                    uint64_t count = 0;
                    [[maybe_unused]] ssize_t ignored = ::read(wakeFd, &count, sizeof count);
                    takeBack();
                } else {
                    // Looked up anew because an earlier event of this batch may have closed the
                    // connection, for instance to make room for a new one. If its number went to a
                    // new connection meanwhile, the read merely finds nothing yet.
                    auto it = connections.find(fd);
                    if (it != connections.end() && !it->second->busy) {
                        readFrom(it->second.get());
                    }
                }
            }
            const Clock::time_point now = Clock::now();
            if (now - lastSweep >= std::chrono::milliseconds(100)) {
                lastSweep = now;
                sweep(now);
                if (outOfDescriptors) {
                    resumeAccepting();  // another part of the process may have closed a file
                }
            }
        }
        // Connections with a worker stay open here, since their reply may still be going out;
        // stopPlain() closes them after the workers ended. The -1 tells it which ones are already
        // closed.
        for (auto& entry : connections) {
            if (!entry.second->busy) {
                ::close(entry.first);
                entry.second->fd = -1;
            }
        }
    }

    void acceptAll()
    {
        while (accepting) {
            const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED) {
                    continue;
                }
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                    // Out of descriptors: another connection makes room, else the queue waits.
                    if (!shedOne(-1)) {
                        // Pausing clears `accepting`, so the `continue` after it ends the loop.
                        // When a connection could go instead, the accept is tried again at once.
                        pauseAccepting(true);
                    }
                    continue;
                }
                return;  // nothing more waits
            }
            const int yes = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
            auto c = std::make_unique<Connection>();
            c->fd = fd;
            c->since = Clock::now();
            Connection* raw = c.get();
            connections[fd] = std::move(c);
            watch(raw);
            // The kernel hands out the lowest free descriptor, so a number at the ceiling means
            // that those below it are nearly used up. The new connection passes itself as the one
            // to keep.
            if (fd >= descriptorCeiling && !shedOne(fd)) {
                pauseAccepting(false);  // the new one is served; no more until one closes
            }
        }
    }

    // Closes the connection that is least missed, to free its descriptor: one refused and being
    // drained, else the longest idle keep-alive connection, else the request that began
    // longest ago and is still being read. Never one a worker answers, nor `keep`. An idle one
    // whose request has just come is read instead (and no longer idle). False when none could go.
    bool shedOne(int keep)
    {
        while (true) {
            Connection* chosen = nullptr;
            // Worse than any real rank, so the first candidate always wins by rank and `chosen` is
            // not read while it is still null.
            int rank = 3;
            for (auto& entry : connections) {
                Connection* c = entry.second.get();
                if (c->busy || c->fd == keep) {
                    continue;
                }
                // 0 is a refused connection being drained, 1 an idle one, 2 one whose request has
                // begun; the lowest goes first, and within a rank the one with the oldest `since`.
                const int r = c->draining ? 0 : (!c->headRead && c->in.empty()) ? 1 : 2;
                if (r < rank || (r == rank && c->since < chosen->since)) {
                    chosen = c;
                    rank = r;
                }
            }
            if (chosen == nullptr) {
                return false;
            }
            int pending = 0;
            if (rank == 1 && ::ioctl(chosen->fd, FIONREAD, &pending) == 0 && pending > 0) {
                // readFrom() may close the connection and destroy it, so `chosen` must not be
                // looked at afterwards; the size of the map tells instead whether a descriptor
                // came free.
                const size_t before = connections.size();
                readFrom(chosen);  // a request being read now, or handed to a worker, or closed
                if (connections.size() < before) {
                    return true;
                }
                // The connection that was read is no longer idle: it is busy, refused or in the
                // middle of a request. So the search moves on and does not come back to it with
                // the same rank.
                continue;
            }
            closeConnection(chosen->fd);
            return true;
        }
    }

    // The listening socket stops waking the event thread (its queue keeps the new connections)
    // until a connection closes or comes back from a worker, or, when an accept `failed` for
    // want of descriptors, at the next sweep: no turn of the loop spins on an accept that fails.
    void pauseAccepting(bool failed)
    {
        if (!accepting) {
            return;
        }
        accepting = false;
        outOfDescriptors = failed;
        // With no events set the socket stays in the epoll set but does not report waiting
        // connections, and a later change of its events is enough to take them up again.
        epoll_event event{};
        event.data.fd = listenFd;
        ::epoll_ctl(epollFd, EPOLL_CTL_MOD, listenFd, &event);
    }

    // Cheap to call when nothing is paused, so each place that may have freed a descriptor just
    // calls it. Connections that queued up meanwhile are reported by the next epoll_wait(), as the
    // watch is level-triggered.
    void resumeAccepting()
    {
        if (accepting || listenFd < 0) {
            return;
        }
        accepting = true;
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = listenFd;
        ::epoll_ctl(epollFd, EPOLL_CTL_MOD, listenFd, &event);
    }

    // Connections past their time: an idle keep-alive, a head or a body too slow, a refusal drained.
    void sweep(Clock::time_point now)
    {
        // Gathered first and closed afterwards, because closeConnection() erases from the map this
        // loop runs over.
        std::vector<int> expired;
        for (auto& entry : connections) {
            Connection* c = entry.second.get();
            if (c->busy) {
                continue;
            }
            const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - c->since).count();
            const auto bodyWaited = std::chrono::duration_cast<std::chrono::milliseconds>(now - c->headAt).count();
            // Later bytes do not renew `since` or `headAt`, so a sender of one byte at a time
            // still runs into the limit. bodyWaited counts only once the head was read, as headAt
            // is unset or from an earlier request before that.
            if ((c->draining && waited > 1000) || (!c->headRead && c->in.empty() && waited > idleTimeoutMs) ||
                (!c->headRead && !c->in.empty() && waited > headTimeoutMs) ||
                (c->headRead && bodyWaited > bodyTimeoutMs)) {
                expired.push_back(entry.first);
            }
        }
        for (int fd : expired) {
            closeConnection(fd);
        }
    }

    void readFrom(Connection* c)
    {
        char buffer[65536];
        bool closed = false;
        while (true) {
            const ssize_t got = ::recv(c->fd, buffer, sizeof buffer, 0);
            if (got > 0) {
                if (c->draining) {
                    continue;
                }
                // An empty buffer without a parsed head means that these are the first bytes of a
                // new request: the limit for the head starts here and no longer the idle time.
                if (c->in.empty() && !c->headRead) {
                    c->since = Clock::now();
                }
                c->in.append(buffer, static_cast<size_t>(got));
                // Bounds what one turn takes into memory. A request of a stated length within both
                // caps is whole by now; bytes still in the socket wake the event thread again.
                if (c->in.size() > maxBody + kMaxHeadBytes + 64 * 1024) {
                    break;  // enough to decide on
                }
                continue;
            }
            if (got < 0 && errno == EINTR) {
                continue;
            }
            closed = got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
            break;
        }
        if (c->draining) {
            if (closed) {
                closeConnection(c->fd);
            }
            return;
        }
        // A request that is whole is answered even if the client has already shut its sending
        // side, as it may still read the reply. After take() returns true the connection is a
        // worker's and must not be closed here; an unfinished request whose sender is gone is
        // dropped.
        if (!take(c) && closed) {
            closeConnection(c->fd);
        }
    }

    // Reads the head and body out of the buffer; a whole request goes to a worker (true).
    bool take(Connection* c)
    {
        if (!c->headRead) {
            // Bytes that cannot begin a request line (a TLS handshake, say) are refused at once.
            const size_t space = c->in.find(' ');
            // While no space has come yet, all that is in the buffer counts as the method, so a
            // slow "GE" passes and waits for more.
            const size_t methodEnd = std::min(space, c->in.size());
            if (methodEnd > 32 ||
                !std::all_of(c->in.begin(), c->in.begin() + static_cast<long>(methodEnd),
                             [](char ch) { return (ch >= 'A' && ch <= 'Z') || ch == '-' || ch == '_'; })) {
                refuse(c, 400);
                return false;
            }
            const size_t end = c->in.find("\r\n\r\n");
            if (end == std::string::npos) {
                if (c->in.size() > kMaxHeadBytes) {
                    refuse(c, 431);
                }
                return false;
            }
            if (end + 4 > kMaxHeadBytes) {
                refuse(c, 431);
                return false;
            }
            const int status = parseHead(c, c->in.substr(0, end));
            if (status != 0) {
                refuse(c, status);
                return false;
            }
            // The head is parsed once per request; later calls with more bytes go straight to the
            // body, from headBytes on.
            c->headRead = true;
            c->headAt = Clock::now();
            c->headBytes = end + 4;
        }
        size_t used = 0;
        if (c->chunked) {
            const int whole = chunkedBody(c->in, c->headBytes, maxBody, &c->body, &used);
            if (whole < 0) {
                // chunkedBody() gives the same -1 for a malformed body and one over the cap, so
                // the number of bytes gathered decides which of the two the client is told.
                refuse(c, c->in.size() > maxBody ? 413 : 400);
                return false;
            }
            if (whole == 0) {
                askForBody(c);
                return false;
            }
        } else {
            if (c->in.size() < c->headBytes + c->bodyLength) {
                askForBody(c);
                return false;
            }
            c->body = c->in.substr(c->headBytes, c->bodyLength);
            used = c->bodyLength;
        }
        // Takes off exactly this request. What a client sent ahead of the reply stays in the
        // buffer, and takeBack() reads it when the connection returns.
        c->in.erase(0, c->headBytes + used);
        c->headRead = false;
        c->continueSent = false;
        // The state of the connection and its removal from the epoll set must be settled before it
        // is queued, since a worker may start on it at once. Still watched, unread bytes would
        // wake the event thread over and over while the worker answers.
        c->busy = true;
        ::epoll_ctl(epollFd, EPOLL_CTL_DEL, c->fd, nullptr);
        {
            std::lock_guard<std::mutex> lock(jobsMutex);
            jobs.push_back(c);
        }
        jobsReady.notify_one();
        return true;
    }

    void askForBody(Connection* c)
    {
        if (c->continueSent) {
            return;
        }
        // Set whether or not the client asked, so the headers are searched once per request. A
        // body that came together with its head never gets here, and its sender needs no go-ahead.
        c->continueSent = true;
        for (const auto& header : c->headers) {
            if (header.first == "expect" && lower(header.second) == "100-continue") {
                static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
                ::send(c->fd, kContinue, sizeof kContinue - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            }
        }
    }

    // 0, or the status that refuses the head.
    int parseHead(Connection* c, const std::string& head)
    {
        const size_t lineEnd = head.find("\r\n");
        const std::string line = head.substr(0, lineEnd);
        const size_t first = line.find(' ');
        const size_t second = first == std::string::npos ? std::string::npos : line.find(' ', first + 1);
        // The request line must have exactly two spaces. In "GET /a HTTP/1.1" they stand at 3 and
        // 6, which gives "GET", "/a" and "HTTP/1.1".
        if (second == std::string::npos || line.find(' ', second + 1) != std::string::npos) {
            return 400;
        }
        c->method = line.substr(0, first);
        c->target = line.substr(first + 1, second - first - 1);
        c->version = line.substr(second + 1);
        if (c->method.empty() || c->target.empty() || c->target[0] != '/') {
            return 400;
        }
        if (c->version != "HTTP/1.1" && c->version != "HTTP/1.0") {
            return c->version.rfind("HTTP/", 0) == 0 ? 505 : 400;
        }
        c->headers.clear();
        size_t at = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
        while (at < head.size()) {
            size_t end = head.find("\r\n", at);
            if (end == std::string::npos) {
                end = head.size();
            }
            const std::string field = head.substr(at, end - at);
            const size_t colon = field.find(':');
            // A blank before the colon is refused, which covers "Host : x" and also the old folded
            // lines that begin with a blank. Blanks behind the colon are trimmed below.
            if (colon == std::string::npos || colon == 0 || field[0] == ' ' || field[0] == '\t' ||
                field.find_first_of(" \t") < colon) {
                return 400;
            }
            c->headers.emplace_back(lower(field.substr(0, colon)), trimmed(field.substr(colon + 1)));
            at = end + 2;
        }
        std::string length, encoding, connection;
        for (const auto& header : c->headers) {
            if (header.first == "content-length") {
                // The same length given twice is accepted; two different ones would leave open
                // where the body ends and the next request begins.
                if (!length.empty() && length != header.second) {
                    return 400;
                }
                length = header.second;
            } else if (header.first == "transfer-encoding") {
                encoding = lower(header.second);
            } else if (header.first == "connection") {
                connection = lower(header.second);
            }
        }
        // HTTP/1.1 keeps the connection unless the client says "close"; HTTP/1.0 closes it unless
        // the client says "keep-alive".
        c->keepAlive = c->version == "HTTP/1.1" ? connection.find("close") == std::string::npos
                                                : connection.find("keep-alive") != std::string::npos;
        // Both are reset because the Connection is used again for later requests. Without a length
        // or an encoding the body is empty and the request whole with its head.
        c->chunked = false;
        c->bodyLength = 0;
        if (!encoding.empty()) {
            // A length beside "chunked" is contradictory and gets 400; any other encoding, "gzip,
            // chunked" among them, gets 501.
            if (encoding != "chunked" || !length.empty()) {
                return encoding == "chunked" ? 400 : 501;
            }
            c->chunked = true;
        } else if (!length.empty()) {
            if (length.size() > 19 ||
                !std::all_of(length.begin(), length.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) {
                return 400;
            }
            const unsigned long long value = std::stoull(length);
            if (value > maxBody) {
                return 413;
            }
            c->bodyLength = static_cast<size_t>(value);
        }
        return 0;
    }

    void takeBack()
    {
        // The list is swapped out so that workers can hand back more while these are dealt with;
        // the rest touches just the event thread's own data.
        std::vector<std::pair<Connection*, bool>> back;
        {
            std::lock_guard<std::mutex> lock(jobsMutex);
            back.swap(handedBack);
        }
        for (const auto& entry : back) {
            Connection* c = entry.first;
            c->busy = false;
            if (entry.second) {
                closeConnection(c->fd);
                continue;
            }
            c->since = Clock::now();
            watch(c);
            resumeAccepting();  // it may make room for one waiting
            // These bytes have already left the socket, so epoll would not report them: without
            // this call the next request would wait until the client sends something more.
            if (!c->in.empty()) {
                take(c);  // a request sent before the last reply went out
            }
        }
    }

    void work()
    {
        while (true) {
            Connection* c = nullptr;
            {
                std::unique_lock<std::mutex> lock(jobsMutex);
                // After a stop the workers still empty the queue, as they leave only when no job
                // is left. Delays are then cut short and the connections closed after their reply.
                jobsReady.wait(lock, [this] { return stopping || !jobs.empty(); });
                if (jobs.empty()) {
                    return;
                }
                c = jobs.front();
                jobs.pop_front();
            }
            const bool keep = serve(c) && !stopping;
            {
                // The entry goes into the list before the eventfd is written, so that the event
                // thread finds it when it wakes. After that this worker must not touch the
                // connection.
                std::lock_guard<std::mutex> lock(jobsMutex);
                handedBack.emplace_back(c, !keep);
            }
            const uint64_t one = 1;
            [[maybe_unused]] ssize_t ignored = ::write(wakeFd, &one, sizeof one);
        }
    }

    // Answers the connection's request; true when it stays open for the next.
    bool serve(Connection* c)
    {
        RecordedRequest recorded;
        recorded.method = c->method;
        const size_t question = c->target.find('?');
        // "+" stays as it is in a path, unlike in a query. "/a%20b?x=1" gives the path "/a b",
        // which is what scripts are looked up by, and the query "x=1".
        recorded.path = percentDecoded(c->target.substr(0, question), false);
        if (question != std::string::npos) {
            recorded.query = c->target.substr(question + 1);
            recorded.params = decodePairs(recorded.query);
        }
        recorded.headers = c->headers;
        // Taken before the body is moved away below.
        recorded.bodySize = c->body.size();
        const std::string type = lower(recorded.header("Content-Type"));
        ScriptedReply reply;
        bool readable = true;
        if (type.rfind("multipart/form-data", 0) == 0) {
            std::multimap<std::string, RecordedPart> parts;
            // The boundary is read from the header as it came, not from the lower-cased `type`,
            // because boundaries are matched with their case.
            readable = multipartParts(c->body, headerParameter(recorded.header("Content-Type"), "boundary"), &parts);
            for (auto& part : parts) {
                if (part.second.fileName.empty()) {
                    recorded.fields.emplace_back(part.second.field, std::move(part.second.content));
                } else {
                    recorded.files.push_back(std::move(part.second));
                }
            }
        } else {
            recorded.body = std::move(c->body);
            if (type.rfind("application/x-www-form-urlencoded", 0) == 0) {
                recorded.fields = decodePairs(recorded.body);
            }
        }
        c->body.clear();
        if (readable) {
            // Recording happens inside answer(), so a form that could not be read is refused
            // without appearing among the requests.
            reply = answer(recorded);
        } else {
            reply = refusal(400);
        }
        if (reply.delayMs > 0) {
            pause(reply.delayMs);
        }
        if (reply.drop) {
            // Returning false makes work() hand the connection back to be closed: the event thread
            // owns the map, and a worker does not close descriptors itself.
            return false;
        }
        const bool head = recorded.method == "HEAD";
        const bool cut = reply.cutAfter >= 0;
        // A cut reply has to close, since the client would otherwise go on waiting for the
        // promised bytes. A 400 or 413 closes as well, even when a script chose it.
        const bool keepAlive = c->keepAlive && !cut && reply.status != 400 && reply.status != 413;
        std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reasonOf(reply.status) + "\r\n";
        if (!reply.contentType.empty()) {
            out += "Content-Type: " + reply.contentType + "\r\n";
        }
        // A cut reply is sent with its full length even if it was meant to be chunked, for that
        // length is what shows the client that bytes are missing.
        if (reply.chunked && !cut) {
            out += "Transfer-Encoding: chunked\r\n";
        } else {
            out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
        }
        if (!reply.location.empty()) {
            out += "Location: " + reply.location + "\r\n";
        }
        for (const auto& header : reply.headers) {
            out += header.first + ": " + header.second + "\r\n";
        }
        out += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
        // A HEAD request gets the same headers, the full length included, but no body.
        if (!head) {
            if (cut) {
                out.append(reply.body, 0, std::min(reply.body.size(), static_cast<size_t>(reply.cutAfter)));
            } else if (reply.chunked) {
                // The size of each chunk is written in hexadecimal: 1200 bytes become chunks
                // headed 1f4, 1f4 and c8, then the closing 0. An empty body consists of the
                // closing chunk alone.
                for (size_t at = 0; at < reply.body.size(); at += 500) {
                    const size_t n = std::min<size_t>(500, reply.body.size() - at);
                    char size[32];
                    std::snprintf(size, sizeof size, "%zx\r\n", n);
                    out += size;
                    out.append(reply.body, at, n);
                    out += "\r\n";
                }
                out += "0\r\n\r\n";
            } else {
                out += reply.body;
            }
        }
        return sendAll(c->fd, out.data(), out.size()) && keepAlive;
    }

    void stopPlain()
    {
        {
            // Setting the flag under the mutex closes the gap between a worker's test of its
            // condition and its sleep, in which the notification would be lost.
            std::lock_guard<std::mutex> lock(jobsMutex);
            stopping = true;
        }
        stopWait.notify_all();
        jobsReady.notify_all();
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t ignored = ::write(wakeFd, &one, sizeof one);
        // The event thread ends first, so nothing accepts or queues any more; then the workers
        // finish what is queued. Once both are joined, this thread alone uses the connections and
        // can close them without a lock. The eventfd must stay open until then, as workers still
        // write to it.
        if (thread.joinable()) {
            thread.join();
        }
        for (std::thread& worker : workers) {
            worker.join();
        }
        workers.clear();
        for (auto& entry : connections) {
            if (entry.second->fd >= 0) {
                ::close(entry.second->fd);
            }
        }
        connections.clear();
        jobs.clear();
        handedBack.clear();
        ::close(listenFd);
        ::close(epollFd);
        ::close(wakeFd);
        // A listenFd of -1 marks the server as stopped, so that a second stop() does nothing.
        listenFd = epollFd = wakeFd = -1;
    }
};

LoopbackServer::LoopbackServer() : LoopbackServer(Options())
{
}

LoopbackServer::LoopbackServer(const Options& options) : m(new Impl)
{
    // With just one of the two files set the server speaks plain http. All settings are copied
    // before the start, because the threads read them without a lock.
    m->tls = !options.certFile.empty() && !options.keyFile.empty();
    m->recordLimit = options.recordLimit;
    m->recordBytes = options.recordBytes;
    if (options.maxBodyBytes > 0) {
        m->maxBody = options.maxBodyBytes;
    }
    m->headTimeoutMs = options.headTimeoutMs;
    m->bodyTimeoutMs = options.bodyTimeoutMs;
    m->idleTimeoutMs = options.idleTimeoutMs;
    m->errorReply = options.errorReply;
    const bool started = m->tls ? m->startLibrary(options) : m->startPlain(options);
    if (!started) {
        // startLibrary() may leave -1 after a failed bind; a server that did not start has port 0
        // in either case.
        m->port = 0;
    }
}

LoopbackServer::~LoopbackServer()
{
    stop();
}

// May be called more than once: the second time the https thread is no longer joinable and the
// plain listenFd is -1. It must not be called from within a script, as it would then wait for the
// thread it runs on. Requests recorded so far can still be read afterwards.
void LoopbackServer::stop()
{
    if (m->tls) {
        if (m->thread.joinable()) {
            {
                std::lock_guard<std::mutex> lock(m->jobsMutex);
                m->stopping = true;
            }
            m->stopWait.notify_all();
            m->owned->stop();
            m->thread.join();
        }
    } else if (m->listenFd >= 0) {
        m->stopPlain();
    }
}

int LoopbackServer::port() const
{
    return m->port;
}

// The port keeps its number after stop(), so the thread tells whether the server still runs.
bool LoopbackServer::listening() const
{
    return m->port > 0 && m->thread.joinable();
}

// The path is appended as given, neither encoded nor completed with a leading "/".
std::string LoopbackServer::url(const std::string& path) const
{
    return std::string(m->tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(m->port) + path;
}

void LoopbackServer::reply(const std::string& path, ScriptedReply reply)
{
    // The reply is wrapped in a script that returns a copy for each request, so fixed and computed
    // replies take the same way through answer().
    this->reply(path, Script([reply](const RecordedRequest&) { return reply; }));
}

void LoopbackServer::reply(const std::string& path, Script script)
{
    std::lock_guard<std::mutex> lock(m->mutex);
    // A script set for the same path earlier is replaced, also while the server runs; requests
    // already past the lookup still get the old one.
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
    // A copy made under the lock, so the caller can go through it while more requests arrive.
    return std::vector<RecordedRequest>(m->requests.begin(), m->requests.end());
}

std::vector<RecordedRequest> LoopbackServer::requests(const std::string& path) const
{
    std::vector<RecordedRequest> matching;
    std::lock_guard<std::mutex> lock(m->mutex);
    for (const RecordedRequest& request : m->requests) {
        // Compared with the decoded path without its query: a request for "/a%20b?x=1" is found
        // under "/a b".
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
    // Counts the requests kept at this moment. clearRequests() starts the count anew, and a count
    // above recordLimit is never reached, so the call then runs out of time.
    std::unique_lock<std::mutex> lock(m->mutex);
    return m->arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                               [this, count] { return m->requests.size() >= count; });
}

void LoopbackServer::clearRequests()
{
    std::lock_guard<std::mutex> lock(m->mutex);
    m->requests.clear();
}

// Listens but never calls accept(). The kernel completes the handshake from its queue, so a client
// connects, sends and then waits in vain, which is what a test of timeouts needs. If a step fails
// the port stays 0.
SilentServer::SilentServer()
{
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(m_fd, 16) == 0) {
        socklen_t len = sizeof addr;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len);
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

// Meant for the start of the process, before threads allocate or descriptors run short. The result
// is -1 when the limit cannot be read.
long prepareServerProcess()
{
    ::mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0) {
        return -1;
    }
    if (files.rlim_cur != files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        // When raising fails, `files` holds the limit wished for, so the real one is read again
        // for the result.
        if (::setrlimit(RLIMIT_NOFILE, &files) != 0) {
            ::getrlimit(RLIMIT_NOFILE, &files);
        }
    }
    // The limit is unsigned and may be "infinite", which would turn negative as a long; it is held
    // to LONG_MAX.
    return static_cast<long>(std::min<rlim_t>(files.rlim_cur, LONG_MAX));
}

int closedLoopbackPort()
{
    // The probe takes a free port from the kernel and gives it up on return, so a connection there
    // is refused as long as nothing else takes the port. The result is 0 if the probe could not
    // listen.
    SilentServer probe;
    return probe.port();  // closed again when probe goes
}

}  // namespace testsupport
