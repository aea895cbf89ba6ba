// The road through start-up: hand over to the running program, or become it.
#include "app/SingleInstance.h"

#include "app/InstancePlace.h"
#include "app/Termination.h"

namespace qmk {

namespace {

// Taking the lock and handing over can each lose a race to another launch (the
// running program ending, or another starting); a few rounds settle it.
constexpr int kStartRounds = 8;

} // namespace

QByteArray SingleInstance::defaultSocketPath() {
    return qmk::defaultSocketPath();
}

QByteArray SingleInstance::lockPathFor(const QByteArray& socketPath) {
    return qmk::lockPathFor(socketPath);
}

SingleInstance::SingleInstance(QByteArray socketPath, QObject* parent)
    : QObject(parent), socketPath_(std::move(socketPath)), lock_(lockPathFor(socketPath_)),
      listener_(socketPath_) {
    connect(&listener_, &InstanceListener::filesOpened, this, &SingleInstance::filesOpened);
}

SingleInstance::~SingleInstance() {
    waiter_.reset();
    listener_.close();
    // The socket goes with the program that made it, before the lock does: a
    // launch that finds no socket then waits until the lock is free, and takes it.
    // Only while the lock file is still the one held: once a cleaner removed the
    // folder, the socket there may be a later program's.
    if (lock_.stillAtItsPath() || !locksHere_)
        listener_.removeSocket();
    lock_.release();
}

bool SingleInstance::forwardToRunning(const QByteArrayList& files, int timeoutMs) const {
    return HandOver(socketPath_).run(files, timeoutMs) == Handed::Taken;
}

SingleInstance::Role SingleInstance::start(const QByteArrayList& files, int timeoutMs) {
    const Role role = settle(files, timeoutMs);
    if (role == Role::Alone && !TerminationRequested())
        listenOnceFree();
    return role;
}

SingleInstance::Role SingleInstance::settle(const QByteArrayList& files, int timeoutMs) {
    // Handing over first: a running program then sees only the request, never a
    // probe.
    for (int round = 0; round < kStartRounds; ++round) {
        switch (HandOver(socketPath_).run(files, timeoutMs)) {
        case Handed::Taken:
            return Role::HandedOver;
        case Handed::NotTaken:
            return Role::Alone;
        case Handed::HungUp:
            // Nothing was taken. The running program is ending, most likely: the
            // next round finds its lock still held and waits, or free and takes it.
        case Handed::NobodyThere:
            break;
        }
        if (TerminationRequested())
            return Role::Alone;
        if (listen())
            return Role::Listening;
    }
    return Role::Alone;
}

bool SingleInstance::listen() {
    if (isListening())
        return true;
    // Only the holder of the lock makes the socket: anyone else may only find it.
    const bool hadLock = lock_.isHeld();
    switch (lock_.take()) {
    case InstanceLock::Take::Taken:
        break;
    case InstanceLock::Take::NoLocks:
        locksHere_ = false;
        break;
    case InstanceLock::Take::Held:
    case InstanceLock::Take::Failed:
        return false;
    }
    if (listener_.open())
        return true;
    // Not listening after all: a lock taken here goes too, for whoever can listen.
    if (!hadLock)
        lock_.release();
    return false;
}

void SingleInstance::listenOnceFree() {
    if (socketPath_.isEmpty() || !locksHere_ || waiter_ || isListening())
        return;
    waiter_ = std::make_unique<LockWaiter>(lockPathFor(socketPath_));
    connect(waiter_.get(), &LockWaiter::taken, this, [this] {
        lock_.adopt(waiter_->takeLock());
        // A live listener that holds no lock keeps the socket: this program then
        // stays alone, and lets the lock go.
        if (!listen())
            lock_.release();
    });
}

} // namespace qmk
