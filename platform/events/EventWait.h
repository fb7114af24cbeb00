#pragma once

namespace platform {

// A short event-processing wait: runs the event loop for the given milliseconds (0 processes what is
// pending and returns), so timers, sockets and repaints go on during a long operation.
void waitEvents(int milliseconds);

} // namespace platform
