#pragma once

#include "data/models/admin_model.h"
#include "data/models/card_model.h"
#include "data/models/card_print_data_model.h"
#include "data/models/member_model.h"
#include "data/models/phone_model.h"

#include <QJsonObject>

// The records written back as the server would send them: each field under the key its reader
// takes it from, an absent optional left out. Only what the readers keep is written; a reader
// that drops a field (the print data's ids, for one) gets nothing for it, and that is part of
// what the round trip checks: dropped fields must not change the record.
namespace RecordJson {

[[nodiscard]] QJsonObject write(const PhoneModel &phone);
[[nodiscard]] QJsonObject write(const CardModel &card);
[[nodiscard]] QJsonObject write(const MemberModel &member);
[[nodiscard]] QJsonObject write(const AdminModel &admin);
[[nodiscard]] QJsonObject write(const GroupHierarchyItem &level);
[[nodiscard]] QJsonObject write(const CardPrintItem &card);
[[nodiscard]] QJsonObject write(const CardPrintDataModel &data);

// CardPrintDataModel has no operator==; the same comparison field by field.
[[nodiscard]] bool same(const CardPrintDataModel &a, const CardPrintDataModel &b);
// The other records compare with their own operator==.
template<typename Record>
[[nodiscard]] bool same(const Record &a, const Record &b)
{
    return a == b;
}

} // namespace RecordJson
