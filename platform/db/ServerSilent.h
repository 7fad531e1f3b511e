#pragma once

#include "platform/OrvError.h"

namespace orv::db {

// The server kept the connection but sent nothing for the whole time-out
// (a server that hangs, or a machine that stopped answering). Whoever
// catches it should not ask that server anything more in the same run:
// every request would wait as long again.
class ServerSilent : public OrvError
{
public:
    using OrvError::OrvError;
};

} // namespace orv::db
