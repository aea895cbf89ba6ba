// The lock that makes a program the running one: a write lock of an open file
// description on the whole of the file beside the socket, held for the program's
// whole life. The kernel lets go of it when the last descriptor of it closes,
// however the program ends. Where the file system has no record locks at all,
// there is none to take: the socket alone then decides (see SingleInstance.h).
#pragma once

#include "app/Descriptor.h"

#include <QByteArray>

namespace qmk {

class InstanceLock {
  public:
    // An empty path: there is no lock to take.
    explicit InstanceLock(QByteArray path) : path_(std::move(path)) {}

    enum class Take {
        Taken,   // this program holds it (also when it did before)
        Held,    // another program holds it
        NoLocks, // the file system has no record locks
        Failed,  // the lock file cannot be had
    };

    // Takes the lock without waiting.
    Take take();
    bool isHeld() const { return fd_.valid(); }
    void release() { fd_.reset(); }

    // Whether a program holds the lock at the path, asked without taking it even
    // for a moment, so that the question never keeps a starting program from it.
    // False also where there are no locks.
    static bool heldAt(const QByteArray& path);

  private:
    QByteArray path_;
    Descriptor fd_;
};

} // namespace qmk
