// The running program's lock: taking it, and asking whether another holds it.
#include "app/InstanceLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qmk {

namespace {

struct flock wholeFile(short type) {
    struct flock whole = {};
    whole.l_type = type;
    whole.l_whence = SEEK_SET;
    return whole;
}

// Errors that say the file system has no record locks, rather than that the lock
// is held (EAGAIN, EACCES).
bool noLocksHere(int error) {
    return error == ENOLCK || error == EINVAL || error == ENOSYS;
}

} // namespace

InstanceLock::Take InstanceLock::take() {
    if (isHeld())
        return Take::Taken;
    if (path_.isEmpty())
        return Take::Failed;
    Descriptor fd(
        ::open(path_.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600));
    struct stat st;
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid())
        return Take::Failed;
    struct flock whole = wholeFile(F_WRLCK);
    if (::fcntl(fd.get(), F_OFD_SETLK, &whole) != 0)
        return noLocksHere(errno) ? Take::NoLocks : Take::Held;
    fd_ = std::move(fd);
    return Take::Taken;
}

bool InstanceLock::heldAt(const QByteArray& path) {
    const Descriptor fd(::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid())
        return false;
    struct flock query = wholeFile(F_WRLCK);
    return ::fcntl(fd.get(), F_OFD_GETLK, &query) == 0 && query.l_type != F_UNLCK;
}

} // namespace qmk
