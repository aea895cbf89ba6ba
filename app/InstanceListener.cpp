// The listener: making the socket, taking connections within the descriptors the
// program can spare, reading requests within their bounds, and answering.
#include "app/InstanceListener.h"

#include "app/InstancePlace.h"

#include <QDeadlineTimer>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qmk {

namespace {

constexpr char kTaken = 'K';
// How many waiting connections one wake-up of the listener takes, so that a flood
// of them never holds up the interface; the rest come at the next wake-up.
constexpr int kAcceptsPerWakeUp = 64;
constexpr int kRetryMs = 1000;
constexpr int kOutOfDescriptorsMs = 100;
// Descriptors that connections leave free below the process's limit, for the
// rest of the program: the toolkit's wake-ups, the files of a conversion, the
// reveal. Without them a flood of connections starves the interface.
constexpr int kSpareDescriptors = 16;
constexpr qint64 kReadPerWakeUp = 1024 * 1024;

// The first descriptor that a connection may not have: the limit less the spare.
rlim_t connectionCeiling() {
    rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::numeric_limits<rlim_t>::max();
    return limit.rlim_cur > rlim_t(kSpareDescriptors) ? limit.rlim_cur - kSpareDescriptors : 0;
}

} // namespace

struct InstanceListener::Connection {
    Descriptor fd;
    QSocketNotifier* readable = nullptr;
    QTimer* deadline = nullptr;
    // The whole request's.
    QDeadlineTimer whole{InstanceListener::kWholeRequestMs};
    RequestReader request;

    explicit Connection(Descriptor socket) : fd(std::move(socket)) {}
    ~Connection() {
        // Also from inside their own handlers: switched off now, deleted once back
        // in the event loop.
        readable->setEnabled(false);
        readable->deleteLater();
        deadline->stop();
        deadline->deleteLater();
    }
};

InstanceListener::InstanceListener(QByteArray socketPath, QObject* parent)
    : QObject(parent), socketPath_(std::move(socketPath)) {
    retry_ = new QTimer(this);
    retry_->setSingleShot(true);
    connect(retry_, &QTimer::timeout, this, [this] {
        if (isOpen()) {
            accepting_->setEnabled(true);
            acceptConnections();
        } else if (!open() && !someoneListens(socketPath_)) {
            retry_->start(kRetryMs);
        }
    });
}

InstanceListener::~InstanceListener() {
    close();
}

bool InstanceListener::open() {
    if (isOpen())
        return true;
    sockaddr_un addr;
    if (!socketAddress(addr, socketPath_))
        return false;
    // Not listening after all: a socket made here goes.
    auto notListening = qScopeGuard([&] { removeSocket(); });
    Descriptor socket = localSocket();
    if (!socket.valid())
        return false;
    const auto* a = reinterpret_cast<const sockaddr*>(&addr);
    // A plain bind fails when the name is taken, so two programs cannot both hold it.
    if (::bind(socket.get(), a, sizeof addr) != 0) {
        if (errno != EADDRINUSE)
            return false;
        // No program of ours holds the lock, so the socket is one that a program
        // which ended abruptly left behind, or this program's own that failed; it
        // is replaced. A live listener that holds no lock (an earlier version of
        // the program, or one where there are no locks) is left alone: the files
        // go to it.
        struct stat st;
        if (someoneListens(socketPath_) || ::lstat(socketPath_.constData(), &st) != 0 ||
            !S_ISSOCK(st.st_mode) || ::unlink(socketPath_.constData()) != 0 ||
            ::bind(socket.get(), a, sizeof addr) != 0)
            return false;
    }
    struct stat bound;
    if (::lstat(socketPath_.constData(), &bound) != 0 || !S_ISSOCK(bound.st_mode))
        return false;
    bound_ = true;
    boundDevice_ = bound.st_dev;
    boundInode_ = bound.st_ino;
    if (!(bound.st_mode & S_ISVTX))
        ::chmod(socketPath_.constData(), (bound.st_mode & 0777) | S_ISVTX);
    if (::listen(socket.get(), SOMAXCONN) != 0)
        return false;
    notListening.dismiss();
    listener_ = std::move(socket);
    accepting_ = new QSocketNotifier(listener_.get(), QSocketNotifier::Read, this);
    connect(accepting_, &QSocketNotifier::activated, this, &InstanceListener::acceptConnections);
    return true;
}

