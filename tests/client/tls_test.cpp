// TLS endpoints: the server's certificate must verify against the trusted
// certificates and match the host name. The certificates are made here, at
// test time; a positive row shows that a trusted, matching one is accepted.
#include "client_test_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

using namespace clienttest;

namespace {

struct Certificate {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{nullptr, EVP_PKEY_free};
    std::unique_ptr<X509, decltype(&X509_free)> cert{nullptr, X509_free};
};

// A self-signed certificate whose only name is the subjectAltName given
// (for example "IP:127.0.0.1" or "DNS:other.invalid").
Certificate makeCertificate(const char *altName)
{
    Certificate c;
    c.key.reset(EVP_EC_gen("P-256"));
    c.cert.reset(X509_new());
    X509 *x = c.cert.get();
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 3600);
    X509_NAME *name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("test server"), -1, -1, 0);
    X509_set_issuer_name(x, name);
    X509_set_pubkey(x, c.key.get());
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
    for (const auto &[nid, value] : {std::pair{NID_subject_alt_name, altName}, std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
        X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        X509_add_ext(x, ext, -1);
        X509_EXTENSION_free(ext);
    }
    X509_sign(x, c.key.get(), EVP_sha256());
    return c;
}

// Writes the certificate as PEM to a file of its own in the temp folder the
// test is given (TMPDIR); removed on destruction.
class PemFile
{
public:
    explicit PemFile(X509 *cert)
    {
        std::string name = (std::filesystem::temp_directory_path() / "imealtor-tls-test-XXXXXX").string();
        const int fd = ::mkstemp(name.data());
        if (fd < 0)
            return;
        m_path = name;
        FILE *f = ::fdopen(fd, "w");
        PEM_write_X509(f, cert);
        std::fclose(f);
    }
    ~PemFile() { std::remove(m_path.c_str()); }
    const char *path() const { return m_path.c_str(); }

private:
    std::string m_path;
};

// Accepts TLS connections on 127.0.0.1 with the certificate; a client that
// completes the handshake gets the canned reply to its request.
class TlsServer
{
public:
    // closeAfterHandshake: drop the connection as soon as the handshake is
    // done. trickleMs: send the encrypted reply one byte at a time, this
    // many milliseconds apart, until the client stops taking them.
    TlsServer(const Certificate &c, std::string reply, bool closeAfterHandshake = false, int trickleMs = 0)
        : m_reply(std::move(reply))
        , m_closeAfterHandshake(closeAfterHandshake)
        , m_trickleMs(trickleMs)
    {
        m_ctx = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(m_ctx, c.cert.get());
        SSL_CTX_use_PrivateKey(m_ctx, c.key.get());
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        ::listen(m_fd, 1);
        m_thread = std::thread([this] { serveOne(); });
    }
    ~TlsServer()
    {
        ::shutdown(m_fd, SHUT_RDWR);
        m_thread.join();
        ::close(m_fd);
        SSL_CTX_free(m_ctx);
    }
    std::string url() const { return "https://127.0.0.1:" + std::to_string(m_port) + "/ws_test_rukk/Vek"; }
    bool handshakeDone() const { return m_handshakeDone; }
    // Bytes of a trickled reply sent before the client closed the connection.
    int trickled() const { return m_trickled; }

private:
    void serveOne()
    {
        // A client that gives up the handshake closes its end while this
        // thread writes; the broken pipe must not end the test program.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        SSL *ssl = SSL_new(m_ctx);
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) == 1 && !m_closeAfterHandshake) {
            m_handshakeDone = true;
            std::string request;
            char buf[4096];
            int n = 0;
            while (request.find("</SOAP-ENV:Envelope>") == std::string::npos && (n = SSL_read(ssl, buf, sizeof buf)) > 0)
                request.append(buf, static_cast<size_t>(n));
            if (m_trickleMs > 0) {
                // The reply's records are encrypted into memory, then sent
                // byte by byte.
                BIO *encrypted = BIO_new(BIO_s_mem());
                SSL_set0_wbio(ssl, encrypted);
                SSL_write(ssl, m_reply.data(), static_cast<int>(m_reply.size()));
                char *bytes = nullptr;
                const long size = BIO_get_mem_data(encrypted, &bytes);
                for (long i = 0; i < size && ::send(fd, bytes + i, 1, MSG_NOSIGNAL) == 1; ++i) {
                    ++m_trickled;
                    std::this_thread::sleep_for(std::chrono::milliseconds(m_trickleMs));
                }
            } else {
                SSL_write(ssl, m_reply.data(), static_cast<int>(m_reply.size()));
                SSL_shutdown(ssl);
            }
        }
        SSL_free(ssl);
        ::close(fd);
    }

    std::string m_reply;
    bool m_closeAfterHandshake = false;
    int m_trickleMs = 0;
    std::atomic<int> m_trickled{0};
    SSL_CTX *m_ctx = nullptr;
    int m_fd = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_handshakeDone{false};
    std::thread m_thread;
};

} // namespace

