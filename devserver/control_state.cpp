/*
 * Answers requests with queued faults and delays ahead of the real handlers. The setters fill
 * shared state under one mutex; intercept reads that state in a single locked step, then sleeps
 * and replies from local copies, so a reset arriving meanwhile does not change a request already
 * under way.
 */
#include "control_state.h"

#include "http_helpers.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

bool ControlState::intercept(const httplib::Request &req, httplib::Response &res)
{
    const QString method = QString::fromStdString(req.method);
    const QString path = QString::fromStdString(req.path);
    int latencyMs = 0;
    std::optional<Fault> fault;
    {
        std::lock_guard guard(m_mutex);
        ++m_counts[method + QLatin1Char(' ') + path];
        latencyMs = m_latencyAllMs;
        // The longer delay wins rather than the sum: 200 ms for all and 500 ms for this path gives
        // 500 ms.
        if (const auto it = m_latencyByPath.find(path); it != m_latencyByPath.end())
            latencyMs = std::max(latencyMs, it->second);
        for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
            if (it->path != path || (!it->method.isEmpty() && it->method.compare(method, Qt::CaseInsensitive) != 0))
                continue;
            fault = *it;
            // A used-up fault leaves the list, and erase makes the iterator unusable, so the loop
            // must stop here. Since the first match wins, a second fault for the same request
            // waits until the first is spent.
            if (--it->remaining <= 0)
                m_faults.erase(it);
            break;
        }
    }
    // Sleep outside the lock: other requests must keep flowing while this one waits.
    if (latencyMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(latencyMs));
    if (!fault)
        return false;
    sendJson(res, fault->status, fault->body);
    return true;
}

void ControlState::reset()
{
    std::lock_guard guard(m_mutex);
    m_counts.clear();
    m_faults.clear();
    m_latencyAllMs = 0;
    m_latencyByPath.clear();
}

QJsonObject ControlState::counts() const
{
    std::lock_guard guard(m_mutex);
    QJsonObject result;
    for (const auto &[key, count] : m_counts)
        result.insert(key, count);
    return result;
}

void ControlState::addFault(const QString &method, const QString &path, int count, int status, const QJsonValue &body)
{
    std::lock_guard guard(m_mutex);
    m_faults.push_back(Fault{method, path, count, status, body});
}

void ControlState::setLatency(int ms, const QString &path)
{
    std::lock_guard guard(m_mutex);
    if (path.isEmpty())
        m_latencyAllMs = ms;
    else
        m_latencyByPath[path] = ms;
}
