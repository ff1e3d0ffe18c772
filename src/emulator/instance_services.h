#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <typeindex>
#include <utility>
#include <vector>

namespace vesk::emu {

// State that every session of one instance in this process shares and that is
// no part of the database file: the pipes of DBMS_PIPE, the job runner, ...
// Each service is one object per instance, made on first use and destroyed,
// newest first, when the instance closes. Safe to use from any thread; a
// service guards its own state.
class InstanceServices
{
public:
    InstanceServices() = default;
    InstanceServices(const InstanceServices&) = delete;
    InstanceServices& operator=(const InstanceServices&) = delete;
    ~InstanceServices() { clear(); }

    // The service of type T, default-constructed on first use.
    template <class T> T& get()
    {
        return get<T>([] { return std::make_shared<T>(); });
    }

    // The service of type T, made by `make` (returning std::shared_ptr<T>) on first use.
    template <class T, class Make> T& get(Make&& make)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& entry : services_)
            if (entry.type == std::type_index(typeid(T)))
                return *static_cast<T*>(entry.object.get());
        std::shared_ptr<T> made = std::forward<Make>(make)();
        services_.push_back({std::type_index(typeid(T)), made});
        return *made;
    }

    // Like get(), but shared: for a thread that must keep the service alive.
    template <class T> std::shared_ptr<T> share()
    {
        T& object = get<T>();
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& entry : services_)
            if (entry.object.get() == &object)
                return std::shared_ptr<T>(entry.object, &object);
        return nullptr;
    }

    // Destroys every service, the newest first.
    void clear()
    {
        std::vector<Entry> doomed;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            doomed.swap(services_);
        }
        while (!doomed.empty())
            doomed.pop_back();
    }

private:
    struct Entry
    {
        std::type_index type;
        std::shared_ptr<void> object;
    };
    std::mutex mutex_;
    std::vector<Entry> services_;
};

} // namespace vesk::emu
