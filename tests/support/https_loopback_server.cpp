#include "https_loopback_server.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include <httplib.h>  // built with TLS (its pkg-config flags)

namespace testsupport {

namespace {

// A key and a certificate for "127.0.0.1", valid for a day, signed by itself.
void makeSelfSigned(EVP_PKEY** keyOut, X509** certOut)
{
    EVP_PKEY* key = EVP_RSA_gen(2048);
    X509* cert = X509_new();
    if (!key || !cert) {
        throw std::runtime_error("no key or certificate");
    }
    // The version field counts from zero: 2 means X.509 v3.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Starts a minute back, so a clock slightly behind still finds the certificate valid.
    X509_gmtime_adj(X509_getm_notBefore(cert), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                               0);
    X509_set_issuer_name(cert, name);
    X509_sign(cert, key, EVP_sha256());
    *keyOut = key;
    *certOut = cert;
}

}  // namespace

struct HttpsLoopbackServer::Impl {
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    std::unique_ptr<httplib::SSLServer> server;
    std::thread thread;
    int port = 0;
    // Atomic because the server's threads add to it while the test's thread reads it.
    std::atomic<int> answered{0};
};

HttpsLoopbackServer::HttpsLoopbackServer() : m(new Impl())
{
    makeSelfSigned(&m->key, &m->cert);
    m->server = std::make_unique<httplib::SSLServer>(m->cert, m->key);
    auto handler = [this](const httplib::Request&, httplib::Response& response) {
        // Counted before the response goes out, so a client holding its answer finds it included.
        ++m->answered;
        response.set_content("{}", "application/json");
    };
    m->server->Get(".*", handler);
    m->server->Post(".*", handler);
    // Binding before the thread starts makes the port known here and lets a failure throw in the
    // caller.
    m->port = m->server->bind_to_any_port("127.0.0.1");
    if (m->port <= 0) {
        throw std::runtime_error("no port for the https loopback server");
    }
    m->thread = std::thread([this] { m->server->listen_after_bind(); });
    while (!m->server->is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

HttpsLoopbackServer::~HttpsLoopbackServer()
{
    // Makes listen_after_bind() return; without it the join would wait forever.
    m->server->stop();
    if (m->thread.joinable()) {
        m->thread.join();
    }
    m->server.reset();
    X509_free(m->cert);
    EVP_PKEY_free(m->key);
}

int HttpsLoopbackServer::port() const
{
    return m->port;
}

std::string HttpsLoopbackServer::url(const std::string& path) const
{
    return "https://127.0.0.1:" + std::to_string(m->port) + path;
}

int HttpsLoopbackServer::requestsAnswered() const
{
    return m->answered.load();
}

}  // namespace testsupport
