// The community server under load: `community-server` on a seeded database, driven by 32, 128,
// 512 and 1,024 keep-alive clients (each a connection of its own, on four threads with epoll)
// that send the community client's request mix (the main page's three lists, discussion pages 1
// to 3, replies, the gallery, search, players; a fifth of the requests write: likes, replies,
// discussions, so the database grows). Beside it the same mix of calls on the server's calls and
// store in this process, without HTTP, from 32 threads: the yardstick. `--compare PATH` drives a
// second build of the server (another checkout's) in the same rounds, on its own copy of the
// database. The rounds run interleaved (each repetition in a new random order); printed are the
// medians of requests/s, p50 and p99, the CPU the server used (cores), the errors and the
// dropped connections (the kernel's listen overflows and drops during the round, plus
// connections the server closed without a reply), the ratio of HTTP at 32 clients to the
// yardstick and, for each server, the rates at 128, 512 and 1,024 clients to the rate at 32
// (goal: at least 0.9 at 512). A last line holds 64 slow senders and 256 idle keep-alive
// connections open and times normal requests beside them.
//
//   bench_community_load [--server PATH] [--compare PATH] [--seconds S] [--repetitions N]
//
// Every side starts from a copy of one seeded database and must answer the first discussion
// page alike (checked).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "community-protocol/calls.h"
#include "community-server/service.h"
#include "community-server/sqlite_store.h"
#include "process_cpu.h"
#include "scratch_folder.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using Pairs = std::vector<std::pair<std::string, std::string>>;
using community_protocol::CallId;

// The call's URL path, "/2/...".
std::string url(CallId id)
{
    return community_protocol::urlPath(community_protocol::call(id));
}

struct Call {
    std::string method;
    std::string path;
    Pairs params;
};

std::string escaped(const std::string& text)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string formOf(const Pairs& pairs)
{
    std::string out;
    for (const auto& pair : pairs) {
        out += (out.empty() ? "" : "&") + escaped(pair.first) + "=" + escaped(pair.second);
    }
    return out;
}

// The client's mix: what each weight stands for.
class Mix {
public:
    Mix(std::vector<std::string> tokens, std::vector<std::string> discussions)
        : m_tokens(std::move(tokens)), m_discussions(std::move(discussions))
    {
    }

    Call next(std::mt19937& rng) const
    {
        const int roll = std::uniform_int_distribution<int>(0, 99)(rng);
        const std::string qna = m_discussions[rng() % m_discussions.size()];
        const std::string token = m_tokens[rng() % m_tokens.size()];
        const std::string page = std::to_string(1 + rng() % 3);
        auto list = [](const std::string& path, const char* size, Pairs more = {}) {
            Pairs params = {{"pageindex", "1"}, {"pagesize", size}, {"game_id", "1"}, {"time", "0"}};
            params.insert(params.end(), more.begin(), more.end());
            return Call{"GET", path, params};
        };
        if (roll < 6) return list(url(CallId::DiscussionList), "5", {{"sortby", "0"}, {"sorttype", "1"}});
        if (roll < 12) return list(url(CallId::GamePicList), "12", {{"sortby", "0"}, {"sorttype", "1"}});
        if (roll < 18) return list(url(CallId::GamePlayerList), "12", {{"sortby", "0"}, {"sorttype", "1"}});
        if (roll < 36) {
            Call call = list(url(CallId::DiscussionList), "12");
            call.params[0].second = page;
            return call;
        }
        if (roll < 50) {
            return Call{
                "GET", url(CallId::ReplyList), {{"pageindex", "1"}, {"pagesize", "5"}, {"qna_id", qna}, {"time", "0"}}};
        }
        if (roll < 60) return list(url(CallId::GamePicList), "5");
        if (roll < 68) return list(url(CallId::SearchDiscussionList), "12", {{"keyword", "castle"}});
        if (roll < 80) return list(url(CallId::GamePlayerList), "12");
        if (roll < 90)
            return Call{"POST", url(CallId::LikeDisscussion), {{"token", token}, {"qna_id", qna}, {"action", "1"}}};
        if (roll < 96) {
            return Call{
                "POST", url(CallId::CreateReply), {{"token", token}, {"qna_id", qna}, {"content", "Well built!"}}};
        }
        return Call{
            "POST", url(CallId::CreateDiscussion), {{"token", token}, {"game_id", "1"}, {"content", "A new town"}}};
    }

private:
    std::vector<std::string> m_tokens;
    std::vector<std::string> m_discussions;
};

