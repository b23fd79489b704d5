#pragma once

#include "data/models/card_print_data_model.h"

#include <QByteArray>
#include <QObject>

#include <QCoroTask>

#include <chrono>
#include <optional>

class ApiClient;

// The member's photo for the print preview: fetched once for the life of the page through the
// API client, as raw bytes, and decoded whole on a worker before it counts. A photo that is no
// JPEG or PNG, or whose data stops early, is no photo: without one nothing is shown or printed.
// Part of CardPrintPreviewController.
class CardPrintPreviewPhoto : public QObject
{
    Q_OBJECT

public:
    // A photo may take its time: 30 seconds to answer, not the client's usual 15.
    static constexpr std::chrono::milliseconds kReceiveTimeout{30000};

    // The photo of `member` (by its user id; its name and cards only go into the log), through
    // `api`. `member` is the owner's and outlives this.
    CardPrintPreviewPhoto(const CardPrintDataModel &member, ApiClient &api, QObject *parent = nullptr);

    [[nodiscard]] const std::optional<QByteArray> &data() const { return m_data; }
    // The photo arrived; without it nothing can be shown or printed.
    [[nodiscard]] bool hasPhoto() const { return m_data.has_value(); }
    // The photo is being fetched (also before the fetch has started).
    [[nodiscard]] bool isLoading() const { return m_isLoading; }
    // The fetch is over and brought no photo.
    [[nodiscard]] bool failed() const { return !m_isLoading && !m_data; }

    // Fetches the photo once (a second call does nothing); never fails outward.
    QCoro::Task<void> load();

    // Tests: a shorter time-out.
    void setReceiveTimeout(std::chrono::milliseconds timeout) { m_receiveTimeout = timeout; }

Q_SIGNALS:
    void isLoadingChanged();
    void dataChanged();
    void failedChanged();

private:
    void setIsLoading(bool value);
    void setData(std::optional<QByteArray> data);

    const CardPrintDataModel &m_member;
    ApiClient &m_api;
    std::optional<QByteArray> m_data;
    bool m_isLoading = true;
    bool m_requested = false;
    std::chrono::milliseconds m_receiveTimeout = kReceiveTimeout;
};
