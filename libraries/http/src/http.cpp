/*
 * Runs HTTP exchanges over libcurl, on the caller's thread or on a pool of workers. send() puts a
 * Handle::State into the Pool; a worker takes it, performWith() runs the transfer, and deliver()
 * posts the reply to the exchange's queue, where runCompletion() calls the completion. The State
 * is shared by the handle, the pool and the posted task, and its mutex settles whether a
 * completion or a cancel comes first. Completions run without that mutex. The URL helpers share no
 * state.
 */
#include "http/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <set>
#include <string_view>
#include <thread>

namespace http {

namespace {

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// curl_global_init has to be complete before other libcurl use, and several threads may arrive
// here at once; call_once makes the later ones wait for the first.
void initCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What one transfer's callbacks share.
struct Transfer {
    const Request* request = nullptr;
    const std::atomic<bool>* abort = nullptr;
    Response* response = nullptr;
    // Set by writeBody(), so that failureOf() can tell a reply over the cap from any other write
    // error.
    bool overflow = false;
};

// Takes a chunk whole or not at all. With a cap of 1000 bytes and 900 stored, a chunk of 100 still
// fits, while one of 101 sets overflow and returns 0, which libcurl reports as a write error. This
// also covers replies that announce no length.
size_t writeBody(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    if (transfer->response->body.size() + bytes > transfer->request->maxReplyBytes) {
        transfer->overflow = true;
        return 0;  // ends the transfer
    }
    transfer->response->body.append(data, bytes);
    return bytes;
}

// Called by libcurl for one header line at a time. "Content-Type: text/html" is stored as
// "content-type" and "text/html"; a line without a colon, such as the blank one at the end, is
// skipped. The full count is returned even then, since a smaller one would end the transfer.
size_t writeHeader(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    std::string line(data, bytes);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.pop_back();
    }
    std::vector<std::pair<std::string, std::string>>& headers = transfer->response->headers;
    if (line.compare(0, 5, "HTTP/") == 0) {
        headers.clear();  // a new reply (after a redirect or an interim status)
    } else if (const size_t colon = line.find(':'); colon != std::string::npos) {
        size_t start = colon + 1;
        while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) {
            ++start;
        }
        headers.emplace_back(lower(line.substr(0, colon)), line.substr(start));
    }
    return bytes;
}

// Any result but 0 makes libcurl stop with CURLE_ABORTED_BY_CALLBACK. The worker reads the flag
// here while cancel() may write it on another thread, hence the atomic.
int watchAbort(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* transfer = static_cast<Transfer*>(user);
    return transfer->abort && transfer->abort->load() ? 1 : 0;
}

// Codes with no case of their own count as Transfer. TooLarge has two sources: libcurl's check of
// an announced length (CURLE_FILESIZE_EXCEEDED) and the write error that writeBody() provokes.
Failure failureOf(CURLcode code, bool overflow)
{
    switch (code) {
    case CURLE_OK: return Failure::None;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT: return Failure::BadUrl;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT: return Failure::Connect;
    case CURLE_OPERATION_TIMEDOUT: return Failure::Timeout;
    case CURLE_FILESIZE_EXCEEDED: return Failure::TooLarge;
    case CURLE_WRITE_ERROR: return overflow ? Failure::TooLarge : Failure::Transfer;
    case CURLE_ABORTED_BY_CALLBACK: return Failure::Cancelled;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS: return Failure::Tls;
    default: return Failure::Transfer;
    }
}

// Url-encoded form body: each name and value escaped by libcurl, pairs joined by "&".
std::string encodeForm(CURL* curl, const std::vector<std::pair<std::string, std::string>>& fields)
{
    std::string body;
    for (const auto& field : fields) {
        char* name = curl_easy_escape(curl, field.first.data(), static_cast<int>(field.first.size()));
        char* value = curl_easy_escape(curl, field.second.data(), static_cast<int>(field.second.size()));
        if (!body.empty()) {
            body += '&';
        }
        body += name ? name : "";
        body += '=';
        body += value ? value : "";
        curl_free(name);
        curl_free(value);
    }
    return body;
}

// A field name or file name inside the quotes of a part's header: quotes and line breaks
// escaped as browsers do.
std::string quotedPartName(const std::string& name)
{
    std::string out;
    for (char c : name) {
        if (c == '"') {
            out += "%22";
        } else if (c == '\r') {
            out += "%0D";
        } else if (c == '\n') {
            out += "%0A";
        } else {
            out += c;
        }
    }
    return out;
}

