#pragma once

#include <QAbstractListModel>
#include <QMap>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>

// The words of the member's second name as the print preview's tick-box rows: the word and
// whether it is printed. Writing `selected` (a tick) asks the owner to change its choice; the
// row follows the owner's answer.
class NamePartListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by CardPrintPreviewController")

public:
    enum Role {
        // The word itself, as the row's title.
        PartRole = Qt::UserRole + 1,
        // The word is printed; writable.
        SelectedRole,
    };
    Q_ENUM(Role)

    // What the rows show and do, read from the model's owner (the print preview) when asked.
    struct Source
    {
        std::function<const QStringList &()> parts;
        // Words without a mark are not printed.
        std::function<const QMap<int, bool> &()> selection;
        std::function<void(int index, bool selected)> toggle;
    };

    NamePartListModel(Source source, QObject *parent);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex &index) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    // The owner has split the second name (once, as it starts): the rows are read anew.
    void partsChanged();
    // The owner's selection has changed: every row's mark is read again.
    void selectionChanged();

private:
    Source m_source;
};
