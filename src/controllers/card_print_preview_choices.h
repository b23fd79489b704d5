#pragma once

#include "data/models/card_choice.h"
#include "data/models/card_print_data_model.h"
#include "printing/card_document.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

class NamePartListModel;

// The print preview's choices for one print, the admin's toggles: which words of the second name
// are printed (the first name always is), which components make up the membership number, and
// whether the barcode is drawn. Nothing of it outlives the page. Part of CardPrintPreviewController,
// which hands the screen its toggles.
class CardPrintPreviewChoices : public QObject
{
    Q_OBJECT

public:
    explicit CardPrintPreviewChoices(QObject *parent = nullptr);
    ~CardPrintPreviewChoices() override;

    // The first choices: the second name `sName` split into its words, only the last of them
    // printed (CardChoice::firstNameSelection's rule); every membership-number component; the
    // barcode as the stored layout has it.
    void start(const QString &sName, bool showBarcode);

    // The words of the second name, in order.
    [[nodiscard]] const QStringList &sNameParts() const { return m_sNameParts; }
    // Which words are printed, by index; a word without a mark is not.
    [[nodiscard]] const QMap<int, bool> &nameSelection() const { return m_nameSelection; }
    // The printed words of the second name, in their order in the name.
    [[nodiscard]] QStringList selectedNames() const;
    // The words as tick-box rows (roles: part, selected); ticking one toggles it here.
    [[nodiscard]] NamePartListModel *namePartRows() const { return m_namePartRows; }

    [[nodiscard]] bool showDefaultGroup() const { return m_showDefaultGroup; }
    [[nodiscard]] bool showCategoryGroup() const { return m_showCategoryGroup; }
    [[nodiscard]] bool showMembershipGroup() const { return m_showMembershipGroup; }
    [[nodiscard]] bool showPower() const { return m_showPower; }
    [[nodiscard]] bool showBarcode() const { return m_showBarcode; }

    // Only the words there are; a stray index marks nothing.
    void toggleNamePart(int index, bool selected);
    void setShowDefaultGroup(bool on);
    void setShowCategoryGroup(bool on);
    void setShowMembershipGroup(bool on);
    void setShowPower(bool on);
    void setShowBarcode(bool on);

    // The membership number these choices print for `member` in `lang`; "" when no component is left.
    [[nodiscard]] QString groupId(const CardPrintDataModel &member, const QString &lang) const;
    // What the barcode of these choices encodes for `card`: its number without stars while the
    // barcode is on, else "" (no barcode is drawn, nothing can fail to scan).
    [[nodiscard]] QString barcodeNumber(const ChosenCard &card) const;
    // The print of `card` with `data` under these choices. Throws CardPdfError when the barcode is
    // on and the card's number is not all digits: a number masked with "*" would otherwise print,
    // stripped of its stars, as another card's number ("4100****56" without them is 410056).
    [[nodiscard]] CardPrintRequest request(const ChosenCard &card, CardPrintData data) const;

Q_SIGNALS:
    void nameSelectionChanged();
    void showDefaultGroupChanged();
    void showCategoryGroupChanged();
    void showMembershipGroupChanged();
    void showPowerChanged();
    void showBarcodeChanged();
    // A membership-number component was switched.
    void groupIdChanged();
    // Any choice changed: the card is made anew.
    void changed();

private:
    void setFlag(bool &flag, bool on, void (CardPrintPreviewChoices::*flagChanged)(), bool changesGroupId);

    QStringList m_sNameParts;
    QMap<int, bool> m_nameSelection;
    NamePartListModel *m_namePartRows = nullptr;
    bool m_showDefaultGroup = true;
    bool m_showCategoryGroup = true;
    bool m_showMembershipGroup = true;
    bool m_showPower = true;
    bool m_showBarcode = false;
};
