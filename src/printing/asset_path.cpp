#include "printing/asset_path.h"

#include "data/models/print_settings_model.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

// The data folder relative to the folder of the executable, as the install rules lay them out
// (set by CMake from GNUInstallDirs: "../share/tesseladmin" on every platform).
#ifndef TESSEL_DATA_DIR_FROM_BIN
#define TESSEL_DATA_DIR_FROM_BIN "../share/tesseladmin"
#endif

namespace {

std::optional<QStringList> &rootsOverride()
{
    static std::optional<QStringList> roots;
    return roots;
}

#ifdef TESSEL_ASSETS_FROM_SOURCE_TREE
// Whether this program runs from the folder it was built in (scripts/run.sh, the tests) rather
// than from where it was installed: the same binary is packaged, so this is decided as it runs.
bool runsFromBuildTree()
{
    if (!QCoreApplication::instance())
        return false;
    const QString buildDir = QFileInfo(QStringLiteral(TESSEL_BUILD_DIR)).canonicalFilePath();
    const QString programDir = QFileInfo(QCoreApplication::applicationDirPath()).canonicalFilePath();
    return !buildDir.isEmpty() && (programDir == buildDir || programDir.startsWith(buildDir + QLatin1Char('/')));
}
#endif

} // namespace

QString installedDataDir()
{
    if (!QCoreApplication::instance())
        return {};
    return QDir::cleanPath(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(TESSEL_DATA_DIR_FROM_BIN)));
}

QStringList assetSearchRoots()
{
    if (rootsOverride())
        return *rootsOverride();
    QStringList roots;
    if (const QString installed = installedDataDir(); !installed.isEmpty())
        roots << installed;
#ifdef TESSEL_ASSETS_FROM_SOURCE_TREE
    if (runsFromBuildTree())
        roots << QStringLiteral(TESSEL_SOURCE_DIR);
#endif
    return roots;
}

void setAssetSearchRoots(std::optional<QStringList> roots)
{
    rootsOverride() = std::move(roots);
}

QString resolveAssetPath(const QString &relativePath)
{
    const QStringList roots = assetSearchRoots();
    for (const QString &root : roots) {
        const QString candidate = QDir(root).filePath(relativePath);
        if (QFileInfo(candidate).isFile())
            return QDir::cleanPath(candidate);
    }
    return {};
}

QStringList missingCardFonts()
{
    QStringList missing;
    for (const QString &font : {PrintSettings::boldFontPath(), PrintSettings::mediumFontPath()}) {
        if (resolveAssetPath(font).isEmpty())
            missing << QFileInfo(font).fileName();
    }
    return missing;
}

QString missingCardFontsMessage()
{
    const QStringList missing = missingCardFonts();
    if (missing.isEmpty())
        return {};
    // Where they belong: the installed program's font folder (the first place searched).
    const QStringList roots = assetSearchRoots();
    const QString folder = roots.isEmpty()
        ? QFileInfo(PrintSettings::boldFontPath()).path()
        : QDir::toNativeSeparators(QDir(roots.constFirst()).filePath(QFileInfo(PrintSettings::boldFontPath()).path()));
    return QStringLiteral("خطوط البطاقة غير موجودة (%1)، فلا يمكن إنشاء البطاقة ولا طباعتها. "
                          "ضع ملفات الخطوط في المجلد %2 أو أعد تثبيت البرنامج.")
        .arg(missing.join(QStringLiteral("، ")), folder);
}
