#include "printing/asset_path.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString resolveAssetPath(const QString &relativePath)
{
    QStringList roots;
    if (QCoreApplication::instance())
        roots << QCoreApplication::applicationDirPath();
    roots << QStringLiteral(TESSEL_SOURCE_DIR);
    for (const QString &root : std::as_const(roots)) {
        const QString candidate = QDir(root).filePath(relativePath);
        if (QFileInfo(candidate).isFile())
            return QDir::cleanPath(candidate);
    }
    return {};
}
