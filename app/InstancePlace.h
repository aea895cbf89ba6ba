// Where a user's running program and its later launches meet: the socket, in a
// folder that is the user's alone, and the lock file beside it; the socket's
// address; and the check that the other end of a connection is the same user.
#pragma once

#include "app/Descriptor.h"

#include <QByteArray>

#include <sys/socket.h>
#include <sys/un.h>

namespace qmk {

// The socket of this user's running program: in the runtime folder when it is
// the user's alone (owned, mode 0700, not a link), else in a private folder of
// the user's that is made for it in the user's cache folder and checked the same
// way. Empty when neither can be had: there is no safe place to meet.
QByteArray defaultSocketPath();

// The lock that the running program holds: the socket's name with ".lock"
// after it; empty with the socket path.
QByteArray lockPathFor(const QByteArray& socketPath);

// False when the path is empty or too long for a local socket.
bool socketAddress(sockaddr_un& addr, const QByteArray& path);

// A stream socket for the local socket, non-blocking, not inherited.
Descriptor localSocket();
int connectTo(int fd, const sockaddr_un& addr);

// The other end of a connected socket runs as this user.
bool sameUser(int fd);

// Someone listens on the socket at the path (a full queue of connections is a
// live listener too). The probe is a connection that sends nothing.
bool someoneListens(const QByteArray& path);

} // namespace qmk
