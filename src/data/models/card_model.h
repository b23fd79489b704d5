#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <optional>

// One of a member's physical membership cards.
class CardModel
{
    Q_GADGET
    /// Card record id, used in the card paths.
    Q_PROPERTY(qint64 id READ id CONSTANT)
    /// The number as the server shows it; may be partly masked with "*".
    Q_PROPERTY(QString cardNumber READ cardNumber CONSTANT)
    /// "active", "disabled" or anything else the server sends.
    Q_PROPERTY(QString status READ status CONSTANT)
    /// Frozen is a state of its own, independent of the status.
    Q_PROPERTY(bool frozen READ frozen CONSTANT)
    /// Creation date or date-time as sent; undefined in QML when the card has none.
    Q_PROPERTY(QVariant createDate READ createDateValue CONSTANT)
    /// True exactly when the status is "active".
    Q_PROPERTY(bool isActive READ isActive CONSTANT)
    /// True exactly when the status is "disabled".
    Q_PROPERTY(bool isDisabled READ isDisabled CONSTANT)

public:
    CardModel() = default;

    // Throws ParseError when a present value has the wrong kind.
    static CardModel fromJson(const QJsonObject &json, const QString &recordName = QStringLiteral("card"));

    [[nodiscard]] qint64 id() const { return m_id; }
    [[nodiscard]] QString cardNumber() const { return m_cardNumber; }
    [[nodiscard]] QString status() const { return m_status; }
    [[nodiscard]] bool frozen() const { return m_frozen; }
    [[nodiscard]] std::optional<QString> createDate() const { return m_createDate; }
    [[nodiscard]] QVariant createDateValue() const;

    // Exact, case-sensitive comparisons: a status the program does not know is neither.
    [[nodiscard]] bool isActive() const { return m_status == QLatin1String("active"); }
    [[nodiscard]] bool isDisabled() const { return m_status == QLatin1String("disabled"); }

    friend bool operator==(const CardModel &, const CardModel &) = default;

private:
    qint64 m_id = 0;
    QString m_cardNumber;
    QString m_status = QStringLiteral("active");
    bool m_frozen = false;
    std::optional<QString> m_createDate;
};

Q_DECLARE_METATYPE(CardModel)
