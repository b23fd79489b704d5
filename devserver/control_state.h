#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <httplib.h>

#include <map>
#include <mutex>
#include <vector>

// What the test control endpoint can do to the API: count requests, inject failures and delay
// answers. Shared by all server threads, so guarded by its own lock (never the database's).
class ControlState {
public:
    // Runs before every API handler: counts the request, waits for any latency set for it and,
    // when a fault is pending for it, answers with that fault. Returns true when it answered.
    bool intercept(const httplib::Request &req, httplib::Response &res);

    void reset();
    [[nodiscard]] QJsonObject counts() const;
    void addFault(const QString &method, const QString &path, int count, int status, const QJsonValue &body);
    void setLatency(int ms, const QString &path);

private:
    struct Fault {
        QString method; // empty: any method
        QString path;
        int remaining = 0;
        int status = 500;
        QJsonValue body;
    };

    mutable std::mutex m_mutex;
    std::map<QString, int> m_counts;
    std::vector<Fault> m_faults;
    int m_latencyAllMs = 0;
    std::map<QString, int> m_latencyByPath;
};
