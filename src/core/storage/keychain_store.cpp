#include "core/storage/keychain_store.h"

#include "core/utils/logging.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

namespace {

template<typename Job>
QCoro::Task<void> runJob(Job *job)
{
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
}

} // namespace

KeychainStore::KeychainStore(QString service)
    : m_service(std::move(service))
{
}

QCoro::Task<std::optional<QString>> KeychainStore::read(QString key)
{
    auto job = std::make_unique<QKeychain::ReadPasswordJob>(m_service);
    job->setKey(key);
    co_await runJob(job.get());
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError) {
        qCWarning(lcStorage) << "protected store: reading" << key << "failed:" << job->errorString();
        throw SecureStoreError("reading the protected store failed: " + job->errorString().toStdString());
    }
    co_return job->textData();
}

QCoro::Task<void> KeychainStore::write(QString key, QString value)
{
    auto job = std::make_unique<QKeychain::WritePasswordJob>(m_service);
    job->setKey(key);
    job->setTextData(value);
    co_await runJob(job.get());
    if (job->error() != QKeychain::NoError) {
        qCWarning(lcStorage) << "protected store: writing" << key << "failed:" << job->errorString();
        throw SecureStoreError("writing the protected store failed: " + job->errorString().toStdString());
    }
}

QCoro::Task<void> KeychainStore::remove(QString key)
{
    auto job = std::make_unique<QKeychain::DeletePasswordJob>(m_service);
    job->setKey(key);
    co_await runJob(job.get());
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound) {
        qCWarning(lcStorage) << "protected store: deleting" << key << "failed:" << job->errorString();
        throw SecureStoreError("deleting from the protected store failed: " + job->errorString().toStdString());
    }
}
