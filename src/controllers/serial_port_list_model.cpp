/*
 * Keeps a snapshot of the reader controller's ports as rows of ready-made text. The constructor
 * fills it and each availablePortsChanged rebuilds it whole, so data() answers from the stored
 * rows without asking the controller again. A refresh that finds the same port names emits no such
 * signal, and the rows then keep their earlier descriptions.
 */
#include "controllers/serial_port_list_model.h"

#include "controllers/serial_port_controller.h"

SerialPortListModel::SerialPortListModel(SerialPortController *reader, QObject *parent)
    : QAbstractListModel(parent)
    , m_reader(reader)
{
    if (m_reader)
        connect(m_reader, &SerialPortController::availablePortsChanged, this, &SerialPortListModel::reload);
    reload();
}

int SerialPortListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is itself a row and has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant SerialPortListModel::data(const QModelIndex &index, int role) const
{
    // Rejects an invalid, out-of-range or foreign index before at(), which needs a row that
    // exists.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return row.name;
    case SubtitleRole:
        return row.subtitle;
    case AccessibleNameRole:
        return row.name + QStringLiteral("، ") + row.subtitle;
    default:
        return {};
    }
}

QHash<int, QByteArray> SerialPortListModel::roleNames() const
{
    return {
        {NameRole, "name"},
        {SubtitleRole, "subtitle"},
        {AccessibleNameRole, "accessibleName"},
    };
}

void SerialPortListModel::reload()
{
    QList<Row> rows;
    if (m_reader) {
        const QStringList names = m_reader->availablePorts();
        for (const QString &name : names) {
            // Described now, while the port is listed; the library gives "N/A" for what it lacks.
            const QVariantMap info = m_reader->getPortInfo(name);
            rows.append({info.value(QStringLiteral("name"), name).toString(),
                         info.value(QStringLiteral("description")).toString() + QStringLiteral(" - ")
                             + info.value(QStringLiteral("productName")).toString()});
        }
    }
    // Compared before the move replaces m_rows. Swapping one port for another resets the rows, but
    // the count stays 1 and countChanged is not emitted.
    const bool countChanges = rows.size() != m_rows.size();
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
    if (countChanges)
        Q_EMIT countChanged();
}
