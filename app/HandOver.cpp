// The launch's side of the hand-over: connecting, sending the request, and the
// answer or giving up on it.
#include "app/HandOver.h"

#include "app/FileNames.h"
#include "app/HandOverRequest.h"
#include "app/InstanceLock.h"
#include "app/InstancePlace.h"
#include "app/Termination.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>

namespace qmk {

namespace {

constexpr char kTaken = 'K';
// How often a launch looks again for a program setting its socket up.
constexpr qint64 kLookAgainMs = 20;

enum class Wait { Ready, TimedOut, Terminated };

// Waits for the events on fd (none: only for the time to pass), until the deadline
// or a termination signal.
Wait waitFor(int fd, short events, const QDeadlineTimer& deadline) {
    pollfd fds[2] = {{fd, events, 0}, {TerminationDescriptor(), POLLIN, 0}};
    for (;;) {
        if (TerminationRequested())
            return Wait::Terminated;
        const int n = ::poll(fds, 2, int(std::min<qint64>(deadline.remainingTime(), 1 << 30)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n == 0 ? Wait::TimedOut : Wait::Terminated;
        if (fds[1].revents != 0 || TerminationRequested())
            return Wait::Terminated;
        return Wait::Ready;
    }
}

} // namespace

Handed HandOver::run(const QByteArrayList& files, int timeoutMs) {
    if (!send(files, timeoutMs))
        return notSent();
    if (const std::optional<Handed> answer = awaitAnswer(timeoutMs))
        return *answer;
    return giveUp();
}

bool HandOver::send(const QByteArrayList& files, int timeoutMs) {
    notSent_ = Handed::NotTaken;
    QDeadlineTimer deadline(timeoutMs);
    sockaddr_un addr;
    if (socket_.valid() || !socketAddress(addr, socketPath_) || TerminationRequested())
        return false;
    QByteArrayList names;
    for (const QByteArray& f : files)
        if (!f.isEmpty())
            names << absoluteName(f);
    const std::optional<QByteArrayList> request = encodeRequest(names);
    if (!request)
        return false;

    socket_ = localSocket();
    if (!socket_.valid())
        return false;
    const QByteArray lock = lockPathFor(socketPath_);
    while (connectTo(socket_.get(), addr) != 0) {
        if (errno == ENOENT || errno == ECONNREFUSED) {
            // Nobody listens there: none runs, unless the holder of the lock is
            // still making its socket (or removing it as it ends).
            if (!InstanceLock::heldAt(lock)) {
                notSent_ = Handed::NobodyThere;
                return false;
            }
        } else if (errno != EAGAIN) {
            return false; // it cannot be reached
        }
        // Or the running program's queue of connections is full for a moment.
        if (waitFor(-1, 0,
                    QDeadlineTimer(std::min<qint64>(kLookAgainMs, deadline.remainingTime()))) ==
                Wait::Terminated ||
            deadline.hasExpired())
            return false;
    }
    // Whoever listens there must be this user: another would get the names and
    // answer for documents it never converts.
    if (!sameUser(socket_.get()))
        return false;

    for (const QByteArray& part : *request) {
        // The running program takes the parts as they come: each has its own time.
        deadline = QDeadlineTimer(timeoutMs);
        const char* p = part.constData();
        qsizetype left = part.size();
        while (left > 0) {
            const ssize_t n = ::send(socket_.get(), p, size_t(left), MSG_NOSIGNAL);
            if (n > 0) {
                p += n;
                left -= n;
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                if (errno == EPIPE || errno == ECONNRESET)
                    notSent_ = Handed::HungUp;
                return false;
            } else if (waitFor(socket_.get(), POLLOUT, deadline) != Wait::Ready) {
                return false;
            }
        }
    }
    return true;
}

std::optional<Handed> HandOver::awaitAnswer(int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (!socket_.valid() || waitFor(socket_.get(), POLLIN, deadline) != Wait::Ready)
            return std::nullopt;
        char answer = 0;
        const ssize_t n = ::recv(socket_.get(), &answer, 1, 0);
        if (n == 1)
            return answer == kTaken ? Handed::Taken : Handed::NotTaken;
        if (n == 0 || errno == ECONNRESET)
            return Handed::HungUp;
        if (errno != EAGAIN && errno != EINTR)
            return Handed::NotTaken;
    }
}

Handed HandOver::giveUp() {
    if (!socket_.valid())
        return Handed::NotTaken;
    // From here on the running program's answer cannot be sent, and so it takes
    // nothing; one sent before is still here to be read.
    ::shutdown(socket_.get(), SHUT_RD);
    char answer = 0;
    ssize_t n;
    while ((n = ::recv(socket_.get(), &answer, 1, MSG_DONTWAIT)) < 0 && errno == EINTR) {
    }
    socket_.reset();
    return n == 1 && answer == kTaken ? Handed::Taken : Handed::NotTaken;
}

} // namespace qmk
