// The running program's lock, held by a test as a running program holds it: a
// stand-in for a program that is starting, stalled or ending.
#pragma once

#include "app/SingleInstance.h"

#include <QByteArray>

#include <fcntl.h>
#include <unistd.h>

namespace qmk::test {

// Holds the lock beside the socket, or -1; closing the descriptor lets it go.
inline int holdLock(const QByteArray& socket) {
    const int fd =
        ::open(SingleInstance::lockPathFor(socket).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    struct flock whole = {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &whole) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

} // namespace qmk::test
