#pragma once

#include "framework/controller.h"

#include <QCoroTask>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

class ApiClient;
class ToastCenter;

// Compares the running version with the one the server publishes, once per home screen, and
// offers the update notice.
class VersionCheckController : public Controller
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("registered by the home route")
    /// The running version: version, "+", build number.
    Q_PROPERTY(QString currentVersion READ currentVersion NOTIFY currentVersionChanged)
    /// The version the server publishes; empty until it has answered.
    Q_PROPERTY(QString latestVersion READ latestVersion NOTIFY latestVersionChanged)
    /// The server's release notes.
    Q_PROPERTY(QString releaseNotes READ releaseNotes NOTIFY releaseNotesChanged)
    /// Where the new version can be downloaded; empty when the server gives no address.
    Q_PROPERTY(QString downloadUrl READ downloadUrl NOTIFY downloadUrlChanged)
    /// The published version is newer than the running one.
    Q_PROPERTY(bool hasUpdate READ hasUpdate NOTIFY hasUpdateChanged)

public:
    // What the build says about the running program; nullopt when it cannot be read.
    struct VersionInfo
    {
        QString version;
        QString buildNumber;
    };

    static constexpr auto kFallbackVersion = "1.0.0+0";

    // The program gives the build's version (buildVersionInfo()); tests give their own. The
    // notice's button without a download address answers in `toasts`.
    VersionCheckController(ApiClient &api, ToastCenter &toasts, std::optional<VersionInfo> info,
                           QObject *parent = nullptr);

    // Sets the running version and starts the check, without waiting for it.
    void onInit() override;

    [[nodiscard]] QString currentVersion() const { return m_currentVersion; }
    [[nodiscard]] QString latestVersion() const { return m_latestVersion; }
    [[nodiscard]] QString releaseNotes() const { return m_releaseNotes; }
    [[nodiscard]] QString downloadUrl() const { return m_downloadUrl; }
    [[nodiscard]] bool hasUpdate() const { return m_hasUpdate; }

    // Asks the server for its published version. Never fails outward: a failure leaves the
    // values set so far and shows nothing.
    QCoro::Task<void> checkForUpdate();

    // The notice's download button: opens `downloadUrl` in the browser. False when the address
    // is not a web address or the system cannot open it.
    Q_INVOKABLE bool openDownloadUrl();
    // The notice's button when there is no download address.
    Q_INVOKABLE void acknowledgeWithoutDownload();

    // The program's own version information from the build.
    [[nodiscard]] static VersionInfo buildVersionInfo();

Q_SIGNALS:
    void currentVersionChanged();
    void latestVersionChanged();
    void releaseNotesChanged();
    void downloadUrlChanged();
    void hasUpdateChanged();
    // The check has ended, either way (tests and benchmarks wait for it).
    void checkFinished();

private:
    friend class TestVersionCheck;

    void _initCurrentVersion();

    void setCurrentVersion(const QString &value);
    void setLatestVersion(const QString &value);
    void setReleaseNotes(const QString &value);
    void setDownloadUrl(const QString &value);
    void setHasUpdate(bool value);
    void applyAnswer(const QJsonValue &answer);

    ApiClient &m_api;
    ToastCenter &m_toasts;
    std::optional<VersionInfo> m_info;
    bool m_versionKnown = false;
    QString m_currentVersion;
    QString m_latestVersion;
    QString m_releaseNotes;
    QString m_downloadUrl;
    bool m_hasUpdate = false;
};
