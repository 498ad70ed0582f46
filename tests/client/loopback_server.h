#pragma once
// A one-thread HTTP server on 127.0.0.1 for the client tests: it records every
// request it receives and answers each with the same canned bytes, or keeps
// the connection open without a word, or closes it at once.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct RecordedRequest {
    std::string requestLine;  // "POST /path HTTP/1.1"
    std::string head;         // header lines, CRLF separated, without the blank line
    std::string body;

    // Value of a header field (name matched without regard to case), or "".
    std::string header(const std::string &name) const;
};

class LoopbackServer
{
public:
    enum class Mode {
        Reply,  // read the request, send the canned reply, close
        Hang,   // read the request, then say nothing until the client gives up
        Close,  // accept and close at once
    };

    // Listens on address:port, a loopback address (0 picks a free port). When
    // the port cannot be bound, listening() is false and the server does nothing.
    explicit LoopbackServer(std::string reply, Mode mode = Mode::Reply, uint16_t port = 0,
                            const std::string &address = "127.0.0.1");
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer &) = delete;
    LoopbackServer &operator=(const LoopbackServer &) = delete;

    bool listening() const { return m_listenFd >= 0; }
    uint16_t port() const { return m_port; }
    std::string url(const std::string &path) const;

    std::vector<RecordedRequest> requests() const;

    // An HTTP response around a body.
    static std::string httpReply(const std::string &body, int status = 200);

private:
    void run();
    void serve(int fd);
    bool waitReadable(int fd) const;

    std::string m_reply;
    Mode m_mode;
    int m_listenFd = -1;
    int m_wakePipe[2] = {-1, -1};
    std::string m_address;
    uint16_t m_port = 0;
    mutable std::mutex m_mutex;
    std::vector<RecordedRequest> m_requests;
    std::thread m_thread;
};

// A TCP port on 127.0.0.1 on which nothing listens (bound once, then released).
uint16_t unusedLoopbackPort();
