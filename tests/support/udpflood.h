#pragma once
// A stranger flooding a UDP port from an address of its own on loopback: the
// same datagram at a steady rate, from a thread of its own, until it has sent
// its bound or the object ends.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace testsupport {

class UdpFlood {
public:
    UdpFlood(const char *from, const char *to, quint16 port, const QByteArray &datagram, int perSecond, long maxCount)
        : m_datagram(datagram)
        , m_thread([this, from = std::string(from), to = std::string(to), port, perSecond, maxCount] {
            run(from, to, port, perSecond, maxCount);
        })
    {
    }
    ~UdpFlood()
    {
        m_stop = true;
        m_thread.join();
    }
    UdpFlood(const UdpFlood &) = delete;
    UdpFlood &operator=(const UdpFlood &) = delete;

    // Datagrams sent so far; none when the stranger's socket could not be
    // set up.
    long sent() const { return m_sent; }

private:
    void run(const std::string &from, const std::string &to, quint16 port, int perSecond, long maxCount)
    {
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in source{};
        source.sin_family = AF_INET;
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_port = htons(port);
        if (fd < 0 || ::inet_pton(AF_INET, from.c_str(), &source.sin_addr) != 1
            || ::inet_pton(AF_INET, to.c_str(), &target.sin_addr) != 1
            || ::bind(fd, reinterpret_cast<sockaddr *>(&source), sizeof source) != 0) {
            if (fd >= 0)
                ::close(fd);
            return;
        }
        const auto interval = std::chrono::nanoseconds(1'000'000'000 / perSecond);
        auto next = std::chrono::steady_clock::now();
        while (!m_stop && m_sent < maxCount) {
            if (::sendto(fd, m_datagram.constData(), size_t(m_datagram.size()), 0,
                         reinterpret_cast<sockaddr *>(&target), sizeof target)
                > 0)
                ++m_sent;
            next += interval;
            std::this_thread::sleep_until(next);
        }
        ::close(fd);
    }

    const QByteArray m_datagram;
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_sent{0};
    std::thread m_thread; // last: starts once the members above exist
};

} // namespace testsupport