// Used for a file's content type, which stands unquoted in a header line; a line break in it would
// begin another header line or end the headers.
std::string withoutLineBreaks(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c != '\r' && c != '\n' && c != '\0') {
            out += c;
        }
    }
    return out;
}

bool isBoundaryCharacter(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
           std::string_view("'()+_,-./:=? ").find(c) != std::string_view::npos;
}

}  // namespace

// Writes the whole form into one string. With the boundary "abc", each part starts with the line
// "--abc", then come its headers, a blank line and the data, and "--abc--" ends the form. `error`
// is written on every path and must not be null.
std::string multipartBody(const Request& request, std::string* error)
{
    const std::string& boundary = request.multipartBoundary;
    if (boundary.empty() || boundary.size() > 70 || boundary.back() == ' ' ||
        !std::all_of(boundary.begin(), boundary.end(), isBoundaryCharacter)) {
        *error = "the multipart boundary is not a valid boundary";
        return "";
    }
    const std::string delimiter = "--" + boundary;
    // A receiver splits the body where it meets the delimiter, so a value that holds it would be
    // cut in two. The search is for "--" + boundary: with "abc", the value "x--abcd" is refused
    // and "abc" alone passes.
    const auto collides = [&](const std::string& text) { return text.find(delimiter) != std::string::npos; };
    std::string body;
    for (const auto& field : request.fields) {
        if (collides(field.second)) {
            *error = "the multipart boundary occurs in a field";
            return "";
        }
        body += delimiter + "\r\nContent-Disposition: form-data; name=\"" + quotedPartName(field.first) + "\"\r\n\r\n" +
                field.second + "\r\n";
    }
    for (const FilePart& file : request.files) {
        if (collides(file.data)) {
            *error = "the multipart boundary occurs in a file";
            return "";
        }
        const std::string type = withoutLineBreaks(file.contentType);
        body += delimiter + "\r\nContent-Disposition: form-data; name=\"" + quotedPartName(file.field) +
                "\"; filename=\"" + quotedPartName(file.fileName) +
                "\"\r\nContent-Type: " + (type.empty() ? "application/octet-stream" : type) + "\r\n\r\n" + file.data +
                "\r\n";
    }
    body += delimiter + "--\r\n";
    error->clear();
    return body;
}

