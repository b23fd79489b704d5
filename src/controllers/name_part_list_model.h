#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class CardPrintPreviewController;

// The words of the member's second name as the print preview's tick-box rows: the word and
// whether it is printed. Writing `selected` (a tick) asks the controller to change its choice;
// the row follows the controller's answer.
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

    explicit NamePartListModel(CardPrintPreviewController &controller);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex &index) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    // The controller has split the second name (once, as it starts): the rows are read anew.
    void partsChanged();

private:
    void selectionChanged();

    QPointer<CardPrintPreviewController> m_controller;
};
