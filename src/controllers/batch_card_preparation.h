#pragma once

#include "controllers/batch_card_list_model.h"

#include <QCoroTask>
#include <QObject>

#include <chrono>

class ApiClient;
class PrintSettingsController;

// What the batch's cards show besides the member: the same choices for every card of the batch.
struct BatchCardChoices
{
    bool showBarcode = false;
    bool showDefaultGroup = true;
    bool showCategoryGroup = true;
    bool showMembershipGroup = true;
    bool showPower = true;
};

// The preparing of the batch's rows: for each member his print data, the card to print, his photo,
// then the card drawn and its barcode read back, a few members at a time. A row ends ready, or
// skipped with the reason it shows.
class BatchCardPreparation : public QObject
{
    Q_OBJECT

public:
    // Members whose print data or photo is being fetched at once: enough to keep a server busy
    // over a slow link, few enough not to crowd out the admin's own requests.
    static constexpr int kMaxFetches = 4;
    // The resolution a card is read back at while preparing, that of the common card printers;
    // the print reads every card back again at the chosen printer's own.
    static constexpr int kPrepareReadBackDpi = 300;
    static constexpr std::chrono::milliseconds kPhotoReceiveTimeout{30000};

    // Prepares the rows of `cards`, asking the server through `api` and drawing with the
    // renderer and settings of `settings`, with the `choices` of the moment a card is drawn.
    // The rows and the choices outlive this object.
    BatchCardPreparation(BatchCardListModel &cards, ApiClient &api, PrintSettingsController &settings,
                         const BatchCardChoices &choices, QObject *parent = nullptr);

    // Starts the waiting rows, in list order, as far as kMaxFetches allows; the rest follow as
    // those finish.
    void startWaiting();
    // What is under way finishes on its own and is dropped; nothing new starts.
    void stop() { m_stopped = true; }
    // Rows not yet started are skipped ("أُلغي التجهيز"); those under way finish.
    void cancel();
    // A skipped row is prepared again from the start.
    void retryAt(int row);
    // Rows whose data is here are drawn again with the choices as they are now.
    void redrawAll();

Q_SIGNALS:
    // A row started, was skipped or became ready.
    void progressed();

private:
    QCoro::Task<void> prepare(qint64 memberId, int round);
    QCoro::Task<void> render(qint64 memberId, int round);
    [[nodiscard]] bool isCurrent(qint64 memberId, int round);
    // Throws CardPdfError when the card fonts are missing.
    [[nodiscard]] CardPdfJob jobFor(const BatchCard &card) const;
    void skip(qint64 memberId, const QString &reason);

    BatchCardListModel &m_cards;
    ApiClient &m_api;
    PrintSettingsController &m_settings;
    const BatchCardChoices &m_choices;
    int m_fetching = 0;
    bool m_stopped = false;
};