namespace {

// Does the work of both perform() and the workers. A reply with any HTTP status, 404 included,
// counts as transferred and keeps its body; a failure leaves status 0, no body and no headers.
// `abort` is null for perform(), which cannot be cancelled.
Response performWith(const Request& request, const std::atomic<bool>* abort)
{
    Response response;
    const std::string scheme = schemeOf(request.url);
    if (scheme != "http" && scheme != "https") {
        response.failure = Failure::BadUrl;
        response.error = "only http and https URLs are fetched";
        return response;
    }
    initCurl();
    CURL* curl = curl_easy_init();
    if (!curl) {
        response.failure = Failure::Transfer;
        response.error = "no transfer handle";
        return response;
    }
    // The callbacks get a pointer to this local, and libcurl also keeps the addresses of errorText
    // and formBody, so all of them have to live until the transfer is over.
    Transfer transfer;
    transfer.request = &request;
    transfer.abort = abort;
    transfer.response = &response;
    char errorText[CURL_ERROR_SIZE] = {0};

    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Without it libcurl may use signals for its time-outs, which does not go together with
    // transfers on several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Certificates are always checked.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (request.followRedirects) {
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
        // https never goes down to http.
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, scheme == "https" ? "https" : "http,https");
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &writeBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &writeHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    // The progress callback only watches for cancellation; no meter is shown.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &watchAbort);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, request.connectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, request.timeoutMs);
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxReplyBytes));

    curl_slist* headers = nullptr;
    for (const std::string& line : request.headers) {
        headers = curl_slist_append(headers, line.c_str());
    }
    curl_mime* mime = nullptr;
    std::string formBody;
    // A POST body takes one of three forms: with files and a boundary, the text of
    // multipartBody(); without files, url-encoded fields, whatever the boundary is; with files and
    // no boundary, libcurl's own mime parts. A GET sends neither fields nor files.
    if (request.method == Method::Post && !request.files.empty() && !request.multipartBoundary.empty()) {
        std::string error;
        formBody = multipartBody(request, &error);
        // multipartBody() clears the error on success, so the text alone decides. Nothing has been
        // sent yet, and this early return has to free the header list and the handle itself.
        if (!error.empty()) {
            curl_slist_free_all(headers);
            curl_easy_cleanup(curl);
            response.failure = Failure::Transfer;
            response.error = error;
            return response;
        }
        const std::string type =
            "Content-Type: multipart/form-data; charset=utf-8; boundary=" + request.multipartBoundary;
        headers = curl_slist_append(headers, type.c_str());
        // The size is set because file bytes can contain zeros, where libcurl would otherwise end
        // the body. POSTFIELDS is not copied, so formBody must stay unchanged until the transfer
        // ends.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(formBody.size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, formBody.data());
    } else if (request.method == Method::Post) {
        if (request.files.empty()) {
            formBody = encodeForm(curl, request.fields);
            headers = curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded; charset=utf-8");
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(formBody.size()));
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, formBody.c_str());
        } else {
            mime = curl_mime_init(curl);
            for (const auto& field : request.fields) {
                curl_mimepart* part = curl_mime_addpart(mime);
                curl_mime_name(part, field.first.c_str());
                curl_mime_data(part, field.second.data(), field.second.size());
            }
            for (const FilePart& file : request.files) {
                curl_mimepart* part = curl_mime_addpart(mime);
                curl_mime_name(part, file.field.c_str());
                curl_mime_filename(part, file.fileName.c_str());
                curl_mime_type(part, file.contentType.empty() ? "application/octet-stream" : file.contentType.c_str());
                curl_mime_data(part, file.data.data(), file.data.size());
            }
            curl_easy_setopt(curl, CURLOPT_MIMEPOST, mime);
        }
    }
    if (headers) {
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    }

    const CURLcode code = curl_easy_perform(curl);
    response.failure = failureOf(code, transfer.overflow);
    // An exchange being cancelled can still end with another error, say a time-out; it counts as
    // cancelled all the same. A transfer that completed before the abort was seen keeps its
    // result.
    if (abort && abort->load() && code != CURLE_OK) {
        response.failure = Failure::Cancelled;
    }
    if (response.failure == Failure::None) {
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    } else {
        response.error = errorText[0] ? errorText : curl_easy_strerror(code);
        if (response.failure == Failure::TooLarge) {
            response.error = "the reply is larger than " + std::to_string(request.maxReplyBytes) + " bytes";
        }
        // A transfer can fail after part of the reply has arrived; the part is dropped so that
        // nobody takes it for a whole reply.
        response.body.clear();
        response.headers.clear();
    }
    curl_mime_free(mime);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return response;
}

// deliver() does not go through this post(): it sees State::inlineQueue and calls runCompletion()
// itself, after letting go of the State's mutex.
class InlineQueue : public CompletionQueue {
public:
    void post(std::function<void()> task) override { task(); }
};

std::mutex s_defaultMutex;
std::shared_ptr<CompletionQueue> s_defaultQueue;

}  // namespace

// One exchange, from send() to its end. The mutex guards the completion, the queue and the plain
// flags; request and inlineQueue are set before the State reaches the pool and only read
// afterwards. done is final: it is set after the completion ran, by a cancel, or when the queue no
// longer exists.
struct Handle::State {
    Request request;
    Completion completion;                 // moved out when it runs or is cancelled
    std::weak_ptr<CompletionQueue> queue;  // the queue must outlive the exchange
    std::mutex mutex;
    std::condition_variable idle;
    bool cancelled = false;
    bool done = false;
    // True only while the completion runs. Together with the thread it runs on, it lets a
    // completion cancel its own exchange without waiting for itself.
    bool delivering = false;
    std::thread::id deliveringThread;
    bool inlineQueue = false;
    std::atomic<bool> abort{false};
};

namespace {

using StatePtr = std::shared_ptr<Handle::State>;

// Starts threads as they are needed, up to m_limit, and keeps them until shutdown(). m_queue holds
// exchanges waiting for a worker, m_live those not yet forgotten, the running ones included.
// m_mutex guards everything but the atomic m_active and is not held during transfers or
// completions.
class Pool {
public:
    static Pool& shared()
    {
        static Pool pool;
        return pool;
    }
    ~Pool() { shutdown(); }

