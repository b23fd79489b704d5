#include "printing/regular_file.h"

#include <QFile>
#include <QFileInfo>

#if defined(Q_OS_UNIX)
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

RegularFile failure(RegularFile::Status status, QString detail)
{
    RegularFile result;
    result.status = status;
    result.detail = std::move(detail);
    return result;
}

} // namespace

#if defined(Q_OS_UNIX)

RegularFile readRegularFile(const QString &path, qint64 maxBytes)
{
    if (path.isEmpty())
        return failure(RegularFile::Status::CannotOpen, QStringLiteral("no path"));
    // O_NONBLOCK: opening a pipe for reading would otherwise wait for a writer. It has no effect
    // on a regular file, which is all that is read below.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return failure(RegularFile::Status::CannotOpen, QString::fromLocal8Bit(std::strerror(errno)));
    struct Closer
    {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    struct stat info{};
    if (::fstat(fd, &info) != 0)
        return failure(RegularFile::Status::ReadFailed, QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISREG(info.st_mode))
        return failure(RegularFile::Status::NotRegular, QStringLiteral("not a regular file"));
    if (info.st_size > maxBytes)
        return failure(RegularFile::Status::TooLarge, QStringLiteral("%1 bytes").arg(qint64(info.st_size)));

    RegularFile result;
    result.status = RegularFile::Status::Ok;
    // The file may grow while it is read: one byte past the limit is enough to refuse it.
    result.bytes.resize(qsizetype(info.st_size) + 1);
    qsizetype filled = 0;
    for (;;) {
        if (filled == result.bytes.size()) {
            if (filled > maxBytes)
                return failure(RegularFile::Status::TooLarge, QStringLiteral("grew past %1 bytes").arg(maxBytes));
            result.bytes.resize(std::min<qsizetype>(qsizetype(maxBytes) + 1, filled * 2 + 4096));
        }
        const ssize_t got = ::read(fd, result.bytes.data() + filled, size_t(result.bytes.size() - filled));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return failure(RegularFile::Status::ReadFailed, QString::fromLocal8Bit(std::strerror(errno)));
        }
        if (got == 0)
            break;
        filled += got;
    }
    if (filled > maxBytes)
        return failure(RegularFile::Status::TooLarge, QStringLiteral("grew past %1 bytes").arg(maxBytes));
    result.bytes.truncate(filled);
    return result;
}

#else

RegularFile readRegularFile(const QString &path, qint64 maxBytes)
{
    // Windows keeps its pipes and devices out of the file system's folders: a path that names a
    // regular file there is one (\\.\ names and CON-like names are not).
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return failure(RegularFile::Status::CannotOpen, QStringLiteral("no such file"));
    if (!info.isFile() || path.startsWith(QLatin1String("\\\\")))
        return failure(RegularFile::Status::NotRegular, QStringLiteral("not a regular file"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failure(RegularFile::Status::CannotOpen, file.errorString());
    if (file.size() > maxBytes)
        return failure(RegularFile::Status::TooLarge, QStringLiteral("%1 bytes").arg(file.size()));
    RegularFile result;
    result.bytes = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return failure(RegularFile::Status::ReadFailed, file.errorString());
    if (result.bytes.size() > maxBytes)
        return failure(RegularFile::Status::TooLarge, QStringLiteral("grew past %1 bytes").arg(maxBytes));
    result.status = RegularFile::Status::Ok;
    return result;
}

#endif
