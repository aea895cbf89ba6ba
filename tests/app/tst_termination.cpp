// The termination handler as the interrupted code sees it: of two signals that
// come together the first is the one kept, and errno is as that code left it.
// The handler's state lasts for the process, so the cases run in this order.
#include "app/Termination.h"

#include <QtTest>

#include <cerrno>
#include <csignal>

using namespace qmk;

class TerminationTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        CatchTerminationSignals();
        QCOMPARE(TerminationSignal(), 0);
    }

    // Sent while the process could not take them (stopped, or busy with the signals
    // blocked), both are let through at once: the second must wait until the
    // first is kept, not run inside its handler and be kept instead.
    void ofTwoSignalsTheFirstIsKept() {
        sigset_t both, before;
        sigemptyset(&both);
        sigaddset(&both, SIGINT);
        sigaddset(&both, SIGTERM);
        QCOMPARE(pthread_sigmask(SIG_BLOCK, &both, &before), 0);
        std::raise(SIGINT);
        std::raise(SIGTERM);
        QVERIFY(!TerminationRequested());
        QCOMPARE(pthread_sigmask(SIG_SETMASK, &before, nullptr), 0);
        QCOMPARE(TerminationSignal(), SIGINT);
    }

    // Each signal writes a byte that nobody reads here; once they fill the pipe
    // the handler's write fails, which the interrupted code must not see.
    void theInterruptedCodeKeepsErrno() {
        for (int i = 0; i < 100000; ++i) {
            errno = EDOM;
            std::raise(SIGTERM);
            if (errno != EDOM)
                QFAIL(qPrintable(QString("after %1 signals errno was %2").arg(i + 1).arg(errno)));
        }
        QCOMPARE(TerminationSignal(), SIGINT);
    }
};

QTEST_GUILESS_MAIN(TerminationTest)
#include "tst_termination.moc"
