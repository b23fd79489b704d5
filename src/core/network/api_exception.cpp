/*
 * Builds the exception for a failed request and names each failure kind in a short text. The
 * constructor joins that text and the message once, so what() can return a pointer into stored
 * text.
 */
#include "core/network/api_exception.h"

// m_what reads the members because `message` is already moved from; this needs m_what to stay
// declared after them.
ApiException::ApiException(ApiErrorKind kind, ApiRequest request, QString message,
                           std::optional<ApiResponse> response)
    : m_kind(kind)
    , m_request(std::move(request))
    , m_message(std::move(message))
    , m_response(std::move(response))
    , m_what((toString(m_kind) + QStringLiteral(": ") + m_message).toStdString())
{
}

QString toString(ApiErrorKind kind)
{
    switch (kind) {
    case ApiErrorKind::ConnectionTimeout: return QStringLiteral("connection timeout");
    case ApiErrorKind::SendTimeout: return QStringLiteral("send timeout");
    case ApiErrorKind::ReceiveTimeout: return QStringLiteral("receive timeout");
    case ApiErrorKind::BadCertificate: return QStringLiteral("bad certificate");
    case ApiErrorKind::BadResponse: return QStringLiteral("bad response");
    case ApiErrorKind::Cancelled: return QStringLiteral("cancelled");
    case ApiErrorKind::ConnectionError: return QStringLiteral("connection error");
    case ApiErrorKind::Other: return QStringLiteral("other");
    }
    // Reached only by a value outside the enumerators, such as a cast integer.
    return QStringLiteral("other");
}
