/*
 * Runs each read, write and delete as one QtKeychain job, awaited through runJob() so the event
 * loop keeps turning meanwhile. The operation then checks the job's error: a missing entry is a
 * normal result for read and remove, while other errors are logged with the key but not the value
 * and thrown as SecureStoreError. The shared service name is only the default for stores built
 * later.
 */
#include "core/storage/keychain_store.h"

#include "core/utils/logging.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

namespace {

template<typename Job>
QCoro::Task<void> runJob(Job *job)
{
    // By default a job deletes itself once finished; the callers own it through a unique_ptr and
    // still read its error and data, so it would be used after deletion and deleted twice.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
}

// The admin may see this text (it reaches screens through the error messages), so it is Arabic,
// with the platform's own reason for whoever has to fix the keyring.
std::string storeFailure(const QString &action, const QString &reason)
{
    return QStringLiteral("تعذّر %1 مخزن كلمات المرور المحمي (%2)").arg(action, reason).toStdString();
}

} // namespace

namespace {
QString &serviceName()
{
    static QString name = QStringLiteral("tesseladmin");
    return name;
}
} // namespace

QString KeychainStore::defaultService()
{
    return serviceName();
}

void KeychainStore::setDefaultService(QString service)
{
    // Set this before building stores: each keeps the name it was given in m_service and does not
    // follow a later change.
    serviceName() = std::move(service);
}

KeychainStore::KeychainStore(QString service)
    : m_service(std::move(service))
{
}

// The key is taken by value because the coroutine still uses it after being suspended.
QCoro::Task<std::optional<QString>> KeychainStore::read(QString key)
{
    auto job = std::make_unique<QKeychain::ReadPasswordJob>(m_service);
    job->setKey(key);
    co_await runJob(job.get());
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError) {
        qCWarning(lcStorage) << "protected store: reading" << key << "failed:" << job->errorString();
        throw SecureStoreError(storeFailure(QStringLiteral("قراءة"), job->errorString()));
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
        throw SecureStoreError(storeFailure(QStringLiteral("الحفظ في"), job->errorString()));
    }
}

QCoro::Task<void> KeychainStore::remove(QString key)
{
    auto job = std::make_unique<QKeychain::DeletePasswordJob>(m_service);
    job->setKey(key);
    co_await runJob(job.get());
    // Deleting an absent key succeeds, so a removal can be repeated.
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound) {
        qCWarning(lcStorage) << "protected store: deleting" << key << "failed:" << job->errorString();
        throw SecureStoreError(storeFailure(QStringLiteral("الحذف من"), job->errorString()));
    }
}
