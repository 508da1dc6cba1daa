#pragma once

#include "devicemanager/drivers/accesio/aiowdmlibrary.h"

#include <QThread>
#include <QVector>

#include <condition_variable>
#include <mutex>

namespace Veltrane {
namespace Common {

// The acquisition thread of one ACCES I/O card. It waits at its idle point
// until a sampling run is started; a run programs the card's counters and
// channel sequence, then waits for the card's interrupt and block-reads the
// sample FIFO until the run is stopped or the interrupt wait fails. All
// register access happens in this thread.
class AccesIoAdcSampleThread : public QThread
{
    Q_OBJECT

public:
    // Words of the card's sample FIFO.
    static constexpr int FifoWords = 4096;

    // Loads its own AIOWDM binding, whatever the outcome.
    explicit AccesIoAdcSampleThread(unsigned long card, QObject *parent = nullptr);
    ~AccesIoAdcSampleThread() override;

    bool isLibraryBound() const;

    // Blocks until the thread waits at its idle point, or has ended.
    void waitUntilIdle();
    // Starts a sampling run with these channels and divisors. A run already
    // in progress goes on unchanged; should it then end by itself, a new run
    // begins with the latest channels and divisors.
    void startSampling(const QVector<quint16> &channels, quint8 divisor1, quint8 divisor2);
    // Ends the sampling run; returns once the thread is idle again, at once
    // when it already is.
    void stopSampling();
    // Ends the thread for good and returns once it has finished.
    void shutdown();

signals:
    void stopped();
    void samplingStarted();
    void samplingStopped();
    // One FIFO read: the whole buffer, of which the first `length` words are
    // samples.
    void onSamplesReady(QVector<quint16> samples, int length);

protected:
    void run() override;

private:
    bool isSampling();
    // Releases a pending interrupt wait and waits up to `timeout` for the
    // thread to pass `done`; repeats, as an abort that comes just before the
    // wait begins releases nothing.
    template <typename Predicate>
    void abortUntil(std::unique_lock<std::mutex> &lock, Predicate done);
    void programCard(const QVector<quint16> &channels, quint8 divisor1, quint8 divisor2);
    void sample(QVector<quint16> &buffer);
    quint8 status();

    AiowdmLibrary m_library;
    const unsigned long m_card;

    std::mutex m_mutex;
    // Woken whenever the thread reaches its idle point and on start and quit.
    std::condition_variable m_state;
    bool m_sampling = false;
    // A start came since the current run began.
    bool m_startPending = false;
    bool m_quit = false;
    bool m_idle = false;
    bool m_exited = false;
    // Read by the thread when a run begins.
    QVector<quint16> m_channels;
    quint8 m_divisor1 = 2;
    quint8 m_divisor2 = 5;
};

} // namespace Common
} // namespace Veltrane
