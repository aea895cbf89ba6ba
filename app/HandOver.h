// A later launch's side of the hand-over: it connects to the running program,
// sends it the request for its files (HandOverRequest.h has the format and its
// bounds) and waits for the one-byte answer 'K'.
//
// The running program takes the names only once that byte is sent, and a send
// fails once the launch has shut its reading side; so a launch that gives up
// waiting shuts that side first and then looks once more. An answer already
// there means the names were taken; none can come after. Either way each
// document is converted once, by one of the two programs.
#pragma once

#include "app/Descriptor.h"

#include <QByteArray>
#include <QByteArrayList>

#include <optional>

namespace qmk {

// How a hand-over ended, and so who converts the launch's documents.
enum class Handed {
    Taken,       // the running program took them
    NobodyThere, // nobody listened and no program held the lock: none runs or is starting
    HungUp,      // the running program hung up without an answer (it is ending, or
                 // dropped the connection at one of its bounds): nothing was taken
    NotTaken,    // they were not handed over: the launch has them still
};

class HandOver {
  public:
    explicit HandOver(QByteArray socketPath) : socketPath_(std::move(socketPath)) {}

    // The whole hand-over, each step (connecting, sending a part, the answer)
    // within timeoutMs. Blocks this thread; a termination signal ends it.
    Handed run(const QByteArrayList& files, int timeoutMs);

    // Step by step. Connects to the running program and sends it the request for
    // the files (made absolute against this process's folder, order kept). False
    // when that cannot be done: nobody listens, the listener is another user's, a
    // name or the whole breaks the bounds, no progress within timeoutMs, or a
    // termination signal came; `notSent` then says how it ended. While the lock is
    // held and nobody listens yet, a program is setting its socket up: the launch
    // waits for it.
    bool send(const QByteArrayList& files, int timeoutMs);
    Handed notSent() const { return notSent_; }
    // The answer, once it came within timeoutMs (HungUp when the connection ended
    // without one); none when it did not, or a termination signal came first.
    std::optional<Handed> awaitAnswer(int timeoutMs);
    // Ends the wait for good: Taken when the answer had come after all.
    Handed giveUp();

  private:
    QByteArray socketPath_;
    Descriptor socket_;
    Handed notSent_ = Handed::NotTaken;
};

} // namespace qmk
