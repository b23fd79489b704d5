#include "controllers/version_check_controller.h"

#include "core/network/api_client.h"
#include "core/utils/logging.h"
#include "core/utils/version_compare.h"
#include "framework/app_context.h"
#include "framework/toast_center.h"

#include <QDesktopServices>
#include <QJsonObject>
#include <QPointer>
#include <QUrl>

#include <stdexcept>

namespace {

// A text, or "" when the key is missing or null; any other kind ends the check.
QString optionalText(const QJsonObject &answer, const QString &key)
{
    const QJsonValue value = answer.value(key);
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isString())
        throw std::runtime_error(QStringLiteral("\"%1\" is not text").arg(key).toStdString());
    return value.toString();
}

} // namespace

VersionCheckController::VersionCheckController(ApiClient &api, ToastCenter &toasts, std::optional<VersionInfo> info,
                                               QObject *parent)
    : Controller(parent)
    , m_api(api)
    , m_toasts(toasts)
    , m_info(std::move(info))
{
}


VersionCheckController::VersionInfo VersionCheckController::buildVersionInfo()
{
    return VersionInfo{AppContext::version(), AppContext::buildNumber()};
}

void VersionCheckController::onInit()
{
    _initCurrentVersion();
    QCoro::connect(checkForUpdate(), this, [] { });
}

void VersionCheckController::_initCurrentVersion()
{
    // An empty build number is kept as it is ("1.2.3+"): the comparison then treats the text as
    // unreadable and any published version counts as an update.
    if (m_info && !m_info->version.isEmpty())
        setCurrentVersion(m_info->version + QLatin1Char('+') + m_info->buildNumber);
    else
        setCurrentVersion(QString::fromLatin1(kFallbackVersion));
    m_versionKnown = true;
}

QCoro::Task<void> VersionCheckController::checkForUpdate()
{
    QPointer<VersionCheckController> self(this);
    try {
        // Public: no bearer token, and a 401 here must not start a token refresh.
        const ApiResponse response =
            co_await m_api.client().get(QStringLiteral("/settings/card-printer-version"), {}, RequestOptions::noAuth());
        if (!self)
            co_return;
        // The comparison needs the running version, never the empty start value.
        if (!m_versionKnown)
            _initCurrentVersion();
        applyAnswer(response.data);
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        qCInfo(lcApp) << "version check ended without a result:" << e.what();
    }
    Q_EMIT checkFinished();
}

void VersionCheckController::applyAnswer(const QJsonValue &answer)
{
    if (!answer.isObject())
        throw std::runtime_error("the version answer is not an object");
    const QJsonObject object = answer.toObject();
    const QJsonValue version = object.value(QStringLiteral("version"));
    if (version.isUndefined() || version.isNull() || (version.isString() && version.toString().isEmpty()))
        return;
    if (!version.isString())
        throw std::runtime_error("\"version\" is not text");

    // In this order, so that a bad value further down leaves what came before it set.
    setLatestVersion(version.toString());
    setReleaseNotes(optionalText(object, QStringLiteral("release_notes")));
    setDownloadUrl(optionalText(object, QStringLiteral("download_url")));
    setHasUpdate(isNewerVersion(m_latestVersion, m_currentVersion));
}

bool VersionCheckController::openDownloadUrl()
{
    const QUrl url(m_downloadUrl, QUrl::StrictMode);
    // The address comes from the server; only web addresses go to the system's handler, never a
    // local file or a program's own scheme that it might run.
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
        qCInfo(lcApp) << "the download address is not a web address; not opened";
        return false;
    }
    return QDesktopServices::openUrl(url);
}

void VersionCheckController::acknowledgeWithoutDownload()
{
    m_toasts.show(QStringLiteral("تحديث"), QStringLiteral("يرجى التواصل مع المسؤول لتحميل الإصدار الجديد"));
}

void VersionCheckController::setCurrentVersion(const QString &value)
{
    if (m_currentVersion == value)
        return;
    m_currentVersion = value;
    Q_EMIT currentVersionChanged();
}

void VersionCheckController::setLatestVersion(const QString &value)
{
    if (m_latestVersion == value)
        return;
    m_latestVersion = value;
    Q_EMIT latestVersionChanged();
}

void VersionCheckController::setReleaseNotes(const QString &value)
{
    if (m_releaseNotes == value)
        return;
    m_releaseNotes = value;
    Q_EMIT releaseNotesChanged();
}

void VersionCheckController::setDownloadUrl(const QString &value)
{
    if (m_downloadUrl == value)
        return;
    m_downloadUrl = value;
    Q_EMIT downloadUrlChanged();
}

void VersionCheckController::setHasUpdate(bool value)
{
    if (m_hasUpdate == value)
        return;
    m_hasUpdate = value;
    Q_EMIT hasUpdateChanged();
}
