// Preloaded into the program by tests: a file system whose record locks cannot be
// had (a network home whose lock service is down). Every open file description
// lock fails with ENOLCK, whether taken, waited for or asked about; all else
// passes through. glibc may route a call through fcntl64 as well as fcntl.
#include <cerrno>
#include <cstdarg>
#include <dlfcn.h>
#include <fcntl.h>

namespace {

using Fcntl = int (*)(int, int, ...);

bool isLockCommand(int command) {
    return command == F_OFD_SETLK || command == F_OFD_SETLKW || command == F_OFD_GETLK;
}

int pass(const char* name, Fcntl& real, int fd, int command, void* arg) {
    if (!real)
        real = reinterpret_cast<Fcntl>(::dlsym(RTLD_NEXT, name));
    if (isLockCommand(command)) {
        errno = ENOLCK;
        return -1;
    }
    return real(fd, command, arg);
}

} // namespace

extern "C" {

// Every command's argument, an int or a pointer, is passed on in a register
// wide enough for either.
int fcntl(int fd, int command, ...) {
    static Fcntl real = nullptr;
    va_list args;
    va_start(args, command);
    void* arg = va_arg(args, void*);
    va_end(args);
    return pass("fcntl", real, fd, command, arg);
}

int fcntl64(int fd, int command, ...) {
    static Fcntl real = nullptr;
    va_list args;
    va_start(args, command);
    void* arg = va_arg(args, void*);
    va_end(args);
    return pass("fcntl64", real, fd, command, arg);
}

} // extern "C"
