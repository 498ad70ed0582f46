#include "loopback_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace {

int bindLoopback(const std::string &address, uint16_t port, uint16_t *boundPort)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    if (::inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1) {
        ::close(fd);
        return -1;
    }
    addr.sin_port = htons(port);
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
        ::close(fd);
        return -1;
    }
    *boundPort = ntohs(addr.sin_port);
    return fd;
}

std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

} // namespace

std::string RecordedRequest::header(const std::string &name) const
{
    const std::string wanted = lower(name) + ":";
    size_t start = 0;
    while (start < head.size()) {
        size_t end = head.find("\r\n", start);
        if (end == std::string::npos)
            end = head.size();
        const std::string line = head.substr(start, end - start);
        if (lower(line.substr(0, wanted.size())) == wanted) {
            size_t v = wanted.size();
            while (v < line.size() && line[v] == ' ')
                ++v;
            return line.substr(v);
        }
        start = end + 2;
    }
    return {};
}

LoopbackServer::LoopbackServer(std::string reply, Mode mode, uint16_t port, const std::string &address)
    : m_reply(std::move(reply))
    , m_mode(mode)
    , m_address(address)
{
    m_listenFd = bindLoopback(address, port, &m_port);
    if (m_listenFd < 0)
        return;
    if (::listen(m_listenFd, 8) != 0 || ::pipe2(m_wakePipe, O_CLOEXEC) != 0) {
        ::close(m_listenFd);
        m_listenFd = -1;
        return;
    }
    m_thread = std::thread([this] { run(); });
}

LoopbackServer::~LoopbackServer()
{
    if (m_thread.joinable()) {
        const char stop = 'x';
        (void)!::write(m_wakePipe[1], &stop, 1);
        m_thread.join();
    }
    for (int fd : {m_listenFd, m_wakePipe[0], m_wakePipe[1]}) {
        if (fd >= 0)
            ::close(fd);
    }
}

std::string LoopbackServer::url(const std::string &path) const
{
    return "http://" + m_address + ":" + std::to_string(m_port) + path;
}

std::vector<RecordedRequest> LoopbackServer::requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

std::string LoopbackServer::httpReply(const std::string &body, int status)
{
    return "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Error")
        + "\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " + std::to_string(body.size())
        + "\r\nConnection: close\r\n\r\n" + body;
}

// True when fd has input; false when the server is being stopped.
bool LoopbackServer::waitReadable(int fd) const
{
    pollfd fds[2] = {{fd, POLLIN, 0}, {m_wakePipe[0], POLLIN, 0}};
    for (;;) {
        const int n = ::poll(fds, 2, -1);
        if (n < 0 && errno == EINTR)
            continue;
        return n > 0 && !(fds[1].revents & POLLIN);
    }
}

void LoopbackServer::run()
{
    while (waitReadable(m_listenFd)) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        if (m_mode != Mode::Close)
            serve(fd);
        ::close(fd);
    }
}

void LoopbackServer::serve(int fd)
{
    std::string data;
    char buf[4096];
    size_t headEnd = std::string::npos;
    size_t wanted = 0;
    while (true) {
        if (headEnd == std::string::npos) {
            headEnd = data.find("\r\n\r\n");
            if (headEnd != std::string::npos) {
                RecordedRequest probe;
                probe.head = data.substr(0, headEnd);
                wanted = headEnd + 4 + std::strtoul(probe.header("Content-Length").c_str(), nullptr, 10);
            }
        }
        if (headEnd != std::string::npos && data.size() >= wanted)
            break;
        if (!waitReadable(fd))
            return;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return;
        data.append(buf, static_cast<size_t>(n));
    }

    RecordedRequest request;
    const size_t lineEnd = data.find("\r\n");
    request.requestLine = data.substr(0, lineEnd);
    request.head = lineEnd < headEnd ? data.substr(lineEnd + 2, headEnd - lineEnd - 2) : std::string();
    request.body = data.substr(headEnd + 4, wanted - headEnd - 4);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back(request);
    }

    if (m_mode == Mode::Hang) {
        // Silent until the client closes its end (its time-out) or the test ends.
        while (waitReadable(fd) && ::recv(fd, buf, sizeof buf, 0) > 0) {
        }
        return;
    }
    size_t sent = 0;
    while (sent < m_reply.size()) {
        const ssize_t n = ::send(fd, m_reply.data() + sent, m_reply.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<size_t>(n);
    }
}

uint16_t unusedLoopbackPort()
{
    uint16_t port = 0;
    const int fd = bindLoopback("127.0.0.1", 0, &port);
    if (fd >= 0)
        ::close(fd);
    return port;
}
