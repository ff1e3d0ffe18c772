#include "oracle/backend.h"

#include <mutex>

namespace vesk::oracle::detail {

namespace {
std::mutex factoryMutex;
BackendFactory& factory()
{
    static BackendFactory f;
    return f;
}
} // namespace

void setBackendFactory(BackendFactory f)
{
    std::lock_guard lock(factoryMutex);
    factory() = std::move(f);
}

std::unique_ptr<Backend> connectBackend(const LogonRequest& request)
{
    BackendFactory f;
    {
        std::lock_guard lock(factoryMutex);
        f = factory();
    }
    if (f)
        return f(request);
    return connectEmulator(request);
}

} // namespace vesk::oracle::detail
