#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class SerialPortController;

// The rows of the add-card dialog's port selector: one per port the card-reader controller
// lists, in its order, with the title and subtitle a row shows, so the delegate only binds.
class SerialPortListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made with the reader it lists the ports for")
    /// Number of ports; 0 shows "لا توجد منافذ متاحة".
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        // The port's system name, what choosing the row selects.
        NameRole = Qt::UserRole + 1,
        // The name as the row shows it, kept left to right in the Arabic window.
        TitleRole,
        // The library's description, " - ", the USB product name ("N/A" where unknown), kept
        // left to right.
        SubtitleRole,
        // What a screen reader says for the row: name and subtitle.
        AccessibleNameRole,
    };
    Q_ENUM(Role)

    // Follows the ports `reader` lists; describes each one when the listing changes.
    explicit SerialPortListModel(SerialPortController *reader, QObject *parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] int count() const { return int(m_rows.size()); }

Q_SIGNALS:
    void countChanged();

private:
    struct Row
    {
        QString name;
        QString subtitle;
    };

    void reload();

    QPointer<SerialPortController> m_reader;
    QList<Row> m_rows;
};
