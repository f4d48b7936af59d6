#include "core/concurrency/background.h"

namespace {

// Few tasks ever run at once (the prefetch, its halves, the fonts, a registry
// read and an import); the bound only keeps a fault from starting threads
// without end.
constexpr int MaxThreads = 8;

} // namespace

QThreadPool &BackgroundPool()
{
    static QThreadPool pool;
    static const bool sized = [] {
        pool.setMaxThreadCount(MaxThreads);
        return true;
    }();
    Q_UNUSED(sized);
    return pool;
}
