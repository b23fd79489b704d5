#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <httplib.h>

#include <cstdint>
#include <stdexcept>

// A refusal that a handler throws; the route wrapper turns it into {"detail": ...} with the status.
class HttpError : public std::runtime_error {
public:
    HttpError(int status, QJsonValue detail)
        : std::runtime_error("http error")
        , m_status(status)
        , m_detail(std::move(detail))
    {
    }
    [[nodiscard]] int status() const { return m_status; }
    [[nodiscard]] const QJsonValue &detail() const { return m_detail; }

private:
    int m_status;
    QJsonValue m_detail;
};

void sendJson(httplib::Response &res, int status, const QJsonValue &body);
void sendDetail(httplib::Response &res, int status, const QString &detail);
// The default {"detail": ...} body for a status that a handler left without a body (unknown
// paths, oversized bodies).
QString defaultDetailForStatus(int status);

// Collects validation problems and throws one 422 with a list of them, the shape that common
// Python API servers use: [{"loc": [...], "msg": ..., "type": ...}].
class ValidationErrors {
public:
    void add(const QJsonArray &location, const QString &message, const QString &type);
    void throwIfAny() const;
    [[nodiscard]] bool isEmpty() const { return m_problems.isEmpty(); }

private:
    QJsonArray m_problems;
};

// Request reading helpers; each throws HttpError(422) on malformed input.
QJsonObject jsonObjectBody(const httplib::Request &req);
QString queryText(const httplib::Request &req, const std::string &name);
std::int64_t queryInteger(const httplib::Request &req, const std::string &name, std::int64_t fallback,
                          std::int64_t minimum, std::int64_t maximum, ValidationErrors &errors);
// Form field from an application/x-www-form-urlencoded body (or, leniently, a JSON body); never
// from the query string.
QString formField(const httplib::Request &req, const std::string &name);
// Decimal id from a path match; ids that are not representable are simply unknown (404).
std::int64_t pathId(const httplib::Request &req, int group, const QString &notFoundDetail);
