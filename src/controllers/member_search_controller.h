#pragma once

#include "app/controller.h"
#include "data/models/member_model.h"

#include <QCoroQmlTask>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantList>

#include <optional>

class ApiClient;

// State of the home screen's search pane: the first page of members matching the admin's text,
// the member he selected, and a copy of the access token for the result rows' photo thumbnails.
class MemberSearchController : public Controller
{
    Q_OBJECT
    /// Results of the last successful search in the server's order (MemberModel values).
    Q_PROPERTY(QVariantList members READ membersValue NOTIFY membersChanged)
    /// The member whose details are shown; undefined while none is selected.
    Q_PROPERTY(QVariant selectedMember READ selectedMemberValue NOTIFY selectedMemberChanged)
    /// A search request is in progress.
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    /// Message of the last failed search; empty when there is none.
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    /// The text of the last search sent; empty after a cleared search.
    Q_PROPERTY(QString searchQuery READ searchQuery NOTIFY searchQueryChanged)
    /// The stored access token for thumbnail addresses; undefined when none is stored.
    Q_PROPERTY(QVariant token READ tokenValue NOTIFY tokenChanged)

public:
    // Only the first page is ever asked for.
    static constexpr int kPageSize = 50;

    explicit MemberSearchController(ApiClient &api, QObject *parent = nullptr);
    MemberSearchController();

    // Starts the token load without waiting for it.
    void onInit() override;

    [[nodiscard]] const QList<MemberModel> &members() const { return m_members; }
    [[nodiscard]] const std::optional<MemberModel> &selectedMember() const { return m_selectedMember; }
    [[nodiscard]] bool isLoading() const { return m_isLoading; }
    [[nodiscard]] QString error() const { return m_error; }
    [[nodiscard]] QString searchQuery() const { return m_searchQuery; }
    [[nodiscard]] const std::optional<QString> &token() const { return m_token; }

    [[nodiscard]] QVariantList membersValue() const;
    [[nodiscard]] QVariant selectedMemberValue() const;
    [[nodiscard]] QVariant tokenValue() const;

    // `query` comes trimmed from the screen; an empty one clears the list without a request.
    // Never fails outward: a failure ends up in `error`.
    QCoro::Task<void> search(QString query);
    Q_INVOKABLE QCoro::QmlTask searchAsync(const QString &query);

    Q_INVOKABLE void selectMember(const MemberModel &member);
    // The same for screens that hold a result's position rather than its record.
    Q_INVOKABLE void selectMemberAt(int index);

    // The member's photo thumbnail with the token copy; empty while there is no token.
    Q_INVOKABLE QUrl thumbnailUrl(qint64 memberId) const;

    // The members of a search answer (its "items"). Throws ParseError when the answer or any
    // member in it does not parse.
    [[nodiscard]] static QList<MemberModel> parseSearchAnswer(const QJsonValue &answer);

    // Puts the stored access token into `token` (absent when none is stored or the store fails).
    QCoro::Task<void> _loadToken();

Q_SIGNALS:
    void membersChanged();
    void selectedMemberChanged();
    void isLoadingChanged();
    void errorChanged();
    void searchQueryChanged();
    void tokenChanged();

private:
    void setMembers(QList<MemberModel> members);
    void setSelectedMember(std::optional<MemberModel> member);
    void setIsLoading(bool value);
    void setError(const QString &value);
    void setSearchQuery(const QString &value);
    void setToken(std::optional<QString> value);

    ApiClient &m_api;
    QList<MemberModel> m_members;
    std::optional<MemberModel> m_selectedMember;
    bool m_isLoading = false;
    QString m_error;
    QString m_searchQuery;
    std::optional<QString> m_token;

    // Searches are numbered as they are called; only the newest one may change the list, so
    // overlapping searches always end with the answer to the one the admin sent last.
    quint64 m_lastSearch = 0;
    // The newest search that actually went to the server (a cleared search sends nothing).
    quint64 m_lastRequest = 0;
};
