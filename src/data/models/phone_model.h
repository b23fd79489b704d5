#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>

// One of a member's phone numbers, as the server lists them.
class PhoneModel
{
    Q_GADGET
    /// Phone record id.
    Q_PROPERTY(qint64 id READ id CONSTANT)
    /// The number as the server writes it.
    Q_PROPERTY(QString phone READ phone CONSTANT)
    /// State of the phone record.
    Q_PROPERTY(QString status READ status CONSTANT)

public:
    PhoneModel() = default;

    // Throws ParseError when a present value has the wrong kind. `recordName` names the record in
    // that error, so a bad element of a member's list says which one it was.
    static PhoneModel fromJson(const QJsonObject &json, const QString &recordName = QStringLiteral("phone"));

    [[nodiscard]] qint64 id() const { return m_id; }
    [[nodiscard]] QString phone() const { return m_phone; }
    [[nodiscard]] QString status() const { return m_status; }

    friend bool operator==(const PhoneModel &, const PhoneModel &) = default;

private:
    qint64 m_id = 0;
    QString m_phone;
    QString m_status = QStringLiteral("active");
};

Q_DECLARE_METATYPE(PhoneModel)
