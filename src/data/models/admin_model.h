#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>

#include <optional>

// The logged-in admin's own record, as the server's "me" answer gives it.
class AdminModel
{
    Q_GADGET
    Q_PROPERTY(qint64 id MEMBER id CONSTANT)
    Q_PROPERTY(QString username MEMBER username CONSTANT)
    Q_PROPERTY(QString fName MEMBER fName CONSTANT)
    Q_PROPERTY(QString sName MEMBER sName CONSTANT)
    Q_PROPERTY(bool isSuper MEMBER isSuper CONSTANT)
    Q_PROPERTY(QString status MEMBER status CONSTANT)

public:
    qint64 id = 0;
    QString username;
    QString fName;
    QString sName;
    bool isSuper = false;
    QJsonObject permissions; // permission name -> any JSON value; only the boolean true grants
    QString status = QStringLiteral("active");

    // Throws ParseError when a present value has the wrong kind.
    static AdminModel fromJson(const QJsonObject &json);

    bool operator==(const AdminModel &) const = default;
};

// The six permissions that guard card and photo actions.
namespace Permission {
inline const QString CardsAdd = QStringLiteral("cards_add");
inline const QString CardsPrint = QStringLiteral("cards_print");
inline const QString CardsDelete = QStringLiteral("cards_delete");
inline const QString CardsDisable = QStringLiteral("cards_disable");
inline const QString CardsReactivate = QStringLiteral("cards_reactivate");
inline const QString MembersPhoto = QStringLiteral("members_photo");
} // namespace Permission

// A permission is granted to a super admin, or when the record maps its name to exactly `true`.
// Without a record nothing is granted.
[[nodiscard]] bool hasPermission(const std::optional<AdminModel> &admin, const QString &permission);

Q_DECLARE_METATYPE(AdminModel)
