#pragma once

#include <QByteArray>
#include <QString>

#include <QCoroTask>

#include <optional>

class QWindow;

// Keeping a card document as a file: the admin picks the place in the platform's save dialog and
// gets exactly the bytes the preview shows.

// `name` made safe as a file name on every platform the program runs on: characters that Windows
// forbids, path separators and control characters become "_", and trailing dots and spaces go
// (Windows drops them silently). A member's name comes from the server and must not steer the
// file into another folder. Never empty: "card.pdf" stands in for a name with nothing left.
[[nodiscard]] QString safePdfFileName(const QString &name);

// Writes `bytes` to `path` so that the file is either the old one or the whole new one, never a
// half-written document (a full disk, a removed stick). Throws CardPdfError with an Arabic reason.
void writeFileAtomically(const QString &path, const QByteArray &bytes);

// The platform's save dialog for a PDF, starting in the documents folder with `proposedName`
// (made safe first), window-modal to `owner` (application-modal without one). Gives the chosen
// path, or nothing when the admin cancels. A ".pdf" is added when the chosen name has no extension.
QCoro::Task<std::optional<QString>> askPdfSavePath(QString proposedName, QWindow *owner = nullptr);
