/*
 * Builds the admin's record from JSON and answers permission questions from it; absent fields get
 * defaults that grant nothing.
 */
#include "data/models/admin_model.h"

#include "core/utils/json_reader.h"

AdminModel AdminModel::fromJson(const QJsonObject &json)
{
    const JsonReader reader(json, QStringLiteral("AdminModel"));
    AdminModel admin;
    admin.id = reader.integer(QStringLiteral("id"), 0);
    admin.username = reader.text(QStringLiteral("username"));
    admin.fName = reader.text(QStringLiteral("f_name"));
    admin.sName = reader.text(QStringLiteral("s_name"));
    admin.isSuper = reader.boolean(QStringLiteral("is_super"), false);
    admin.permissions = reader.object(QStringLiteral("permissions"));
    admin.status = reader.text(QStringLiteral("status"), QStringLiteral("active"));
    return admin;
}

bool hasPermission(const std::optional<AdminModel> &admin, const QString &permission)
{
    if (!admin)
        return false;
    // Decided before the map is read, so an entry of false doesn't restrict a super admin.
    if (admin->isSuper)
        return true;
    // A missing name yields an undefined value and is refused, like 1 or "true".
    const QJsonValue value = admin->permissions.value(permission);
    return value.isBool() && value.toBool();
}
