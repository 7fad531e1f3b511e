#pragma once

namespace orv::db {

// Held for its whole life by a thread of the program's own that uses the
// database layer (the main thread needs none): the client library's
// per-thread state is set up at its start and released at its end.
class ClientThread
{
public:
    ClientThread();
    ~ClientThread();
    ClientThread(const ClientThread&) = delete;
    ClientThread& operator=(const ClientThread&) = delete;
};

} // namespace orv::db
