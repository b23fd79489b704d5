#include "printout/card_pdf_file.h"

#include "core/utils/logging.h"
#include "printing/card_pdf_error.h"
#include "printout/dialog_over_window.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QWindow>

QString safePdfFileName(const QString &name)
{
    static const QString forbidden = QStringLiteral("<>:\"/\\|?*");
    QString safe;
    safe.reserve(name.size());
    for (const QChar c : name)
        safe += (c.unicode() < 0x20 || c == QChar(0x7f) || forbidden.contains(c)) ? QLatin1Char('_') : c;
    while (!safe.isEmpty() && (safe.endsWith(QLatin1Char('.')) || safe.endsWith(QLatin1Char(' '))))
        safe.chop(1);
    safe = safe.trimmed();
    // Nothing but dots ("..") would name a folder, not a file.
    if (safe.isEmpty() || safe.count(QLatin1Char('.')) == safe.size())
        return QStringLiteral("card.pdf");
    return safe;
}

void writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw CardPdfError(QStringLiteral("تعذّر إنشاء الملف %1: %2")
                               .arg(QDir::toNativeSeparators(path), file.errorString()));
    }
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw CardPdfError(QStringLiteral("تعذّر كتابة الملف %1: %2").arg(QDir::toNativeSeparators(path), reason));
    }
    if (!file.commit()) {
        throw CardPdfError(QStringLiteral("تعذّر حفظ الملف %1: %2")
                               .arg(QDir::toNativeSeparators(path), file.errorString()));
    }
}

QCoro::Task<std::optional<QString>> askPdfSavePath(QString proposedName, QWindow *owner)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();

    QPointer<QFileDialog> dialog = new QFileDialog(nullptr, QStringLiteral("حفظ PDF"), folder,
                                                   QStringLiteral("مستند PDF (*.pdf)"));
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setObjectName(QStringLiteral("savePdfDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(QStringLiteral("pdf"));
    dialog->setLayoutDirection(Qt::RightToLeft);
    dialog->selectFile(safePdfFileName(proposedName));
    const int result = co_await showOverWindow(dialog.data(), owner);
    std::optional<QString> path;
    if (dialog) {
        const QStringList files = dialog->selectedFiles();
        if (result == QDialog::Accepted && !files.isEmpty() && !files.first().isEmpty())
            path = files.first();
        dialog->deleteLater();
    }
    if (!path)
        qCDebug(lcPrint) << "save dialog closed without a file";
    co_return path;
}
