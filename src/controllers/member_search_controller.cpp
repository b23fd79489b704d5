#include "controllers/member_search_controller.h"

#include "core/network/api_client.h"
#include "core/network/error_handler.h"
#include "core/utils/json_reader.h"
#include "core/utils/logging.h"
#include "framework/member_thumbnail_provider.h"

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
    , m_results([this](qint64 memberId) { return thumbnailUrl(memberId); })
{
}


void MemberSearchController::onInit()
{
    connect(&m_api, &ApiClient::tokensChanged, this, [this] { QCoro::connect(_loadToken(), this, [] { }); });
    QCoro::connect(_loadToken(), this, [] { });
}

MemberSearchController::ResultView MemberSearchController::resultView() const
{
    if (m_isLoading)
        return ResultView::Loading;
    if (!m_error.isEmpty())
        return ResultView::Error;
    return m_results.count() == 0 ? ResultView::Empty : ResultView::List;
}

void MemberSearchController::setMembers(QList<MemberModel> members)
{
    const ResultView before = resultView();
    if (!m_results.setMembers(std::move(members)))
        return;
    Q_EMIT membersChanged();
    if (resultView() != before)
        Q_EMIT resultViewChanged();
}

void MemberSearchController::setSelectedMember(std::optional<MemberModel> member)
{
    if (m_selectedMember == member)
        return;
    m_selectedMember = std::move(member);
    m_results.setSelectedId(m_selectedMember ? std::optional<qint64>(m_selectedMember->id()) : std::nullopt);
    Q_EMIT selectedMemberChanged();
}

void MemberSearchController::setIsLoading(bool value)
{
    if (m_isLoading == value)
        return;
    const ResultView before = resultView();
    m_isLoading = value;
    Q_EMIT isLoadingChanged();
    if (resultView() != before)
        Q_EMIT resultViewChanged();
}

void MemberSearchController::setError(const QString &value)
{
    if (m_error == value)
        return;
    const ResultView before = resultView();
    m_error = value;
    Q_EMIT errorChanged();
    if (resultView() != before)
        Q_EMIT resultViewChanged();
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
    m_results.thumbnailsChanged();
}

QCoro::Task<void> MemberSearchController::_loadToken()
{
    QPointer<MemberSearchController> self(this);
    const quint64 ticket = ++m_lastTokenRead;
    std::optional<QString> token;
    try {
        token = co_await m_api.getAccessToken();
    } catch (const std::exception &e) {
        // Without the token the rows show initials; the search itself still works.
        qCInfo(lcMembers) << "could not read the access token for thumbnails:" << e.what();
    }
    if (!self || ticket != m_lastTokenRead)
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

void MemberSearchController::submitSearch(const QString &text)
{
    QCoro::connect(search(text.trimmed()), this, [] { });
}

QCoro::Task<void> MemberSearchController::searchForCard(QString number)
{
    QPointer<MemberSearchController> self(this);
    // search() numbers itself before anything else: this is the number it takes.
    const quint64 ticket = m_lastSearch + 1;
    co_await search(number.trimmed());
    // A search sent after this one decides what is shown, and a failed one selects nobody.
    if (!self || ticket != m_lastSearch || !m_error.isEmpty())
        co_return;
    if (members().size() == 1)
        selectMember(members().first());
}

void MemberSearchController::submitCardSearch(const QString &number)
{
    QCoro::connect(searchForCard(number), this, [] { });
}

void MemberSearchController::selectMember(const MemberModel &member)
{
    setSelectedMember(member);
}

void MemberSearchController::selectMemberAt(int row)
{
    if (row >= 0 && row < members().size())
        setSelectedMember(members().at(row));
}

QUrl MemberSearchController::thumbnailUrl(qint64 memberId) const
{
    return m_token ? MemberThumbnailProvider::address(memberId, *m_token, m_photoRevisions.value(memberId)) : QUrl();
}

void MemberSearchController::photoReplaced(qint64 memberId)
{
    MemberThumbnailProvider::forget(memberId);
    ++m_photoRevisions[memberId];
    m_results.thumbnailChanged(memberId);
}
