#include "controllers/card_print_preview_choices.h"

#include "controllers/name_part_list_model.h"
#include "printing/card_pdf_error.h"
#include "printing/card_pdf_writer.h"

CardPrintPreviewChoices::CardPrintPreviewChoices(QObject *parent)
    : QObject(parent)
    , m_namePartRows(new NamePartListModel({[this]() -> const QStringList & { return m_sNameParts; },
                                            [this]() -> const QMap<int, bool> & { return m_nameSelection; },
                                            [this](int index, bool selected) { toggleNamePart(index, selected); }},
                                           this))
{
    connect(this, &CardPrintPreviewChoices::nameSelectionChanged, m_namePartRows, &NamePartListModel::selectionChanged);
}

CardPrintPreviewChoices::~CardPrintPreviewChoices() = default;

void CardPrintPreviewChoices::start(const QString &sName, bool showBarcode)
{
    if (m_showBarcode != showBarcode) {
        m_showBarcode = showBarcode;
        Q_EMIT showBarcodeChanged();
    }

    m_sNameParts = sName.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    m_namePartRows->partsChanged();
    // Only the last word of the second name at first: the first name and the family name make
    // the shortest name that still tells members apart.
    m_nameSelection.clear();
    for (int i = 0; i < m_sNameParts.size(); ++i)
        m_nameSelection.insert(i, i == m_sNameParts.size() - 1);
    Q_EMIT nameSelectionChanged();
    Q_EMIT changed();
}

QStringList CardPrintPreviewChoices::selectedNames() const
{
    QStringList names;
    for (int i = 0; i < m_sNameParts.size(); ++i) {
        if (m_nameSelection.value(i, false))
            names << m_sNameParts.at(i);
    }
    return names;
}

void CardPrintPreviewChoices::toggleNamePart(int index, bool selected)
{
    // Only the words there are; a stray index from a screen would mark nothing that prints.
    if (index < 0 || index >= m_sNameParts.size())
        return;
    if (m_nameSelection.value(index, false) == selected)
        return;
    m_nameSelection.insert(index, selected);
    Q_EMIT nameSelectionChanged();
    Q_EMIT changed();
}

void CardPrintPreviewChoices::setFlag(bool &flag, bool on, void (CardPrintPreviewChoices::*flagChanged)(),
                                      bool changesGroupId)
{
    if (flag == on)
        return;
    flag = on;
    Q_EMIT(this->*flagChanged)();
    if (changesGroupId)
        Q_EMIT groupIdChanged();
    Q_EMIT changed();
}

void CardPrintPreviewChoices::setShowDefaultGroup(bool on)
{
    setFlag(m_showDefaultGroup, on, &CardPrintPreviewChoices::showDefaultGroupChanged, true);
}

void CardPrintPreviewChoices::setShowCategoryGroup(bool on)
{
    setFlag(m_showCategoryGroup, on, &CardPrintPreviewChoices::showCategoryGroupChanged, true);
}

void CardPrintPreviewChoices::setShowMembershipGroup(bool on)
{
    setFlag(m_showMembershipGroup, on, &CardPrintPreviewChoices::showMembershipGroupChanged, true);
}

void CardPrintPreviewChoices::setShowPower(bool on)
{
    setFlag(m_showPower, on, &CardPrintPreviewChoices::showPowerChanged, true);
}

void CardPrintPreviewChoices::setShowBarcode(bool on)
{
    setFlag(m_showBarcode, on, &CardPrintPreviewChoices::showBarcodeChanged, false);
}

QString CardPrintPreviewChoices::groupId(const CardPrintDataModel &member, const QString &lang) const
{
    return member.buildGroupId(lang, m_showCategoryGroup, m_showDefaultGroup, m_showMembershipGroup, m_showPower);
}

QString CardPrintPreviewChoices::barcodeNumber(const ChosenCard &card) const
{
    return m_showBarcode ? card.cleanNumber() : QString();
}

CardPrintRequest CardPrintPreviewChoices::request(const ChosenCard &card, CardPrintData data) const
{
    // Checked before the stars are taken out: "4100****56" without them is 410056, another card.
    if (m_showBarcode && card.number) {
        if (const QString problem = cardNumberPrintProblem(*card.number); !problem.isEmpty())
            throw CardPdfError(problem);
    }
    CardPrintRequest request;
    request.cardNumber = card.cleanNumber();
    request.printData = std::move(data);
    request.showBarcode = m_showBarcode;
    request.showCategory = m_showCategoryGroup;
    request.showDefault = m_showDefaultGroup;
    request.showMembership = m_showMembershipGroup;
    request.showPower = m_showPower;
    request.selectedNames = selectedNames();
    return request;
}
