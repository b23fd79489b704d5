// The logged-in admin's record (GET /admin/auth/me) from arbitrary bytes: a ParseError or a record
// that survives the round trip through JSON; and a permission is granted exactly to a super
// admin or when the map holds the JSON value true, never for "true", 1 or {}.
#include "support/fuzz_check.h"
#include "support/round_trip.h"

namespace {

void checkPermissions(const AdminModel &admin)
{
    QStringList names = admin.permissions.keys();
    names << Permission::CardsAdd << Permission::CardsPrint << Permission::CardsDelete << Permission::CardsDisable
          << Permission::CardsReactivate << Permission::MembersPhoto;
    for (const QString &name : names) {
        const bool granted = hasPermission(admin, name);
        const bool expected = admin.isSuper || admin.permissions.value(name) == QJsonValue(true);
        FUZZ_CHECK(granted == expected, QStringLiteral("%1 -> %2").arg(name, describe(admin.permissions.value(name))));
    }
    FUZZ_CHECK(!hasPermission(std::nullopt, Permission::CardsAdd), QString());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    checkObjectRecordRoundTrip<AdminModel>(data, size, QStringLiteral("AdminModel"), checkPermissions);
    return 0;
}
