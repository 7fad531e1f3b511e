/*
 * Ties the client library's per-thread setup and cleanup to this object's lifetime.
 */
#include "platform/db/ClientThread.h"

#include <mysql.h>

namespace orv::db {

ClientThread::ClientThread()
{
    mysql_thread_init();
}

ClientThread::~ClientThread()
{
    mysql_thread_end();
}

} // namespace orv::db