TEST(Tls, onlyATrustedCertificateForTheHostIsAccepted)
{
    ScopedClientSettings settings;
    const std::string reply = LoopbackHttpServer::httpReply(
        envelope("<v:getOrdResponse><return><state>OK</state></return></v:getOrdResponse>"));
    struct Row {
        const char *name;
        const char *altName;
        bool trusted;
        bool accepted;
    };
    const Row rows[] = {
        {"self-signed, not trusted", "IP:127.0.0.1", false, false},
        {"trusted, issued for another host", "DNS:other.invalid", true, false},
        {"trusted, issued for this host", "IP:127.0.0.1", true, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const Certificate cert = makeCertificate(row.altName);
        ASSERT_TRUE(cert.cert);
        const PemFile pem(cert.cert.get());
        TlsServer server(cert, reply);
        client::SoapContext soap;
        ASSERT_TRUE(soap);
        if (row.trusted) {
            // Adds the test certificate to the context's trusted ones.
            ASSERT_EQ(soap_ssl_client_context(soap.get(), SOAP_SSL_DEFAULT | SOAP_SSL_NO_DEFAULT_CA_PATH, nullptr,
                                              nullptr, pem.path(), nullptr, nullptr),
                      SOAP_OK);
        }
        ns1__getOrd request;
        ns1__getOrdResponse response;
        const int rc = soap_call_ns1__getOrd(soap.get(), server.url().c_str(), nullptr, &request, response);
        if (row.accepted) {
            EXPECT_EQ(rc, SOAP_OK);
            ASSERT_NE(response.return_, nullptr);
            EXPECT_STREQ(response.return_->state, "OK");
        } else {
            EXPECT_EQ(rc, SOAP_SSL_ERROR);
            EXPECT_EQ(response.return_, nullptr);
        }
    }
}

TEST(Tls, aServerThatDropsTheConnectionMidRequestEndsTheCallOnly)
{
    ScopedClientSettings settings;
    const Certificate cert = makeCertificate("IP:127.0.0.1");
    const PemFile pem(cert.cert.get());
    TlsServer server(cert, "", true);
    client::SoapContext soap;
    ASSERT_EQ(soap_ssl_client_context(soap.get(), SOAP_SSL_DEFAULT | SOAP_SSL_NO_DEFAULT_CA_PATH, nullptr, nullptr,
                                      pem.path(), nullptr, nullptr),
              SOAP_OK);
    // Large enough that writing it runs into the closed connection.
    std::string chip(4 << 20, '7');
    ns1__getOrd request;
    request.cipKod = chip.data();
    ns1__getOrdResponse response;
    EXPECT_NE(soap_call_ns1__getOrd(soap.get(), server.url().c_str(), nullptr, &request, response), SOAP_OK);
    EXPECT_EQ(response.return_, nullptr);
}

// Over TLS the runtime waits for each piece of a record again and again;
// the call's deadline still ends a reply that comes a byte at a time.
TEST(Tls, aTrickledReplyEndsAtTheCallDeadline)
{
    client::ClientSettings s = testClientSettings();
    s.callDeadlineS = 1;
    ScopedClientSettings settings(s);
    const Certificate cert = makeCertificate("IP:127.0.0.1");
    const PemFile pem(cert.cert.get());
    TlsServer server(cert,
                     LoopbackHttpServer::httpReply(
                         envelope("<v:getOrdResponse><return><state>OK</state></return></v:getOrdResponse>")),
                     false, 250);
    client::SoapContext soap;
    ASSERT_EQ(soap_ssl_client_context(soap.get(), SOAP_SSL_DEFAULT | SOAP_SSL_NO_DEFAULT_CA_PATH, nullptr, nullptr,
                                      pem.path(), nullptr, nullptr),
              SOAP_OK);
    ns1__getOrd request;
    ns1__getOrdResponse response;
    EXPECT_NE(soap_call_ns1__getOrd(soap.get(), server.url().c_str(), nullptr, &request, response), SOAP_OK);
    EXPECT_EQ(response.return_, nullptr);
    // A second at a byte every quarter of a second: a handful of bytes, far
    // from the hundred the runtime would wait for.
    EXPECT_LT(server.trickled(), 40);
}

// A call over plain http sets up no TLS at all; the https contexts share one
// TLS context, and the one that reuses it verifies just as the first did.
TEST(Tls, plainHttpSetsUpNoTlsAndEveryHttpsCallStillVerifies)
{
    ScopedClientSettings settings;
    const std::string reply = LoopbackHttpServer::httpReply(
        envelope("<v:getOrdResponse><return><state>OK</state></return></v:getOrdResponse>"));
    {
        LoopbackHttpServer server(reply);
        ASSERT_TRUE(server.listening());
        client::SoapContext soap;
        ns1__getOrd request;
        ns1__getOrdResponse response;
        ASSERT_EQ(soap_call_ns1__getOrd(soap.get(), server.url("/ws_test_rukk/Vek").c_str(), nullptr, &request, response),
                  SOAP_OK);
        EXPECT_EQ(soap->ctx, nullptr);
    }
    const Certificate cert = makeCertificate("IP:127.0.0.1");
    for (int call = 1; call <= 3; ++call) {
        SCOPED_TRACE(call);
        TlsServer server(cert, reply);
        client::SoapContext soap;
        ns1__getOrd request;
        ns1__getOrdResponse response;
        EXPECT_EQ(soap_call_ns1__getOrd(soap.get(), server.url().c_str(), nullptr, &request, response), SOAP_SSL_ERROR);
        EXPECT_EQ(response.return_, nullptr);
        EXPECT_NE(soap->ctx, nullptr);
    }
}
