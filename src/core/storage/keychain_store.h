#pragma once

#include "core/storage/secure_store.h"

// The protected store on QtKeychain: Windows Credential Manager on the target, the Secret Service
// on Linux. Its plaintext fallback stays off: with no protected store there is no stored login.
class KeychainStore final : public SecureStore
{
public:
    explicit KeychainStore(QString service = defaultService());

    // "tesseladmin"; screen tests running side by side give each process its own.
    [[nodiscard]] static QString defaultService();
    static void setDefaultService(QString service);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

private:
    QString m_service;
};