    void enqueue(const StatePtr& state)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_live.insert(state);
        m_queue.push_back(state);
        // m_idle counts the waiting workers. One idle worker and two queued exchanges (2 > 1)
        // start a thread if the limit allows; a single queued exchange is left to the idle worker.
        if (static_cast<int>(m_queue.size()) > m_idle && static_cast<int>(m_threads.size()) < m_limit) {
            m_threads.emplace_back([this] { work(); });
        }
        m_wake.notify_one();
    }

    void forget(const StatePtr& state)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_live.erase(state);
    }

    // A copy, because cancelling an exchange erases it from m_live while the caller walks the
    // list.
    std::vector<StatePtr> live()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::vector<StatePtr>(m_live.begin(), m_live.end());
    }

    int liveCount()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return static_cast<int>(m_live.size());
    }

    int active() const { return m_active.load(); }

    // A lower limit ends no running thread; it only keeps enqueue() from starting more. Values
    // below 1 become 1, as with 0 no worker would ever start.
    void setLimit(int workers)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_limit = std::max(1, workers);
    }

    void shutdown();

private:
    void work();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<StatePtr> m_queue;
    std::set<StatePtr> m_live;
    std::vector<std::thread> m_threads;
    int m_idle = 0;
    int m_limit = 4;
    bool m_stopping = false;
    std::atomic<int> m_active{0};
};

// Runs on the queue's thread, or on the worker for the inline queue. A task already posted when
// the exchange was cancelled ends up here too and leaves at the first check.
void runCompletion(const StatePtr& state, const Response& response)
{
    Completion completion;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        if (state->cancelled || state->done) {
            return;
        }
        state->delivering = true;
        state->deliveringThread = std::this_thread::get_id();
        // Moved out so that it runs without the mutex: the completion may then call cancel() or
        // isDone() on its own handle.
        completion = std::move(state->completion);
    }
    if (completion) {
        completion(response);
    }
    // Destroyed before delivering is cleared, so this copy's captures are gone when a waiting
    // cancel() returns.
    completion = nullptr;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->delivering = false;
        state->done = true;
    }
    state->idle.notify_all();
    Pool::shared().forget(state);
}

// Hands the finished exchange to its queue (worker thread).
void deliver(const StatePtr& state, Response response)
{
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        if (state->cancelled) {
            return;
        }
        // A queue's post() must only store the task. One that ran it at once would come back to
        // the State's mutex in runCompletion() while it is held here; for that reason the inline
        // queue is served after the unlock.
        if (!state->inlineQueue) {
            // Posted under the lock: a cancel on the queue's thread waits for it, so this
            // thread never holds the last reference to the queue.
            std::shared_ptr<CompletionQueue> queue = state->queue.lock();
            if (queue) {
                queue->post([state, response = std::move(response)] { runCompletion(state, response); });
                return;
            }
            state->done = true;  // nobody is left to hear it
        }
    }
    if (state->inlineQueue) {
        runCompletion(state, response);
    } else {
        Pool::shared().forget(state);
    }
}

void Pool::work()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        ++m_idle;
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        --m_idle;
        // An empty queue after the wait means stopping; shutdown() sets m_stopping and empties the
        // queue under one lock, so the waiting workers find nothing to take.
        if (m_queue.empty()) {
            return;  // stopping
        }
        StatePtr state = std::move(m_queue.front());
        m_queue.pop_front();
        if (state->abort.load()) {
            continue;  // cancelled while waiting
        }
        ++m_active;
        lock.unlock();
        Response response = performWith(state->request, &state->abort);
        deliver(state, std::move(response));
        // Lets go of the exchange before the pool's mutex is taken again: if this is the last
        // reference, destructors of captured objects run here and may call into the pool.
        state.reset();
        lock.lock();
        --m_active;
    }
}

// Cancels first so that transfers break off soon instead of running to their time-outs. The
// threads are moved out and joined without m_mutex, which a worker needs in order to leave. It
// must not run on a worker, for instance in an inline completion, since a thread cannot join
// itself.
void Pool::shutdown()
{
    for (const StatePtr& state : live()) {
        Handle(state).cancel();
    }
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        threads.swap(m_threads);
        m_queue.clear();
    }
    m_wake.notify_all();
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopping = false;
    m_idle = 0;
}

}  // namespace