void InstanceListener::close() {
    retry_->stop();
    connections_.clear();
    closeListener();
}

void InstanceListener::removeSocket() {
    struct stat st;
    if (bound_ && ::lstat(socketPath_.constData(), &st) == 0 && st.st_dev == boundDevice_ &&
        st.st_ino == boundInode_)
        ::unlink(socketPath_.constData());
    bound_ = false;
}

void InstanceListener::closeListener() {
    if (accepting_) {
        accepting_->setEnabled(false);
        accepting_->deleteLater();
        accepting_ = nullptr;
    }
    listener_.reset();
}

void InstanceListener::acceptConnections() {
    // Read once a wake-up: another program may change it while this one runs.
    const rlim_t ceiling = connectionCeiling();
    for (int i = 0; i < kAcceptsPerWakeUp && isOpen(); ++i) {
        Descriptor fd(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!fd.valid()) {
            switch (errno) {
            case EINTR:
            case ECONNABORTED:
            case EPROTO:
                continue;
            case EAGAIN:
                return;
            case EMFILE:
            case ENFILE:
            case ENOBUFS:
            case ENOMEM:
                // Out of descriptors, or of memory: the listener rests a moment,
                // open, while the rest of the program gives some back.
                rest();
                return;
            default:
                // The listener itself has failed: it is made anew.
                closeListener();
                retry_->start(kRetryMs);
                return;
            }
        }
        // Descriptors come lowest first, so every one below this is taken: past
        // the ceiling, what is left is the spare, and the connection goes at
        // once (its launch converts its documents itself).
        if (rlim_t(fd.get()) >= ceiling || !sameUser(fd.get()))
            continue;
        if (connections_.size() >= size_t(kMaxConnections))
            connections_.pop_front();
        auto owned = std::make_unique<Connection>(std::move(fd));
        Connection* c = owned.get();
        c->readable = new QSocketNotifier(c->fd.get(), QSocketNotifier::Read, this);
        c->deadline = new QTimer(this);
        c->deadline->setSingleShot(true);
        connect(c->readable, &QSocketNotifier::activated, this, [this, c] { readFrom(c); });
        connect(c->deadline, &QTimer::timeout, this, [this, c] { drop(c); });
        c->deadline->start(kRequestMs);
        connections_.push_back(std::move(owned));
        // A launch has usually written its whole request by now.
        readFrom(c);
    }
}

void InstanceListener::rest() {
    accepting_->setEnabled(false);
    retry_->start(kOutOfDescriptorsMs);
}

void InstanceListener::drop(Connection* c) {
    connections_.remove_if([c](const std::unique_ptr<Connection>& e) { return e.get() == c; });
}

void InstanceListener::readFrom(Connection* c) {
    // A bounded share per wake-up: a peer that keeps sending never holds up the
    // other launches, and the notifier brings the rest.
    for (qint64 read = 0; read < kReadPerWakeUp;) {
        char chunk[65536];
        const ssize_t n = ::recv(c->fd.get(), chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return;
        if (n <= 0)
            return drop(c); // hung up, or failed, before the request was complete
        read += n;
        const int partsBefore = c->request.parts();
        const RequestReader::State state = c->request.take(chunk, n);
        if (state == RequestReader::State::Bad)
            return drop(c);
        if (state == RequestReader::State::Complete)
            return answer(c);
        if (heldByRequests() > kMaxHeldBytes)
            return drop(c);
        if (c->request.parts() != partsBefore)
            c->deadline->start(int(std::min<qint64>(kRequestMs, c->whole.remainingTime())));
    }
}

qint64 InstanceListener::heldByRequests() const {
    qint64 held = 0;
    for (const auto& c : connections_)
        held += c->request.heldBytes();
    return held;
}

void InstanceListener::answer(Connection* c) {
    // The names are taken only once the answer is on its way: a launch that gave
    // up waiting has shut its reading side, and the send fails.
    ssize_t sent;
    while ((sent = ::send(c->fd.get(), &kTaken, 1, MSG_NOSIGNAL | MSG_DONTWAIT)) < 0 &&
           errno == EINTR) {
    }
    const QByteArrayList names = sent == 1 ? c->request.takeNames() : QByteArrayList();
    drop(c);
    if (sent == 1)
        emit filesOpened(names);
}

} // namespace qmk
