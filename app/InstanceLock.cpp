// The running program's lock: taking it, waiting for it, asking whether another
// holds it, and checking that it is still the file at its path.
#include "app/InstanceLock.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qmk {

namespace {

// Interrupts the waiting thread's blocked lock call; its default is to be ignored,
// so a stray one from outside changes nothing.
constexpr int kWakeSignal = SIGURG;

struct flock wholeFile(short type) {
    struct flock whole = {};
    whole.l_type = type;
    whole.l_whence = SEEK_SET;
    return whole;
}

// The lock file, made when missing: a regular file of this user's, never a link.
// It carries the sticky bit, so that a cleaner of the runtime folder leaves it.
Descriptor openLockFile(const QByteArray& path) {
    Descriptor fd(
        ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600));
    struct stat st;
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid())
        return {};
    if (!(st.st_mode & S_ISVTX))
        ::fchmod(fd.get(), (st.st_mode & 0777) | S_ISVTX);
    return fd;
}

// Errors that say the file system has no record locks, rather than that the lock
// is held (EAGAIN, EACCES).
bool noLocksHere(int error) {
    return error == ENOLCK || error == EINVAL || error == ENOSYS;
}

void onWakeSignal(int) {}

void catchWakeSignal() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction sa = {};
        sa.sa_handler = onWakeSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = 0; // no restart: the blocked call returns EINTR
        ::sigaction(kWakeSignal, &sa, nullptr);
    });
}

} // namespace

InstanceLock::Take InstanceLock::take() {
    if (isHeld())
        return Take::Taken;
    if (path_.isEmpty())
        return Take::Failed;
    Descriptor fd = openLockFile(path_);
    if (!fd.valid())
        return Take::Failed;
    struct flock whole = wholeFile(F_WRLCK);
    if (::fcntl(fd.get(), F_OFD_SETLK, &whole) != 0)
        return noLocksHere(errno) ? Take::NoLocks : Take::Held;
    fd_ = std::move(fd);
    return Take::Taken;
}

bool InstanceLock::stillAtItsPath() const {
    struct stat held, there;
    return fd_.valid() && ::fstat(fd_.get(), &held) == 0 &&
           ::lstat(path_.constData(), &there) == 0 && held.st_dev == there.st_dev &&
           held.st_ino == there.st_ino;
}

bool InstanceLock::heldAt(const QByteArray& path) {
    const Descriptor fd(::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid())
        return false;
    struct flock query = wholeFile(F_WRLCK);
    return ::fcntl(fd.get(), F_OFD_GETLK, &query) == 0 && query.l_type != F_UNLCK;
}

LockWaiter::LockWaiter(QByteArray path, QObject* parent)
    : QObject(parent), path_(std::move(path)), endedFuture_(ended_.get_future()) {
    catchWakeSignal();
    thread_ = std::thread([this] {
        wait();
        ended_.set_value();
    });
}

LockWaiter::~LockWaiter() {
    stopping_ = true;
    // A signal that comes just before the thread blocks is lost: it is sent again
    // until the thread has ended.
    do
        ::pthread_kill(thread_.native_handle(), kWakeSignal);
    while (endedFuture_.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready);
    thread_.join();
}

Descriptor LockWaiter::takeLock() {
    const std::lock_guard<std::mutex> hold(mutex_);
    return std::move(locked_);
}

void LockWaiter::wait() {
    Descriptor fd = openLockFile(path_);
    struct flock whole = wholeFile(F_WRLCK);
    while (fd.valid() && !stopping_) {
        if (::fcntl(fd.get(), F_OFD_SETLKW, &whole) == 0) {
            {
                const std::lock_guard<std::mutex> hold(mutex_);
                locked_ = std::move(fd);
            }
            QMetaObject::invokeMethod(
                this, [this] { emit taken(); }, Qt::QueuedConnection);
            return;
        }
        if (errno != EINTR)
            return; // no locks here, or the file failed
    }
}

} // namespace qmk