const char* failureName(Failure failure)
{
    switch (failure) {
    case Failure::None: return "none";
    case Failure::BadUrl: return "bad URL";
    case Failure::Connect: return "connect";
    case Failure::Timeout: return "time-out";
    case Failure::TooLarge: return "too large";
    case Failure::Tls: return "TLS";
    case Failure::Transfer: return "transfer";
    case Failure::Cancelled: return "cancelled";
    }
    return "transfer";
}

Request Request::get(std::string url)
{
    Request request;
    request.url = std::move(url);
    return request;
}

Request Request::post(std::string url, std::vector<std::pair<std::string, std::string>> fields)
{
    Request request;
    request.method = Method::Post;
    request.url = std::move(url);
    request.fields = std::move(fields);
    return request;
}

// The stored names are lower case, so "content-type" can match and "Content-Type" cannot. Of
// repeated fields the first is returned; the rest are in headers.
std::string Response::header(const std::string& name) const
{
    for (const auto& field : headers) {
        if (field.first == name) {
            return field.second;
        }
    }
    return "";
}

void ManualQueue::post(std::function<void()> task)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tasks.push_back(std::move(task));
}

// Swaps the list out so that tasks run without the mutex and may post. Each task is emptied right
// after its run, which frees its captures before the next one starts.
size_t ManualQueue::drain()
{
    std::vector<std::function<void()>> tasks;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        tasks.swap(m_tasks);
    }
    for (auto& task : tasks) {
        task();
        task = nullptr;
    }
    return tasks.size();
}

size_t ManualQueue::pending() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_tasks.size();
}

void ManualQueue::clear()
{
    // Declared before the lock, so it is destroyed after the unlock: destructors of captured
    // objects may then use the queue again.
    std::vector<std::function<void()>> tasks;
    std::lock_guard<std::mutex> lock(m_mutex);
    tasks.swap(m_tasks);
}

std::shared_ptr<CompletionQueue> workerThreadQueue()
{
    static const std::shared_ptr<CompletionQueue> queue = std::make_shared<InlineQueue>();
    return queue;
}

namespace {

// Lives as long as the process: exchanges hold it weakly.
const std::shared_ptr<ManualQueue>& mainQueueShared()
{
    static const std::shared_ptr<ManualQueue> queue = std::make_shared<ManualQueue>();
    return queue;
}

}  // namespace

ManualQueue& mainQueue()
{
    return *mainQueueShared();
}

std::shared_ptr<CompletionQueue> defaultQueue()
{
    std::lock_guard<std::mutex> lock(s_defaultMutex);
    return s_defaultQueue ? s_defaultQueue : mainQueueShared();
}

void setDefaultQueue(std::shared_ptr<CompletionQueue> queue)
{
    std::shared_ptr<CompletionQueue> old;
    std::lock_guard<std::mutex> lock(s_defaultMutex);
    old.swap(s_defaultQueue);
    s_defaultQueue = std::move(queue);
}

void Handle::cancel()
{
    if (!m_state) {
        return;
    }
    Completion dropped;
    {
        std::unique_lock<std::mutex> lock(m_state->mutex);
        if (m_state->done) {
            return;
        }
        m_state->cancelled = true;
        m_state->abort = true;
        // The wait gives up the mutex, which runCompletion() needs to finish. On the delivering
        // thread itself there is no wait, as it would never end.
        if (m_state->delivering && m_state->deliveringThread != std::this_thread::get_id()) {
            m_state->idle.wait(lock, [this] { return !m_state->delivering; });
        }
        dropped = std::move(m_state->completion);
        m_state->queue.reset();
        m_state->done = true;
    }
    Pool::shared().forget(m_state);
}

bool Handle::isDone() const
{
    if (!m_state) {
        return true;
    }
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->done;
}

Handle send(Request request, Completion completion, std::shared_ptr<CompletionQueue> queue)
{
    // On the sending thread: the TLS library's per-thread state of its start-up then lives
    // with that thread, not with a worker that ends.
    initCurl();
    if (!queue) {
        queue = defaultQueue();
    }
    auto state = std::make_shared<Handle::State>();
    state->request = std::move(request);
    state->completion = std::move(completion);
    state->inlineQueue = queue == workerThreadQueue();
    // If the queue is gone when the transfer ends, deliver() marks the exchange done and the
    // completion never runs.
    state->queue = queue;
    Pool::shared().enqueue(state);
    return Handle(state);
}

// Bypasses the pool: activeTransfers() and pendingExchanges() do not count it, and cancelAll()
// does not reach it.
Response perform(const Request& request)
{
    return performWith(request, nullptr);
}

