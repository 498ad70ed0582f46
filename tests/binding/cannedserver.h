#pragma once
// An HTTP server on a loopback address that answers every request with one fixed
// reply, for replies the simulator will not send (missing elements, numbers
// out of range, tables overflowing) and for the services' default endpoints.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CannedServer
{
public:
    // Listens on the loopback address host:port (port 0 picks a free one);
    // listening() tells whether it could be bound.
    explicit CannedServer(uint16_t port = 0, const char *host = "127.0.0.1");
    ~CannedServer();
    CannedServer(const CannedServer &) = delete;
    CannedServer &operator=(const CannedServer &) = delete;

    bool listening() const { return m_fd >= 0; }
    uint16_t port() const { return m_port; }
    // "http://<host>:<port>/"
    std::string url() const;

    // The reply to every following request: a SOAP body with HTTP 200 (or
    // the given status).
    void setReply(const std::string &body, int status = 200);
    // Request lines and bodies received so far, oldest first.
    std::vector<std::string> requestLines() const;
    std::vector<std::string> bodies() const;

private:
    void run();
    void serve(int client);

    int m_fd = -1;
    std::string m_host;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::string m_reply;
    std::vector<std::string> m_requestLines;
    std::vector<std::string> m_bodies;
    std::thread m_thread;
};

// A SOAP 1.1 envelope around the response element `response` of namespace
// `ns` whose content is `inner` (for example "<return>...</return>").
std::string soapEnvelope(const std::string &ns, const std::string &response, const std::string &inner);
