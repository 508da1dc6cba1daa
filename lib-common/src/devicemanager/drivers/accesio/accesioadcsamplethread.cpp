#include "devicemanager/drivers/accesio/accesioadcsamplethread.h"

#include <QtDebug>

#include <chrono>

namespace Veltrane {
namespace Common {

namespace {

// Register offsets of the card.
enum Register : unsigned long {
    FifoRegister = 0,           // 16-bit sample FIFO
    SequenceRegister = 2,       // 16-bit channel sequence, one word per entry
    ControlRegister = 4,        // 8-bit control (written) and status (read)
    Counter1Register = 9,       // 8-bit load register, low byte then high byte
    Counter2Register = 10,
    CounterControlRegister = 11 // 8254 counter control word
};

// Control values.
constexpr quint8 ControlStop = 0x00;
constexpr quint8 ControlLoadSequence = 0x48;
constexpr quint8 ControlStart = 0x05;
// Counters 1 and 2 as rate generators, binary counting, low byte then high.
constexpr quint8 Counter1RateGenerator = 0x74;
constexpr quint8 Counter2RateGenerator = 0xB4;

// Status bits: both FIFO bits set means nothing to read, the half bit alone
// half a FIFO, neither a full one.
constexpr quint8 StatusFifoMask = 0x0C;
constexpr quint8 StatusFifoHalf = 0x08;
// Any of these set: the card is not ready for the channel sequence.
constexpr quint8 StatusBusyMask = 0x12;
constexpr int BusyPollLimit = 100;

// A sequence shorter than this is written several times in a row.
constexpr int ShortSequence = 4;
constexpr int ShortSequenceRepeats = 8;

// How often stop and shutdown repeat their abort while the thread has not
// reached the point they wait for.
constexpr std::chrono::milliseconds AbortRetry(10);

// A sequence entry: the channel number in bits 12 to 15 and 4 to 7.
quint16 sequenceWord(quint16 channel)
{
    return quint16(((channel * 256u) | (channel & 0x0Fu)) * 16u);
}

} // namespace

AccesIoAdcSampleThread::AccesIoAdcSampleThread(unsigned long card, QObject *parent)
    : QThread(parent), m_card(card)
{
    m_library.loadLibrary();
}

AccesIoAdcSampleThread::~AccesIoAdcSampleThread()
{
    if (isRunning())
        shutdown();
}

bool AccesIoAdcSampleThread::isLibraryBound() const
{
    return m_library.isBound();
}

void AccesIoAdcSampleThread::waitUntilIdle()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_state.wait(lock, [this] { return m_idle || m_exited; });
}

void AccesIoAdcSampleThread::startSampling(const QVector<quint16> &channels, quint8 divisor1,
                                           quint8 divisor2)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_channels = channels;
    m_divisor1 = divisor1;
    m_divisor2 = divisor2;
    m_sampling = true;
    m_startPending = true;
    m_state.notify_all();
}

void AccesIoAdcSampleThread::stopSampling()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_sampling = false;
    m_startPending = false;
    abortUntil(lock, [this] { return m_idle || m_exited; });
}

void AccesIoAdcSampleThread::shutdown()
{
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_sampling = false;
        m_startPending = false;
        m_quit = true;
        m_state.notify_all();
        abortUntil(lock, [this] { return m_exited; });
    }
    wait();
}

template <typename Predicate>
void AccesIoAdcSampleThread::abortUntil(std::unique_lock<std::mutex> &lock, Predicate done)
{
    while (!done()) {
        m_library.abortRequest(m_card);
        m_state.wait_for(lock, AbortRetry, done);
    }
}

bool AccesIoAdcSampleThread::isSampling()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sampling;
}

quint8 AccesIoAdcSampleThread::status()
{
    return quint8(m_library.relInPortB(m_card, ControlRegister) & 0xFF);
}

void AccesIoAdcSampleThread::run()
{
    QVector<quint16> buffer(FifoWords, 0);

    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_idle = true;
        m_state.notify_all();
        m_state.wait(lock, [this] { return m_sampling || m_quit; });
        if (m_quit)
            break;
        m_idle = false;
        m_startPending = false;
        const QVector<quint16> channels = m_channels;
        const quint8 divisor1 = m_divisor1;
        const quint8 divisor2 = m_divisor2;
        lock.unlock();

        emit samplingStarted();
        programCard(channels, divisor1, divisor2);
        sample(buffer);
        m_library.relOutPortB(m_card, ControlRegister, ControlStop);
        m_library.relInPortB(m_card, ControlRegister);

        lock.lock();
        // A run that ended by itself (failed interrupt wait) goes idle, unless
        // a start came while it ran: that start then begins a new run.
        if (!m_startPending)
            m_sampling = false;
        const bool quit = m_quit;
        lock.unlock();
        emit samplingStopped();
        if (!quit)
            qDebug("Acces I/O Thread Stopped!");
        lock.lock();
        if (m_quit)
            break;
    }
    m_idle = false;
    m_exited = true;
    m_state.notify_all();
    lock.unlock();

    emit stopped();
    qDebug("Acces IO Acquisition Thread Exiting!");
}

void AccesIoAdcSampleThread::programCard(const QVector<quint16> &channels, quint8 divisor1,
                                         quint8 divisor2)
{
    m_library.relOutPortB(m_card, ControlRegister, ControlStop);
    m_library.relInPortB(m_card, ControlRegister);
    m_library.relOutPortB(m_card, ControlRegister, ControlStop);

    m_library.relOutPortB(m_card, CounterControlRegister, Counter1RateGenerator);
    m_library.relOutPortB(m_card, CounterControlRegister, Counter2RateGenerator);
    m_library.relOutPortB(m_card, Counter1Register, divisor1);
    m_library.relOutPortB(m_card, Counter1Register, 0x00);
    m_library.relOutPortB(m_card, Counter2Register, divisor2);
    m_library.relOutPortB(m_card, Counter2Register, 0x00);

    m_library.relOutPortB(m_card, ControlRegister, ControlLoadSequence);
    for (int reading = 0; reading < BusyPollLimit; ++reading) {
        if ((status() & StatusBusyMask) == 0)
            break;
        QThread::msleep(1);
    }
    const int repeats = channels.size() < ShortSequence ? ShortSequenceRepeats : 1;
    for (int repeat = 0; repeat < repeats; ++repeat) {
        for (quint16 channel : channels)
            m_library.relOutPort(m_card, SequenceRegister, sequenceWord(channel));
    }
    m_library.relInPort(m_card, SequenceRegister);

    m_library.relInPortB(m_card, ControlRegister);
    m_library.relOutPortB(m_card, ControlRegister, ControlStart);
}

void AccesIoAdcSampleThread::sample(QVector<quint16> &buffer)
{
    while (isSampling()) {
        if (m_library.waitForIrq(m_card) == 0)
            return;
        quint8 state = status();
        if (!isSampling())
            return;
        while ((state & StatusFifoMask) != StatusFifoMask) {
            const int words = (state & StatusFifoHalf) ? FifoWords / 2 : FifoWords;
            // data() detaches from the copy queued with the previous block.
            m_library.relInsw(m_card, FifoRegister, words, buffer.data());
            emit onSamplesReady(buffer, words);
            state = status();
            if (!isSampling())
                return;
        }
    }
}

} // namespace Common
} // namespace Veltrane