int activeTransfers()
{
    return Pool::shared().active();
}

int pendingExchanges()
{
    return Pool::shared().liveCount();
}

void cancelAll()
{
    for (const StatePtr& state : Pool::shared().live()) {
        Handle(state).cancel();
    }
}

void shutdown()
{
    Pool::shared().shutdown();
}

void setWorkerLimit(int workers)
{
    Pool::shared().setLimit(workers);
}

std::string schemeOf(const std::string& url)
{
    const size_t end = url.find("://");
    if (end == std::string::npos || end == 0) {
        return "";
    }
    return lower(url.substr(0, end));
}

namespace {

// The authority ("user@host:port") of a URL with "://", else "".
std::string authorityOf(const std::string& url)
{
    const size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos) {
        return "";
    }
    const size_t start = schemeEnd + 3;
    size_t end = url.find_first_of("/?#", start);
    if (end == std::string::npos) {
        end = url.size();
    }
    std::string authority = url.substr(start, end - start);
    const size_t at = authority.rfind('@');
    if (at != std::string::npos) {
        authority.erase(0, at + 1);
    }
    return authority;
}

}  // namespace

std::string hostOf(const std::string& url)
{
    const std::string authority = authorityOf(url);
    // An IPv6 address contains colons and so stands in brackets: "[::1]:80" gives "::1", and a
    // missing "]" gives "". Other hosts end at the first colon, if there is one.
    if (!authority.empty() && authority[0] == '[') {
        const size_t close = authority.find(']');
        return close == std::string::npos ? "" : lower(authority.substr(1, close - 1));
    }
    return lower(authority.substr(0, authority.find(':')));
}

bool isLoopbackUrl(const std::string& url)
{
    const std::string scheme = schemeOf(url);
    if (scheme != "http" && scheme != "https") {
        return false;
    }
    const std::string host = hostOf(url);
    return host == "127.0.0.1" || host == "::1";
}

bool isSecureOrLoopbackUrl(const std::string& url)
{
    return (schemeOf(url) == "https" && !hostOf(url).empty()) || isLoopbackUrl(url);
}

std::string loggableUrl(const std::string& url)
{
    // scheme "://" [userinfo "@"] host [":" port] [path] ["?" query] ["#" fragment]
    const size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos) {
        return "(no http URL)";
    }
    const size_t authorityStart = schemeEnd + 3;
    size_t authorityEnd = url.find_first_of("/?#", authorityStart);
    if (authorityEnd == std::string::npos) {
        authorityEnd = url.size();
    }
    std::string path;
    if (authorityEnd < url.size() && url[authorityEnd] == '/') {
        const size_t pathEnd = url.find_first_of("?#", authorityEnd);
        path = url.substr(authorityEnd, pathEnd == std::string::npos ? std::string::npos : pathEnd - authorityEnd);
    }
    return url.substr(0, authorityStart) + authorityOf(url) + path;
}

std::string resolveUrl(const std::string& base, const std::string& reference)
{
    // An absolute reference stands as written (libcurl would add a path to "nubo4://cb?x").
    const size_t colon = reference.find(':');
    // A scheme is a letter followed by letters, digits, '+', '-' or '.', with its colon before any
    // '/', '?' or '#'. So "nubo4:x" is absolute, and "a/b:c" is relative because its slash comes
    // first.
    if (colon != std::string::npos && colon > 0 && std::isalpha(static_cast<unsigned char>(reference[0])) &&
        reference.find_first_of("/?#") > colon &&
        std::all_of(reference.begin(), reference.begin() + static_cast<long>(colon),
                    [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; })) {
        return reference;
    }
    CURLU* url = curl_url();
    if (!url) {
        return "";
    }
    std::string out;
    constexpr unsigned kFlags = CURLU_NON_SUPPORT_SCHEME;
    if (curl_url_set(url, CURLUPART_URL, base.c_str(), kFlags) == CURLUE_OK &&
        curl_url_set(url, CURLUPART_URL, reference.c_str(), kFlags) == CURLUE_OK) {
        char* text = nullptr;
        if (curl_url_get(url, CURLUPART_URL, &text, kFlags) == CURLUE_OK && text) {
            out = text;
        }
        curl_free(text);
    }
    curl_url_cleanup(url);
    return out;
}

}  // namespace http