std::string requestText(const Call& call)
{
    const std::string form = formOf(call.params);
    if (call.method == "GET") {
        return "GET " + call.path + "?" + form + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: */*\r\n\r\n";
    }
    return "POST " + call.path +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: */*\r\nContent-Type: application/x-www-form-urlencoded\r\n"
           "Content-Length: " +
           std::to_string(form.size()) + "\r\n\r\n" + form;
}

// One keep-alive connection of a client.
class Connection {
public:
    explicit Connection(int port) : m_port(port) {}
    ~Connection() { shut(); }

    bool open()
    {
        shut();
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(m_port));
        const int yes = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        timeval wait{30, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        ::setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            shut();
            return false;
        }
        m_used = false;
        return true;
    }
    void shut()
    {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }
    bool isOpen() const { return m_fd >= 0; }
    bool sendRaw(const std::string& text)
    {
        return ::send(m_fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
    }
    bool used() const { return m_used; }

    // Sends the request and reads the reply; the status (0: nothing came), its body, whether
    // the server closes after it.
    int exchange(const std::string& request, std::string* body, bool* closes)
    {
        m_used = true;
        if (::send(m_fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
            return 0;
        }
        std::string in;
        char buffer[16384];
        size_t headEnd = std::string::npos;
        size_t length = 0;
        while (true) {
            if (headEnd == std::string::npos) {
                headEnd = in.find("\r\n\r\n");
                if (headEnd != std::string::npos) {
                    std::string head = in.substr(0, headEnd);
                    std::transform(head.begin(), head.end(), head.begin(), ::tolower);
                    const size_t at = head.find("content-length:");
                    length = at == std::string::npos ? 0 : std::strtoul(head.c_str() + at + 15, nullptr, 10);
                    *closes = head.find("connection: close") != std::string::npos;
                }
            }
            if (headEnd != std::string::npos && in.size() >= headEnd + 4 + length) {
                *body = in.substr(headEnd + 4, length);
                return std::atoi(in.c_str() + 9);
            }
            const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (got <= 0) {
                return in.empty() ? 0 : -1;
            }
            in.append(buffer, static_cast<size_t>(got));
        }
    }

private:
    int m_port;
    int m_fd = -1;
    bool m_used = false;
};

struct Tally {
    std::vector<float> latencyMs;
    long errors = 0;
    long closedWithoutReply = 0;
};

long netstat(const char* name)
{
    std::ifstream in("/proc/net/netstat");
    std::string names, values;
    while (std::getline(in, names) && std::getline(in, values)) {
        if (names.rfind("TcpExt:", 0) != 0) continue;
        std::istringstream n(names), v(values);
        std::string key, value;
        while (n >> key && v >> value) {
            if (key == name) return std::atol(value.c_str());
        }
    }
    return 0;
}

struct Round {
    double perSecond = 0;
    double p50 = 0, p99 = 0;
    double cores = 0;  // the server's CPU seconds a second
    long errors = 0;
    long dropped = 0;
};

double percentile(std::vector<float>& values, double p)
{
    if (values.empty()) return 0;
    const size_t at = std::min(values.size() - 1, static_cast<size_t>(p * values.size()));
    std::nth_element(values.begin(), values.begin() + at, values.end());
    return values[at];
}

// One client of a round: a keep-alive connection and the request on it.
struct Client {
    int fd = -1;
    bool connecting = false;
    bool used = false;  // a reply came on this connection before
    bool retried = false;
    uint32_t generation = 0;  // of the socket: events of a closed one are ignored
    std::mt19937 rng;
    std::string request;
    size_t sent = 0;
    std::string in;
    Clock::time_point t0;
    bool done = false;
};

// The clients of a round share a few threads, each waiting on its clients' sockets with epoll,
// so that the clients' own work stays small beside the server's.
class ClientLoop {
public:
    ClientLoop(int port, const Mix& mix, Clock::time_point end, Tally& tally)
        : m_port(port), m_mix(mix), m_end(end), m_tally(tally)
    {
        m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
    }
    ~ClientLoop()
    {
        for (Client& c : m_clients) {
            if (c.fd >= 0) ::close(c.fd);
        }
        ::close(m_epoll);
    }

    void add(unsigned seed)
    {
        m_clients.emplace_back().rng.seed(seed);
        ++m_active;
    }

    long run()
    {
        for (size_t i = 0; i < m_clients.size(); ++i) {
            next(i);
        }
        std::vector<epoll_event> ready(256);
        while (m_active > 0) {
            const int n = ::epoll_wait(m_epoll, ready.data(), static_cast<int>(ready.size()), 1000);
            for (int k = 0; k < n; ++k) {
                const size_t i = static_cast<size_t>(ready[k].data.u64 & 0xffffffffu);
                if ((ready[k].data.u64 >> 32) == m_clients[i].generation) {
                    step(i, ready[k].events);
                }
            }
            const Clock::time_point now = Clock::now();
            for (size_t i = 0; i < m_clients.size(); ++i) {
                if (!m_clients[i].done && now - m_clients[i].t0 > std::chrono::seconds(30)) {
                    finish(i, false);  // no reply within 30 s
                }
            }
        }
        return m_count;
    }

private:
    bool open(size_t i)
    {
        Client& c = m_clients[i];
        if (c.fd >= 0) ::close(c.fd);
        c.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const int yes = 1;
        ::setsockopt(c.fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(m_port));
        const int result = ::connect(c.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        if (result != 0 && errno != EINPROGRESS) {
            ::close(c.fd);
            c.fd = -1;
            return false;
        }
        c.connecting = result != 0;
        c.used = false;
        ++c.generation;
        epoll_event event{};
        event.events = EPOLLOUT | EPOLLIN;
        event.data.u64 = (static_cast<uint64_t>(c.generation) << 32) | i;
        ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, c.fd, &event);
        return true;
    }

    void shut(Client& c)
    {
        if (c.fd >= 0) ::close(c.fd);
        c.fd = -1;
    }

    // The client's next request, or its end when the round is over.
    void next(size_t i)
    {
        Client& c = m_clients[i];
        if (Clock::now() >= m_end) {
            shut(c);
            c.done = true;
            --m_active;
            return;
        }
        c.request = requestText(m_mix.next(c.rng));
        c.t0 = Clock::now();
        c.retried = false;
        begin(i);
    }

    void begin(size_t i)
    {
        Client& c = m_clients[i];
        c.sent = 0;
        c.in.clear();
        if (c.fd < 0 && !open(i)) {
            finish(i, false);
            return;
        }
        if (!c.connecting) write(i);
    }

    void write(size_t i)
    {
        Client& c = m_clients[i];
        while (c.sent < c.request.size()) {
            const ssize_t n = ::send(c.fd, c.request.data() + c.sent, c.request.size() - c.sent, MSG_NOSIGNAL);
            if (n > 0) {
                c.sent += static_cast<size_t>(n);
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                return;
            } else {
                lost(i);
                return;
            }
        }
    }

    void step(size_t i, uint32_t events)
    {
        Client& c = m_clients[i];
        if (c.done || c.fd < 0) return;
        if (c.connecting) {
            int error = 0;
            socklen_t length = sizeof error;
            ::getsockopt(c.fd, SOL_SOCKET, SO_ERROR, &error, &length);
            if (error != 0) {
                lost(i);
                return;
            }
            if (!(events & EPOLLOUT)) return;
            c.connecting = false;
        }
        if (c.sent < c.request.size()) {
            write(i);
            if (c.fd < 0 || c.sent < c.request.size()) return;
        }
        char buffer[16384];
        while (true) {
            const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                c.in.append(buffer, static_cast<size_t>(n));
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            lost(i);
            return;
        }
        const size_t headEnd = c.in.find("\r\n\r\n");
        if (headEnd == std::string::npos) return;
        std::string head = c.in.substr(0, headEnd);
        std::transform(head.begin(), head.end(), head.begin(), ::tolower);
        const size_t at = head.find("content-length:");
        const size_t length = at == std::string::npos ? 0 : std::strtoul(head.c_str() + at + 15, nullptr, 10);
        if (c.in.size() < headEnd + 4 + length) return;
        const bool ok =
            std::atoi(c.in.c_str() + 9) == 200 && c.in.find("\"error_code\":0", headEnd) != std::string::npos;
        c.used = true;
        if (head.find("connection: close") != std::string::npos) shut(c);
        finish(i, ok);
    }

    // The connection went without a whole reply: a reused one is tried once more, as clients do.
    void lost(size_t i)
    {
        Client& c = m_clients[i];
        const bool retry = c.in.empty() && c.used && !c.retried;
        ++m_tally.closedWithoutReply;
        shut(c);
        if (retry) {
            c.retried = true;
            begin(i);
        } else {
            finish(i, false);
        }
    }

    void finish(size_t i, bool ok)
    {
        Client& c = m_clients[i];
        m_tally.latencyMs.push_back(std::chrono::duration<float, std::milli>(Clock::now() - c.t0).count());
        if (!ok) {
            ++m_tally.errors;
            shut(c);
        }
        ++m_count;
        next(i);
    }

    int m_port;
    const Mix& m_mix;
    Clock::time_point m_end;
    Tally& m_tally;
    int m_epoll = -1;
    std::deque<Client> m_clients;
    long m_active = 0;
    long m_count = 0;
};

Round httpRound(int port, pid_t server, const Mix& mix, int clients, double seconds, unsigned seed)
{
    const long overflowsBefore = netstat("ListenOverflows") + netstat("ListenDrops");
    const double cpuBefore = testsupport::cpuSeconds(server);
    const int loops = std::min(clients, 4);
    std::vector<Tally> tallies(loops);
    std::vector<long> counts(loops);
    const Clock::time_point start = Clock::now();
    const Clock::time_point end = start + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
    std::vector<std::thread> threads;
    for (int t = 0; t < loops; ++t) {
        threads.emplace_back([&, t] {
            ClientLoop loop(port, mix, end, tallies[t]);
            for (int i = t; i < clients; i += loops) loop.add(seed * 7919 + i);
            counts[t] = loop.run();
        });
    }
    for (std::thread& thread : threads) thread.join();
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    Round round;
    std::vector<float> all;
    long closed = 0, total = 0;
    for (int t = 0; t < loops; ++t) {
        all.insert(all.end(), tallies[t].latencyMs.begin(), tallies[t].latencyMs.end());
        round.errors += tallies[t].errors;
        closed += tallies[t].closedWithoutReply;
        total += counts[t];
    }
    round.perSecond = static_cast<double>(total) / took;
    round.p50 = percentile(all, 0.5);
    round.p99 = percentile(all, 0.99);
    round.dropped = netstat("ListenOverflows") + netstat("ListenDrops") - overflowsBefore + closed;
    round.cores = (testsupport::cpuSeconds(server) - cpuBefore) / took;
    return round;
}

testsupport::RecordedRequest recorded(const Call& call)
{
    testsupport::RecordedRequest request;
    request.method = call.method;
    request.path = call.path;
    if (call.method == "GET") {
        request.query = formOf(call.params);
        request.params = call.params;
    } else {
        request.body = formOf(call.params);
        request.fields = call.params;
        request.headers.emplace_back("content-type", "application/x-www-form-urlencoded");
    }
    return request;
}

Round inProcessRound(community::CommunityService& service, const Mix& mix, int threadsWanted, double seconds,
                     unsigned seed)
{
    std::vector<Tally> tallies(threadsWanted);
    std::vector<std::thread> threads;
    std::atomic<long> total{0};
    const Clock::time_point start = Clock::now();
    const Clock::time_point end = start + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
    for (int i = 0; i < threadsWanted; ++i) {
        threads.emplace_back([&, i] {
            std::mt19937 rng(seed * 7919 + i);
            while (Clock::now() < end) {
                const testsupport::RecordedRequest request = recorded(mix.next(rng));
                const Clock::time_point t0 = Clock::now();
                const testsupport::ScriptedReply reply = service.handle(request);
                tallies[i].latencyMs.push_back(std::chrono::duration<float, std::milli>(Clock::now() - t0).count());
                if (reply.status != 200 || reply.body.find("\"error_code\":0") == std::string::npos) {
                    ++tallies[i].errors;
                }
                ++total;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    Round round;
    std::vector<float> all;
    for (Tally& tally : tallies) {
        all.insert(all.end(), tally.latencyMs.begin(), tally.latencyMs.end());
        round.errors += tally.errors;
    }
    round.perSecond = static_cast<double>(total) / std::chrono::duration<double>(Clock::now() - start).count();
    round.p50 = percentile(all, 0.5);
    round.p99 = percentile(all, 0.99);
    return round;
}

// The server as a child process; its URL's port once it listens.
class ServerProcess {
public:
    explicit ServerProcess(const std::vector<std::string>& args)
    {
        int fds[2];
        if (::pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::vector<char*> argv;
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        std::string out;
        char buffer[4096];
        ssize_t got = 0;
        while (m_pid > 0 && (got = ::read(fds[0], buffer, sizeof buffer)) > 0) {
            out.append(buffer, static_cast<size_t>(got));
            const size_t at = out.find("listening on http://127.0.0.1:");
            if (at != std::string::npos && out.find('\n', at) != std::string::npos) {
                m_port = std::atoi(out.c_str() + at + 30);
                break;
            }
        }
        m_out = fds[0];
    }
    ~ServerProcess()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
        if (m_out >= 0) ::close(m_out);
    }
    int port() const { return m_port; }
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    int m_port = 0;
};

// A call over a fresh connection; the body, "" on failure.
std::string fetch(int port, const Call& call)
{
    Connection connection(port);
    std::string body;
    bool closes = false;
    if (!connection.open() || connection.exchange(requestText(call), &body, &closes) != 200) return "";
    return body;
}

// The body without its snapshot time, its URLs without their port.
std::string withoutTime(std::string body)
{
    for (size_t at = body.find("127.0.0.1:"); at != std::string::npos; at = body.find("127.0.0.1:", at + 10)) {
        const size_t digits = at + 10;
        body.erase(digits, body.find_first_not_of("0123456789", digits) - digits);
    }
    const size_t at = body.find("\"time\":");
    if (at != std::string::npos) body.erase(at, body.find_first_of(",}", at) - at);
    return body;
}

std::string valueAfter(const std::string& body, const std::string& key, size_t* from)
{
    const size_t at = body.find("\"" + key + "\":", *from);
    if (at == std::string::npos) return "";
    size_t start = at + key.size() + 3;
    if (body[start] == '"') ++start;
    const size_t end = body.find_first_of("\",}", start);
    *from = end;
    return body.substr(start, end - start);
}

double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// One server under test: the program on its own copy of the seeded database, with members
// for the writes and the mix over its discussions.
struct Target {
    std::string name;
    std::unique_ptr<ServerProcess> process;
    std::unique_ptr<Mix> mix;
};

// Registers 16 members; their tokens.
std::vector<std::string> members(const std::function<std::string(const Call&)>& send)
{
    std::vector<std::string> tokens;
    for (int i = 0; i < 16; ++i) {
        const Call join{"POST",
                        url(CallId::Register),
                        {{"email", "load" + std::to_string(i) + "@bench.invalid"},
                         {"password", "load-pw"},
                         {"nickname", "Load " + std::to_string(i)}}};
        size_t at = 0;
        tokens.push_back(valueAfter(send(join), "token", &at));
    }
    return tokens;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string server = COMMUNITY_SERVER_BIN;
    std::string compare;
    std::vector<int> clientCounts = {32, 128, 512, 1024};
    double seconds = 4;
    int repetitions = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--server" && i + 1 < argc)
            server = argv[++i];
        else if (arg == "--compare" && i + 1 < argc)
            compare = argv[++i];
        else if (arg == "--clients" && i + 1 < argc) {
            clientCounts.clear();
            std::istringstream list(argv[++i]);
            for (std::string count; std::getline(list, count, ',');) {
                clientCounts.push_back(std::atoi(count.c_str()));
            }
        } else if (arg == "--seconds" && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (arg == "--repetitions" && i + 1 < argc)
            repetitions = std::atoi(argv[++i]);
        else {
            clientCounts.clear();
            break;
        }
    }
    const bool countsGood =
        !clientCounts.empty() && std::all_of(clientCounts.begin(), clientCounts.end(), [](int n) { return n > 0; });
    if (!countsGood || !(seconds > 0) || repetitions < 1) {
        std::fprintf(stderr,
                     "usage: bench_community_load [--server PATH] [--compare PATH] [--clients N,N,...] "
                     "[--seconds S] [--repetitions N] (counts, seconds and repetitions above 0)\n");
        return 2;
    }
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, 65536);
    ::setrlimit(RLIMIT_NOFILE, &files);
    ::signal(SIGPIPE, SIG_IGN);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    double loadBefore = 0;
    std::ifstream("/proc/loadavg") >> loadBefore;

    testsupport::ScratchFolder scratch("community-load");
    const std::string db = scratch.path() + "/load.db";
    {
        ServerProcess seeding({server, "--db", db, "--seed", COMMUNITY_SEED});
        if (seeding.port() <= 0) {
            std::fprintf(stderr, "the server did not start\n");
            return 1;
        }
    }
    const std::string yardDb = scratch.path() + "/yard.db";
    std::filesystem::copy_file(db, yardDb);
    std::filesystem::create_directories(scratch.path() + "/yard-uploads");

    std::string error;
    std::unique_ptr<community::SqliteStore> store = community::SqliteStore::open(yardDb, &error);
    if (!store) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::vector<Target> targets;
    targets.push_back({"HTTP", nullptr, nullptr});
    if (!compare.empty()) {
        const std::string compareDb = scratch.path() + "/compare.db";
        std::filesystem::copy_file(db, compareDb);
        targets.push_back({"compared",
                           std::make_unique<ServerProcess>(std::vector<std::string>{compare, "--db", compareDb}),
                           nullptr});
    }
    targets[0].process = std::make_unique<ServerProcess>(std::vector<std::string>{server, "--db", db});
    for (const Target& target : targets) {
        if (target.process->port() <= 0) {
            std::fprintf(stderr, "the server (%s) did not start\n", target.name.c_str());
            return 1;
        }
    }
    const int port = targets[0].process->port();
    community::ServiceConfig config;
    config.uploadsDir = scratch.path() + "/yard-uploads";
    config.baseUrl = "http://127.0.0.1:" + std::to_string(port);  // the same picture URLs
    community::CommunityService service(*store, config);

    // Every side begins alike.
    const Call firstPage{
        "GET", url(CallId::DiscussionList), {{"pageindex", "1"}, {"pagesize", "12"}, {"game_id", "1"}, {"time", "0"}}};
    const std::string inProcess = withoutTime(service.handle(recorded(firstPage)).body);
    std::vector<std::string> discussions;
    for (Target& target : targets) {
        const std::string overHttp = withoutTime(fetch(target.process->port(), firstPage));
        const bool same = !overHttp.empty() && overHttp.find("\"qnas\"") != std::string::npos &&
                          overHttp.substr(overHttp.find("\"qnas\"")) == inProcess.substr(inProcess.find("\"qnas\""));
        std::printf("first discussion page alike over HTTP (%s) and in process: %s\n", target.name.c_str(),
                    same ? "yes" : "NO");
        if (!same) {
            std::fprintf(stderr, "over HTTP: %.300s\nin process: %.300s\n", overHttp.c_str(), inProcess.c_str());
            return 1;
        }
        if (discussions.empty()) {
            size_t from = 0;
            for (std::string id; !(id = valueAfter(overHttp, "qna_id", &from)).empty();) discussions.push_back(id);
        }
        const int targetPort = target.process->port();
        target.mix = std::make_unique<Mix>(members([targetPort](const Call& call) { return fetch(targetPort, call); }),
                                           discussions);
    }
    const Mix yardMix(members([&service](const Call& call) { return service.handle(recorded(call)).body; }),
                      discussions);

    struct Side {
        std::string name;
        int clients;
        Target* target;  // null: in process
        std::vector<Round> rounds;
    };
    std::vector<Side> sides;
    for (Target& target : targets) {
        for (int clients : clientCounts) {
            sides.push_back({target.name + ", " + std::to_string(clients) + " clients", clients, &target, {}});
        }
    }
    sides.push_back({"in process, 32 threads", 32, nullptr, {}});
    std::mt19937 order(20261216);
    for (int rep = 0; rep < repetitions; ++rep) {
        std::vector<size_t> turn(sides.size());
        for (size_t i = 0; i < turn.size(); ++i) turn[i] = i;
        std::shuffle(turn.begin(), turn.end(), order);
        for (size_t index : turn) {
            Side& side = sides[index];
            const unsigned seed = static_cast<unsigned>(rep * 10 + index);
            side.rounds.push_back(side.target != nullptr
                                      ? httpRound(side.target->process->port(), side.target->process->pid(),
                                                  *side.target->mix, side.clients, seconds, seed)
                                      : inProcessRound(service, yardMix, side.clients, seconds, seed));
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    }

    double load[3] = {0, 0, 0};
    std::ifstream("/proc/loadavg") >> load[0] >> load[1] >> load[2];
    std::printf("\n%u cores, load average %.1f before, %.1f %.1f %.1f after; %d repetitions of %.0f s, medians\n",
                std::thread::hardware_concurrency(), loadBefore, load[0], load[1], load[2], repetitions, seconds);
    std::printf("%-26s %12s %10s %10s %8s %8s %8s\n", "", "requests/s", "p50 ms", "p99 ms", "cores", "errors",
                "dropped");
    std::vector<double> medians;
    for (const Side& side : sides) {
        std::vector<double> rate, p50, p99, cores;
        long errors = 0, dropped = 0;
        for (const Round& round : side.rounds) {
            rate.push_back(round.perSecond);
            p50.push_back(round.p50);
            p99.push_back(round.p99);
            cores.push_back(round.cores);
            errors += round.errors;
            dropped += round.dropped;
        }
        medians.push_back(medianOf(rate));
        std::printf("%-26s %12.0f %10.1f %10.1f %8.2f %8ld %8ld\n", side.name.c_str(), medianOf(rate), medianOf(p50),
                    medianOf(p99), side.target != nullptr ? medianOf(cores) : 0.0, errors, dropped);
    }
    const size_t counts = clientCounts.size();
    std::printf("HTTP at %d clients / in process: %.2f\n", clientCounts[0], medians[0] / medians.back());
    for (size_t t = 0; t < targets.size(); ++t) {
        std::printf("%s, each / %d clients:", targets[t].name.c_str(), clientCounts[0]);
        for (size_t k = 1; k < counts; ++k) {
            const double ratio = medians[t * counts + k] / medians[t * counts];
            std::printf(
                " %d: %.2f%s", clientCounts[k], ratio,
                clientCounts[k] == 512 ? (ratio >= 0.9 ? " (goal >= 0.90 met)" : " (goal >= 0.90 NOT met)") : "");
        }
        std::printf("\n");
    }
    if (targets.size() > 1) {
        std::printf("HTTP / compared:");
        for (size_t k = 0; k < counts; ++k) {
            std::printf(" %d clients %.2f", clientCounts[k], medians[k] / medians[counts + k]);
        }
        std::printf("\n");
    }

    // Normal requests beside held connections: idle keep-alive ones after one request each,
    // and slow senders of one header line every 3 s.
    std::vector<std::unique_ptr<Connection>> idle, slow;
    for (int i = 0; i < 256; ++i) {
        auto connection = std::make_unique<Connection>(port);
        std::string body;
        bool closes = false;
        if (connection->open() && connection->exchange(requestText(firstPage), &body, &closes) == 200 && !closes) {
            idle.push_back(std::move(connection));
        }
    }
    for (int i = 0; i < 64; ++i) {
        auto connection = std::make_unique<Connection>(port);
        if (connection->open() && connection->sendRaw("GET /2/comment/game/list?game_id=1 HTTP/1.1\r\n")) {
            slow.push_back(std::move(connection));
        }
    }
    std::atomic<bool> done{false};
    std::thread trickle([&] {
        for (int line = 0; !done; ++line) {
            for (int tick = 0; tick < 30 && !done; ++tick) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            for (auto& connection : slow) connection->sendRaw("X-Slow-" + std::to_string(line) + ": 1\r\n");
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::vector<float> normal;
    const Clock::time_point heldSince = Clock::now();
    for (int i = 0; i < 50 && Clock::now() - heldSince < std::chrono::seconds(60); ++i) {
        Connection connection(port);
        std::string body;
        bool closes = false;
        const Clock::time_point t0 = Clock::now();
        const int status = connection.open() ? connection.exchange(requestText(firstPage), &body, &closes) : 0;
        normal.push_back(status == 200 ? std::chrono::duration<float, std::milli>(Clock::now() - t0).count() : 1e9f);
    }
    std::sort(normal.begin(), normal.end());
    const long unanswered = std::count(normal.begin(), normal.end(), 1e9f);
    std::printf(
        "beside %zu slow senders and %zu idle keep-alive connections: a normal request takes %.1f ms "
        "(median), %.1f ms at most of %zu (%ld unanswered within 30 s)\n",
        slow.size(), idle.size(), normal[normal.size() / 2], normal.back(), normal.size(), unanswered);
    done = true;
    trickle.join();
    return 0;
}
