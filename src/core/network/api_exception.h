#pragma once

#include "core/network/api_request.h"

#include <QString>

#include <exception>
#include <optional>
#include <string>

// The kinds of failure of the HTTP client, in this order.
enum class ApiErrorKind {
    ConnectionTimeout,
    SendTimeout,
    ReceiveTimeout,
    BadCertificate,
    BadResponse,
    Cancelled,
    ConnectionError,
    Other,
};

// A failed request: its kind, the response if one arrived, and the request that failed (with its
// extra values), so the token hook can send it again.
class ApiException : public std::exception
{
public:
    ApiException(ApiErrorKind kind, ApiRequest request, QString message,
                 std::optional<ApiResponse> response = std::nullopt);

    [[nodiscard]] ApiErrorKind kind() const { return m_kind; }
    [[nodiscard]] const ApiRequest &request() const { return m_request; }
    [[nodiscard]] const std::optional<ApiResponse> &response() const { return m_response; }
    [[nodiscard]] QString message() const { return m_message; }
    // The response's status, or 0 when no response arrived.
    [[nodiscard]] int statusCode() const { return m_response ? m_response->statusCode : 0; }

    [[nodiscard]] const char *what() const noexcept override { return m_what.c_str(); }

private:
    ApiErrorKind m_kind;
    ApiRequest m_request;
    QString m_message;
    std::optional<ApiResponse> m_response;
    std::string m_what;
};

QString toString(ApiErrorKind kind);
