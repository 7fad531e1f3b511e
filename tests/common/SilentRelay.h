#pragma once

// A TCP listener on 127.0.0.1 that accepts every connection and relays it
// to a server on 127.0.0.1 until it goes silent; from then on it holds the
// connections open and passes nothing on, like a server that hangs. It can
// also pass the server's bytes on at a slow pace, like a slow line. Without
// a server to relay to it is silent from the start. It runs on a thread of
// its own (the program under test blocks in its database calls) and closes
// everything when destroyed or after its deadline, so no test waits on it
// for ever.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

class SilentRelay
{
public:
    using Clock = std::chrono::steady_clock;

    // listenPort 0 takes a free port; serverPort 0 relays nothing at all.
    explicit SilentRelay(quint16 serverPort = 0, quint16 listenPort = 0,
                         std::chrono::seconds deadline = std::chrono::seconds(120))
        : m_serverPort(serverPort), m_deadline(Clock::now() + deadline)
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a = loopback(listenPort);
        socklen_t length = sizeof a;
        if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(m_listen, 16) != 0 || ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &length) != 0)
            return;
        m_port = ntohs(a.sin_port);
        m_silent = serverPort == 0;
        if (m_silent)
            m_silentSince = Clock::now();
        m_thread = std::thread([this] { run(); });
    }

    ~SilentRelay()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        for (const Pair& p : m_pairs) {
            ::close(p.client);
            if (p.server >= 0)
                ::close(p.server);
        }
        if (m_listen >= 0)
            ::close(m_listen);
    }

    SilentRelay(const SilentRelay&) = delete;
    SilentRelay& operator=(const SilentRelay&) = delete;

    // 0 when the listener could not be set up.
    quint16 port() const { return m_port; }
    // Goes silent once one connection has brought this many bytes from the server.
    void goSilentAfter(qint64 bytes) { m_silentAfter = bytes; }
    // Passes the server's bytes on at about this many a second (0: at once).
    void paceFromServer(qint64 bytesPerSecond) { m_pace = bytesPerSecond; }
    // Goes silent now.
    void goSilent()
    {
        std::lock_guard lock(m_mutex);
        if (!m_silent)
            m_silentSince = Clock::now();
        m_silent = true;
    }
    bool silent() const { return m_silent; }
    Clock::time_point silentSince() const
    {
        std::lock_guard lock(m_mutex);
        return m_silentSince;
    }
    int accepted() const { return m_accepted; }

private:
    struct Pair
    {
        int client;
        int server;
        qint64 fromServer = 0;
        bool closed = false;
    };

    static sockaddr_in loopback(quint16 port)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        return a;
    }

    bool stopping() const { return m_stop || Clock::now() > m_deadline; }

    // Writes all of it; the short send timeout lets a stop end the wait.
    bool sendAll(int fd, const char* data, ssize_t size)
    {
        while (size > 0 && !stopping()) {
            const ssize_t n = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                continue;
            if (n <= 0)
                return false;
            data += n;
            size -= n;
        }
        return size == 0;
    }

    void run()
    {
        const timeval shortWait{0, 100000};
        std::vector<char> buffer(65536);
        while (!stopping()) {
            std::vector<pollfd> fds{{m_listen, POLLIN, 0}};
            std::vector<Pair*> relayed; // the pair behind each two entries after the first
            if (!m_silent)
                for (Pair& p : m_pairs)
                    if (p.server >= 0 && !p.closed) {
                        fds.push_back({p.client, POLLIN, 0});
                        fds.push_back({p.server, POLLIN, 0});
                        relayed.push_back(&p);
                    }
            if (::poll(fds.data(), fds.size(), 50) <= 0)
                continue;
            if (fds[0].revents & POLLIN) {
                const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
                if (client >= 0) {
                    ++m_accepted;
                    int server = -1;
                    if (m_serverPort) {
                        server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                        const sockaddr_in a = loopback(m_serverPort);
                        if (::connect(server, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
                            ::close(server);
                            server = -1;
                        }
                    }
                    for (int fd : {client, server})
                        if (fd >= 0)
                            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &shortWait, sizeof shortWait);
                    m_pairs.push_back({client, server});
                }
            }
            for (std::size_t i = 1; i < fds.size() && !m_silent; ++i) {
                Pair& p = *relayed[(i - 1) / 2];
                if (p.closed || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                const bool fromServer = fds[i].fd == p.server;
                const ssize_t n = ::recv(fds[i].fd, buffer.data(), buffer.size(), 0);
                if (n <= 0) {
                    // One side closed: close the other one too, as a relay would.
                    ::shutdown(p.client, SHUT_RDWR);
                    ::shutdown(p.server, SHUT_RDWR);
                    p.closed = true;
                    continue;
                }
                sendAll(fromServer ? p.client : p.server, buffer.data(), n);
                if (fromServer && m_pace > 0)
                    std::this_thread::sleep_for(std::chrono::microseconds(n * 1000000 / m_pace));
                if (fromServer) {
                    p.fromServer += n;
                    if (m_silentAfter > 0 && p.fromServer >= m_silentAfter)
                        goSilent();
                }
            }
        }
    }

    quint16 m_serverPort;
    Clock::time_point m_deadline;
    int m_listen = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_silent{false};
    std::atomic<qint64> m_silentAfter{0};
    std::atomic<qint64> m_pace{0};
    std::atomic<int> m_accepted{0};
    mutable std::mutex m_mutex;
    Clock::time_point m_silentSince{};
    std::deque<Pair> m_pairs; // the relay thread's own until it has ended; a push keeps pointers valid
    std::thread m_thread;
};
