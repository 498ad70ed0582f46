/*
 * A loopback HTTP server for tests that answers each request with whatever reply was last set. The
 * constructor binds and listens, then starts a thread that runs run(). run() polls the socket and
 * hands each accepted connection to serve(), one at a time. serve() reads until the request is
 * complete, records its request line and body, and sends a copy of the current reply. setReply(),
 * requestLines() and bodies() share m_mutex with serve(), so tests can change the reply or read
 * what was recorded while the thread runs.
 */
#include "cannedserver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

std::string lower(std::string s)
{
    // The lambda takes unsigned char because std::tolower is undefined for negative char values
    // other than EOF.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// Content-Length of a request head, or -1 without one.
long contentLength(const std::string &head)
{
    const std::string h = lower(head);
    const size_t at = h.find("\r\ncontent-length:");
    if (at == std::string::npos)
        return -1;
    // 17 is the length of "\r\ncontent-length:", and strtol skips the spaces after the colon:
    // "\r\nContent-Length: 42" gives 42.
    return std::strtol(h.c_str() + at + 17, nullptr, 10);
}

bool chunked(const std::string &head)
{
    const std::string h = lower(head);
    // Only the exact lowercased form with one space after the colon counts as chunked.
    return h.find("\r\ntransfer-encoding: chunked") != std::string::npos;
}

std::string reason(int status)
{
    // Any status other than 200 or 500 gets the reason phrase "Error".
    return status == 200 ? "OK" : status == 500 ? "Internal Server Error" : "Error";
}

} // namespace

CannedServer::CannedServer(uint16_t port, const char *host)
    : m_host(host)
{
    // Until setReply is called, every request is answered with an empty 500.
    m_reply = "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    // A fixed port of an earlier test may still be in TIME_WAIT.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    socklen_t len = sizeof addr;
    // getsockname reads back the bound address, so with port 0 m_port gets the port the kernel
    // chose.
    if (::inet_pton(AF_INET, host, &addr.sin_addr) != 1 || ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
        ::close(fd);
        // On any failure m_fd stays -1, no thread starts, and listening() returns false.
        return;
    }
    m_fd = fd;
    m_port = ntohs(addr.sin_port);
    // The thread is started last, after m_fd and m_port hold their final values.
    m_thread = std::thread([this] { run(); });
}

CannedServer::~CannedServer()
{
    // run() checks m_stop only between polls, so join can wait for up to 50 ms plus any serve() in
    // progress.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_fd >= 0)
        ::close(m_fd);
}

std::string CannedServer::url() const
{
    return "http://" + m_host + ":" + std::to_string(m_port) + "/";
}

void CannedServer::setReply(const std::string &body, int status)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_reply = "HTTP/1.1 " + std::to_string(status) + " " + reason(status)
              + "\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: "
              + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

std::vector<std::string> CannedServer::requestLines() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requestLines;
}

std::vector<std::string> CannedServer::bodies() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bodies;
}

void CannedServer::run()
{
    while (!m_stop) {
        pollfd p{m_fd, POLLIN, 0};
        // The 50 ms timeout lets the loop see m_stop. Both timeouts and poll errors simply retry.
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        serve(client);
        ::close(client);
    }
}

void CannedServer::serve(int client)
{
    // With a 5 s receive timeout, a stalled client makes recv fail, so serve() gives up without
    // recording or answering.
    timeval timeout{5, 0};
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::string data;
    char buffer[4096];
    size_t headEnd = std::string::npos;
    // Completeness is checked before each recv. With "Content-Length: 10" and 6 body bytes,
    // bodySize is 6 < 10, so the loop reads again.
    for (;;) {
        if (headEnd == std::string::npos)
            headEnd = data.find("\r\n\r\n");
        if (headEnd != std::string::npos) {
            const std::string head = data.substr(0, headEnd);
            const long length = contentLength(head);
            // The 4 skips the blank line's "\r\n\r\n".
            const size_t bodySize = data.size() - headEnd - 4;
            if (length >= 0 && bodySize >= static_cast<size_t>(length))
                break;
            // Chunked bodies are kept raw, size lines included, up to the terminating zero-length
            // chunk.
            if (chunked(head) && data.find("\r\n0\r\n\r\n", headEnd) != std::string::npos)
                break;
            // A head with neither Content-Length nor chunked encoding is taken as a request
            // without a body.
            if (length < 0 && !chunked(head))
                break;
        }
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        // If the peer closes or the read times out before the request is complete, nothing is
        // recorded and no reply is sent.
        if (n <= 0)
            return;
        data.append(buffer, static_cast<size_t>(n));
    }
    std::string reply;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The request line is everything before the first CRLF. The body keeps any bytes that
        // arrived beyond Content-Length.
        m_requestLines.push_back(data.substr(0, data.find("\r\n")));
        m_bodies.push_back(data.substr(headEnd + 4));
        // The reply is copied under the lock, so a concurrent setReply cannot change it mid-send.
        reply = m_reply;
    }
    size_t sent = 0;
    while (sent < reply.size()) {
        // MSG_NOSIGNAL turns a peer that already closed into a failed send instead of a SIGPIPE.
        const ssize_t n = ::send(client, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += static_cast<size_t>(n);
    }
    ::shutdown(client, SHUT_WR);
}

// The arguments are pasted in unescaped: soapEnvelope("urn:x", "getResponse",
// "<return>1</return>") puts "<ns:getResponse><return>1</return></ns:getResponse>" inside the
// Body.
std::string soapEnvelope(const std::string &ns, const std::string &response, const std::string &inner)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" xmlns:ns=\""
           + ns + "\"><SOAP-ENV:Body><ns:" + response + ">" + inner + "</ns:" + response
           + "></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}
