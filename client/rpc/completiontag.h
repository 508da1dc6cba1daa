#pragma once

#include <functional>
#include <memory>
#include <utility>

namespace Veltrane {
namespace Grpc {

// The tag of every asynchronous operation on an AsyncClientThread's queue:
// a callable that the thread runs when the operation completed successfully.
// Its owner keeps it alive until the operation has completed. The optional
// release hook runs after every completion, successful or not, and may hand
// back an object for the thread to drop once the tag is no longer in use;
// that is how a subscription keeps itself alive until its last operation
// has come back from the queue.
class CompletionTag
{
public:
    using Action = std::function<void()>;
    using Release = std::function<std::shared_ptr<void>()>;

    explicit CompletionTag(Action action, Release release = Release())
        : m_action(std::move(action)), m_release(std::move(release))
    {
    }

    void operator()() const
    {
        if (m_action)
            m_action();
    }

    // Runs the action when ok, then the release hook. Whatever the hook returns
    // must be destroyed by the caller only after this call has returned.
    std::shared_ptr<void> complete(bool ok)
    {
        if (ok)
            (*this)();
        return m_release ? m_release() : std::shared_ptr<void>();
    }

private:
    Action m_action;
    Release m_release;
};

} // namespace Grpc
} // namespace Veltrane
