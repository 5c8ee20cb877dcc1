#pragma once

/** Keeps a write to a connection the peer has closed from terminating the process.

    The framework's sockets write with plain send(), and on Linux a send() to a closed connection
    raises SIGPIPE, whose default action ends the program. Blocking the signal on the calling thread
    makes such a send() fail with EPIPE instead; the signal stays pending on that thread only, and the
    rest of the program keeps its own handling. Call it first thing on every thread that talks HTTP.
*/
namespace BrokenPipe
{
void blockOnThisThread();
} // namespace BrokenPipe
