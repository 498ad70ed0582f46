#pragma once
// Server exchanges as bare bytes, for the benches' baselines: the exact bytes
// a client call sends, taken without sending them anywhere, and one exchange
// of such bytes on a plain socket.
#include "client/soap_context.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace bench {

namespace wire_detail {

inline std::string *captured = nullptr;

inline SOAP_SOCKET openNowhere(struct soap *, const char *, const char *, int)
{
    return ::open("/dev/null", O_WRONLY | O_CLOEXEC);
}

inline int capture(struct soap *, const char *data, size_t n)
{
    captured->append(data, n);
    return SOAP_OK;
}

inline int closeNowhere(struct soap *soap)
{
    if (soap_valid_socket(soap->socket))
        ::close(soap->socket);
    soap->socket = SOAP_INVALID_SOCKET;
    return SOAP_OK;
}

} // namespace wire_detail

// The bytes (HTTP head and envelope) that send(soap, endpoint) writes on its
// connection, which here leads nowhere. send is a gSOAP send stub, for
// instance [&](soap *s, const char *e) { return soap_send_ns1__getOrd(s, e, nullptr, &request); }.
template <typename Send>
std::string requestBytes(const std::string &endpoint, Send &&send)
{
    std::string bytes;
    client::SoapContext context;
    if (!context)
        return bytes;
    context->fopen = wire_detail::openNowhere;
    context->fsend = wire_detail::capture;
    context->fclose = wire_detail::closeNowhere;
    wire_detail::captured = &bytes;
    const int result = send(context.get(), endpoint.c_str());
    wire_detail::captured = nullptr;
    if (result != SOAP_OK)
        bytes.clear();
    return bytes;
}

// Posts the bytes on a new loopback connection and returns all that comes
// back until the server closes it.
inline std::string rawExchange(uint16_t port, const std::string &request)
{
    std::string reply;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return reply;
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0) {
        size_t sent = 0;
        while (sent < request.size()) {
            const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += size_t(n);
        }
        char buffer[16384];
        ssize_t n;
        while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
            reply.append(buffer, size_t(n));
    }
    ::close(fd);
    return reply;
}

} // namespace bench
