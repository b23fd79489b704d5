#include "controllers/member_search_controller.h"

#include "core/network/api_client.h"
#include "core/utils/error_handler.h"
#include "core/utils/json_reader.h"
#include "core/utils/logging.h"

#include <QPointer>

namespace {

// Built outside the coroutine: GCC 12 miscompiles string literals in braced initialisers there.
QUrlQuery searchParameters(const QString &text)
{
    QUrlQuery query;
    // Encoded here, because the query keeps a '%' or '+' as it is and the server would read a
    // typed "+20..." as a space and a "%41" as an "A".
    query.addQueryItem(QStringLiteral("q"), QString::fromLatin1(QUrl::toPercentEncoding(text)));
    query.addQueryItem(QStringLiteral("page"), QStringLiteral("1"));
    query.addQueryItem(QStringLiteral("size"), QString::number(MemberSearchController::kPageSize));
    return query;
}

} // namespace

// The answer's "items", each a member; any element that does not parse fails the whole page, so
// the admin never sees a list with members silently missing.
QList<MemberModel> MemberSearchController::parseSearchAnswer(const QJsonValue &answer)
{
    const QString recordName = QStringLiteral("search");
    const JsonReader reader(JsonReader::requireObject(answer, recordName), recordName);
    if (!reader.has(QStringLiteral("items")))
        reader.fail(QStringLiteral("items"), QStringLiteral("قائمة"));
    const QJsonArray items = reader.array(QStringLiteral("items"));
    QList<MemberModel> members;
    members.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString name = QStringLiteral("search.items[%1]").arg(i);
        members.append(MemberModel::fromJson(JsonReader::requireObject(items.at(i), name)));
    }
    return members;
}

MemberSearchController::MemberSearchController(ApiClient &api, QObject *parent)
    : Controller(parent)
    , m_api(api)
{
}

MemberSearchController::MemberSearchController()
    : MemberSearchController(ApiClient::instance())
{
}

void MemberSearchController::onInit()
{
    QCoro::connect(_loadToken(), this, [] { });
}

QVariantList MemberSearchController::membersValue() const
{
    QVariantList list;
    list.reserve(m_members.size());
    for (const MemberModel &member : m_members)
        list.append(QVariant::fromValue(member));
    return list;
}

QVariant MemberSearchController::selectedMemberValue() const
{
    return m_selectedMember ? QVariant::fromValue(*m_selectedMember) : QVariant();
}

QVariant MemberSearchController::tokenValue() const
{
    return m_token ? QVariant(*m_token) : QVariant();
}

void MemberSearchController::setMembers(QList<MemberModel> members)
{
    if (m_members == members)
        return;
    m_members = std::move(members);
    Q_EMIT membersChanged();
}

void MemberSearchController::setSelectedMember(std::optional<MemberModel> member)
{
    if (m_selectedMember == member)
        return;
    m_selectedMember = std::move(member);
    Q_EMIT selectedMemberChanged();
}

void MemberSearchController::setIsLoading(bool value)
{
    if (m_isLoading == value)
        return;
    m_isLoading = value;
    Q_EMIT isLoadingChanged();
}

void MemberSearchController::setError(const QString &value)
{
    if (m_error == value)
        return;
    m_error = value;
    Q_EMIT errorChanged();
}

void MemberSearchController::setSearchQuery(const QString &value)
{
    if (m_searchQuery == value)
        return;
    m_searchQuery = value;
    Q_EMIT searchQueryChanged();
}

void MemberSearchController::setToken(std::optional<QString> value)
{
    if (m_token == value)
        return;
    m_token = std::move(value);
    Q_EMIT tokenChanged();
}

QCoro::Task<void> MemberSearchController::_loadToken()
{
    QPointer<MemberSearchController> self(this);
    std::optional<QString> token;
    try {
        token = co_await m_api.getAccessToken();
    } catch (const std::exception &e) {
        // Without the token the rows show initials; the search itself still works.
        qCInfo(lcMembers) << "could not read the access token for thumbnails:" << e.what();
    }
    if (!self)
        co_return;
    if (token && token->isEmpty())
        token.reset();
    setToken(std::move(token));
}

QCoro::Task<void> MemberSearchController::search(QString query)
{
    const quint64 ticket = ++m_lastSearch;
    QPointer<MemberSearchController> self(this);

    if (!m_token) {
        co_await _loadToken();
        if (!self)
            co_return;
    }
    // A newer search was called while the token was read: it decides the list.
    if (ticket != m_lastSearch)
        co_return;

    if (query.isEmpty()) {
        setMembers({});
        setSearchQuery(QString());
        co_return;
    }

    m_lastRequest = ticket;
    setIsLoading(true);
    setError(QString());
    setSearchQuery(query);

    std::optional<QList<MemberModel>> found;
    QString failure;
    try {
        const ApiResponse response = co_await m_api.client().get(QStringLiteral("/users"), searchParameters(query));
        if (!self)
            co_return;
        found = parseSearchAnswer(response.data);
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        failure = ErrorHandler::handle(e);
        qCInfo(lcMembers) << "member search failed:" << e.what();
    }

    if (ticket != m_lastSearch) {
        // Overtaken by a newer search. Its answer is the one to show; only when the newer one
        // sent nothing (a cleared field) was this the last request, and loading ends with it.
        if (ticket == m_lastRequest)
            setIsLoading(false);
        co_return;
    }
    if (found)
        setMembers(std::move(*found));
    else
        setError(failure);
    setIsLoading(false);
}

QCoro::QmlTask MemberSearchController::searchAsync(const QString &query)
{
    return search(query);
}

void MemberSearchController::selectMember(const MemberModel &member)
{
    setSelectedMember(member);
}

void MemberSearchController::selectMemberAt(int index)
{
    if (index >= 0 && index < m_members.size())
        setSelectedMember(m_members.at(index));
}

QUrl MemberSearchController::thumbnailUrl(qint64 memberId) const
{
    if (!m_token || !m_api.isInitialised())
        return {};
    return m_api.thumbnailUrl(memberId, *m_token);
}
