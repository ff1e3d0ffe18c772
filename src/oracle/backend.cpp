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

int BackendCursor::fetchRows(int maxRows, const std::function<void(std::vector<CellView>&)>& row)
{
    std::vector<DbValue> values;
    std::vector<CellView> views;
    int n = 0;
    while (n < maxRows && fetch(values)) {
        views.resize(values.size());
        for (size_t i = 0; i < values.size(); ++i)
            views[i] = {values[i].kind, values[i].integer, values[i].real, values[i].text};
        row(views);
        ++n;
    }
    return n;
}

void Backend::enableOutput(std::optional<int> bufferSize)
{
    std::vector<Bind> binds{
        {"BUFFER_SIZE", bufferSize ? DbValue::fromInteger(*bufferSize) : DbValue(), false, nullptr}};
    execute("begin dbms_output.enable(:buffer_size); end;", binds);
}

void Backend::disableOutput()
{
    std::vector<Bind> binds;
    execute("begin dbms_output.disable; end;", binds);
}

std::optional<std::string> Backend::outputLine()
{
    std::vector<Bind> binds{{"LINE", DbValue(), false, nullptr}, {"STATUS", DbValue(), false, nullptr}};
    execute("begin dbms_output.get_line(:line, :status); end;", binds);
    const DbValue& status = binds[1].value;
    const bool more = status.kind == DbValue::Kind::Integer ? status.integer == 0
                      : status.kind == DbValue::Kind::Real  ? status.real == 0
                                                            : false;
    if (!more)
        return std::nullopt;
    return binds[0].value.text;
}

} // namespace vesk::oracle::detail
