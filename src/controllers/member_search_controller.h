#pragma once

#include "controllers/member_list_model.h"
#include "data/models/member_model.h"
#include "framework/controller.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <optional>

class ApiClient;

// State of the home screen's search pane: the first page of members matching the admin's text,
// the member he selected, and a copy of the access token for the result rows' photo thumbnails.
class MemberSearchController : public Controller
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("registered by the home route")
    /// The rows of the last successful search, in the server's order.
    Q_PROPERTY(MemberListModel *results READ results CONSTANT)
    /// What the result area shows now.
    Q_PROPERTY(ResultView resultView READ resultView NOTIFY resultViewChanged)
    /// A search request is in progress.
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    /// Message of the last failed search; empty when there is none.
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    /// The text of the last search sent; empty after a cleared search.
    Q_PROPERTY(QString searchQuery READ searchQuery NOTIFY searchQueryChanged)
    /// A member is selected.
    Q_PROPERTY(bool hasSelectedMember READ hasSelectedMember NOTIFY selectedMemberChanged)
    /// The member whose details are shown (an empty record while none is selected).
    Q_PROPERTY(MemberModel selectedMember READ selectedMemberValue NOTIFY selectedMemberChanged)

public:
    // The first case that applies: a search runs, the last one failed, there is nothing to list,
    // or the list.
    enum class ResultView { Loading, Error, Empty, List };
    Q_ENUM(ResultView)

    // Only the first page is ever asked for.
    static constexpr int kPageSize = 50;

    explicit MemberSearchController(ApiClient &api, QObject *parent = nullptr);

    // Starts the token load without waiting for it, and reads the token again whenever the
    // client stores new tokens (a renewed token must reach the thumbnail addresses).
    void onInit() override;

    [[nodiscard]] MemberListModel *results() { return &m_results; }
    [[nodiscard]] const QList<MemberModel> &members() const { return m_results.members(); }
    [[nodiscard]] const std::optional<MemberModel> &selectedMember() const { return m_selectedMember; }
    [[nodiscard]] bool hasSelectedMember() const { return m_selectedMember.has_value(); }
    [[nodiscard]] MemberModel selectedMemberValue() const { return m_selectedMember.value_or(MemberModel()); }
    [[nodiscard]] ResultView resultView() const;
    [[nodiscard]] bool isLoading() const { return m_isLoading; }
    [[nodiscard]] QString error() const { return m_error; }
    [[nodiscard]] QString searchQuery() const { return m_searchQuery; }
    // Kept in C++ only; screens see it inside the thumbnail addresses.
    [[nodiscard]] const std::optional<QString> &token() const { return m_token; }

    // `query` comes trimmed; an empty one clears the list without a request. Never fails
    // outward: a failure ends up in `error`.
    QCoro::Task<void> search(QString query);
    // The screen's search: the field's text as typed, trimmed here.
    Q_INVOKABLE void submitSearch(const QString &text);
    // A card presented at the reader: searched as if its number were typed, and when exactly one
    // member holds it, he is selected and his detail opens. Two members sharing a number are both
    // listed and neither is opened.
    QCoro::Task<void> searchForCard(QString number);
    Q_INVOKABLE void submitCardSearch(const QString &number);

    void selectMember(const MemberModel &member);
    // The screen's selection of a result row.
    Q_INVOKABLE void selectMemberAt(int row);

    // The member's round thumbnail with the token copy; empty while there is no token.
    [[nodiscard]] QUrl thumbnailUrl(qint64 memberId) const;
    // The member's photo was replaced: his row loads the new thumbnail.
    void photoReplaced(qint64 memberId);

    // The members of a search answer (its "items"). Throws ParseError when the answer or any
    // member in it does not parse.
    [[nodiscard]] static QList<MemberModel> parseSearchAnswer(const QJsonValue &answer);

Q_SIGNALS:
    void membersChanged();
    void selectedMemberChanged();
    void isLoadingChanged();
    void errorChanged();
    void searchQueryChanged();
    void tokenChanged();
    void resultViewChanged();

private:
    // Puts the stored access token into `token` (absent when none is stored or the store fails).
    QCoro::Task<void> _loadToken();

    void setMembers(QList<MemberModel> members);
    void setSelectedMember(std::optional<MemberModel> member);
    void setIsLoading(bool value);
    void setError(const QString &value);
    void setSearchQuery(const QString &value);
    void setToken(std::optional<QString> value);

    ApiClient &m_api;
    MemberListModel m_results;
    std::optional<MemberModel> m_selectedMember;
    bool m_isLoading = false;
    QString m_error;
    QString m_searchQuery;
    std::optional<QString> m_token;
    // How often each member's photo was replaced while this list exists.
    QHash<qint64, int> m_photoRevisions;

    // Searches are numbered as they are called; only the newest one may change the list, so
    // overlapping searches always end with the answer to the one the admin sent last.
    quint64 m_lastSearch = 0;
    // The newest search that actually went to the server (a cleared search sends nothing).
    quint64 m_lastRequest = 0;
    // Token reads are numbered too: a slow read must not overwrite the answer of a newer one.
    quint64 m_lastTokenRead = 0;
};
