#include "dialogs/pooltask.h"

#include <vector>

namespace Veltrane {
namespace detail {

namespace {

// The releases handed over and not run yet. Kept apart from the posted
// events: an event dropped unrun (the application object going) must not
// hold the last reference, or the release would run under their lock.
struct PendingReleases
{
    std::mutex mutex;
    std::vector<std::function<void()>> releases;
    QCoreApplication *routineFor = nullptr; // the application whose end runs them
};

PendingReleases &pending()
{
    // Never destroyed: a release left for after main() stays undone.
    static PendingReleases *const instance = new PendingReleases;
    return *instance;
}

void runPending()
{
    std::vector<std::function<void()>> taken;
    {
        std::lock_guard<std::mutex> lock(pending().mutex);
        taken.swap(pending().releases);
    }
    for (std::function<void()> &release : taken)
        release();
    taken.clear();
}

} // namespace

void releaseLater(std::function<void()> release)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        release();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(pending().mutex);
        pending().releases.push_back(std::move(release));
        if (pending().routineFor != app) {
            pending().routineFor = app;
            qAddPostRoutine(&runPending);
        }
    }
    QMetaObject::invokeMethod(app, &runPending, Qt::QueuedConnection);
}

} // namespace detail
} // namespace Veltrane
