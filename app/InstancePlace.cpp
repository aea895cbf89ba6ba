// Where the running program's socket and lock live, and who may meet there.
#include "app/InstancePlace.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qmk {

namespace {

constexpr char kSocketName[] = "quillmark-pro-converter.socket";
constexpr char kFolderName[] = "quillmark-pro-converter";

// A folder of this user's (not a link) that nobody else may enter or change. One
// of the user's own that is open to others is closed to them when `tighten`.
bool isPrivateFolder(const QByteArray& path, bool tighten) {
    // O_NOFOLLOW makes a symbolic link fail to open, and fstat and fchmod then act on the very
    // folder opened, not on whatever the path names a moment later.
    const Descriptor fd(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != ::geteuid())
        return false;
    // Only exactly 0700 passes as it stands: 0755 or 0711 fail, and so does 0500.
    if ((st.st_mode & 0777) == 0700)
        return true;
    return tighten && ::fchmod(fd.get(), 0700) == 0;
}

QByteArray withoutTrailingSlashes(QByteArray path) {
    // A lone "/" stays as it is; "/run/x//" becomes "/run/x".
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}

QByteArray homeFolder() {
    const QByteArray home = qgetenv("HOME");
    // A relative or unset HOME is not used; the password entry's folder is tried instead.
    if (home.startsWith('/'))
        return home;
    const passwd* pw = ::getpwuid(::geteuid());
    return pw && pw->pw_dir && pw->pw_dir[0] == '/' ? QByteArray(pw->pw_dir) : QByteArray();
}

// The private folder made in the user's cache folder, or empty.
QByteArray privateFolder() {
    QByteArray cache = qgetenv("XDG_CACHE_HOME");
    if (!cache.startsWith('/')) {
        const QByteArray home = homeFolder();
        if (home.isEmpty())
            return {};
        cache = withoutTrailingSlashes(home) + "/.cache";
    }
    cache = withoutTrailingSlashes(cache);
    // An existing cache folder is accepted as it is; only the folder made inside it is checked
    // below.
    if (::mkdir(cache.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    const QByteArray folder = cache + "/" + kFolderName;
    if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    // Here a folder of the user's that is open to others is closed to them, while the runtime
    // folder above is only checked, never changed.
    return isPrivateFolder(folder, true) ? folder : QByteArray();
}

} // namespace

QByteArray defaultSocketPath() {
    QByteArray folder = withoutTrailingSlashes(qgetenv("XDG_RUNTIME_DIR"));
    if (!folder.startsWith('/') || !isPrivateFolder(folder, false))
        folder = privateFolder();
    if (folder.isEmpty())
        return {};
    const QByteArray path = folder + "/" + kSocketName;
    sockaddr_un addr;
    // The path is refused when it cannot fit in a socket address, so no socket is ever made at a
    // shortened name.
    return socketAddress(addr, path) ? path : QByteArray();
}

QByteArray lockPathFor(const QByteArray& socketPath) {
    return socketPath.isEmpty() ? QByteArray() : socketPath + ".lock";
}

bool socketAddress(sockaddr_un& addr, const QByteArray& path) {
    // Zeroing first leaves a terminating zero after the copied name, which the length check below
    // keeps room for.
    addr = {};
    addr.sun_family = AF_UNIX;
    if (path.isEmpty() || size_t(path.size()) >= sizeof(addr.sun_path))
        return false;
    std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    return true;
}

Descriptor localSocket() {
    return Descriptor(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
}

int connectTo(int fd, const sockaddr_un& addr) {
    return ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
}

bool sameUser(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    // The size check rejects an answer that did not fill the whole credential record.
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer &&
           peer.uid == ::geteuid();
}

bool someoneListens(const QByteArray& path) {
    sockaddr_un addr;
    if (!socketAddress(addr, path))
        return false;
    const Descriptor probe = localSocket();
    // On a non-blocking socket, EAGAIN means the listener's queue is full; a refused connection or
    // a missing file gives false.
    return probe.valid() && (connectTo(probe.get(), addr) == 0 || errno == EAGAIN);
}

} // namespace qmk
